#include "base/coverstore.h"
#include "fix/trackremover.h"
#include "model/album.h"
#include "model/albumutils.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "scan/steps.h"
#include "support/audiofixtures.h"
#include "support/libraryrun.h"
#include "support/standinlibrary.h"
#include "support/testhttpserver.h"
#include "tags/genericformat.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// A whole run as a user makes it: a folder of real files, the worker over the
// stand-in services (fingerprints with the real fpcalc, AcoustID, the
// clustering into albums, MusicBrainz, Last.fm, Discogs, lyrics), then the
// fixer; afterwards the files themselves say what was done.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderToRewrittenFiles();
    void unknownSongsKeepTheirOwnTags_data();
    void unknownSongsKeepTheirOwnTags();

private:
    TestHttpServer server;
    std::unique_ptr<StandInLibrary> library;
    QString music;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(server.isListening());
    library = std::make_unique<StandInLibrary>(server);
    music = library->makeInHome();
    QVERIFY(!music.isEmpty());
}

void TestEndToEnd::folderToRewrittenFiles()
{
    QHash<QString, QByteArray> audio;
    for (const QString &path : library->allFiles())
        audio.insert(path, AudioFixtures::getAudioHash(path));

    LibraryRun libraryRun(RunSource::folder(music));
    QVERIFY(libraryRun.runWorker());
    Run *core = libraryRun.getRun();

    // Two albums, each on the edition the files make complete.
    QCOMPARE(core->getAlbums().size(), 2);
    Album *harbour = libraryRun.albumTitled(QStringLiteral("Harbour Lights"));
    Album *trains = libraryRun.albumTitled(QStringLiteral("Night Trains"));
    QVERIFY(harbour && trains);
    QCOMPARE(harbour->getSelectedRelease()->getId(), QStringLiteral("rel-a1"));
    QCOMPARE(trains->getSelectedRelease()->getId(), QStringLiteral("rel-b1"));
    QCOMPARE(harbour->getArtists().value(0)->getSortName(), QStringLiteral("Vale, Ann"));
    QCOMPARE(harbour->getGenres(), QStringList{QStringLiteral("Folk, World & Country")});
    QVERIFY(CoverStore::contains(harbour->getHash()));
    // The works of Night Trains, down to their composer's sort name.
    const ReleaseTrack *first =
        trains->getSelectedRelease()->getReleaseTrack(QStringLiteral("rec-b4"));
    QVERIFY(first);
    QCOMPARE(first->getDiskNumber(), 2);
    QCOMPARE(first->getTrackNumber(), 1);
    QCOMPARE(first->getComposers().size(), 1);
    QCOMPARE(first->getComposers().first()->getSortName(), QStringLiteral("Wieck, Clara"));

    const QHash<QString, Track *> tracks = libraryRun.tracksByPath();
    QCOMPARE(tracks.size(), 13);
    QCOMPARE(tracks.value(library->getDuplicate())->getStatus(), TrackStatus::Duplicate);
    for (int i = 0; i < 6; ++i) {
        for (const QString &path : {library->getAlbumA().at(i), library->getAlbumB().at(i)}) {
            Track *track = tracks.value(path);
            QVERIFY2(track->getStatus() == TrackStatus::ReadyToFix, qPrintable(path));
            const Fix *fix = track->getSelectedFix();
            QCOMPARE(fix->getAlbum(), path.contains(QLatin1String("Harbour")) ? harbour : trains);
            QCOMPARE(fix->lyrics, QString::fromLatin1(StandInLibrary::lyricsText));
        }
        const Fix *a = tracks.value(library->getAlbumA().at(i))->getSelectedFix();
        QCOMPARE(a->trackNumber, i + 1);
        QCOMPARE(a->diskNumber, 1);
        QCOMPARE(a->title, QStringLiteral("Song A%1").arg(i + 1));
        const Fix *b = tracks.value(library->getAlbumB().at(i))->getSelectedFix();
        QCOMPARE(b->diskNumber, i < 3 ? 1 : 2);
        QCOMPARE(b->trackNumber, i % 3 + 1);
    }

    QVERIFY(libraryRun.runFixer());

    // What a fresh reading of the files finds.
    for (int i = 0; i < 6; ++i) {
        const QString pathA = library->getAlbumA().at(i);
        QCOMPARE(tracks.value(pathA)->getStatus(), TrackStatus::Fixed);
        std::unique_ptr<Tags> a(GenericFormat::load(pathA));
        QCOMPARE(a->title, QStringLiteral("Song A%1").arg(i + 1));
        QCOMPARE(a->getAlbumString(), QStringLiteral("Harbour Lights"));
        QCOMPARE(a->getArtistSort(), QStringLiteral("Vale, Ann"));
        QCOMPARE(a->trackNumber, i + 1);
        QCOMPARE(a->getTrackCount(), 6);
        QCOMPARE(a->getYear(), 2001);
        QCOMPARE(a->getGenre(), QStringLiteral("Folk, World & Country"));
        QCOMPARE(a->lyrics, QString::fromLatin1(StandInLibrary::lyricsText));
        QVERIFY(!a->getCoverArt().isNull());
        QCOMPARE(AudioFixtures::getAudioHash(pathA), audio.value(pathA));

        const QString pathB = library->getAlbumB().at(i);
        std::unique_ptr<Tags> b(GenericFormat::load(pathB));
        QCOMPARE(b->title, QStringLiteral("Song B%1").arg(i + 1));
        QCOMPARE(b->getAlbumString(), QStringLiteral("Night Trains"));
        QCOMPARE(b->diskNumber, i < 3 ? 1 : 2);
        QCOMPARE(b->getDiskCount(), 2);
        QCOMPARE(b->trackNumber, i % 3 + 1);
        QCOMPARE(AudioFixtures::getAudioHash(pathB), audio.value(pathB));
    }
    // The copy left the library with its folder, and nothing else did.
    QVERIFY(!QFileInfo::exists(library->getDuplicate()));
    const QString moved = TrackRemover::removedTracksFolder() +
                          QStringLiteral("/Music/Ann Vale/Harbour Lights/Backup/01 copy.mp3");
    QVERIFY(QFileInfo::exists(moved));
    QCOMPARE(AudioFixtures::getAudioHash(moved), audio.value(library->getDuplicate()));
    QCOMPARE(tracks.value(library->getDuplicate())->getStatus(), TrackStatus::Removed);
    // A run of fewer than a thousand files leaves no step behind.
    QCOMPARE(Steps::getLastTotal(), 0);
}

void TestEndToEnd::unknownSongsKeepTheirOwnTags_data()
{
    QTest::addColumn<AudioFixtures::Format>("fixture");
    for (const AudioFixtures::Format format : {AudioFixtures::Mp3Id3v24,
                                               AudioFixtures::Flac,
                                               AudioFixtures::M4a,
                                               AudioFixtures::OggVorbis})
        QTest::addRow("%s", qPrintable(AudioFixtures::getName(format))) << format;
}

// Songs no service knows are grouped under their folder's name, and the user
// may still put them on that album and edit them: what is written is the
// edit, and nothing the file did not already say, the folder's name least
// of all.
void TestEndToEnd::unknownSongsKeepTheirOwnTags()
{
    QFETCH(AudioFixtures::Format, fixture);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString folder = home + QStringLiteral("/Strays/") + AudioFixtures::getName(fixture);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Loose Ends")));
    const QString path =
        AudioFixtures::make(fixture,
                            folder + QStringLiteral("/Loose Ends"),
                            QStringLiteral("stray"),
                            {{QStringLiteral("title"), QStringLiteral("stray")},
                             {QStringLiteral("artistString"), QStringLiteral("Cy Moor")},
                             {QStringLiteral("trackNumber"), 3}},
                            {},
                            40 + int(fixture));
    QVERIFY(!path.isEmpty());
    const QStringList before = AudioFixtures::getProperties(path);
    const QByteArray audio = AudioFixtures::getAudioHash(path);

    LibraryRun libraryRun(RunSource::folder(folder));
    QVERIFY(libraryRun.runWorker());
    Track *track = libraryRun.tracksByPath().value(path);
    QVERIFY(track);
    QCOMPARE(track->getStatus(), TrackStatus::CannotFix);
    QCOMPARE(track->getReason(), QStringLiteral("AcoustID knows no recording that sounds like it"));
    Album *group = track->getSelectedFix()->getAlbum();
    QCOMPARE(group->getTitle(), QStringLiteral("Loose Ends"));

    // The user puts it on the album it is shown under, and names it.
    Fix *fix = AlbumUtils::moveTrack(track, group);
    QCOMPARE(track->getStatus(), TrackStatus::AlreadyFixed);
    fix->getTag(QLatin1String(Tags::TITLE))->setCustomValue(QStringLiteral("Found Again"));
    track->updateTrackStatus();
    QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
    QVERIFY(libraryRun.runFixer());
    QCOMPARE(track->getStatus(), TrackStatus::Fixed);

    std::unique_ptr<Tags> written(GenericFormat::load(path));
    QCOMPARE(written->title, QStringLiteral("Found Again"));
    QCOMPARE(written->getAlbumString(), QString());
    QCOMPARE(written->getAlbumArtist(), QString());
    // Everything but the title as it was, property by property.
    QStringList after = AudioFixtures::getProperties(path);
    QStringList expected = before;
    expected.replaceInStrings(QStringLiteral("TITLE=stray"), QStringLiteral("TITLE=Found Again"));
    expected.sort();
    after.sort();
    QCOMPARE(after, expected);
    QCOMPARE(AudioFixtures::getAudioHash(path), audio);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
