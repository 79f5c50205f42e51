/*
 * Holds an album's artists, candidate and assigned tracks, releases and cover, and works out from
 * the assigned tracks' selected fixes how well they fill the chosen release. The track and release
 * lists sit behind listMutex and are handed out as copies, so the counting methods loop over a
 * snapshot from getTracks. The selected release is an atomic pointer that selectRelease sets only
 * while it is empty, and removeRelease clears it. The cover is read lazily from the cover store
 * under the album's hash, behind its own mutex, and only while coverProposed is set.
 */
#include "model/album.h"

#include "base/coverstore.h"
#include "base/datautils.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/track.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace {

// Registering the name at static initialisation lets AlbumPointer travel through queued signals
// and QVariant.
const int albumPointerType = qRegisterMetaType<AlbumPointer>("AlbumPointer");

// Placed tracks count toward the numbering checks; DontFix tracks are left out here but kept by
// holdsPlace.
bool isPlaced(const Track *track)
{
    const TrackStatus::Code status = track->getStatus();
    return status == TrackStatus::ReadyToFix || status == TrackStatus::AlreadyFixed;
}

// Whether the track's selected fix is or may yet be written: the tracks the
// user can check or uncheck, and those already right.
bool holdsPlace(const Track *track)
{
    const TrackStatus::Code status = track->getStatus();
    return status == TrackStatus::ReadyToFix || status == TrackStatus::AlreadyFixed ||
           status == TrackStatus::DontFix;
}

// Disk and track number as the selected fix would write them, the user's
// edits included; 0 and 0 without a fix.
QPair<int, int> writtenPosition(const Track *track)
{
    const Fix *fix = track->getSelectedFix();
    if (!fix)
        return {0, 0};
    // toInt yields 0 for an empty or non-numeric value, so such a track lands on disk 0 or number
    // 0.
    return {fix->getCurrentValue(Tags::DISK_NUMBER).toInt(),
            fix->getCurrentValue(Tags::TRACK_NUMBER).toInt()};
}

// Disk and track number of a track's selected fix, 0 and 0 without one.
QPair<int, int> position(const Track *track)
{
    const Fix *fix = track->getSelectedFix();
    if (!fix)
        return {0, 0};
    // Unlike writtenPosition, reads the fix's stored numbers rather than the current, editable
    // values; the counting and conformance checks use these.
    return {fix->diskNumber, fix->trackNumber};
}

} // namespace

Album::Album(QObject *parent)
    : QObject(parent)
{
}

QString Album::getHash(const QString &title, const QVector<Artist *> &artists)
{
    QString hash;
    if (artists.isEmpty()) {
        hash = QStringLiteral("_unknown/");
    } else {
        for (int i = 0; i < artists.size(); ++i) {
            hash += artists.at(i)->getHash();
            // Joins the artist hashes with '-' and closes the list with '/': artists hashed a and
            // b give "a-b/", a single one gives "a/", before the normalised title.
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
    // The compilation flag follows the secondary types and replaces any earlier setCompilation;
    // the match is case-sensitive.
    compilation = types.contains(QStringLiteral("Compilation"));
}

void Album::addCandidateTrack(Track *track)
{
    QMutexLocker locker(&listMutex);
    if (!candidateTracks.contains(track))
        candidateTracks.append(track);
}

void Album::removeTrack(Track *track)
{
    QMutexLocker locker(&listMutex);
    tracks.removeAll(track);
    candidateTracks.removeAll(track);
}

void Album::addRelease(Release *release)
{
    QMutexLocker locker(&listMutex);
    // Null and already known releases are ignored; new ones keep their arrival order until
    // selectRelease sorts them.
    if (release && !releases.contains(release))
        releases.append(release);
}

void Album::removeRelease(Release *release)
{
    QMutexLocker locker(&listMutex);
    releases.removeAll(release);
    // Clears the selection only if it still points at this release, in one atomic step, so a
    // different release chosen meanwhile is kept.
    selectedRelease.testAndSetOrdered(release, nullptr);
}

void Album::setSelectedRelease(Release *release)
{
    // The list is copied first, so the year is worked out without holding listMutex.
    const QVector<Release *> candidates = getReleases();
    selectedRelease.storeRelease(release);
    // The album takes the earliest known year of all its editions. The releases
    // keep their order: the choice of a release and later switches walk it.
    int earliest = 0;
    for (const Release *candidate : candidates) {
        const int candidateYear = candidate->getYear();
        // Example: candidates with years 0, 1999 and 1995 give 1995; zeros are skipped, and if
        // every candidate has 0 the album's year becomes 0 even when the chosen release has one.
        if (candidateYear != 0 && (earliest == 0 || candidateYear < earliest))
            earliest = candidateYear;
    }
    // With no releases on the list, the year comes from the given release; with neither, the year
    // stays as it was.
    if (!candidates.isEmpty())
        year = earliest;
    else if (release)
        year = release->getYear();
    // Track and disk counts come only from a non-null release, so clearing the selection keeps the
    // previous counts.
    if (release) {
        trackCount = release->getTrackCount();
        diskCount = release->getMediumCount();
    }
}

void Album::selectRelease(int wantedTrackCount)
{
    // Once a release is selected, this returns at once and the wanted count is ignored; the choice
    // stands until removeRelease clears it.
    if (selectedRelease.loadAcquire())
        return;
    Release *chosen = nullptr;
    {
        QMutexLocker locker(&listMutex);
        if (!releases.isEmpty()) {
            // Stable sorts: the order of the releases is read again later (the
            // clusterer walks them when switching releases) and should not
            // depend on the sort's internals.
            if (wantedTrackCount != 0) {
                // Example: wanting 12 with releases of 10, 13 and 12 tracks orders them 12
                // (distance 0), 13 (1), 10 (2); equal distances keep their previous order.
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
            // The first release in the sorted order is chosen; with a wanted count, an exact
            // match, which the distance sort has put first, is taken.
            chosen = releases.first();
            if (wantedTrackCount != 0) {
                for (Release *release : qAsConst(releases)) {
                    if (release->getTrackCount() == wantedTrackCount) {
                        chosen = release;
                        break;
                    }
                }
            }
        }
    }
    if (!chosen) {
        qWarning().noquote() << "No releases for" << toString();
        return;
    }
    // Called after the lock is released because setSelectedRelease copies the list through
    // getReleases, which locks listMutex again.
    setSelectedRelease(chosen);
}

void Album::setCoverProposed(bool proposed)
{
    coverProposed.storeRelease(proposed ? 1 : 0);
}

CoverArt Album::getCoverArt() const
{
    // With covers not proposed, returns an empty cover without touching the store or the one held
    // here.
    if (!isCoverProposed())
        return {};
    QMutexLocker locker(&coverMutex);
    // The store is read once; a missing entry is remembered too, so later calls return the same
    // result without reading again.
    if (!coverKnown) {
        cover = CoverArt::fromBytes(CoverStore::read(getHash()), true);
        coverKnown = true;
    }
    return cover;
}

void Album::setCoverArt(const CoverArt &value)
{
    {
        QMutexLocker locker(&coverMutex);
        cover = value;
        // Marking the cover known keeps getCoverArt from replacing it with what the store holds.
        coverKnown = true;
    }
    // Views reload on this signal.
    emit imageChanged();
}

void Album::sortAssignedTracks()
{
    struct Entry
    {
        int disk;
        int number;
        Track *track;
    };
    // The numbers are read without the lock (a fix reads some values through
    // its album); the order is stored only if no track came or went meanwhile.
    const QVector<Track *> current = getTracks();
    QVector<Entry> entries;
    entries.reserve(current.size());
    for (Track *track : current) {
        Fix *fix = track->getSelectedFix();
        const int disk = fix ? fix->getCurrentValue(Tags::DISK_NUMBER).toInt() : 0;
        const int number = fix ? fix->getCurrentValue(Tags::TRACK_NUMBER).toInt() : 0;
        entries.append({disk, number, track});
    }
    // Example: entries at (1, 2), (0, 5) and (1, 1) sort to (0, 5), (1, 1), (1, 2); tracks without
    // a fix sort first as 0 and 0, and equal pairs keep their assigned order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.disk != b.disk ? a.disk < b.disk : a.number < b.number;
    });
    QMutexLocker locker(&listMutex);
    // If a track came or went while unlocked, the sorted order is dropped and the list keeps its
    // previous order.
    if (tracks != current)
        return;
    // The lengths match here because tracks equals current, from which the entries were built.
    for (int i = 0; i < entries.size(); ++i)
        tracks[i] = entries.at(i).track;
}

QVector<Track *> Album::getCandidateTracks() const
{
    QMutexLocker locker(&listMutex);
    return candidateTracks;
}

QVector<Track *> Album::getTracks() const
{
    QMutexLocker locker(&listMutex);
    return tracks;
}

void Album::assignTrack(Track *track)
{
    QMutexLocker locker(&listMutex);
    if (track && !tracks.contains(track))
        tracks.append(track);
}

void Album::unassignTrack(Track *track)
{
    QMutexLocker locker(&listMutex);
    tracks.removeAll(track);
}

QVector<Release *> Album::getReleases() const
{
    QMutexLocker locker(&listMutex);
    return releases;
}

bool Album::hasAssignedTrack(int trackNumber, int diskNumber) const
{
    // Zero in either number is never an assigned place; otherwise any assigned track with a fix
    // there counts, whatever its status.
    if (trackNumber == 0 || diskNumber == 0)
        return false;
    const QPair<int, int> wanted(diskNumber, trackNumber);
    for (const Track *track : getTracks()) {
        if (track->getSelectedFix() && position(track) == wanted)
            return true;
    }
    return false;
}

bool Album::needsTrack(int trackNumber, int diskNumber) const
{
    if (trackNumber == 0 || diskNumber == 0)
        return false;
    // For zero numbers both this and hasAssignedTrack return false, so needsTrack is not simply
    // the negation there.
    return !hasAssignedTrack(trackNumber, diskNumber);
}

bool Album::isDuplicateTrack(int trackNumber, int diskNumber) const
{
    if (trackNumber == 0 || diskNumber == 0)
        return false;
    const QPair<int, int> wanted(diskNumber, trackNumber);
    // Only placed tracks count, so an unchecked copy at the same position is no duplicate.
    int placed = 0;
    for (const Track *track : getTracks()) {
        if (isPlaced(track) && track->getSelectedFix() && position(track) == wanted)
            ++placed;
    }
    return placed >= 2;
}

int Album::getNonErrorTrackCount() const
{
    // Counts distinct positions, not tracks: two placed tracks at (1, 3) count once.
    QSet<QPair<int, int>> positions;
    for (const Track *track : getTracks()) {
        if (isPlaced(track) && track->getSelectedFix())
            positions.insert(position(track));
    }
    return positions.size();
}

int Album::nonErrorPercent() const
{
    if (trackCount == 0)
        return 0;
    // Example: 9 positions against 12 tracks give 9 * 100 / 12 = 75; integer division rounds down,
    // and a zero track count gives 0 instead of dividing.
    return getNonErrorTrackCount() * 100 / trackCount;
}

int Album::getAssignedTrackCount() const
{
    // Counts tracks rather than positions, duplicates included, and unlike the non-error count
    // takes DontFix tracks too.
    int count = 0;
    for (const Track *track : getTracks()) {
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
    // Can pass 100 when more tracks hold places than the release has: 14 of 12 give 116.
    return getAssignedTrackCount() * 100 / trackCount;
}

int Album::getFilledPlaceCount() const
{
    const Release *release = getSelectedRelease();
    if (!release)
        return 0;
    int filled = 0;
    for (const QPair<int, int> &place : getTakenPlaces()) {
        // A release reporting no media still admits disk 1. Example: with 2 media and 10 tracks,
        // places (1, 4) and (2, 10) count, while (3, 1) and (1, 0) do not; places come from a set,
        // so shared ones count once.
        if (place.first >= 1 && place.first <= qMax(1, release->getMediumCount()) &&
            place.second >= 1 && place.second <= release->getTrackCount())
            ++filled;
    }
    return filled;
}

QSet<QPair<int, int>> Album::getTakenPlaces(const Track *except) const
{
    QSet<QPair<int, int>> places;
    for (const Track *track : getTracks()) {
        // A holding track without a fix adds (0, 0) to the set.
        if (track != except && holdsPlace(track))
            places.insert(writtenPosition(track));
    }
    return places;
}

Track *Album::getClashingTrack(const Track *track) const
{
    if (!track || !holdsPlace(track))
        return nullptr;
    const QPair<int, int> place = writtenPosition(track);
    const QVector<Track *> assigned = getTracks();
    // A track without a track number, or one not assigned here, clashes with nothing.
    if (place.second == 0 || !assigned.contains(const_cast<Track *>(track)))
        return nullptr;
    // Returns the first clashing track in assigned order; others may share the place as well.
    for (Track *other : assigned) {
        if (other != track && holdsPlace(other) && writtenPosition(other) == place)
            return other;
    }
    return nullptr;
}

Folder *Album::getMainFolder() const
{
    QHash<Folder *, int> counts;
    for (const Track *track : getTracks())
        ++counts[track->getFolder()];
    Folder *result = nullptr;
    int best = 0;
    // The result is the folder holding strictly the most tracks, whatever the hash order: a tie at
    // the top stays null unless a larger count follows. Example: A 3, B 3, C 1 give null; A 2, B
    // 2, C 3 give C; no tracks give null.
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
    // The distinct placed positions must first equal the release's track count: 12 against a
    // 12-track release passes this step.
    if (!release || getNonErrorTrackCount() != release->getTrackCount())
        return false;
    QSet<QPair<int, int>> seen;
    for (const Track *track : getTracks()) {
        if (!isPlaced(track))
            continue;
        if (!track->getSelectedFix()) {
            qWarning().noquote() << "No selected fix for" << track->toString();
            return false;
        }
        const QPair<int, int> at = position(track);
        const int disk = at.first;
        const int number = at.second;
        // Track numbers must lie in 1 to the release's track count and disks may not pass its
        // medium count; a disk below 1 passes and skips the duplicate check below.
        if (number < 1 || number > release->getTrackCount() || disk > release->getMediumCount())
            return false;
        if (disk < 1)
            continue;
        // A second placed track at a position already seen fails the release.
        if (seen.contains(at))
            return false;
        seen.insert(at);
    }
    return true;
}

bool Album::assignedTracksConformToSelectedRelease()
{
    // selectRelease(0) orders the releases by their own comparison and picks the first only when
    // none is chosen yet; an existing choice stays.
    selectRelease(0);
    Release *release = getSelectedRelease();
    return release && conformsToRelease(release);
}

Album::Completeness Album::getCompleteness()
{
    selectRelease(0);
    Release *release = getSelectedRelease();
    if (!release || !conformsToRelease(release))
        return Completeness::Incomplete;
    // Conformance already ties this count to the release's track count, so the comparison is
    // against the album's own trackCount, which setSelectedRelease copies from the release but
    // setTrackCount can change.
    const int count = getNonErrorTrackCount();
    if (count == trackCount)
        return Completeness::Complete;
    return count < trackCount ? Completeness::Incomplete : Completeness::Overfull;
}

TrackStatus::Code Album::getStatus() const
{
    const QVector<Track *> tracks = getTracks();
    if (tracks.isEmpty())
        return TrackStatus::Unknown;
    // Tracks that are already right need nothing, so next to tracks ready to
    // fix the album as a whole is ready to fix; any other mixture is mixed,
    // whatever order the tracks are in.
    const TrackStatus::Code first = tracks.first()->getStatus();
    // Example: ReadyToFix with AlreadyFixed gives ReadyToFix; AlreadyFixed alone gives
    // AlreadyFixed through the sameness check; ReadyToFix with DontFix gives Mixed.
    bool same = true;
    bool ready = false;
    bool readyOrFixed = true;
    for (const Track *track : getTracks()) {
        const TrackStatus::Code status = track->getStatus();
        same = same && status == first;
        ready = ready || status == TrackStatus::ReadyToFix;
        readyOrFixed = readyOrFixed &&
                       (status == TrackStatus::ReadyToFix || status == TrackStatus::AlreadyFixed);
    }
    if (same)
        return first;
    if (ready && readyOrFixed)
        return TrackStatus::ReadyToFix;
    return TrackStatus::Mixed;
}

bool Album::isChecked() const
{
    return checkState() == Qt::Checked;
}

Qt::CheckState Album::checkState() const
{
    bool checked = false;
    bool unchecked = false;
    for (const Track *track : getTracks()) {
        checked = checked || track->getStatus() == TrackStatus::ReadyToFix;
        unchecked = unchecked || track->getStatus() == TrackStatus::DontFix;
    }
    // Example: ReadyToFix with DontFix tracks is partly checked, only DontFix is unchecked, and no
    // DontFix at all is checked, even with no tracks or only tracks of other statuses.
    if (!unchecked)
        return Qt::Checked;
    return checked ? Qt::PartiallyChecked : Qt::Unchecked;
}

bool Album::isCheckable() const
{
    for (const Track *track : getTracks()) {
        if (track->getStatus() == TrackStatus::ReadyToFix ||
            track->getStatus() == TrackStatus::DontFix)
            return true;
    }
    return false;
}

void Album::toggleChecked()
{
    // Any DontFix track makes isChecked false, so toggling a partly checked album checks all its
    // tracks.
    setChecked(!isChecked());
}

void Album::setChecked(bool checked, const QString &reason)
{
    // Only tracks in the opposite state are flipped: checking turns DontFix tracks, unchecking
    // turns ReadyToFix ones, and other statuses are left alone.
    const TrackStatus::Code from = checked ? TrackStatus::DontFix : TrackStatus::ReadyToFix;
    // Toggling does not change the assigned tracks, but work on a copy in
    // case a status listener reacts by moving tracks.
    const QVector<Track *> current = getTracks();
    for (Track *track : current) {
        if (track->getStatus() == from)
            track->toggleChecked(reason);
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
        // Each separator found splits the whole title again, so the parts add up: "A: B-C" gives
        // "A" and " B-C" from ':', then "A: B" and "C" from '-'.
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
    // Every artist name pairs with every part; a title with no separator and no artist text inside
    // it yields no variants.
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
    // A null album prints a placeholder instead of being dereferenced.
    debug.noquote() << (album ? album->toString() : QStringLiteral("[@Album null]"));
    return debug;
}
