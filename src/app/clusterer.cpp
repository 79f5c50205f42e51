#include "app/clusterer.h"

#include "base/datautils.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/options.h"
#include "model/album.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"
#include "services/musicbrainz/releaselookupqueue.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Where the keeper of two identical files is: the shallower folder, then the
// shorter name, then the folder that sorts first, then the first one read.
// Written as one key so that a whole group of identical files agrees on one
// keeper whatever order its pairs are met in.
struct KeeperKey
{
    int directoryLength;
    int pathLength;
    QString directory;
    int index;

    bool operator<(const KeeperKey &other) const
    {
        if (directoryLength != other.directoryLength)
            return directoryLength < other.directoryLength;
        if (pathLength != other.pathLength)
            return pathLength < other.pathLength;
        if (directory != other.directory)
            return directory < other.directory;
        return index < other.index;
    }
};

KeeperKey keeperKey(const Track *track, int index)
{
    const QString path = track->getPath();
    const QString directory = QFileInfo(path).absolutePath();
    return {directory.size(), path.size(), directory, index};
}

// Claimants outside the album's main folder first: a file that sits with the
// rest of its album is the likelier owner of the position.
void orderByMainFolder(QVector<Track *> &claimants, Folder *mainFolder)
{
    if (!mainFolder)
        return;
    std::stable_partition(claimants.begin(), claimants.end(), [mainFolder](const Track *track) {
        return track->getFolder() != mainFolder;
    });
}

// A release track that can take a place in the album: a real position on the
// release.
const ReleaseTrack *placeOn(const Release *release, const Fix *fix)
{
    if (!release)
        return nullptr;
    const ReleaseTrack *releaseTrack = release->getReleaseTrack(fix->getRecordingId());
    if (!releaseTrack || releaseTrack->getTrackNumber() == 0 ||
        releaseTrack->getDiskNumber() == 0 ||
        releaseTrack->getTrackNumber() > release->getTrackCount())
        return nullptr;
    return releaseTrack;
}

int claimantsLeft(const Album *album, const QPair<int, int> &position)
{
    int count = 0;
    for (const Track *track : album->getTracks()) {
        const Fix *fix = track->getSelectedFix();
        if (fix && fix->diskNumber == position.first && fix->trackNumber == position.second)
            ++count;
    }
    return count;
}

} // namespace

// The positions an album's tracks claim: the first claimant of each, and
// every claimant, in order, where two or more want the same one.
struct Clusterer::Positions
{
    QMap<Position, Track *> first;
    QMap<Position, QVector<Track *>> conflicts;
};

// One pass over the albums as they stood at its start. Albums emptied by a
// move leave the clusterer's list at once but are only skipped here, so the
// pass goes on over the ones that remain; another pass follows only when
// some track was pulled.
struct Clusterer::Pass
{
    const QVector<Album *> albums;
    QSet<Album *> removed;
    bool changed;
};

Clusterer::Clusterer(Run *run, QObject *parent)
    : QObject(parent)
    , run(run)
{
}

void Clusterer::start()
{
    findDuplicates();
    assignFixes();
    completeAlbums2();
    adaptReleases();
    lookupReleases();
}

void Clusterer::findDuplicates()
{
    if (!Options::duplicates())
        return;
    const QVector<Track *> tracks = run->getTracks();

    // Only tracks with the same length and the same fingerprint can be
    // duplicates of each other, so only they are compared: the search grows
    // with the number of tracks, not with its square.
    QHash<QPair<int, QByteArray>, QVector<int>> groups;
    for (int i = 0; i < tracks.size(); ++i) {
        const Track *track = tracks.at(i);
        const Tags *tags = track->getTags();
        if (!tags || track->getFingerprint().isEmpty())
            continue;
        groups[qMakePair(tags->length, track->getFingerprint())].append(i);
    }

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QVector<int> &members = group.value();
        if (members.size() < 2)
            continue;
        // One keeper for the whole group, so that no duplicate is the keeper
        // of another and no keeper is itself a duplicate. One recorded as a
        // keeper already stays the keeper.
        int keeper = -1;
        for (int index : members) {
            if (run->isKeeper(tracks.at(index)) &&
                tracks.at(index)->getStatus() != TrackStatus::Duplicate) {
                keeper = index;
                break;
            }
        }
        if (keeper < 0) {
            KeeperKey best = keeperKey(tracks.at(members.first()), members.first());
            keeper = members.first();
            for (int index : members) {
                const KeeperKey key = keeperKey(tracks.at(index), index);
                if (key < best) {
                    best = key;
                    keeper = index;
                }
            }
        }
        Track *kept = tracks.at(keeper);
        for (int index : members) {
            Track *duplicate = tracks.at(index);
            // The same file reached twice is no duplicate of itself.
            if (index == keeper || duplicate->getPath() == kept->getPath())
                continue;
            duplicate->setStatus(TrackStatus::Duplicate);
            duplicate->setDuplicateOf(kept);
            if (!kept->getDuplicateTracks().contains(duplicate))
                kept->getDuplicateTracks().append(duplicate);
            run->addDuplicate(kept, duplicate);
        }
    }
}

void Clusterer::assignFixes()
{
    const QVector<Track *> tracks = run->getTracks();
    firstCandidateCounts.clear();

    for (Track *track : tracks) {
        QVector<Fix *> candidates = track->getFixes();
        if (candidates.isEmpty())
            continue;
        if (candidates.size() >= 2) {
            for (Fix *fix : qAsConst(candidates))
                computeScore(fix);
            sortFixes(candidates);
            track->setFixOrder(candidates);
        }
        if (Album *album = candidates.first()->getAlbum())
            ++firstCandidateCounts[album];
    }

    for (auto it = firstCandidateCounts.cbegin(); it != firstCandidateCounts.cend(); ++it)
        it.key()->selectRelease(it.value());

    const bool clearComments = Options::clearComments();
    QSet<Album *> listed(albums.cbegin(), albums.cend());
    const int n = tracks.size();
    for (int i = 0; i < n; ++i) {
        Track *track = tracks.at(i);
        const QVector<Fix *> candidates = track->getFixes();
        if (candidates.isEmpty()) {
            track->setEmptyFix(run, clearComments);
        } else {
            Fix *chosen = candidates.first();
            for (Fix *fix : candidates) {
                const Album *album = fix->getAlbum();
                const Release *release = album ? album->getSelectedRelease() : nullptr;
                if (release && release->getReleaseTrack(fix->getRecordingId())) {
                    chosen = fix;
                    break;
                }
            }
            track->setSelectedFix(chosen);
            fixes.append(chosen);
            if (Album *album = chosen->getAlbum()) {
                if (!listed.contains(album)) {
                    listed.insert(album);
                    albums.append(album);
                }
            }
            chosen->applyRelease();
        }
        emit progress(i * 100 / n);
    }

    std::stable_sort(albums.begin(), albums.end(), [this](Album *a, Album *b) {
        return firstCandidateCounts.value(a) > firstCandidateCounts.value(b);
    });
}

void Clusterer::computeScore(Fix *fix)
{
    if (!fix || !fix->getTrack() || !fix->getTrack()->getTags())
        return;
    const Track *track = fix->getTrack();
    const Tags *tags = track->getTags();
    const Album *album = fix->getAlbum();
    int sum = 0;

    // Tracks of one album usually share a folder: a folder holding as many
    // files as the album has tracks speaks for it. Folders of one disc of a
    // set hold fewer, so they say nothing.
    static const QRegularExpression discFolder(QStringLiteral("\\b(cd|disk|disc)[0-9]?\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    const Folder *folder = track->getFolder();
    const int albumTrackCount = album ? album->getTrackCount() : 0;
    if (albumTrackCount != 0 && folder && !folder->getTracks().isEmpty() &&
        !discFolder.match(folder->getPath()).hasMatch())
        sum = -std::abs(albumTrackCount - folder->getTracks().size());

    const QString title = DataUtils::normalizeTag(tags->title);
    if (!title.isEmpty())
        sum -= editDistance(DataUtils::normalizeTag(fix->title), title);

    const QString albumTitle = DataUtils::normalizeTag(tags->getAlbumString());
    if (!albumTitle.isEmpty())
        sum -=
            editDistance(DataUtils::normalizeTag(cutAlbumTitle(fix->getAlbumString())), albumTitle);

    const QString artist = DataUtils::normalizeTag(tags->getArtistString());
    if (!artist.isEmpty())
        sum -= editDistance(DataUtils::normalizeTag(fix->getArtistString()), artist);

    if (fix->trackNumber > 0 && fix->trackNumber == tags->trackNumber)
        sum += 10;
    if (fix->getTrackCount() > 0 && fix->getTrackCount() == tags->getTrackCount())
        sum += 10;

    // A weak fingerprint match shrinks a good score and deepens a bad one.
    const double weight = fix->getMatchScore();
    int score = 0;
    if (sum > 0)
        score = static_cast<int>(std::trunc(sum * weight));
    else if (sum < 0)
        score = sum - static_cast<int>(std::trunc(-sum - weight * -sum));
    fix->setScore(score);
}

void Clusterer::sortFixes(QVector<Fix *> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const Fix *a, const Fix *b) {
        if (!a || !b)
            return false;
        return a->getScore() > b->getScore();
    });
}

int Clusterer::editDistance(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b.size();
    if (b.isEmpty())
        return a.size();
    QVector<int> previous(b.size() + 1);
    QVector<int> current(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        const QChar ca = a.at(i - 1);
        for (int j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (ca == b.at(j - 1) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

QString Clusterer::cutAlbumTitle(const QString &title)
{
    static const QRegularExpression separator(QStringLiteral("[:\\-(]"));
    static const QRegularExpression disc(QStringLiteral("\\b(cd|disk|disc)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const int cut = std::max(title.indexOf(separator), title.indexOf(disc));
    if (cut >= 1)
        return title.left(cut).trimmed();
    return title;
}

Clusterer::Positions Clusterer::buildPositions(Album *album) const
{
    Positions positions;
    for (Track *track : album->getTracks()) {
        const Fix *fix = track->getSelectedFix();
        if (!fix)
            continue;
        const Position position(fix->diskNumber, fix->trackNumber);
        auto first = positions.first.constFind(position);
        if (first == positions.first.constEnd()) {
            positions.first.insert(position, track);
            continue;
        }
        QVector<Track *> &claimants = positions.conflicts[position];
        if (claimants.isEmpty())
            claimants.append(first.value());
        claimants.append(track);
    }
    return positions;
}

void Clusterer::moveTrack(Track *track, Fix *fix)
{
    fixes.removeOne(track->getSelectedFix());
    track->setSelectedFix(fix);
    fixes.append(fix);
    fix->applyRelease();
}

void Clusterer::completeAlbums2()
{
    // A pass that keeps moving tracks may be undoing another's moves.
    const int maxPasses = 19;
    for (int pass = 1; !albums.isEmpty(); ++pass) {
        if (!completeAlbumsPass() || pass == maxPasses)
            return;
    }
}

bool Clusterer::completeAlbumsPass()
{
    Pass pass{albums, {}, false};
    for (Album *x : pass.albums) {
        if (pass.removed.contains(x) || x->getCompleteness() == Album::Completeness::Complete ||
            !x->getSelectedRelease())
            continue;
        completeAlbum(x, pass);
    }
    return pass.changed;
}

void Clusterer::completeAlbum(Album *x, Pass &pass)
{
    // Measured once: X's own gains in this pass do not make more albums
    // weaker than it.
    const int percentX = x->percentComplete();
    const Release *release = x->getSelectedRelease();
    Positions positions = buildPositions(x);

    for (Album *y : pass.albums) {
        if (y == x || pass.removed.contains(y))
            continue;
        const Album::Completeness yCompleteness = y->getCompleteness();
        if (yCompleteness == Album::Completeness::Complete)
            continue;
        if (yCompleteness == Album::Completeness::Overfull || y->percentComplete() < percentX) {
            if (pullTracks(x, y, release, positions, pass))
                return;
            if (pass.removed.contains(y))
                continue;
        }
        pushClaimants(x, y, positions);
    }
}

bool Clusterer::pullTracks(
    Album *x, Album *y, const Release *release, Positions &positions, Pass &pass)
{
    const QVector<Track *> yTracks = y->getTracks();
    for (Track *track : yTracks) {
        for (Fix *fix : track->getFixes()) {
            if (fix->getAlbum() != x)
                continue;
            const ReleaseTrack *place = placeOn(release, fix);
            if (!place)
                continue;
            const Position position(place->getDiskNumber(), place->getTrackNumber());
            if (positions.first.contains(position))
                continue;
            positions.first.insert(position, track);
            moveTrack(track, fix);
            dropIfEmpty(y, pass);
            pass.changed = true;
            if (x->getCompleteness() == Album::Completeness::Complete)
                return true;
            break;
        }
    }
    return false;
}

void Clusterer::pushClaimants(Album *x, Album *y, const Positions &positions)
{
    const Release *yRelease = y->getSelectedRelease();
    if (!yRelease)
        return;
    for (auto conflict = positions.conflicts.cbegin(); conflict != positions.conflicts.cend();
         ++conflict) {
        QVector<Track *> claimants = conflict.value();
        orderByMainFolder(claimants, x->getMainFolder());
        for (Track *track : qAsConst(claimants)) {
            // The list is from before this pass's moves: a claimant already
            // gone elsewhere is not X's to give, and the last one left holds
            // X's place.
            const Fix *selected = track->getSelectedFix();
            if (!selected || selected->getAlbum() != x)
                continue;
            if (claimantsLeft(x, conflict.key()) < 2)
                break;
            moveToNeededPlace(track, y, yRelease);
        }
    }
}

void Clusterer::moveToNeededPlace(Track *track, Album *album, const Release *release)
{
    for (Fix *fix : track->getFixes()) {
        if (fix->getAlbum() != album)
            continue;
        const ReleaseTrack *place = placeOn(release, fix);
        if (!place || !album->needsTrack(place->getTrackNumber(), place->getDiskNumber()))
            continue;
        moveTrack(track, fix);
        return;
    }
}

void Clusterer::dropIfEmpty(Album *album, Pass &pass)
{
    if (!album->getTracks().isEmpty())
        return;
    albums.removeOne(album);
    pass.removed.insert(album);
}

void Clusterer::adaptReleases()
{
    const QVector<Album *> list = albums;
    for (Album *album : list) {
        Release *release = album->getSelectedRelease();
        if (!release || album->getCompleteness() == Album::Completeness::Complete)
            continue;

        // Tracks claiming one place that have another candidate on this
        // release for a place still free move there.
        const Positions positions = buildPositions(album);
        for (auto conflict = positions.conflicts.cbegin(); conflict != positions.conflicts.cend();
             ++conflict) {
            for (Track *track : conflict.value()) {
                Fix *selected = track->getSelectedFix();
                for (Fix *fix : track->getFixes()) {
                    if (fix == selected || fix->getAlbum() != album)
                        continue;
                    const ReleaseTrack *place = release->getReleaseTrack(fix->getRecordingId());
                    if (!place ||
                        !album->needsTrack(place->getTrackNumber(), place->getDiskNumber()))
                        continue;
                    moveTrack(track, fix);
                    break;
                }
            }
        }
        // One album done says nothing about the next: each gets its turn.
        if (album->getCompleteness() == Album::Completeness::Complete)
            continue;

        // Still two on one place: the one less likely to belong leaves the
        // album. Counted afresh, as the moves above may have settled some.
        const Positions left = buildPositions(album);
        for (auto conflict = left.conflicts.cbegin(); conflict != left.conflicts.cend();
             ++conflict) {
            QVector<Track *> claimants = conflict.value();
            orderByMainFolder(claimants, album->getMainFolder());
            claimants.first()->setEmptyFix(
                run,
                Options::clearComments(),
                tr("Another file takes its place on \u201c%1\u201d").arg(album->getTitle()));
        }
        if (album->getCompleteness() == Album::Completeness::Complete)
            continue;

        // The tracks may fit another edition of the album as they are.
        for (Release *candidate : album->getReleases()) {
            if (candidate == release || !album->conformsToRelease(candidate))
                continue;
            album->setSelectedRelease(candidate);
            for (Track *track : album->getTracks()) {
                if (Fix *fix = track->getSelectedFix())
                    fix->applyRelease();
            }
            break;
        }
    }
}

int Clusterer::pendingReleaseLookups() const
{
    if (finishReported)
        return 0;
    return releaseLookupQueue ? qMax(0, lookupsToCome) : albums.size();
}

void Clusterer::lookupReleases()
{
    releaseLookupQueue = new ReleaseLookupQueue(run, this);
    connect(releaseLookupQueue, &ReleaseLookupQueue::progress, this, &Clusterer::progress);
    connect(releaseLookupQueue, &ReleaseLookupQueue::finished, this, &Clusterer::complete);
    connect(releaseLookupQueue, &Queue::error, this, &Clusterer::releaseLookupFailed);
    const auto answered = [this](QObject *object) {
        if (!cachedReleases.contains(qobject_cast<Release *>(object)))
            --lookupsToCome;
    };
    connect(releaseLookupQueue, &Queue::processed, this, answered);
    connect(releaseLookupQueue, &Queue::error, this, answered);
    for (Album *album : qAsConst(albums)) {
        album->selectRelease(0);
        if (Release *release = album->getSelectedRelease()) {
            releaseLookupQueue->enqueue(release);
            if (!cachedReleases.contains(release))
                ++lookupsToCome;
        }
    }
    releaseLookupQueue->finishedEnqueuing();
}

QString Clusterer::notLookedUpText(const QString &reason, int count)
{
    return tr("%1, so %n album(s) could not be looked up", nullptr, count).arg(reason);
}

void Clusterer::releaseLookupFailed(QObject *object, const QString &message)
{
    // Skipped, or gone with its run: nothing the user needs to hear.
    if (message.isEmpty())
        return;
    // The answer's address and code are for the log; the album keeps what the
    // fingerprint lookup knew of its release.
    run->addLog(new Log(message, LogLevel::Error, object));
    ++releaseLookupFailures;
    emit notLookedUp(
        notLookedUpText(releaseLookupQueue->getFailureReason(), releaseLookupFailures));
}

void Clusterer::finalStep()
{
    // The full releases have just arrived: their composers and any
    // corrected positions reach the fixes only through this.
    for (Fix *fix : qAsConst(fixes))
        fix->applyRelease();
    for (Fix *fix : qAsConst(fixes)) {
        if (Track *track = fix->getTrack())
            track->updateTrackStatus();
    }
    const bool uncheckIncomplete = Options::incompleteAlbums();
    for (Album *album : qAsConst(albums)) {
        album->sortAssignedTracks();
        if (uncheckIncomplete && album->getCompleteness() != Album::Completeness::Complete)
            album->setChecked(false,
                              tr("The album is incomplete, and incomplete albums are left "
                                 "unchecked (Preferences)"));
    }
    run->setAlbums(albums);
}

void Clusterer::complete()
{
    if (finishReported)
        return;
    finishReported = true;
    finalStep();
    // With no release to fetch the lookup never says it is done.
    emit progress(100);
    emit finished();
}

void Clusterer::completeAfterMissingFixes()
{
    finalStep();
    fixes.clear();
    albums.clear();
}
