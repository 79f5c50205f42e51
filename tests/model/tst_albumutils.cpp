#include "model/album.h"
#include "model/albumutils.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/run.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QtTest>

#include <memory>

using namespace ModelBuilder;

// Moving a track to another album in the review: two albums of three and two
// songs, each on the release it fills.
class TestAlbumUtils : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private slots:
    void init();
    void cleanup();
    void movingAwayAndBack();
    void numbersOnTheNewAlbum_data();
    void numbersOnTheNewAlbum();
    void itsOwnAlbumMovesNothing();
    void aTrackWithoutPlaceFillsAGap();

private:
    Track *placed(Album *album, Release *release, int number);

    Album *first = nullptr;
    Album *second = nullptr;
    std::unique_ptr<Release> firstRelease;
    std::unique_ptr<Release> secondRelease;
    QVector<Track *> tracks;
};

Track *TestAlbumUtils::placed(Album *album, Release *release, int number)
{
    Track *track = makeTrack(QStringLiteral("/music/%1/%2.mp3").arg(album->getTitle()).arg(number),
                             TrackStatus::ReadyToFix);
    Fix *fix = addFix(track, album, number);
    fix->setRecordingId(recordingId(release->getId(), 1, number));
    tracks.append(track);
    return track;
}

void TestAlbumUtils::init()
{
    run = new Run();
    first = makeAlbum(run, QStringLiteral("first"), QStringLiteral("First"), QStringLiteral("Ann"));
    second =
        makeAlbum(run, QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("Bo"));
    firstRelease.reset(makeRelease(QStringLiteral("one"), 3));
    secondRelease.reset(makeRelease(QStringLiteral("two"), 2));
    first->addRelease(firstRelease.get());
    first->setSelectedRelease(firstRelease.get());
    second->addRelease(secondRelease.get());
    second->setSelectedRelease(secondRelease.get());
    for (int number = 1; number <= 3; ++number)
        placed(first, firstRelease.get(), number);
    for (int number = 1; number <= 2; ++number)
        placed(second, secondRelease.get(), number);
    QCOMPARE(first->getCompleteness(), Album::Completeness::Complete);
    QCOMPARE(second->getCompleteness(), Album::Completeness::Complete);
}

void TestAlbumUtils::cleanup()
{
    qDeleteAll(tracks);
    tracks.clear();
    delete run;
    run = nullptr;
    firstRelease.reset();
    secondRelease.reset();
}

void TestAlbumUtils::movingAwayAndBack()
{
    Track *song = tracks.first();
    Fix *original = song->getSelectedFix();
    // One song of the second album left out by the user beforehand.
    tracks.at(4)->toggleChecked();

    Fix *moved = AlbumUtils::moveTrack(song, second);
    QVERIFY(moved != original);
    QCOMPARE(song->getSelectedFix(), moved);
    QCOMPARE(moved->getAlbum(), second);
    QVERIFY(!first->getTracks().contains(song));
    QVERIFY(second->getTracks().contains(song));
    // The match it had stays a candidate.
    QVERIFY(song->getFixes().contains(original));
    QCOMPARE(original->getAlbum(), first);
    // Nobody's box changed: the first album lacks a song, which its place
    // count says, and the second has one more than its release.
    QCOMPARE(song->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(tracks.at(1)->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(tracks.at(4)->getStatus(), TrackStatus::DontFix);
    QCOMPARE(first->getFilledPlaceCount(), 2);
    QCOMPARE(second->getFilledPlaceCount(), 2);

    QCOMPARE(AlbumUtils::moveTrack(song, first), original);
    QVERIFY(first->getTracks().contains(song));
    QVERIFY(!second->getTracks().contains(song));
    QCOMPARE(first->getTracks().first(), song);
    QCOMPARE(first->getFilledPlaceCount(), 3);
    QCOMPARE(tracks.at(4)->getStatus(), TrackStatus::DontFix);
}

void TestAlbumUtils::numbersOnTheNewAlbum_data()
{
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("recordedAt");
    QTest::addColumn<int>("leftFirst");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("clashWith");
    // The first album's songs are 0 to 2, the second's 3 and 4; the second
    // album's release has two places.
    QTest::addRow("recording on the release, its place free") << 0 << 2 << 4 << 2 << -1;
    QTest::addRow("recording on the release, its place taken") << 0 << 2 << -1 << 2 << 4;
    QTest::addRow("not on the release, a place free") << 0 << 0 << 3 << 1 << -1;
    QTest::addRow("not on the release, every place taken") << 1 << 0 << -1 << 3 << -1;
}

void TestAlbumUtils::numbersOnTheNewAlbum()
{
    QFETCH(int, moved);
    QFETCH(int, recordedAt);
    QFETCH(int, leftFirst);
    QFETCH(int, number);
    QFETCH(int, clashWith);
    Track *song = tracks.at(moved);
    // The lookups also matched the song on the second album's release.
    if (recordedAt > 0) {
        Fix *candidate = addFix(song, second, 0, 1, false);
        candidate->setRecordingId(recordingId(secondRelease->getId(), 1, recordedAt));
    }
    if (leftFirst >= 0)
        AlbumUtils::moveTrack(tracks.at(leftFirst), first);

    const Fix *fix = AlbumUtils::moveTrack(song, second);
    QCOMPARE(fix->getAlbum(), second);
    QCOMPARE(fix->diskNumber, 1);
    QCOMPARE(fix->trackNumber, number);
    // A clash shows on both tracks.
    Track *holder = clashWith >= 0 ? tracks.at(clashWith) : nullptr;
    QCOMPARE(second->getClashingTrack(song), holder);
    if (holder)
        QCOMPARE(second->getClashingTrack(holder), song);
    for (const Track *track : qAsConst(tracks))
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
}

void TestAlbumUtils::itsOwnAlbumMovesNothing()
{
    Track *middle = tracks.at(1);
    Fix *selected = middle->getSelectedFix();
    const QVector<Track *> order = first->getTracks();
    const int fixes = middle->getFixes().size();
    QCOMPARE(AlbumUtils::moveTrack(middle, first), selected);
    QCOMPARE(first->getTracks(), order);
    QCOMPARE(middle->getFixes().size(), fixes);
    QCOMPARE(selected->trackNumber, 2);
    QVERIFY(first->isChecked());
}

void TestAlbumUtils::aTrackWithoutPlaceFillsAGap()
{
    // The second album loses its second song to the first...
    Track *gap = tracks.at(4);
    AlbumUtils::moveTrack(gap, first);
    QCOMPARE(second->getFilledPlaceCount(), 1);
    // ...and gets a song the lookups gave up on, which the release knows.
    Album *loose = makeAlbum(run, QStringLiteral("loose"), QStringLiteral("Loose"));
    Track *stray = makeTrack(QStringLiteral("/music/stray.mp3"), TrackStatus::CannotFix);
    stray->setMessage(QStringLiteral("AcoustId has no good matches"));
    tracks.append(stray);
    Fix *own = addFix(stray, loose, 0);
    own->setRecordingId(recordingId(secondRelease->getId(), 1, 2));
    own->title = QStringLiteral("Stray");

    Fix *fix = AlbumUtils::moveTrack(stray, second);
    QCOMPARE(fix->getAlbum(), second);
    QCOMPARE(fix->trackNumber, 2);
    QCOMPARE(fix->title, QStringLiteral("Stray"));
    QVERIFY(loose->getTracks().isEmpty());
    // Placed by the user, it is no longer a track nothing can be done for.
    QCOMPARE(stray->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(stray->getReason(), QString());
    QCOMPARE(second->getCompleteness(), Album::Completeness::Complete);
    QVERIFY(second->isChecked());
    QCOMPARE(second->getTracks().last(), stray);
}

QTEST_GUILESS_MAIN(TestAlbumUtils)
#include "tst_albumutils.moc"
