#include "app/core.h"

#include "app/log.h"
#include "model/folder.h"
#include "model/tags.h"
#include "model/track.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QThread>

namespace {

QString relativeTo(const QString &location, const QString &path)
{
    return location.isEmpty() ? path : path.mid(location.length() + 1);
}

} // namespace

Core *Core::instance()
{
    static Core *core = [] {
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
    QMutexLocker locker(&mutex);
    fileListPath.clear();
    iTunesLibrary = false;
    musicLocation = path;
    delete rootFolder;
    rootFolder = new Folder(nullptr, QFileInfo(path).fileName());
}

void Core::setITunesLibrary(bool on)
{
    QMutexLocker locker(&mutex);
    iTunesLibrary = on;
    if (on) {
        musicLocation.clear();
        delete rootFolder;
        rootFolder = nullptr;
    }
}

void Core::setFileListPath(const QString &path)
{
    QMutexLocker locker(&mutex);
    fileListPath = path;
    if (!path.isEmpty()) {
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
    return relativeTo(getMusicLocation(), path);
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
            const QString relative = relativeTo(musicLocation, dir);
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

QHash<Track *, Track *> Core::getDuplicates() const
{
    QMutexLocker locker(&mutex);
    return duplicates;
}

void Core::setDuplicates(const QHash<Track *, Track *> &value)
{
    QMutexLocker locker(&mutex);
    duplicates = value;
}

void Core::addLog(Log *log)
{
    QMutexLocker locker(&mutex);
    logs.append(log);
}

QVector<Log *> Core::getLogs() const
{
    QMutexLocker locker(&mutex);
    return logs;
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
            delete rootFolder;
            rootFolder = new Folder(nullptr, name);
        }
    }
    qDeleteAll(oldTracks);
    qDeleteAll(oldLogs);
}
