#pragma once

#include "model/tags.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>

class Album;
class Artist;
class Release;
class Tag;
class TagDefinition;
class Track;

// One proposed set of new tag values for a track. Album-level values are not
// stored here but read live from the album and the artists, so a chosen
// release or a downloaded cover shows in every track of the album at once;
// per-track values (title, numbers, lyrics, comment) are the stored fields
// inherited from Tags. Each property also has a Tag pairing
// the file's value with the proposed one; user edits go there as overrides.
class Fix : public Tags
{
    Q_OBJECT

public:
    // With clearComments (the user's option, read by whoever proposes the
    // fix) a comment the file has is proposed for removal.
    explicit Fix(Track *track, bool clearComments = false);
    ~Fix() override;

    static const QVector<TagDefinition *> &allPropertyDefinitions();

    CoverArt getCoverArt() const override;
    QString getAlbumString() const override;
    void setAlbumString(const QString &value) override;
    QString getArtistString() const override;
    QString getArtistSort() const override;
    QString getAlbumArtist() const override;
    QString getAlbumArtistSort() const override;
    bool isCompilation() const override;
    QString getComposer() const override;
    QString getComposerSort() const override;
    QString getGenre() const override;
    int getTrackCount() const override;
    int getDiskCount() const override;
    int getYear() const override;
    void setComposer(Artist *artist);
    QString getRecordingMbid() const override;
    QString getReleaseTrackMbid() const override;
    QString getReleaseMbid() const override;
    QString getReleaseGroupMbid() const override;
    QString getArtistMbids() const override;
    QString getAlbumArtistMbids() const override;
    QString getAcoustIdTrackId() const override;

    // The tags are created on first use, taking the track's values of that
    // moment as the old values.
    Tag *getTag(const QString &name);
    const QVector<Tag *> &getTags();
    void ensureTagsInitialized();
    bool hasTagsInitialized() const { return !tags.isEmpty(); }
    // What would be written for the property: the user's override when the
    // tags exist and hold one, else the proposed value. Unlike getTag() it
    // does not create the tags, so the old values are not frozen early.
    QVariant getCurrentValue(const char *name) const;

    // Whether this fix proposes to clear the comment the file has. The
    // clearing is held as the comment tag's override, which an editor must
    // not mistake for an edit of the user's.
    bool clearsComment() const { return commentCleared; }

    // A fix that proposes nothing from outside: every value it would write
    // is the file's own (or the user's), whatever album it is grouped under,
    // since that album may be made up from a folder name.
    bool isFromFile() const { return fromFile; }
    void setFromFile(bool value) { fromFile = value; }

    Track *getTrack() const { return track; }
    Album *getAlbum() const;
    void setAlbum(Album *value);
    const QVector<Artist *> &getArtists() const { return artists; }
    void setArtists(const QVector<Artist *> &value, const QString &credit = QString());
    const QString &getArtistCredit() const { return artistCredit; }
    Artist *getComposerArtist() const { return composerArtist; }
    int getScore() const { return score; }
    void setScore(int value) { score = value; }
    const QString &getRecordingId() const { return recordingId; }
    void setRecordingId(const QString &value) { recordingId = value; }
    // The AcoustID track the fingerprint matched.
    const QString &getAcoustIdTrack() const { return acoustIdTrackId; }
    void setAcoustIdTrack(const QString &value) { acoustIdTrackId = value; }
    // Whether the fix proposes the identifiers of its recording and release
    // (the user's option, read by whoever proposes the fix); without, it
    // keeps those the file has.
    bool areIdentifiersProposed() const { return identifiersProposed; }
    void setIdentifiersProposed(bool value) { identifiersProposed = value; }
    double getMatchScore() const { return matchScore; }
    void setMatchScore(double value) { matchScore = value; }

    // The classical-music case: an album credited to several performers whose
    // track is credited to its composer alone.
    Artist *findClassicalComposer(const QVector<Artist *> &candidates) const;
    void applyRelease();

    // Best first when sorted.
    bool operator<(const Fix &other) const { return score > other.score; }

private:
    // The file's record while the fix is from the file, else null.
    const Tags *ownTags() const;
    // The file's record where the identifiers stay the file's own, else null.
    const Tags *identifierSource() const;
    Release *release() const;

    Track *track = nullptr;
    // Guarded: the album registry may be cleared while tracks still exist.
    QPointer<Album> album;
    QVector<Artist *> artists;
    QString artistCredit;
    int score = 0;
    QVector<Tag *> tags;
    QMap<QString, Tag *> tagMap;
    QString recordingId;
    QString acoustIdTrackId;
    bool identifiersProposed = false;
    double matchScore = 0;
    Artist *composerArtist = nullptr;
    bool commentCleared = false;
    bool fromFile = false;
};
