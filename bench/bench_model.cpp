// Times the core's list preparation on a large run: sorting the tracks into
// album order, turning them into list rows, and finding the incomplete albums.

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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>

namespace {

// The run the benchmark fills.
Run *run = nullptr;

} // namespace

namespace {

// Two thousand albums of ten present tracks give a run of 20,000 tracks; an odd round count lets
// the median be the single middle timing, index 3 of the 7 sorted values.
const int albumCount = 2000;
const int tracksPerAlbum = 10;
const int rounds = 7;

// Both the release tracks and the fixes take their recording id from here, so a fix and the
// release track at the same album and position carry the same id: album 5, number 3 gives
// "rec-5-3" on both sides.
QString recording(int album, int number)
{
    return QStringLiteral("rec-%1-%2").arg(album).arg(number);
}

// Albums of 10 to 14 tracks on their release, of which 10 are present, so
// about a third are complete; a few tracks are duplicated positions.
QVector<Track *> buildRun(QRandomGenerator &random)
{
    QVector<Track *> tracks;
    tracks.reserve(albumCount * tracksPerAlbum);
    QVector<Album *> albums;
    albums.reserve(albumCount);
    for (int a = 0; a < albumCount; ++a) {
        // Artist names come from a pool of 700, so across 2000 albums most names recur on several
        // albums.
        const QString artistName = QStringLiteral("Artist %1").arg(random.bounded(700));
        const QString title = QStringLiteral("Album %1").arg(a);
        Album *album = run->album(QStringLiteral("album-%1").arg(a));
        album->setTitle(title);
        album->setArtist(run->artistNamed(artistName));

        // bounded(5) yields 0 to 4, so releaseTracks is 8 to 12, and release r lists r more
        // tracks: with a draw of 3, the three releases list 11, 12 and 13 tracks.
        const int releaseTracks = tracksPerAlbum + random.bounded(5) - 2;
        for (int r = 0; r < 3; ++r) {
            auto *release = new Release;
            release->setId(QStringLiteral("rel-%1-%2").arg(a).arg(r));
            release->setTrackCount(releaseTracks + r);
            release->setMediumCount(1);
            // The first release gets year 0 and the other two a year from 1960 to 2019; format and
            // country also differ from release to release.
            release->setYear(r == 0 ? 0 : 1960 + random.bounded(60));
            release->setFormat(r == 1 ? QStringLiteral("CD") : QStringLiteral("Vinyl"));
            release->setCountry(r == 2 ? QStringLiteral("US") : QStringLiteral("GB"));
            for (int n = 1; n <= releaseTracks + r; ++n) {
                auto *releaseTrack = new ReleaseTrack;
                releaseTrack->setRecordingId(recording(a, n));
                releaseTrack->setTrackNumber(n);
                releaseTrack->setDiskNumber(1);
                release->addReleaseTrack(releaseTrack);
            }
            album->addRelease(run->sharedRelease(release));
        }
        albums.append(album);

        // Only positions 1 to 10 get a track, so a release listing more than ten tracks has
        // positions that no track fills.
        for (int n = 1; n <= tracksPerAlbum; ++n) {
            auto *track = new Track;
            auto *tags = new Tags;
            tags->path = QStringLiteral("/music/Library/%1/%2/%3.mp3")
                             .arg(artistName, title)
                             .arg(n, 2, 10, QLatin1Char('0'));
            tags->title = QStringLiteral("Song %1").arg(n);
            tags->trackNumber = n;
            track->setTags(tags);
            // bounded(4) is nonzero three times in four, so about 75% of the tracks are ReadyToFix
            // and the rest AlreadyFixed.
            track->setStatus(random.bounded(4) ? TrackStatus::ReadyToFix
                                               : TrackStatus::AlreadyFixed);
            auto *fix = new Fix(track);
            fix->setAlbum(album);
            fix->setRecordingId(recording(a, n));
            fix->title = tags->title;
            track->addFix(fix);
            track->setSelectedFix(fix);
            // One fix in fifty gets track number 1 whatever its position, which gives the
            // duplicated positions; it is set after the fix is selected, so it overrides the n set
            // with the other fields.
            fix->trackNumber = random.bounded(50) == 0 ? 1 : n;
            tracks.append(track);
            run->addTrack(track);
        }
    }
    // Runs only after every album has all three of its releases, passing the count of tracks each
    // album has present.
    for (Album *album : albums)
        album->selectRelease(tracksPerAlbum);
    run->setAlbums(albums);

    // The worker hands the tracks over in file order, not album order.
    std::shuffle(tracks.begin(), tracks.end(), random);
    // Every track has also been added to the run; the returned vector is the shuffled order in
    // which the rounds feed them to the sorting step.
    return tracks;
}

// Per-round timings in milliseconds of the three timed steps, one entry per round in each vector.
struct Figures
{
    QVector<double> sort;
    QVector<double> albumize;
    QVector<double> incomplete;
};

// The values are taken by copy, so sorting leaves the caller's vector in round order; with an even
// count this picks the upper of the two middle values, and it needs at least one value.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// For timings the smallest value is the best, the opposite of a rate.
double best(const QVector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

double milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The album cover checks look into the cache; keep them off the user's.
    QTemporaryDir home;
    // Set before the run is created, so any cache lookup made while building or timing resolves
    // into the temporary folder.
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    QTextStream out(stdout);

    // A fixed seed keeps the run identical from one start to the next.
    QRandomGenerator random(20240611u);
    run = new Run(RunSource::folder(QStringLiteral("/music/Library")));
    QElapsedTimer build;
    build.start();
    const QVector<Track *> shuffled = buildRun(random);
    out << "model over " << shuffled.size() << " tracks with fixes in " << run->getAlbums().size()
        << " albums (built in " << milliseconds(build) << " ms), " << rounds << " rounds"
        << Qt::endl;

    Figures figures;
    qint64 checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round copies the shuffled order, so every sort starts from the same unsorted input
        // instead of the previous round's sorted result.
        QVector<Track *> tracks = shuffled;
        QElapsedTimer timer;
        timer.start();
        Run::sortTracks(tracks);
        figures.sort.append(milliseconds(timer));

        // albumize fills this vector as an output, so it starts empty in each round.
        QVector<Album *> albums;
        timer.restart();
        const QVector<QObject *> rows = Run::albumize(tracks, albums);
        figures.albumize.append(milliseconds(timer));

        timer.restart();
        // This looks at the run's albums, not at this round's rows, so its input is the same in
        // every round.
        const QVector<Album *> incomplete = run->getIncompleteAlbums();
        figures.incomplete.append(milliseconds(timer));

        // Summed over all rounds; the printed value divides by rounds to get one round's counts
        // back.
        checksum += rows.size() + albums.size() + incomplete.size();
        out << "  round " << round + 1 << ": sortTracks " << figures.sort.last() << " ms, albumize "
            << figures.albumize.last() << " ms (" << rows.size() << " rows), getIncompleteAlbums "
            << figures.incomplete.last() << " ms (" << incomplete.size() << " albums)" << Qt::endl;
    }

    out << "sortTracks:          best " << best(figures.sort) << " ms, median "
        << median(figures.sort) << " ms" << Qt::endl;
    out << "albumize:            best " << best(figures.albumize) << " ms, median "
        << median(figures.albumize) << " ms" << Qt::endl;
    out << "getIncompleteAlbums: best " << best(figures.incomplete) << " ms, median "
        << median(figures.incomplete) << " ms" << Qt::endl;
    // Printed so the work cannot be optimised away.
    out << "checksum: " << checksum / rounds << Qt::endl;

    delete run;
    return 0;
}
