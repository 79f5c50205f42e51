#pragma once

#include "base/log.h"
#include "model/runsource.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>

class Album;
class Artist;
class Folder;
class QThread;
class Release;
class Track;

// Everything one processing run finds: its source, the files of the current
// step, every track read, the tracks grouped by status, the albums, artists
// and releases met (each kept once, by id or name key), the albums under
// review, the duplicates, the log and the folder tree. Each run starts empty;
// the tracks, albums, artists, releases and log entries belong to it and go
// with it.
//
// The worker's threads add tracks, log entries and table entries while the
// interface thread reads, so every collection is guarded by a mutex and
// readers get snapshots (implicitly shared copies), never references into the
// live containers. Status moves arrive through queued signals and so run on
// the run's own thread, the interface thread.
class Run : public QObject
{
    Q_OBJECT

public:
    explicit Run(const RunSource &source = RunSource(), QObject *parent = nullptr);
    ~Run() override;

    const RunSource &getSource() const { return source; }
    bool isITunesLibrary() const { return source.isAppleMusic(); }
    QString getMusicLocation() const { return source.musicLocation(); }
    QString getFileListPath() const { return source.fileListPath(); }
    QString relativePath(const QString &path) const;

    QList<QFileInfo> getFiles() const;
    void setFiles(const QList<QFileInfo> &files);

    void addTrack(Track *track);
    QVector<Track *> getTracks() const;
    // A code, or several or-ed together (TrackStatus::NotIdentified).
    QVector<Track *> getTracksWithStatus(quint32 code) const;
    int countTracksWithStatus(quint32 code) const;

    // Hands the tracks living on the calling thread, with their fixes, to the
    // target thread: a track's fixes and tags are made as its children by
    // whichever thread works on it, which must be the thread it lives on.
    // The worker gives them to the run's thread when it ends, so that the
    // review may make fixes; a later lookup takes them back first.
    void moveTracksToThread(QThread *target);

    // The album met under the id, or null.
    Album *findAlbum(const QString &id) const;
    // The album under the id, made when there is none yet, so that no album
    // is ever made twice and orphaned.
    Album *album(const QString &id);
    int albumCount() const;
    // Whether this run's albums, those met so far and those still to come,
    // propose their covers; whoever starts the run decides, from the cover
    // art preference.
    void setCoversProposed(bool proposed);
    // Whether the fixes of this run's lookups propose the MusicBrainz and
    // AcoustID identifiers; from the identifiers preference.
    void setIdentifiersWritten(bool written) { identifiersWritten = written; }
    bool areIdentifiersWritten() const { return identifiersWritten; }
    // The artist for the name key, made (with empty texts) when missing.
    Artist *artist(const QString &key);
    // The artist for the name's key, renamed to this spelling: the latest
    // spelling wins. So does the latest identifier, but a credit without one
    // leaves the artist's as it was.
    Artist *artistNamed(const QString &name, const QString &id = QString());
    int artistCount() const;
    // The release kept under the same id (the given object is then deleted),
    // or the given object, now kept.
    Release *sharedRelease(Release *release);
    int releaseCount() const;

    // The albums under review.
    QVector<Album *> getAlbums() const;
    void setAlbums(const QVector<Album *> &albums);
    // Both sorted with the best-filled albums first, then by artist, then the
    // newest first.
    QVector<Album *> getIncompleteAlbums() const;
    QVector<Album *> getAlbumsWithoutCover() const;
    // Keeper to duplicate; a keeper has one entry per duplicate.
    QMultiHash<Track *, Track *> getDuplicates() const;
    void setDuplicates(const QMultiHash<Track *, Track *> &duplicates);
    // Records the pair unless it is already recorded.
    void addDuplicate(Track *keeper, Track *duplicate);
    bool isKeeper(Track *track) const;

    // Takes ownership; safe from any thread. A warning or an error met before
    // is counted on the first entry, and the new one deleted.
    void addLog(Log *log);
    QVector<Log *> getLogs() const;
    QVector<LogPointer> getLogPointers() const;

    // The folder tree of a folder source, built while tracks are added; read
    // it once the tracks are in (the fixer and the duplicate remover run after
    // the worker). Null for the other sources.
    Folder *getRootFolder() const;

    // Groups tracks by album (artist, then title), each album's tracks by
    // disk and track number; tracks without a fix go last, by path.
    static void sortTracks(QVector<Track *> &tracks);
    // The rows of a list view: each album header followed by its tracks. The
    // tracks must already be sorted with sortTracks. Albums met are added to
    // albums (once each), which is then sorted like getIncompleteAlbums.
    static QVector<QObject *> albumize(const QVector<Track *> &tracks, QVector<Album *> &albums);

public slots:
    void trackChangedStatus(Track *track, int from);

signals:
    void trackAdded(Track *track);
    void statusChanged();
    // From the thread that added the entry.
    void logAdded(Log *log);
    // The entry was met once more; from the thread that met it.
    void logRepeated(Log *log);

private:
    const RunSource source;

    mutable QMutex mutex;
    QList<QFileInfo> files;
    QVector<Track *> tracks;
    QSet<Track *> trackSet;
    QHash<quint32, QVector<Track *>> tracksByStatus;
    QVector<Album *> albums;
    QMultiHash<Track *, Track *> duplicates;
    QVector<Log *> logs;
    // The warnings and errors logged, by level and message.
    QHash<QPair<const LogLevel *, QString>, Log *> repeatableLogs;
    Folder *rootFolder = nullptr;

    // The tables are filled from the lookup stages' threads; each has a lock
    // of its own, as a lookup holds none of the others.
    mutable QMutex tableMutex;
    QHash<QString, Album *> albumTable;
    bool coversProposed = true;
    std::atomic<bool> identifiersWritten{true};
    QHash<QString, Artist *> artistTable;
    QHash<QString, Release *> releaseTable;
};
