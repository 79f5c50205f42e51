#pragma once

#include "model/coverart.h"
#include "model/trackstatus.h"

#include <QAtomicPointer>
#include <QByteArray>
#include <QDebug>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class Artist;
class Folder;
class Release;
class Track;

// The unit the user reviews: a release group found by the fingerprint lookup,
// or a stand-in built from a track's own tags, with its candidate releases,
// the tracks assigned to it and the cover its fixes propose. Each belongs to
// one run, which keeps it under its id and deletes it with itself.
class Album : public QObject
{
    Q_OBJECT

public:
    // How the assigned tracks fill the selected release.
    enum class Completeness {
        Incomplete,
        Complete,
        // More tracks placed than the release has.
        Overfull
    };
    Q_ENUM(Completeness)

    explicit Album(QObject *parent = nullptr);

    static QString getHash(const QString &title, const QVector<Artist *> &artists);
    QString getHash() const;

    const QVector<Artist *> &getArtists() const { return artists; }
    void setArtist(Artist *artist);
    void setArtists(const QVector<Artist *> &artists, const QString &artistString);
    const QString &getArtistString() const { return artistString; }
    // The MusicBrainz release group the album stands for; empty for an album
    // made up from a folder.
    const QString &getReleaseGroupId() const { return releaseGroupId; }
    void setReleaseGroupId(const QString &value) { releaseGroupId = value; }
    const QString &getTitle() const { return title; }
    void setTitle(const QString &value) { title = value; }
    const QString &getImageUrl() const { return imageUrl; }
    void setImageUrl(const QString &value) { imageUrl = value; }
    const QStringList &getGenres() const { return genres; }
    void setGenres(const QStringList &value) { genres = value; }
    int getYear() const { return year; }
    void setYear(int value) { year = value; }
    int getTrackCount() const { return trackCount; }
    void setTrackCount(int value) { trackCount = value; }
    int getDiskCount() const { return diskCount; }
    void setDiskCount(int value) { diskCount = value; }
    bool isCompilation() const { return compilation; }
    void setCompilation(bool value) { compilation = value; }
    const QString &getType() const { return type; }
    void setType(const QString &value) { type = value; }
    const QStringList &getSecondaryTypes() const { return secondaryTypes; }
    void setSecondaryTypes(const QStringList &types);

    // The track and release lists change on the worker thread while the
    // interface reads them, so they are guarded and handed out as copies.

    // Tracks the fingerprint lookup linked to this album, each once.
    QVector<Track *> getCandidateTracks() const;
    void addCandidateTrack(Track *track);
    // Assigned tracks: those whose selected fix names this album. Kept up to
    // date by Track::setSelectedFix through assignTrack and unassignTrack.
    QVector<Track *> getTracks() const;
    void assignTrack(Track *track);
    void unassignTrack(Track *track);
    // Forgets a track that is going away, as assigned and as candidate.
    void removeTrack(Track *track);

    QVector<Release *> getReleases() const;
    void addRelease(Release *release);
    // Forgets a release, chosen or not: one MusicBrainz turned out not to have
    // is no place for the album's tracks.
    void removeRelease(Release *release);
    Release *getSelectedRelease() const { return selectedRelease.loadAcquire(); }
    void setSelectedRelease(Release *release);
    void selectRelease(int trackCount);

    // Whether the album proposes its cover, to the review and to the fixes.
    // The model never decides it: the cover art preference belongs to the
    // run, which tells its albums. On by default; off hides the cover
    // without deleting it.
    bool isCoverProposed() const { return coverProposed.loadAcquire() != 0; }
    void setCoverProposed(bool proposed);

    // The cover as a fix proposes it: described, with the bytes to write.
    // Taken from the cover store under the album's hash the first time it is
    // asked for, so a cover an earlier run kept is found whichever stages
    // reached the album; null while the option to add covers is off.
    CoverArt getCoverArt() const;
    // A cover the store now keeps for this album, given with its bytes.
    void setCoverArt(const CoverArt &value);

    // Numbering. A track's numbers are those of its selected fix; placed
    // tracks are the assigned ones that are ready to fix or already fixed.
    void sortAssignedTracks();
    bool hasAssignedTrack(int trackNumber, int diskNumber) const;
    bool needsTrack(int trackNumber, int diskNumber) const;
    bool isDuplicateTrack(int trackNumber, int diskNumber) const;
    int getNonErrorTrackCount() const;
    int nonErrorPercent() const;
    int getAssignedTrackCount() const;
    int percentComplete() const;
    // Places of the selected release that an assigned track holds, unchecked
    // ones included: what the album would have with every track checked.
    int getFilledPlaceCount() const;
    // The disk and track numbers, as they would be written, that the
    // assigned tracks other than except hold. Tracks that are not to be
    // written either way (duplicates, tracks that cannot be fixed) hold none.
    QSet<QPair<int, int>> getTakenPlaces(const Track *except = nullptr) const;
    // Another assigned track with the same disk and track number as this
    // one, which would leave two files claiming one place; null when none.
    Track *getClashingTrack(const Track *track) const;
    Folder *getMainFolder() const;

    bool conformsToRelease(Release *release) const;
    bool assignedTracksConformToSelectedRelease();
    Completeness getCompleteness();

    TrackStatus::Code getStatus() const;
    bool isChecked() const;
    // Partly checked while some of its tracks are left out and some are not.
    Qt::CheckState checkState() const;
    // Whether any of its tracks can be checked or unchecked with it: an album
    // of tracks no service identified has nothing to decide.
    bool isCheckable() const;
    void toggleChecked();
    // Unchecked tracks keep the reason given (Track::toggleChecked).
    void setChecked(bool checked, const QString &reason = QString());

    // Artist and title pairs for querying outside services with.
    QVector<QPair<QString, QString>> getVariants() const;

public slots:
    QString toString() const;

signals:
    void imageChanged();

private:
    QVector<Artist *> artists;
    QString artistString;
    QString releaseGroupId;
    QString title;
    QString imageUrl;
    QStringList genres;
    int year = 0;
    int trackCount = 0;
    int diskCount = 0;
    bool compilation = false;
    QString type;
    QStringList secondaryTypes;
    QVector<Track *> candidateTracks;
    QVector<Track *> tracks;
    QVector<Release *> releases;
    QAtomicPointer<Release> selectedRelease;
    mutable QMutex listMutex;
    // The cover every fix of the album proposes, described once: each fix
    // shares its bytes instead of reading and hashing the file again.
    mutable QMutex coverMutex;
    mutable CoverArt cover;
    mutable bool coverKnown = false;
    // Set from the worker's thread and the interface's, read from both.
    QAtomicInt coverProposed = 1;
};

QDebug operator<<(QDebug debug, const Album *album);

// How lookup stages attach an album to a network reply: guarded, since the
// run may be gone before the answer arrives. Registered as "AlbumPointer".
using AlbumPointer = QPointer<Album>;
Q_DECLARE_METATYPE(AlbumPointer)
