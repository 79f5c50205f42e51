#include "app/core.h"

#include "base/datautils.h"
#include "base/log.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/tags.h"
#include "model/track.h"
#include "tagfile/savejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

// Locations arrive typed by a user, from a shell, from a file dialog or from a
// second instance: every one of them is made absolute, clean and without a
// trailing slash, since relative paths are cut from them by length.
QString normalizedLocation(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Sorting keys are read once per album or track rather than in every
// comparison: completeness walks the album's tracks, and fix values go
// through the dynamic property system.
void sortAlbums(QVector<Album *> &albums)
{
    struct Entry
    {
        int percent;
        QString artist;
        int year;
        Album *album;
    };
    QVector<Entry> entries;
    entries.reserve(albums.size());
    for (Album *album : qAsConst(albums))
        entries.append(
            {album->percentComplete(), album->getArtistString(), album->getYear(), album});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.percent != b.percent)
            return a.percent > b.percent;
        if (a.artist != b.artist)
            return a.artist < b.artist;
        return a.year > b.year;
    });
    for (int i = 0; i < entries.size(); ++i)
        albums[i] = entries.at(i).album;
}

struct TrackKey
{
    Track *track = nullptr;
    const Fix *fix = nullptr;
    const Album *album = nullptr;
    QString path;
    int disk = 0;
    int number = 0;
};

TrackKey trackKey(Track *track)
{
    TrackKey key;
    key.track = track;
    if (!track)
        return key;
    Fix *fix = track->getSelectedFix();
    if (!fix) {
        key.path = track->getPath();
        return key;
    }
    key.fix = fix;
    key.album = fix->getAlbum();
    key.disk = fix->getCurrentValue(Tags::DISK_NUMBER).toInt();
    key.number = fix->getCurrentValue(Tags::TRACK_NUMBER).toInt();
    return key;
}

bool trackLess(const TrackKey &a, const TrackKey &b)
{
    // Nulls last, then tracks without a fix, by path. Putting fixless tracks
    // after all others on both sides of the comparison keeps the order
    // consistent, which the sort relies on.
    if (!a.track)
        return false;
    if (!b.track)
        return true;
    if (!a.fix)
        return !b.fix && a.path < b.path;
    if (!b.fix)
        return true;
    if (a.album && b.album && a.album != b.album) {
        if (a.album->getArtistString() != b.album->getArtistString())
            return a.album->getArtistString() < b.album->getArtistString();
        if (a.album->getTitle() != b.album->getTitle())
            return a.album->getTitle() < b.album->getTitle();
        // Two albums of the same name: by numbers, as within one album.
    }
    if (a.disk != b.disk)
        return a.disk < b.disk;
    return a.number < b.number;
}

} // namespace

Core *Core::instance()
{
    static Core *core = [] {
        // A save a crash interrupted is completed before any run reads the
        // files again.
        SaveJournal::recover();
        auto *c = new Core();
        // Status moves are delivered as queued calls and must run on the
        // interface thread, whichever thread happened to ask first.
        if (QCoreApplication::instance())
            c->moveToThread(QCoreApplication::instance()->thread());
        return c;
    }();
    return core;
}

Core::Core() = default;

Core::~Core()
{
    delete rootFolder;
}

void Core::setMusicLocation(const QString &path)
{
    const QString location = normalizedLocation(path);
    QMutexLocker locker(&mutex);
    fileListPath.clear();
    iTunesLibrary = false;
    musicLocation = location;
    delete rootFolder;
    rootFolder = new Folder(nullptr, QFileInfo(location).fileName());
    rootFolder->setLocation(location);
}

void Core::setITunesLibrary(bool on)
{
    QMutexLocker locker(&mutex);
    iTunesLibrary = on;
    if (on) {
        fileListPath.clear();
        musicLocation.clear();
        delete rootFolder;
        rootFolder = nullptr;
    }
}

void Core::setFileListPath(const QString &path)
{
    const QString location = normalizedLocation(path);
    QMutexLocker locker(&mutex);
    fileListPath = location;
    if (!location.isEmpty()) {
        iTunesLibrary = false;
        musicLocation.clear();
        delete rootFolder;
        rootFolder = nullptr;
    }
}

bool Core::isITunesLibrary() const
{
    QMutexLocker locker(&mutex);
    return iTunesLibrary;
}

QString Core::getMusicLocation() const
{
    QMutexLocker locker(&mutex);
    return musicLocation;
}

QString Core::getFileListPath() const
{
    QMutexLocker locker(&mutex);
    return fileListPath;
}

QString Core::relativePath(const QString &path) const
{
    return DataUtils::relativePath(getMusicLocation(), path);
}

QList<QFileInfo> Core::getFiles() const
{
    QMutexLocker locker(&mutex);
    return files;
}

void Core::setFiles(const QList<QFileInfo> &value)
{
    QMutexLocker locker(&mutex);
    files = value;
}

void Core::addTrack(Track *track)
{
    if (!track)
        return;
    {
        QMutexLocker locker(&mutex);
        if (trackSet.contains(track))
            return;

        if (rootFolder) {
            const QString dir = QFileInfo(track->getPath()).absolutePath();
            const QString relative = DataUtils::relativePath(musicLocation, dir);
            Folder *folder = rootFolder;
            const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (const QString &part : parts)
                folder = folder->maybeAddChild(part);
            folder->getTracks().append(track);
            track->setFolder(folder);
        }

        connect(
            track, &Track::statusChanged, this, &Core::trackChangedStatus, Qt::QueuedConnection);
        tracks.append(track);
        trackSet.insert(track);
        tracksByStatus[track->getStatus()].append(track);
    }
    emit trackAdded(track);
}

QVector<Track *> Core::getTracks() const
{
    QMutexLocker locker(&mutex);
    return tracks;
}

QVector<Track *> Core::getTracksWithStatus(quint32 code) const
{
    QMutexLocker locker(&mutex);
    return tracksByStatus.value(code);
}

int Core::countTracksWithStatus(quint32 code) const
{
    QMutexLocker locker(&mutex);
    if (code == 0)
        return tracks.size();
    return tracksByStatus.value(code).size();
}

void Core::trackChangedStatus(Track *track, int from)
{
    {
        QMutexLocker locker(&mutex);
        // The notification is queued: the track may have been deleted by a new
        // scan in the meantime, or already moved by an earlier notification.
        if (!trackSet.contains(track))
            return;
        const quint32 current = track->getStatus();
        if (current == static_cast<quint32>(from))
            return;
        if (!tracksByStatus[static_cast<quint32>(from)].removeOne(track))
            return;
        tracksByStatus[current].append(track);
    }
    emit statusChanged();
}

QVector<Album *> Core::getAlbums() const
{
    QMutexLocker locker(&mutex);
    return albums;
}

void Core::setAlbums(const QVector<Album *> &value)
{
    QMutexLocker locker(&mutex);
    albums = value;
}

QVector<Album *> Core::getIncompleteAlbums() const
{
    QVector<Album *> result;
    // Completeness may select a release, so it is asked outside the lock.
    for (Album *album : getAlbums()) {
        if (!album->isComplete())
            result.append(album);
    }
    sortAlbums(result);
    return result;
}

QVector<Album *> Core::getAlbumsWithoutCover() const
{
    QVector<Album *> result;
    for (Album *album : getAlbums()) {
        if (!album->hasImage())
            result.append(album);
    }
    sortAlbums(result);
    return result;
}

void Core::sortTracks(QVector<Track *> &tracks)
{
    QVector<TrackKey> keys;
    keys.reserve(tracks.size());
    for (Track *track : qAsConst(tracks))
        keys.append(trackKey(track));
    std::stable_sort(keys.begin(), keys.end(), trackLess);
    for (int i = 0; i < keys.size(); ++i)
        tracks[i] = keys.at(i).track;
}

QVector<QObject *> Core::albumize(const QVector<Track *> &tracks, QVector<Album *> &albums)
{
    QVector<QObject *> result;
    result.reserve(tracks.size() + tracks.size() / 10);
    QSet<Album *> known(albums.cbegin(), albums.cend());
    Album *last = nullptr;
    for (Track *track : tracks) {
        const Fix *fix = track ? track->getSelectedFix() : nullptr;
        Album *album = fix ? fix->getAlbum() : nullptr;
        if (album && album != last) {
            result.append(album);
            if (!known.contains(album)) {
                known.insert(album);
                albums.append(album);
            }
            last = album;
        }
        result.append(track);
    }
    sortAlbums(albums);
    return result;
}

QMultiHash<Track *, Track *> Core::getDuplicates() const
{
    QMutexLocker locker(&mutex);
    return duplicates;
}

void Core::setDuplicates(const QMultiHash<Track *, Track *> &value)
{
    QMutexLocker locker(&mutex);
    duplicates = value;
}

void Core::addDuplicate(Track *keeper, Track *duplicate)
{
    QMutexLocker locker(&mutex);
    if (!duplicates.contains(keeper, duplicate))
        duplicates.insert(keeper, duplicate);
}

bool Core::isKeeper(Track *track) const
{
    QMutexLocker locker(&mutex);
    return duplicates.contains(track);
}

void Core::addLog(Log *log)
{
    {
        QMutexLocker locker(&mutex);
        logs.append(log);
    }
    emit logAdded(log);
}

QVector<Log *> Core::getLogs() const
{
    QMutexLocker locker(&mutex);
    return logs;
}

QVector<LogPointer> Core::getLogPointers() const
{
    QMutexLocker locker(&mutex);
    QVector<LogPointer> pointers;
    pointers.reserve(logs.size());
    for (Log *log : logs)
        pointers.append(log);
    return pointers;
}

Folder *Core::getRootFolder() const
{
    QMutexLocker locker(&mutex);
    return rootFolder;
}

void Core::clearCaches()
{
    QVector<Track *> oldTracks;
    QVector<Log *> oldLogs;
    {
        QMutexLocker locker(&mutex);
        oldTracks.swap(tracks);
        trackSet.clear();
        albums.clear();
        duplicates.clear();
        tracksByStatus = {};
        oldLogs.swap(logs);
        if (rootFolder) {
            // The tree's track lists point at the tracks deleted below.
            const QString name = rootFolder->getName();
            const QString location = rootFolder->getLocation();
            delete rootFolder;
            rootFolder = new Folder(nullptr, name);
            rootFolder->setLocation(location);
        }
    }
    // Tracks first: they take themselves out of their albums as they go.
    qDeleteAll(oldTracks);
    Release::clearCache();
    Album::clearCache();
    Artist::clearCache();
    qDeleteAll(oldLogs);
}
