/*
 * Holds the state of one processing run and passes it between the worker threads that fill it and
 * the interface thread that reads it. Tracks enter through addTrack, which puts them in the folder
 * tree, the full list, a membership set and a per-status index; queued status signals later move
 * them between status lists. Albums, artists and releases are kept in tables under a second mutex,
 * so lookups made in parallel get one object per id or name key. The static helpers sort tracks
 * and albums and interleave album headers with tracks for list views.
 */
#include "model/run.h"

#include "base/coverstore.h"
#include "base/datautils.h"
#include "base/loglevel.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/tags.h"
#include "model/track.h"

#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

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
    // Higher completeness comes first, then artist text ascending, then the larger year first. For
    // example, two albums both at 90 percent put artist "A" before "B". stable_sort keeps albums
    // that are equal on all three keys in their input order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.percent != b.percent)
            return a.percent > b.percent;
        if (a.artist != b.artist)
            return a.artist < b.artist;
        return a.year > b.year;
    });
    // Writes the sorted albums back over the same slots, so the vector keeps its size.
    for (int i = 0; i < entries.size(); ++i)
        albums[i] = entries.at(i).album;
}

// Holds either the fix's album, disk and number or, for a track without a fix, the file path; the
// track pointer rides along so it can be written back after sorting.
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
    // A null track yields a key with a null track, which trackLess puts last.
    if (!track)
        return key;
    Fix *fix = track->getSelectedFix();
    if (!fix) {
        key.path = track->getPath();
        return key;
    }
    key.fix = fix;
    key.album = fix->getAlbum();
    // A missing or non-numeric value converts to 0, so such a track sorts before the numbered
    // tracks of the same album.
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
    // Two fixless tracks compare by path, and a fixless track is never less than a track with a
    // fix.
    if (!a.fix)
        return !b.fix && a.path < b.path;
    if (!b.fix)
        return true;
    // Albums are ordered only when both are set and differ; otherwise disk, then track number,
    // decide. For example, disk 1 track 3 comes before disk 1 track 10, because the numbers
    // compare as integers.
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

Run::Run(const RunSource &source, QObject *parent)
    : QObject(parent)
    , source(source)
{
    // Only a folder source gets a folder tree; its root is named after the last component of the
    // music location and carries the full location.
    if (source.kind() == RunSource::Folder) {
        const QString location = source.musicLocation();
        rootFolder = new Folder(nullptr, QFileInfo(location).fileName());
        rootFolder->setLocation(location);
    }
}

Run::~Run()
{
    // Tracks first: they take themselves out of their albums as they go.
    qDeleteAll(tracks);
    // Each table holds one object per key, and that object is what gets deleted here.
    qDeleteAll(releaseTable);
    qDeleteAll(albumTable);
    qDeleteAll(artistTable);
    // The log list holds only first occurrences; repeated entries were already deleted by addLog.
    qDeleteAll(logs);
    delete rootFolder;
}

QString Run::relativePath(const QString &path) const
{
    return DataUtils::relativePath(getMusicLocation(), path);
}

QList<QFileInfo> Run::getFiles() const
{
    QMutexLocker locker(&mutex);
    return files;
}

void Run::setFiles(const QList<QFileInfo> &value)
{
    QMutexLocker locker(&mutex);
    files = value;
}

void Run::addTrack(Track *track)
{
    if (!track)
        return;
    {
        QMutexLocker locker(&mutex);
        // The set answers membership without scanning the list; a track added twice is ignored and
        // emits no second signal.
        if (trackSet.contains(track))
            return;

        if (rootFolder) {
            // The track's directory, taken relative to the location, is walked one component at a
            // time, creating folders as needed. For example, location /m and file /m/A/B/x.flac
            // give the chain root, A, B, and the track goes into B.
            const QString dir = QFileInfo(track->getPath()).absolutePath();
            const QString relative = DataUtils::relativePath(source.musicLocation(), dir);
            Folder *folder = rootFolder;
            const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (const QString &part : parts)
                folder = folder->maybeAddChild(part);
            folder->getTracks().append(track);
            track->setFolder(folder);
        }

        track->setRun(this);
        // Queued, so the slot runs on the run's thread whichever thread changed the status.
        connect(track, &Track::statusChanged, this, &Run::trackChangedStatus, Qt::QueuedConnection);
        tracks.append(track);
        trackSet.insert(track);
        // Indexed under the status the track has now; later moves come through trackChangedStatus.
        tracksByStatus[track->getStatus()].append(track);
    }
    // Emitted after the lock is released, so receivers can call back into the run.
    emit trackAdded(track);
}

QVector<Track *> Run::getTracks() const
{
    QMutexLocker locker(&mutex);
    return tracks;
}

void Run::moveTracksToThread(QThread *target)
{
    // getTracks returns a copy, so no lock is held while tracks move. Qt only lets an object be
    // pushed from the thread it lives on, which is why the check is needed.
    for (Track *track : getTracks()) {
        if (track->thread() == QThread::currentThread() && track->thread() != target)
            track->moveToThread(target);
    }
}

QVector<Track *> Run::getTracksWithStatus(quint32 code) const
{
    QMutexLocker locker(&mutex);
    // Zero or a single bit takes one lookup. Otherwise each set bit is looked up in turn, so code
    // 5 gathers the lists for 1 and 4. The bit != 0 guard ends the loop once the shift passes the
    // top bit.
    if (!(code & (code - 1)))
        return tracksByStatus.value(code);
    QVector<Track *> result;
    for (quint32 bit = 1; bit != 0 && bit <= code; bit <<= 1) {
        if (code & bit)
            result += tracksByStatus.value(bit);
    }
    return result;
}

int Run::countTracksWithStatus(quint32 code) const
{
    QMutexLocker locker(&mutex);
    // Zero counts every track instead of a status list.
    if (code == 0)
        return tracks.size();
    int count = 0;
    for (quint32 bit = 1; bit != 0 && bit <= code; bit <<= 1) {
        if (code & bit)
            count += tracksByStatus.value(bit).size();
    }
    return count;
}

void Run::trackChangedStatus(Track *track, int from)
{
    {
        QMutexLocker locker(&mutex);
        // The notification is queued: the track may have been deleted by a new
        // scan in the meantime, or already moved by an earlier notification.
        if (!trackSet.contains(track))
            return;
        const quint32 current = track->getStatus();
        // A status that changed and changed back before this queued call arrived needs no move.
        if (current == static_cast<quint32>(from))
            return;
        // A failed removal means the track is not in the from list, so it is not appended a second
        // time.
        if (!tracksByStatus[static_cast<quint32>(from)].removeOne(track))
            return;
        tracksByStatus[current].append(track);
    }
    // Emitted outside the lock, and only when a move actually happened.
    emit statusChanged();
}

QVector<Album *> Run::getAlbums() const
{
    QMutexLocker locker(&mutex);
    return albums;
}

void Run::setAlbums(const QVector<Album *> &value)
{
    QMutexLocker locker(&mutex);
    albums = value;
}

QVector<Album *> Run::getIncompleteAlbums() const
{
    QVector<Album *> result;
    // Completeness may select a release, so it is asked outside the lock.
    for (Album *album : getAlbums()) {
        if (album->getCompleteness() == Album::Completeness::Incomplete)
            result.append(album);
    }
    sortAlbums(result);
    return result;
}

QVector<Album *> Run::getAlbumsWithoutCover() const
{
    QVector<Album *> result;
    for (Album *album : getAlbums()) {
        // Each album is looked up in the cover store by its hash.
        if (!CoverStore::contains(album->getHash()))
            result.append(album);
    }
    sortAlbums(result);
    return result;
}

void Run::sortTracks(QVector<Track *> &tracks)
{
    QVector<TrackKey> keys;
    keys.reserve(tracks.size());
    for (Track *track : qAsConst(tracks))
        keys.append(trackKey(track));
    // stable_sort keeps tracks with equal keys, such as two fixless tracks with the same path, in
    // their input order.
    std::stable_sort(keys.begin(), keys.end(), trackLess);
    for (int i = 0; i < keys.size(); ++i)
        tracks[i] = keys.at(i).track;
}

QVector<QObject *> Run::albumize(const QVector<Track *> &tracks, QVector<Album *> &albums)
{
    QVector<QObject *> result;
    // Leaves room for the tracks plus about one header per ten tracks.
    result.reserve(tracks.size() + tracks.size() / 10);
    // Albums already in the caller's list are not appended again.
    QSet<Album *> known(albums.cbegin(), albums.cend());
    Album *last = nullptr;
    for (Track *track : tracks) {
        const Fix *fix = track ? track->getSelectedFix() : nullptr;
        Album *album = fix ? fix->getAlbum() : nullptr;
        // A header is written whenever the album differs from the last one headed. Tracks without
        // an album do not reset it, so A, no album, A gives one header. Albums A, A, B give the
        // rows A, t1, t2, B, t3.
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
    // Sorts the caller's album list, not the returned rows.
    sortAlbums(albums);
    return result;
}

QMultiHash<Track *, Track *> Run::getDuplicates() const
{
    QMutexLocker locker(&mutex);
    return duplicates;
}

void Run::setDuplicates(const QMultiHash<Track *, Track *> &value)
{
    QMutexLocker locker(&mutex);
    duplicates = value;
}

void Run::addDuplicate(Track *keeper, Track *duplicate)
{
    QMutexLocker locker(&mutex);
    // QMultiHash can hold the same pair twice, so the pair is checked first.
    if (!duplicates.contains(keeper, duplicate))
        duplicates.insert(keeper, duplicate);
}

bool Run::isKeeper(Track *track) const
{
    QMutexLocker locker(&mutex);
    // A track counts as a keeper once at least one duplicate is recorded for it.
    return duplicates.contains(track);
}

void Run::addLog(Log *log)
{
    Log *first = nullptr;
    {
        QMutexLocker locker(&mutex);
        // Only warnings, errors and fatal entries are merged; entries at other levels are always
        // kept as new ones.
        if (log->level == &LogLevel::Warning || log->level == &LogLevel::Error ||
            log->level == &LogLevel::Fatal) {
            // Indexing inserts an empty slot on first sight, which is then filled with this entry.
            Log *&known = repeatableLogs[qMakePair(log->level, log->message)];
            if (known)
                first = known;
            else
                known = log;
        }
        if (!first)
            logs.append(log);
    }
    if (!first) {
        emit logAdded(log);
        return;
    }
    // The repeat is counted on the first entry outside the lock, and the new entry, which the run
    // owns, is deleted.
    first->countAgain();
    delete log;
    emit logRepeated(first);
}

QVector<Log *> Run::getLogs() const
{
    QMutexLocker locker(&mutex);
    return logs;
}

QVector<LogPointer> Run::getLogPointers() const
{
    QMutexLocker locker(&mutex);
    QVector<LogPointer> pointers;
    pointers.reserve(logs.size());
    // Each entry is wrapped in a LogPointer, keeping the log's order.
    for (Log *log : logs)
        pointers.append(log);
    return pointers;
}

Folder *Run::getRootFolder() const
{
    QMutexLocker locker(&mutex);
    return rootFolder;
}

Album *Run::findAlbum(const QString &id) const
{
    QMutexLocker locker(&tableMutex);
    return albumTable.value(id);
}

Album *Run::album(const QString &id)
{
    QMutexLocker locker(&tableMutex);
    // Indexing makes a null slot for a new id, which is filled here, so finding and creating
    // happen under one lock.
    Album *&album = albumTable[id];
    if (!album) {
        album = new Album();
        // A new album takes the current setting, so albums made after setCoversProposed follow it
        // too.
        album->setCoverProposed(coversProposed);
    }
    return album;
}

void Run::setCoversProposed(bool proposed)
{
    QMutexLocker locker(&tableMutex);
    coversProposed = proposed;
    // Albums that already exist are updated to match.
    for (Album *album : qAsConst(albumTable))
        album->setCoverProposed(proposed);
}

int Run::albumCount() const
{
    QMutexLocker locker(&tableMutex);
    return albumTable.size();
}

Artist *Run::artist(const QString &key)
{
    QMutexLocker locker(&tableMutex);
    Artist *&artist = artistTable[key];
    if (!artist)
        artist = new Artist();
    return artist;
}

Artist *Run::artistNamed(const QString &name, const QString &id)
{
    // The key is computed before locking; spellings that share a key share one artist.
    const QString key = Artist::computeHash(name);
    // Renaming under the lock keeps two threads naming the same artist from
    // writing its name at the same time.
    QMutexLocker locker(&tableMutex);
    Artist *&artist = artistTable[key];
    if (!artist)
        artist = new Artist();
    artist->setName(name);
    // Files and answers that name an artist without its identifier (a file
    // tagged before identifiers were written, a credit of several names) say
    // nothing of it: they must not take away the one another file or answer
    // gave, which every fix by that artist would then write away.
    if (!id.isEmpty())
        artist->setId(id);
    return artist;
}

int Run::artistCount() const
{
    QMutexLocker locker(&tableMutex);
    return artistTable.size();
}

Release *Run::sharedRelease(Release *release)
{
    if (!release)
        return nullptr;
    QMutexLocker locker(&tableMutex);
    // The first release with a given id is kept as it is, with no shared use counted.
    Release *&shared = releaseTable[release->getId()];
    if (!shared) {
        shared = release;
        return release;
    }
    // Passing in the kept object again does not delete it; it still counts as a shared use.
    if (shared != release)
        delete release;
    shared->countSharedUse();
    return shared;
}

int Run::releaseCount() const
{
    QMutexLocker locker(&tableMutex);
    return releaseTable.size();
}
