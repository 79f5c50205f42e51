#include "model/album.h"

#include "app/option.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/track.h"
#include "scan/datautils.h"
#include "services/release.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, Album *> albums;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool isPlaced(const Track *track)
{
    const TrackStatus::Code status = track->getStatus();
    return status == TrackStatus::ReadyToFix || status == TrackStatus::AlreadyFixed;
}

// Disk and track number of a track's selected fix, 0 and 0 without one.
QPair<int, int> position(const Track *track)
{
    const Fix *fix = track->getSelectedFix();
    if (!fix)
        return {0, 0};
    return {fix->diskNumber, fix->trackNumber};
}

// One more vote for the value; the most voted value wins, the smallest of
// them on a tie.
int vote(QMap<int, int> &proposals, int value)
{
    ++proposals[value];
    int best = 0;
    for (int votes : proposals)
        best = qMax(best, votes);
    for (auto it = proposals.cbegin(); it != proposals.cend(); ++it) {
        if (it.value() == best)
            return it.key();
    }
    return value;
}

bool albumArtEnabled()
{
    return Option::forKey(QStringLiteral("albumart"))->getValue();
}

} // namespace

Album::Album(QObject *parent)
    : QObject(parent)
{
}

Album *Album::forId(const QString &id)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    return r.albums.value(id);
}

Album *Album::createAlbumForId(const QString &id)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    Album *&album = r.albums[id];
    if (!album)
        album = new Album();
    return album;
}

int Album::cacheSize()
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    return r.albums.size();
}

void Album::clearCache()
{
    Registry &r = registry();
    QHash<QString, Album *> old;
    {
        QMutexLocker locker(&r.mutex);
        old.swap(r.albums);
    }
    qDeleteAll(old);
}

QString Album::getHash(const QString &title, const QVector<Artist *> &artists)
{
    QString hash;
    if (artists.isEmpty()) {
        hash = QStringLiteral("_unknown/");
    } else {
        for (int i = 0; i < artists.size(); ++i) {
            hash += artists.at(i)->getHash();
            hash += i + 1 < artists.size() ? QLatin1Char('-') : QLatin1Char('/');
        }
    }
    hash += DataUtils::normalizeTag(title);
    return hash;
}

QString Album::getHash() const
{
    return getHash(title, artists);
}

void Album::setArtist(Artist *artist)
{
    artists = {artist};
    artistString = artist ? artist->getName() : QString();
}

void Album::setArtists(const QVector<Artist *> &value, const QString &text)
{
    artists = value;
    artistString = text;
}

void Album::setSecondaryTypes(const QStringList &types)
{
    secondaryTypes = types;
    compilation = types.contains(QStringLiteral("Compilation"));
}

void Album::addCandidateTrack(Track *track)
{
    if (!candidateTracks.contains(track))
        candidateTracks.append(track);
}

void Album::removeTrack(Track *track)
{
    tracks.removeAll(track);
    candidateTracks.removeAll(track);
}

void Album::addTrackCountProposal(int value)
{
    trackCount = vote(trackCountProposals, value);
}

void Album::addDiskCountProposal(int value)
{
    diskCount = vote(diskCountProposals, value);
}

void Album::addYearProposal(int value)
{
    year = vote(yearProposals, value);
}

void Album::addRelease(Release *release)
{
    if (release && !releases.contains(release))
        releases.append(release);
}

void Album::setSelectedRelease(Release *release)
{
    selectedRelease = release;
    // A known earlier year first, unknown years last: the album takes the
    // earliest known year of all its editions.
    std::stable_sort(releases.begin(), releases.end(), [](const Release *a, const Release *b) {
        return a->getYear() != 0 && (b->getYear() == 0 || a->getYear() < b->getYear());
    });
    if (!releases.isEmpty())
        year = releases.first()->getYear();
    else if (release)
        year = release->getYear();
    if (release) {
        trackCount = release->getTrackCount();
        diskCount = release->getMediumCount();
    }
}

void Album::selectRelease(int wantedTrackCount)
{
    if (selectedRelease)
        return;
    if (releases.isEmpty()) {
        qWarning().noquote() << "No releases for" << toString();
        return;
    }
    // Stable sorts: the order of the releases is read again later (the
    // clusterer walks them when switching releases) and should not depend on
    // the sort's internals.
    if (releases.size() >= 2) {
        if (wantedTrackCount != 0) {
            std::stable_sort(releases.begin(),
                             releases.end(),
                             [wantedTrackCount](const Release *a, const Release *b) {
                                 return std::abs(a->getTrackCount() - wantedTrackCount) <
                                        std::abs(b->getTrackCount() - wantedTrackCount);
                             });
        } else {
            std::stable_sort(releases.begin(),
                             releases.end(),
                             [](const Release *a, const Release *b) { return *a < *b; });
        }
    }
    Release *chosen = releases.first();
    if (wantedTrackCount != 0) {
        for (Release *release : qAsConst(releases)) {
            if (release->getTrackCount() == wantedTrackCount) {
                chosen = release;
                break;
            }
        }
    }
    setSelectedRelease(chosen);
}

QString Album::getBasePath() const
{
    return DataUtils::getFilesPath() + getHash();
}

QString Album::getImagePath() const
{
    return getBasePath() + QLatin1String("/_cover");
}

bool Album::hasImage() const
{
    return QFileInfo::exists(getImagePath());
}

QImage Album::getImage() const
{
    if (!albumArtEnabled())
        return {};
    return QImage(getImagePath());
}

QPixmap Album::getPixmap() const
{
    // A pixmap needs the GUI application and its thread.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return {};
    return QPixmap::fromImage(getImage());
}

QByteArray Album::getImageData() const
{
    if (!albumArtEnabled())
        return {};
    QFile file(getImagePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void Album::setImage(const QByteArray &bytes)
{
    const QString path = getImagePath();
    // An empty file would count as a cover that is there but never loads.
    if (bytes.isEmpty()) {
        qWarning() << "No image data for" << path;
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and renamed, so the interface never loads half a cover
    // while the worker stores it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Error opening file for writing" << path;
    } else {
        file.write(bytes);
        if (!file.commit())
            qWarning() << "Error writing file" << path << file.errorString();
    }
    emit imageChanged();
}

void Album::setImage(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG")) {
        qWarning() << "Cannot encode the cover of" << toString();
        return;
    }
    setImage(bytes);
}

void Album::sortAssignedTracks()
{
    struct Entry
    {
        int disk;
        int number;
        Track *track;
    };
    QVector<Entry> entries;
    entries.reserve(tracks.size());
    for (Track *track : qAsConst(tracks)) {
        Fix *fix = track->getSelectedFix();
        const int disk = fix ? fix->getCurrentValue(Tags::DISK_NUMBER).toInt() : 0;
        const int number = fix ? fix->getCurrentValue(Tags::TRACK_NUMBER).toInt() : 0;
        entries.append({disk, number, track});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.disk != b.disk ? a.disk < b.disk : a.number < b.number;
    });
    for (int i = 0; i < entries.size(); ++i)
        tracks[i] = entries.at(i).track;
}

bool Album::isCompatibleWithTrack(int trackNumber, int diskNumber) const
{
    return trackCount >= trackNumber && diskCount >= diskNumber;
}

bool Album::hasAssignedTrack(int trackNumber, int diskNumber) const
{
    if (trackNumber == 0 || diskNumber == 0)
        return false;
    const QPair<int, int> wanted(diskNumber, trackNumber);
    for (const Track *track : tracks) {
        if (track->getSelectedFix() && position(track) == wanted)
            return true;
    }
    return false;
}

bool Album::needsTrack(int trackNumber, int diskNumber) const
{
    if (trackNumber == 0 || diskNumber == 0)
        return false;
    return !hasAssignedTrack(trackNumber, diskNumber);
}

bool Album::isDuplicateTrack(int trackNumber, int diskNumber) const
{
    if (trackNumber == 0 || diskNumber == 0)
        return false;
    QSet<QPair<int, int>> seen;
    for (const Track *track : tracks) {
        if (!isPlaced(track) || !track->getSelectedFix())
            continue;
        const QPair<int, int> at = position(track);
        if (seen.contains(at))
            return true;
        seen.insert(at);
    }
    return false;
}

int Album::getMaxTrackNumber() const
{
    int highest = 0;
    for (const Track *track : tracks) {
        if (isPlaced(track))
            highest = qMax(highest, position(track).second);
    }
    return highest;
}

int Album::getNonErrorTrackCount() const
{
    QSet<QPair<int, int>> positions;
    for (const Track *track : tracks) {
        if (isPlaced(track) && track->getSelectedFix())
            positions.insert(position(track));
    }
    return positions.size();
}

int Album::nonErrorPercent() const
{
    if (trackCount == 0)
        return 0;
    return getNonErrorTrackCount() * 100 / trackCount;
}

int Album::getAssignedTrackCount() const
{
    int count = 0;
    for (const Track *track : tracks) {
        const TrackStatus::Code status = track->getStatus();
        if (status == TrackStatus::AlreadyFixed || status == TrackStatus::ReadyToFix ||
            status == TrackStatus::DontFix)
            ++count;
    }
    return count;
}

int Album::percentComplete() const
{
    if (trackCount == 0)
        return 0;
    return getAssignedTrackCount() * 100 / trackCount;
}

Folder *Album::getMainFolder() const
{
    QHash<Folder *, int> counts;
    for (const Track *track : tracks)
        ++counts[track->getFolder()];
    Folder *result = nullptr;
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            result = it.key();
        } else if (it.value() == best) {
            // A shared top count names no folder at all.
            result = nullptr;
        }
    }
    return result;
}

bool Album::conformsToRelease(Release *release) const
{
    if (!release || getNonErrorTrackCount() != release->getTrackCount())
        return false;
    QSet<QPair<int, int>> seen;
    for (const Track *track : tracks) {
        if (!isPlaced(track))
            continue;
        if (!track->getSelectedFix()) {
            qWarning().noquote() << "No selected fix for" << track->toString();
            return false;
        }
        const QPair<int, int> at = position(track);
        const int disk = at.first;
        const int number = at.second;
        if (number < 1 || number > release->getTrackCount() || disk > release->getMediumCount())
            return false;
        if (disk < 1)
            continue;
        if (seen.contains(at))
            return false;
        seen.insert(at);
    }
    return true;
}

bool Album::assignedTracksConformToSelectedRelease()
{
    selectRelease(0);
    return selectedRelease && conformsToRelease(selectedRelease);
}

int Album::isComplete()
{
    selectRelease(0);
    if (!selectedRelease || !conformsToRelease(selectedRelease))
        return 0;
    const int count = getNonErrorTrackCount();
    if (count == trackCount)
        return 1;
    return count < trackCount ? 0 : 2;
}

TrackStatus::Code Album::getStatus() const
{
    if (tracks.isEmpty())
        return TrackStatus::Unknown;
    const TrackStatus::Code reference = tracks.first()->getStatus();
    for (const Track *track : tracks) {
        const TrackStatus::Code status = track->getStatus();
        if (status == TrackStatus::ReadyToFix)
            return TrackStatus::ReadyToFix;
        if (status != reference)
            return TrackStatus::Mixed;
    }
    return reference;
}

bool Album::isChecked() const
{
    for (const Track *track : tracks) {
        if (track->getStatus() == TrackStatus::DontFix)
            return false;
    }
    return true;
}

void Album::toggleChecked()
{
    setChecked(!isChecked());
}

void Album::setChecked(bool checked)
{
    const TrackStatus::Code from = checked ? TrackStatus::DontFix : TrackStatus::ReadyToFix;
    // Toggling does not change the assigned tracks, but work on a copy in
    // case a status listener reacts by moving tracks.
    const QVector<Track *> current = tracks;
    for (Track *track : current) {
        if (track->getStatus() == from)
            track->toggleChecked();
    }
}

QVector<QPair<QString, QString>> Album::getVariants() const
{
    QStringList names;
    for (const Artist *artist : artists)
        names.append(artist->getName());

    QStringList parts;
    for (QChar separator : {QLatin1Char(':'),
                            QLatin1Char('-'),
                            QLatin1Char('.'),
                            QLatin1Char(','),
                            QLatin1Char('/')}) {
        if (title.contains(separator))
            parts += title.split(separator, Qt::SkipEmptyParts);
    }
    const QString normalizedTitle = DataUtils::normalizeString(title);
    const QString normalizedArtist = DataUtils::normalizeString(artistString);
    // Without an artist text there is nothing to take out of the title.
    if (!normalizedArtist.isEmpty() && normalizedTitle.contains(normalizedArtist)) {
        QString withoutArtist = normalizedTitle;
        withoutArtist.remove(normalizedArtist);
        parts.append(withoutArtist);
    }

    QVector<QPair<QString, QString>> variants;
    variants.reserve(names.size() * parts.size());
    for (const QString &name : qAsConst(names)) {
        for (const QString &part : qAsConst(parts))
            variants.append({name, part.simplified()});
    }
    return variants;
}

QString Album::toString() const
{
    return QStringLiteral("[@Album %1 by %2]").arg(title, Track::artistString(artists));
}

QDebug operator<<(QDebug debug, const Album *album)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << (album ? album->toString() : QStringLiteral("[@Album null]"));
    return debug;
}
