/*
 * Tests Run: its status groups and the counts over them, paths relative to the source's music
 * folder, and the folder tree built as tracks arrive. It also covers sorting and grouping tracks
 * under albums, album order in the incomplete and coverless lists, and the per-run tables of
 * albums, artists and releases. Last come reads on one thread while another thread writes. Each
 * slot starts with a Run over the folder /music/Library, and some slots build extra Runs from
 * other RunSources. Tracks come from the local makeTrack, or from ModelBuilder where a fix is
 * needed.
 */
#include "base/coverstore.h"
#include "base/datautils.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QAtomicInt>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Builds a track whose tags hold only a path, with the given status, Unknown by default. No fix is
// attached.
Track *makeTrack(const QString &path, TrackStatus::Code status = TrackStatus::Unknown)
{
    auto *track = new Track;
    auto *tags = new Tags;
    tags->path = path;
    track->setTags(tags);
    track->setStatus(status);
    return track;
}

} // namespace

class TestRun : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private slots:
    // The track paths below start with /music/Library, so they fall inside this run's folder tree.
    void init() { run = new Run(RunSource::folder(QStringLiteral("/music/Library"))); }

    void cleanup()
    {
        delete run;
        run = nullptr;
    }

    void countAllTracks()
    {
        Run *core = run;
        core->addTrack(makeTrack(QStringLiteral("/music/Library/a.mp3"), TrackStatus::Unsure));
        core->addTrack(makeTrack(QStringLiteral("/music/Library/b.mp3"), TrackStatus::NeedsFixing));
        core->addTrack(makeTrack(QStringLiteral("/music/Library/c.mp3"), TrackStatus::NeedsFixing));
        // Status 0 counts every track, 3 here, of which 2 are NeedsFixing.
        QCOMPARE(core->countTracksWithStatus(0), 3);
        QCOMPARE(core->countTracksWithStatus(TrackStatus::NeedsFixing), 2);
        QCOMPARE(core->countTracksWithStatus(TrackStatus::Fixed), 0);
        // getTracksWithStatus(0) is empty, so 0 acts as "all" only in counts.
        QVERIFY(core->getTracksWithStatus(0).isEmpty());
    }

    void relativePath_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // An empty location makes the test use an appleMusic run, which has no folder, so the path
        // comes back unchanged.
        QTest::addRow("no location") << QString() << "/x/y.mp3"
                                     << "/x/y.mp3";
        QTest::addRow("inside") << "/music/Library"
                                << "/music/Library/A/b.mp3"
                                << "A/b.mp3";
        // The location itself maps to the empty relative path.
        QTest::addRow("the location itself") << "/music/Library"
                                             << "/music/Library"
                                             << "";
        QTest::addRow("location with a trailing slash") << "/music/Library/"
                                                        << "/music/Library/Artist/Album"
                                                        << "Artist/Album";
        // The location is cleaned before comparing: dots and doubled slashes go, leaving
        // /music/Library.
        QTest::addRow("location with dots") << "/music/./Other/../Library//"
                                            << "/music/Library/Artist/Album"
                                            << "Artist/Album";
        // A relative location is resolved against the current directory.
        QTest::addRow("relative location")
            << "Library" << QDir::currentPath() + "/Library/Artist/Album"
            << "Artist/Album";
        // Against the root folder, the result is the path without its leading slash.
        QTest::addRow("the root folder") << "/"
                                         << "/Artist/Album"
                                         << "Artist/Album";
        // Matching is by whole folder. Library2 shares the text prefix but is not inside Library,
        // so the path stays absolute.
        QTest::addRow("a sibling with the same prefix") << "/music/Library"
                                                        << "/music/Library2/Album"
                                                        << "/music/Library2/Album";
    }

    void relativePath()
    {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // An empty location column selects RunSource::appleMusic, not a folder with an empty path.
        const Run sourced(location.isEmpty() ? RunSource::appleMusic()
                                             : RunSource::folder(location));
        QCOMPARE(sourced.relativePath(path), expected);
    }

    void addTrackTwice()
    {
        Run *core = run;
        QSignalSpy added(core, &Run::trackAdded);
        Track *track = makeTrack(QStringLiteral("/music/Library/a.mp3"), TrackStatus::Unsure);
        core->addTrack(track);
        // Adding the same pointer again is ignored: one trackAdded signal, one track, one entry in
        // its group.
        core->addTrack(track);
        QCOMPARE(added.count(), 1);
        QCOMPARE(core->getTracks().size(), 1);
        QCOMPARE(core->getTracksWithStatus(TrackStatus::Unsure).size(), 1);
    }

    void statusChangeMovesTrack()
    {
        Run *core = run;
        QSignalSpy changed(core, &Run::statusChanged);
        Track *track = makeTrack(QStringLiteral("/music/Library/a.mp3"), TrackStatus::Unsure);
        core->addTrack(track);
        track->setStatus(TrackStatus::ReadyToFix);
        // QTRY_COMPARE spins the event loop until the signal arrives, as the move is queued rather
        // than made inside setStatus.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(core->countTracksWithStatus(TrackStatus::Unsure), 0);
        QCOMPARE(core->getTracksWithStatus(TrackStatus::ReadyToFix), QVector<Track *>{track});
    }

    void staleStatusChangeIgnored()
    {
        Run *core = run;
        Track *track = makeTrack(QStringLiteral("/music/Library/a.mp3"), TrackStatus::Unsure);
        core->addTrack(track);
        // The spy is made after addTrack, so only the two calls below are counted.
        QSignalSpy changed(core, &Run::statusChanged);
        // Old code equal to the current one: the move has already happened.
        core->trackChangedStatus(track, TrackStatus::Unsure);
        // A notification about a group the track is not in changes nothing either.
        core->trackChangedStatus(track, TrackStatus::Fixed);
        // Neither call moved the track: it stays in Unsure, and the total is still 1.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(core->getTracksWithStatus(TrackStatus::Unsure).size(), 1);
        QCOMPARE(core->countTracksWithStatus(0), 1);
    }

    // The move is queued to the run; the run, and the track with it, go
    // before it is delivered.
    void statusChangeAfterTheRunIsGone()
    {
        Track *track = makeTrack(QStringLiteral("/music/Library/a.mp3"), TrackStatus::Unsure);
        run->addTrack(track);
        track->setStatus(TrackStatus::Fixed);
        // The run goes while the move from setStatus is still queued.
        delete run;
        // A fresh run in the member lets cleanup delete it as usual.
        run = new Run;
        QSignalSpy changed(run, &Run::statusChanged);
        // processEvents delivers whatever was queued, and none of it may reach the new run.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(run->countTracksWithStatus(0), 0);
    }

    void folderTree()
    {
        Run *core = run;
        Track *root = makeTrack(QStringLiteral("/music/Library/top.mp3"));
        Track *deep = makeTrack(QStringLiteral("/music/Library/Artist/Album/01.mp3"));
        Track *sibling = makeTrack(QStringLiteral("/music/Library/Artist/Album/02.mp3"));
        core->addTrack(root);
        core->addTrack(deep);
        core->addTrack(sibling);

        // The root folder takes the music folder's name. Tracks in one directory share one Folder,
        // and getPath starts at the root's name, while getAbsolutePath is the full path.
        Folder *rootFolder = core->getRootFolder();
        QVERIFY(rootFolder);
        QCOMPARE(rootFolder->getName(), QStringLiteral("Library"));
        QCOMPARE(root->getFolder(), rootFolder);
        QCOMPARE(deep->getFolder(), sibling->getFolder());
        QCOMPARE(deep->getFolder()->getPath(), QStringLiteral("Library/Artist/Album"));
        QCOMPARE(deep->getFolder()->getAbsolutePath(),
                 QStringLiteral("/music/Library/Artist/Album"));
        QCOMPARE(deep->getFolder()->getTracks().size(), 2);
        QVERIFY(!rootFolder->isEmpty());
        // getChild on a name with no folder gives nullptr.
        QVERIFY(
            rootFolder->getChild(QStringLiteral("Artist"))->getChild(QStringLiteral("Nothing")) ==
            nullptr);
    }

    void otherSourcesHaveNoTree()
    {
        Run list(RunSource::fileList(QStringLiteral("/tmp/list.txt")));
        // A file-list run has no root folder or music location, and a track added to it gets no
        // folder.
        QVERIFY(!list.getRootFolder());
        QVERIFY(list.getMusicLocation().isEmpty());
        QCOMPARE(list.getFileListPath(), QStringLiteral("/tmp/list.txt"));
        Track *track = makeTrack(QStringLiteral("/elsewhere/a.mp3"));
        list.addTrack(track);
        QVERIFY(!track->getFolder());

        // appleMusic is marked as an iTunes library and reports neither a file list path nor a
        // music location.
        const Run appleMusic(RunSource::appleMusic());
        QVERIFY(appleMusic.isITunesLibrary());
        QVERIFY(!appleMusic.getRootFolder());
        QVERIFY(appleMusic.getFileListPath().isEmpty());
        QVERIFY(appleMusic.getMusicLocation().isEmpty());
    }

    // However a location was typed, the run reads it absolute and clean.
    void sourcesAreClean()
    {
        // lists/../list.txt collapses to list.txt in the current directory.
        QCOMPARE(RunSource::fileList(QStringLiteral("lists/../list.txt")).fileListPath(),
                 QDir::currentPath() + QStringLiteral("/list.txt"));
        QCOMPARE(RunSource::folder(QStringLiteral("/music/./Library//")).musicLocation(),
                 QStringLiteral("/music/Library"));
        // A folder source has no file list path.
        QVERIFY(RunSource::folder(QStringLiteral("/music")).fileListPath().isEmpty());
    }

    // The tree and the album title of an untagged track come from the part of
    // the path below the music folder, however the folder was typed.
    void folderGivenWithATrailingSlash()
    {
        // The trailing slash is dropped on the way in, and the tree comes out as for
        // /music/Library.
        Run slashed(RunSource::folder(QStringLiteral("/music/Library/")));
        Run *core = &slashed;
        QCOMPARE(core->getMusicLocation(), QStringLiteral("/music/Library"));
        Track *track = makeTrack(QStringLiteral("/music/Library/Artist/Album/a.mp3"));
        core->addTrack(track);
        QCOMPARE(track->getFolder()->getPath(), QStringLiteral("Library/Artist/Album"));
        QCOMPARE(track->getFolder()->getAbsolutePath(),
                 QStringLiteral("/music/Library/Artist/Album"));
        // The album made for the untagged track is titled from the folders below the music folder:
        // Artist/Album, not Library/Artist/Album.
        track->setEmptyFix(core, false);
        QCOMPARE(track->getSelectedFix()->getAlbum()->getTitle(), QStringLiteral("Artist/Album"));
    }

    // A new run of the same source knows nothing of the last one.
    void newRunStartsEmpty()
    {
        run->addTrack(makeTrack(QStringLiteral("/music/Library/a/b.mp3"), TrackStatus::Unsure));
        run->addLog(new Log(QStringLiteral("Started"), LogLevel::Info));
        run->artistNamed(QStringLiteral("Someone"));
        // next shares only the source. Tracks, logs, artists and the tree all start over.
        const Run next(run->getSource());
        QCOMPARE(next.countTracksWithStatus(0), 0);
        QCOMPARE(next.countTracksWithStatus(TrackStatus::Unsure), 0);
        QVERIFY(next.getLogs().isEmpty());
        QCOMPARE(next.artistCount(), 0);
        // Being a folder source, the new run still has a root folder, but it holds no tracks and
        // no children.
        QVERIFY(next.getRootFolder()->isEmpty());
        QVERIFY(next.getRootFolder()->getChildren().isEmpty());
    }

    // Albums by artist then title, tracks by disk then number, tracks without
    // a fix last by path.
    void sortTracks()
    {
        Album *zed =
            ModelBuilder::makeAlbum(run, QStringLiteral("zed"), QStringLiteral("Zed"), "Alpha");
        Album *able =
            ModelBuilder::makeAlbum(run, QStringLiteral("able"), QStringLiteral("Able"), "Alpha");
        Album *any =
            ModelBuilder::makeAlbum(run, QStringLiteral("any"), QStringLiteral("Any"), "Beta");
        // Each track lives under the music folder and is added to the run.
        auto track = [this](const QString &name) {
            Track *t = ModelBuilder::makeTrack(QStringLiteral("/music/Library/") + name);
            run->addTrack(t);
            return t;
        };
        Track *anyOne = track("any1.mp3");
        ModelBuilder::addFix(anyOne, any, 1);
        Track *noFixB = track("b.mp3");
        Track *zedTwo = track("zed2.mp3");
        ModelBuilder::addFix(zedTwo, zed, 2);
        Track *ableDisk2 = track("able21.mp3");
        // The fourth argument is 2 here, and this track sorts after Able's tracks 1 and 3. That
        // matches the name ableDisk2.
        ModelBuilder::addFix(ableDisk2, able, 1, 2);
        Track *noFixA = track("a.mp3");
        Track *zedOne = track("zed1.mp3");
        ModelBuilder::addFix(zedOne, zed, 1);
        Track *ableThree = track("able3.mp3");
        ModelBuilder::addFix(ableThree, able, 3);
        // The user's number counts.
        Track *ableOne = track("able-edited.mp3");
        // The fix says 7, but the custom value on its trackNumber tag is 1, so this track sorts
        // first within Able.
        ModelBuilder::addFix(ableOne, able, 7)
            ->getTag(QStringLiteral("trackNumber"))
            ->setCustomValue(1);

        // The input is shuffled and holds a null entry.
        QVector<Track *> tracks = {
            anyOne, noFixB, nullptr, zedTwo, ableDisk2, noFixA, zedOne, ableThree, ableOne};
        Run::sortTracks(tracks);
        // Alpha's albums come before Beta's, and Able before Zed. Within Able, the order is 1, 3,
        // then the disk-2 track. The unfixed tracks follow by path, a.mp3 before b.mp3, and
        // nullptr comes last.
        const QVector<Track *> expected = {
            ableOne, ableThree, ableDisk2, zedOne, zedTwo, anyOne, noFixA, noFixB, nullptr};
        QCOMPARE(tracks, expected);
    }

    void albumize()
    {
        Album *a = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"), "Zeta");
        Album *b = ModelBuilder::makeAlbum(run, QStringLiteral("b"), QStringLiteral("B"), "Eta");
        QVector<Track *> tracks;
        // The fixes follow albums a, a, b, a, numbered 1 to 4 in list order.
        for (Album *album : {a, a, b, a}) {
            Track *t =
                ModelBuilder::makeTrack(QStringLiteral("/music/Library/%1.mp3").arg(tracks.size()));
            run->addTrack(t);
            ModelBuilder::addFix(t, album, tracks.size() + 1);
            tracks.append(t);
        }
        // A track with no fix, added last.
        Track *loose = ModelBuilder::makeTrack(QStringLiteral("/music/Library/loose.mp3"));
        run->addTrack(loose);
        tracks.append(loose);

        QVector<Album *> albums = {b};
        // A header comes each time the album differs from the previous track's, so a heads two
        // runs, split by b. The unfixed track follows with no header.
        const QVector<QObject *> rows = Run::albumize(tracks, albums);
        const QVector<QObject *> expected = {
            a, tracks[0], tracks[1], b, tracks[2], a, tracks[3], loose};
        QCOMPARE(rows, expected);
        // Each once, in album order: both empty of ready tracks, so by artist.
        QCOMPARE(albums, (QVector<Album *>{b, a}));
    }

    void albumOrder()
    {
        // Empties the folder from DataUtils::getFilesPath before any cover is written, so the
        // checks below see only this slot's cover.
        QDir(DataUtils::getFilesPath()).removeRecursively();
        Run *core = run;
        // Builds an album by the given artist, with a shared release of the given year selected.
        // Tracks 1 to placed are put on it, each ReadyToFix with the recording id of its place.
        auto album = [this](const QString &id, const QString &artist, int year, int placed) {
            Album *album = ModelBuilder::makeAlbum(run, id, id, artist);
            Release *release = run->sharedRelease(ModelBuilder::makeRelease(id, 4, 1, year));
            album->addRelease(release);
            album->setSelectedRelease(release);
            for (int i = 1; i <= placed; ++i) {
                Track *t = ModelBuilder::makeTrack(
                    QStringLiteral("/music/Library/%1/%2.mp3").arg(id).arg(i),
                    TrackStatus::ReadyToFix);
                run->addTrack(t);
                ModelBuilder::addFix(t, album, i)
                    ->setRecordingId(ModelBuilder::recordingId(id, 1, i));
            }
            return album;
        };
        // Only full places all 4 tracks; the others place 2 or 1.
        Album *half = album(QStringLiteral("half"), QStringLiteral("Alpha"), 1990, 2);
        Album *full = album(QStringLiteral("full"), QStringLiteral("Zulu"), 1990, 4);
        Album *olderSameArtist = album(QStringLiteral("older"), QStringLiteral("Beta"), 1980, 1);
        Album *newerSameArtist = album(QStringLiteral("newer"), QStringLiteral("Beta"), 2000, 1);
        Album *firstArtist = album(QStringLiteral("first"), QStringLiteral("Alpha"), 1970, 1);
        core->setAlbums({half, full, olderSameArtist, newerSameArtist, firstArtist});

        // full is left out. The rest go by artist, Alpha before Beta, and within an artist the
        // later year comes first here: half 1990 before first 1970, newer 2000 before older 1980.
        QCOMPARE(core->getIncompleteAlbums(),
                 (QVector<Album *>{half, firstArtist, newerSameArtist, olderSameArtist}));
        // With a cover stored under its hash, full stays out of the coverless list, and the order
        // is unchanged.
        QVERIFY(CoverStore::write(full->getHash(), QByteArray("\xff\xd8\xff")));
        QCOMPARE(core->getAlbumsWithoutCover(),
                 (QVector<Album *>{half, firstArtist, newerSameArtist, olderSameArtist}));
        QVERIFY(QFile::remove(CoverStore::coverPath(full->getHash())));
        // Once the file is removed, full is coverless again and leads the list of five, ahead of
        // the Alpha albums.
        QCOMPARE(core->getAlbumsWithoutCover().size(), 5);
        QCOMPARE(core->getAlbumsWithoutCover().first(), full);
    }

    // Albums, artists and releases are kept once per run and go with it.
    void tablesBelongToTheRun()
    {
        Track *t = ModelBuilder::makeTrack(QStringLiteral("/music/Library/a.mp3"));
        run->addTrack(t);
        // setEmptyFix creates an album in the run, the single album counted below.
        t->setEmptyFix(run, false);
        QPointer<Album> album = t->getSelectedFix()->getAlbum();
        QPointer<Release> release =
            run->sharedRelease(ModelBuilder::makeRelease(QStringLiteral("r"), 2));
        QPointer<Artist> artist = run->artistNamed(QStringLiteral("Someone"));
        QCOMPARE(run->albumCount(), 1);
        QVERIFY(run->artistCount() > 0);
        QCOMPARE(run->releaseCount(), 1);
        // All three QPointers going null shows the run destroyed them. run is cleared so cleanup's
        // delete does nothing.
        delete run;
        run = nullptr;
        QVERIFY(!album);
        QVERIFY(!release);
        QVERIFY(!artist);
    }

    void coversFollowTheRun_data()
    {
        QTest::addColumn<bool>("proposed");
        QTest::addRow("cover art on") << true;
        QTest::addRow("cover art off") << false;
    }

    // With cover art off no album of the run proposes a cover, whether it was
    // met before the choice or after; on again, they all do.
    void coversFollowTheRun()
    {
        QFETCH(bool, proposed);
        Album *before = run->album(QStringLiteral("before"));
        run->setCoversProposed(proposed);
        Album *after = run->album(QStringLiteral("after"));
        // before existed when the switch was made and after was created following it, yet both
        // follow the run's setting.
        QCOMPARE(before->isCoverProposed(), proposed);
        QCOMPARE(after->isCoverProposed(), proposed);
        run->setCoversProposed(true);
        QVERIFY(before->isCoverProposed());
        QVERIFY(after->isCoverProposed());
    }

    // The worker thread appends while the interface thread reads and counts.
    void appendWhileReading()
    {
        Run *core = run;
        // 20000 tracks alternate NeedsFixing for even i and Unsure for odd i, across 50 folders. A
        // log comes every 100 tracks, 200 in all.
        const int total = 20000;
        QThread *writer = QThread::create([core, total] {
            for (int i = 0; i < total; ++i) {
                core->addTrack(
                    makeTrack(QStringLiteral("/music/Library/d%1/t%2.mp3").arg(i % 50).arg(i),
                              i % 2 ? TrackStatus::Unsure : TrackStatus::NeedsFixing));
                if (i % 100 == 0)
                    core->addLog(new Log(QStringLiteral("entry"), LogLevel::Info));
            }
        });
        writer->start();
        int reads = 0;
        // The loop reads at least once, even if the writer finishes before the first pass.
        while (!writer->isFinished() || reads == 0) {
            const QVector<Track *> snapshot = core->getTracks();
            const int all = core->countTracksWithStatus(0);
            // The count, taken after the snapshot, may run ahead of it but never behind, since
            // tracks are only ever added.
            QVERIFY(all >= snapshot.size());
            int withPath = 0;
            for (Track *track : snapshot)
                withPath += track->getPath().isEmpty() ? 0 : 1;
            // Every track in a snapshot already has its path, so no half-built track is visible.
            QCOMPARE(withPath, snapshot.size());
            const int grouped = core->getTracksWithStatus(TrackStatus::Unsure).size() +
                                core->getTracksWithStatus(TrackStatus::NeedsFixing).size();
            // The two group sizes are read before this total and must not exceed it.
            QVERIFY(grouped <= core->countTracksWithStatus(0));
            // Every log handed out must already hold its message.
            for (Log *log : core->getLogs())
                QCOMPARE(log->message, QStringLiteral("entry"));
            ++reads;
        }
        writer->wait();
        delete writer;
        // With the writer joined, the totals are exact: 20000 tracks, 10000 per status, 200 logs.
        QCOMPARE(core->countTracksWithStatus(0), total);
        QCOMPARE(core->countTracksWithStatus(TrackStatus::Unsure), total / 2);
        QCOMPARE(core->countTracksWithStatus(TrackStatus::NeedsFixing), total / 2);
        QCOMPARE(core->getLogs().size(), total / 100);
        QVERIFY(reads > 0);
    }

    // Status moves made on the worker thread land in the right groups.
    void statusChangesFromAnotherThread()
    {
        Run *core = run;
        QVector<Track *> tracks;
        for (int i = 0; i < 500; ++i) {
            tracks.append(
                makeTrack(QStringLiteral("/music/Library/t%1.mp3").arg(i), TrackStatus::Unsure));
            core->addTrack(tracks.last());
        }
        // The worker captures the vector by value and moves each track twice from a thread other
        // than the one that made the run.
        QThread *worker = QThread::create([tracks] {
            for (Track *track : tracks) {
                track->setStatus(TrackStatus::ReadyToFix);
                track->setStatus(TrackStatus::AlreadyFixed);
            }
        });
        worker->start();
        // Waits until all 500 reach AlreadyFixed. The ReadyToFix group must end empty, so no
        // intermediate move is left behind.
        QTRY_COMPARE(core->countTracksWithStatus(TrackStatus::AlreadyFixed), 500);
        worker->wait();
        delete worker;
        QCOMPARE(core->countTracksWithStatus(TrackStatus::Unsure), 0);
        QCOMPARE(core->countTracksWithStatus(TrackStatus::ReadyToFix), 0);
    }
};

// Runs the slots without a GUI; the moc include supplies this class's meta-object.
QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
