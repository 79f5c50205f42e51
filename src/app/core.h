#pragma once

#include "app/steps.h"
#include "base/log.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class Album;
class Folder;
class Track;

// The store of a processing run: its source, the files of the current step,
// every track read, the tracks grouped by status, the albums, the duplicates,
// the log and the folder tree.
//
// The worker thread appends tracks and log entries while the interface thread
// reads, so every collection is guarded by one mutex and readers get snapshots
// (implicitly shared copies), never references into the live containers.
// Status moves arrive through queued signals and so run on the core's thread.
class Core : public QObject
{
    Q_OBJECT

public:
    static Core *instance();

    void setMusicLocation(const QString &path);
    void setITunesLibrary(bool on);
    void setFileListPath(const QString &path);
    bool isITunesLibrary() const;
    QString getMusicLocation() const;
    QString getFileListPath() const;
    QString relativePath(const QString &path) const;

    QList<QFileInfo> getFiles() const;
    void setFiles(const QList<QFileInfo> &files);

    void addTrack(Track *track);
    QVector<Track *> getTracks() const;
    QVector<Track *> getTracksWithStatus(quint32 code) const;
    int countTracksWithStatus(quint32 code) const;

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

    void addLog(Log *log);
    QVector<Log *> getLogs() const;
    // Guarded from inside the lock: an entry a new run deletes afterwards
    // reads as null instead of dangling.
    QVector<LogPointer> getLogPointers() const;

    // The folder tree is built while tracks are added; read it once the tracks
    // are in (the fixer and the duplicate remover run after the worker).
    Folder *getRootFolder() const;

    // The multi-step state of the run; the worker cuts the step, the fixer
    // closes it, never at the same time.
    Steps &getSteps() { return steps; }

    // Empties the run: tracks, albums, status groups, the album, artist and
    // release registries and the log.
    void clearCaches();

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

private:
    Core();
    ~Core() override;

    mutable QMutex mutex;
    QString fileListPath;
    bool iTunesLibrary = false;
    QString musicLocation;
    QList<QFileInfo> files;
    QVector<Track *> tracks;
    QSet<Track *> trackSet;
    QHash<quint32, QVector<Track *>> tracksByStatus;
    QVector<Album *> albums;
    QMultiHash<Track *, Track *> duplicates;
    QVector<Log *> logs;
    Folder *rootFolder = nullptr;
    Steps steps;
};
