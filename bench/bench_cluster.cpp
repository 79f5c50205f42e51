// Times the clusterer's phases on a synthetic step of 2,500 tracks in 250
// albums with three candidate releases each, built in memory (no files, no
// network): the duplicate search, fix assignment, completion by moving
// tracks, release adaptation and the final step. The release lookup is left
// out, it only waits on the network. Then times the duplicate search alone at
// 2,500 and 10,000 tracks beside the walk over every pair of tracks it
// replaces, so the growth of each shows.

#include "app/clusterer.h"
#include "base/option.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <functional>

namespace {

// The run the benchmark fills.
Run *run = nullptr;

} // namespace

namespace {

const int albumCount = 250;
const int tracksPerAlbum = 10;
const int compilationCount = 25;
const int rounds = 5;

QString recording(int album, int number)
{
    return QStringLiteral("rec-%1-%2").arg(album).arg(number);
}

// What fpcalc prints for a few minutes of audio: about 2,400 characters.
QByteArray fingerprint(QRandomGenerator &random)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QByteArray bytes(2400, Qt::Uninitialized);
    for (char &c : bytes)
        c = alphabet[random.bounded(64)];
    return bytes;
}

Track *addTrack(const QString &path, int length, const QByteArray &print)
{
    auto *track = new Track;
    auto *tags = new Tags;
    tags->path = path;
    tags->length = length;
    track->setTags(tags);
    track->setFingerprint(print);
    track->setStatus(TrackStatus::Unsure);
    run->addTrack(track);
    return track;
}

Release *addRelease(Album *album, const QString &id, int trackCount, int year)
{
    auto *release = new Release;
    release->setId(id);
    release->setTrackCount(trackCount);
    release->setMediumCount(1);
    release->setYear(year);
    release = run->sharedRelease(release);
    release->setAlbum(album);
    album->addRelease(release);
    return release;
}

void addReleaseTrack(Release *release, const QString &recordingId, int number)
{
    auto *releaseTrack = new ReleaseTrack;
    releaseTrack->setRecordingId(recordingId);
    releaseTrack->setTrackNumber(number);
    releaseTrack->setDiskNumber(1);
    release->addReleaseTrack(releaseTrack);
}

Fix *addCandidate(Track *track, Album *album, const QString &recordingId, int number, double score)
{
    auto *fix = new Fix(track);
    fix->setAlbum(album);
    fix->setArtists(album->getArtists());
    fix->setRecordingId(recordingId);
    fix->title = track->getTags()->title;
    fix->trackNumber = number;
    fix->diskNumber = 1;
    fix->setMatchScore(score);
    track->addFix(fix);
    return fix;
}

// 250 albums of 10 tracks, each album with editions of 10, 11 and 12 tracks;
// 25 compilations of 12 tracks drawn from them. A third of the tracks was also
// found on a compilation; one album in five has a track whose file is tagged
// as the compilation, so it is first assigned there and must be moved back.
// One track in 25 is a copy of another (same length and fingerprint).
void buildStep(QRandomGenerator &random)
{
    QVector<Album *> compilations;
    QVector<Release *> compilationReleases;
    QVector<int> compilationFill(compilationCount, 0);
    for (int c = 0; c < compilationCount; ++c) {
        Album *album = run->album(QStringLiteral("compilation-%1").arg(c));
        album->setTitle(QStringLiteral("Greatest Hits Vol. %1").arg(c + 1));
        album->setArtist(run->artistNamed(QStringLiteral("Various Artists")));
        compilations.append(album);
        compilationReleases.append(
            addRelease(album, QStringLiteral("comp-%1").arg(c), 12, 2000 + c % 10));
    }

    QVector<QPair<int, QByteArray>> prints;
    for (int a = 0; a < albumCount; ++a) {
        const QString artist = QStringLiteral("Artist %1").arg(a % 90);
        const QString title = QStringLiteral("Album %1").arg(a);
        Album *album = run->album(QStringLiteral("album-%1").arg(a));
        album->setTitle(title);
        album->setArtist(run->artistNamed(artist));
        for (int r = 0; r < 3; ++r) {
            Release *release = addRelease(album,
                                          QStringLiteral("rel-%1-%2").arg(a).arg(r),
                                          tracksPerAlbum + r,
                                          1970 + random.bounded(50));
            for (int n = 1; n <= tracksPerAlbum + r; ++n)
                addReleaseTrack(release, recording(a, n), n);
        }
        const int movedBack = a % 5 == 0 ? 1 + random.bounded(tracksPerAlbum) : 0;
        for (int n = 1; n <= tracksPerAlbum; ++n) {
            const int index = a * tracksPerAlbum + n - 1;
            const bool copy = index % 25 == 24 && !prints.isEmpty();
            const QPair<int, QByteArray> sound =
                copy ? prints.at(random.bounded(prints.size()))
                     : qMakePair(120 + random.bounded(300), fingerprint(random));
            prints.append(sound);
            Track *track = addTrack(QStringLiteral("/music/Library/%1/%2/%3 Song %3.mp3")
                                        .arg(artist, title)
                                        .arg(n, 2, 10, QLatin1Char('0')),
                                    sound.first,
                                    sound.second);
            Tags *tags = track->getTags();
            tags->title = QStringLiteral("Song %1 of %2").arg(n).arg(a);
            tags->albumString = title;
            tags->artistString = artist;
            tags->trackNumber = n;
            track->setStatus(TrackStatus::ReadyToFix);
            addCandidate(track, album, recording(a, n), n, 0.8 + random.bounded(20) / 100.0);

            const int c = random.bounded(compilationCount);
            if (n == movedBack || (random.bounded(3) == 0 && compilationFill[c] < 12)) {
                const int place = compilationFill[c] < 12 ? ++compilationFill[c] : 12;
                addReleaseTrack(compilationReleases[c], recording(a, n), place);
                addCandidate(track, compilations[c], recording(a, n), place, 0.9);
                if (n == movedBack)
                    tags->albumString = compilations[c]->getTitle();
            }
        }
    }
}

double milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double best(const QVector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

// The walk the grouped search replaces: every ordered pair of tracks, the
// cheap tests first. Counts the pairs it would mark.
int pairwiseWalk(const QVector<Track *> &tracks)
{
    int pairs = 0;
    for (const Track *a : tracks) {
        for (const Track *b : tracks) {
            if (a == b || a->getTags()->path == b->getTags()->path)
                continue;
            if (a->getTags()->length != b->getTags()->length)
                continue;
            if (!a->getFingerprint().isEmpty() && a->getFingerprint() == b->getFingerprint())
                ++pairs;
        }
    }
    return pairs;
}

// A library of count tracks for the duplicate search alone; one in 25 is a
// copy of an earlier one.
void buildLibrary(int count, QRandomGenerator &random)
{
    QVector<QPair<int, QByteArray>> prints;
    prints.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool copy = i % 25 == 24;
        const QPair<int, QByteArray> sound =
            copy ? prints.at(random.bounded(prints.size()))
                 : qMakePair(120 + random.bounded(300), fingerprint(random));
        prints.append(sound);
        addTrack(QStringLiteral("/music/Library/Folder %1/%2.mp3").arg(i / 12).arg(i),
                 sound.first,
                 sound.second);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Options live in the settings and album covers in the cache: keep both
    // away from the user's.
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("SorvanelBench"));
    QTextStream out(stdout);
    Option::forKey(QStringLiteral("duplicates"))->setValue(true);
    Option::forKey(QStringLiteral("incompleteAlbums"))->setValue(true);

    const RunSource library = RunSource::folder(QStringLiteral("/music/Library"));
    Run *&core = run;
    const QStringList phases{QStringLiteral("findDuplicates"),
                             QStringLiteral("assignFixes"),
                             QStringLiteral("completeAlbums2"),
                             QStringLiteral("adaptReleases"),
                             QStringLiteral("final step"),
                             QStringLiteral("all phases")};
    QVector<QVector<double>> times(phases.size());
    for (int round = 0; round < rounds; ++round) {
        delete core;
        core = new Run(library);
        QRandomGenerator random(20261212u);
        buildStep(random);

        Clusterer clusterer(core);
        const QVector<std::function<void()>> steps{[&] { clusterer.findDuplicates(); },
                                                   [&] { clusterer.assignFixes(); },
                                                   [&] { clusterer.completeAlbums2(); },
                                                   [&] { clusterer.adaptReleases(); },
                                                   [&] {
                                                       clusterer.completeAfterMissingFixes();
                                                   }};
        double total = 0;
        out << "  round " << round + 1 << ":";
        for (int i = 0; i < steps.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            steps.at(i)();
            times[i].append(milliseconds(timer));
            total += times[i].last();
            out << " " << phases.at(i) << " " << times[i].last() << " ms";
        }
        times.last().append(total);
        int complete = 0;
        const QVector<Album *> albums = core->getAlbums();
        for (Album *album : albums)
            complete += album->getCompleteness() == Album::Completeness::Complete;
        // The core files status moves by queued calls; count on the tracks.
        int duplicates = 0;
        for (const Track *track : core->getTracks())
            duplicates += track->getStatus() == TrackStatus::Duplicate;
        // An album whose copy of a song lost to a shallower copy elsewhere
        // lacks that track.
        out << " (" << core->getTracks().size() << " tracks, " << duplicates << " duplicates, "
            << albums.size() << " albums, " << complete << " complete)" << Qt::endl;
    }
    out << "clustering " << albumCount * tracksPerAlbum << " tracks in " << albumCount
        << " albums, three releases each, best and median of " << rounds << " rounds:" << Qt::endl;
    for (int i = 0; i < phases.size(); ++i)
        out << "  " << phases.at(i).leftJustified(16) << " best " << best(times.at(i))
            << " ms, median " << median(times.at(i)) << " ms" << Qt::endl;

    out << "duplicate search alone, best of " << rounds << " rounds:" << Qt::endl;
    for (int count : {2500, 10000}) {
        delete core;
        core = new Run(library);
        QRandomGenerator random(count);
        buildLibrary(count, random);
        QVector<double> grouped;
        int marked = 0;
        for (int round = 0; round < rounds; ++round) {
            // A fresh mark each round: the statuses and the map are the search's output.
            for (Track *track : core->getTracks()) {
                track->setStatus(TrackStatus::Unsure);
                track->setDuplicateOf(nullptr);
                track->getDuplicateTracks().clear();
            }
            core->setDuplicates({});
            Clusterer clusterer(core);
            QElapsedTimer timer;
            timer.start();
            clusterer.findDuplicates();
            grouped.append(milliseconds(timer));
            marked = core->getDuplicates().size();
        }
        QElapsedTimer timer;
        timer.start();
        const int pairs = pairwiseWalk(core->getTracks());
        const double walk = milliseconds(timer);
        out << "  " << count << " tracks: grouped search " << best(grouped) << " ms (" << marked
            << " duplicates), pairwise walk " << walk << " ms (" << pairs << " ordered pairs)"
            << Qt::endl;
    }
    delete core;
    return 0;
}
