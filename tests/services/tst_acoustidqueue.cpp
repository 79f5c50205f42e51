#include "http/localcache.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/track.h"
#include "services/acoustid/acoustidqueue.h"
#include "services/acoustid/chromaprintqueue.h"
#include "services/acoustid/fingerprintcache.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/modelbuilder.h"
#include "support/testhttpserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

using A = AcoustIdStandIn;

Q_DECLARE_METATYPE(TrackStatus::Code)

namespace {

const QByteArray json("application/json; charset=UTF-8");

// An answer with one result of that score, one recording in one release group.
QVector<A::Result> single(double score, const QString &suffix = QStringLiteral("1"))
{
    A::Release release{QStringLiteral("rel-") + suffix};
    release.trackCount = 10;
    release.mediums = {A::Medium{1, QStringLiteral("CD"), 10, QStringLiteral("t-") + suffix, 4}};
    A::ReleaseGroup group{QStringLiteral("rg-") + suffix, QStringLiteral("Album ") + suffix};
    group.releases = {release};
    A::Recording recording{QStringLiteral("rec-") + suffix, QStringLiteral("Song ") + suffix};
    recording.artists = {{QStringLiteral("art-") + suffix, QStringLiteral("Artist ") + suffix}};
    recording.releaseGroups = {group};
    return {A::Result{QStringLiteral("res-") + suffix, score, {recording}}};
}

QStringList artistNames(const QVector<Artist *> &artists)
{
    QStringList names;
    for (const Artist *artist : artists)
        names << artist->getName();
    return names;
}

QStringList releaseIds(const Album *album)
{
    QStringList ids;
    for (const Release *release : album->getReleases())
        ids << release->getId();
    return ids;
}

} // namespace

// The lookup stage against AcoustID played by a local server.
class TestAcoustIDQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answerBecomesFixes();
    void knownReleaseGroupIsShared();
    void outcomes_data();
    void outcomes();
    void emptyAnswersAreAskedAgain();
    void emptyAnswerAfterTheLastTrack();
    void fingerprintedTracksAreIdentified();

private:
    // A track as the fingerprint stage leaves it.
    Track *makeTrack(const QByteArray &fingerprint, int duration = 187);
    // Looks the tracks up; returns when every one was answered for good.
    void lookUp(AcoustIDQueue &queue, const QVector<Track *> &tracks);

    TestHttpServer server;
    std::unique_ptr<AcoustIdStandIn> acoustId;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Track>> tracks;
};

void TestAcoustIDQueue::initTestCase()
{
    QVERIFY(server.isListening());
    QVERIFY(dir.isValid());
    qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
    acoustId = std::make_unique<AcoustIdStandIn>(server);
}

void TestAcoustIDQueue::init()
{
    run = new Run();
    // Answers of an earlier test would be served without asking.
    LocalCache::instance("ai")->clear();
    server.clearRequests();
    acoustId->clear();
    tracks.clear();
}

void TestAcoustIDQueue::cleanup()
{
    delete run;
    run = nullptr;
}

Track *TestAcoustIDQueue::makeTrack(const QByteArray &fingerprint, int duration)
{
    Track *track = ModelBuilder::makeTrack(
        dir.filePath(QString::fromLatin1(fingerprint) + QStringLiteral(".mp3")),
        TrackStatus::Unsure);
    track->setFingerprint(fingerprint);
    track->setDuration(duration);
    tracks.emplace_back(track);
    return track;
}

void TestAcoustIDQueue::lookUp(AcoustIDQueue &queue, const QVector<Track *> &toLookUp)
{
    QSet<Track *> open(toLookUp.cbegin(), toLookUp.cend());
    auto settle = [&open](QObject *object) {
        auto *track = qobject_cast<Track *>(object);
        // Still unsure after processed(): an empty answer, asked again later.
        if (track && track->getStatus() != TrackStatus::Unsure)
            open.remove(track);
    };
    QMetaObject::Connection done = connect(&queue, &Queue::processed, this, settle);
    QMetaObject::Connection failed =
        connect(&queue, &Queue::error, this, [&open](QObject *object, const QString &) {
            open.remove(qobject_cast<Track *>(object));
        });
    for (Track *track : toLookUp)
        queue.enqueue(track);
    QTRY_VERIFY_WITH_TIMEOUT(open.isEmpty(), 30000);
    disconnect(done);
    disconnect(failed);
}

void TestAcoustIDQueue::answerBecomesFixes()
{
    const A::Artist nadia{
        QStringLiteral("a-nadia"), QStringLiteral("Nadia Brel"), QStringLiteral(" feat. ")};
    const A::Artist tom{QStringLiteral("a-tom"), QStringLiteral("Tom Ashe")};
    const A::Artist lia{QStringLiteral("a-lia"), QStringLiteral("Lia Moon")};
    const A::Artist nadiaAlone{QStringLiteral("a-nadia"), QStringLiteral("Nadia Brel")};

    // On two discs of its release: disc 2 is where the release keeps it.
    A::Release twoDiscs{QStringLiteral("rel-twodiscs")};
    twoDiscs.country = QStringLiteral("GB");
    twoDiscs.year = 2001;
    twoDiscs.month = 5;
    twoDiscs.day = 14;
    twoDiscs.trackCount = 24;
    twoDiscs.mediumCount = 2;
    twoDiscs.mediums = {
        A::Medium{1, QStringLiteral("CD"), 12, QStringLiteral("t-1"), 3, {tom}},
        A::Medium{2, QStringLiteral("Vinyl"), 12, QStringLiteral("t-2"), 5, {nadia, tom}}};
    // Listed under two release groups.
    A::Release shared{QStringLiteral("rel-shared")};
    shared.country = QStringLiteral("US");
    shared.year = 2003;
    shared.trackCount = 14;
    shared.mediums = {A::Medium{1, QStringLiteral("Digital Media"), 14, QStringLiteral("t-3"), 7}};

    A::ReleaseGroup album{QStringLiteral("rg-album"), QStringLiteral("Cold Rivers")};
    album.artists = {nadiaAlone};
    album.releases = {shared, twoDiscs};
    A::ReleaseGroup deluxe{QStringLiteral("rg-deluxe"), QStringLiteral("Cold Rivers (Deluxe)")};
    deluxe.secondaryTypes = QStringList{QStringLiteral("Compilation"), QStringLiteral("Live")};
    deluxe.releases = {shared};
    A::ReleaseGroup bare{
        QStringLiteral("rg-bare"), QStringLiteral("Without Releases"), QStringLiteral("Single")};

    A::Recording studio{QStringLiteral("rec-studio"), QStringLiteral("First Light"), {nadia, tom}};
    studio.releaseGroups = {album, deluxe, bare};

    A::Release live1{QStringLiteral("rel-live")};
    live1.mediums = {A::Medium{1, QStringLiteral("CD"), 9, QStringLiteral("t-4"), 1}};
    A::ReleaseGroup liveGroup{QStringLiteral("rg-live"), QStringLiteral("Live at Dusk")};
    liveGroup.releases = {live1};
    A::ReleaseGroup liveGroup2{QStringLiteral("rg-live2"), QStringLiteral("Live at Dawn")};
    liveGroup2.releases = {live1};
    A::ReleaseGroup albumAgain = album;
    albumAgain.releases = {twoDiscs};
    A::Recording live{QStringLiteral("rec-live"), QStringLiteral("First Light (live)"), {tom}};
    live.releaseGroups = {albumAgain, liveGroup, liveGroup2};

    // Just enough, and not quite.
    A::Release lias{QStringLiteral("rel-lia")};
    lias.mediums = {A::Medium{1, QStringLiteral("CD"), 8, QStringLiteral("t-5"), 2}};
    A::ReleaseGroup liaGroup{QStringLiteral("rg-lia"), QStringLiteral("Moon Songs")};
    liaGroup.artists = {lia};
    liaGroup.releases = {lias};
    A::Recording untitled{QStringLiteral("rec-lia"), QStringLiteral("Moonrise")};
    untitled.releaseGroups = {liaGroup};
    A::Recording unlikely{QStringLiteral("rec-unlikely"), QStringLiteral("Unlikely")};
    unlikely.releaseGroups = {
        A::ReleaseGroup{QStringLiteral("rg-unlikely"), QStringLiteral("Nope")}};

    const QByteArray fingerprint("AQAAfirstlight");
    acoustId->setAnswer(fingerprint,
                        {A::Result{QStringLiteral("res-1"), 0.93, {studio, live}},
                         A::Result{QStringLiteral("res-2"), 0.7499, {unlikely}},
                         A::Result{QStringLiteral("res-3"), 0.75, {untitled}}});
    Track *track = makeTrack(fingerprint);
    AcoustIDQueue queue(run);
    QSignalSpy processed(&queue, &Queue::processed);
    lookUp(queue, {track});
    QCOMPARE(processed.count(), 1);
    QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);

    // One fix per recording and release group, in the answer's order.
    struct Expected
    {
        double score;
        QString recording;
        QString title;
        QString album;
        QStringList artists;
        QString credit;
    };
    const QVector<Expected> expected{
        {0.93,
         "rec-studio",
         "First Light",
         "rg-album",
         {"Nadia Brel", "Tom Ashe"},
         "Nadia Brel feat. Tom Ashe"},
        {0.93,
         "rec-studio",
         "First Light",
         "rg-deluxe",
         {"Nadia Brel", "Tom Ashe"},
         "Nadia Brel feat. Tom Ashe"},
        // Artists come with the releases: none without them.
        {0.93, "rec-studio", "First Light", "rg-bare", {}, ""},
        {0.93,
         "rec-live",
         "First Light (live)",
         "rg-album",
         {"Nadia Brel", "Tom Ashe"},
         "Nadia Brel feat. Tom Ashe"},
        {0.93, "rec-live", "First Light (live)", "rg-live", {"Tom Ashe"}, "Tom Ashe"},
        {0.93, "rec-live", "First Light (live)", "rg-live2", {"Tom Ashe"}, "Tom Ashe"},
        // Nobody credited on the track nor the recording: the release group's.
        {0.75, "rec-lia", "Moonrise", "rg-lia", {"Lia Moon"}, "Lia Moon"},
    };
    const QVector<Fix *> fixes = track->getFixes();
    QCOMPARE(fixes.size(), expected.size());
    for (int i = 0; i < fixes.size(); ++i) {
        const Fix *fix = fixes.at(i);
        const Expected &want = expected.at(i);
        QCOMPARE(fix->parent(), track);
        QCOMPARE(fix->getMatchScore(), want.score);
        QCOMPARE(fix->getRecordingId(), want.recording);
        QCOMPARE(fix->title, want.title);
        QCOMPARE(fix->getAlbum(), run->findAlbum(want.album));
        QCOMPARE(artistNames(fix->getArtists()), want.artists);
        QCOMPARE(fix->getArtistCredit(), want.credit);
    }
    QVERIFY(!run->findAlbum(QStringLiteral("rg-unlikely")));

    // Albums: one per release group, made from the first mention.
    Album *cold = run->findAlbum(QStringLiteral("rg-album"));
    QCOMPARE(cold->getTitle(), QStringLiteral("Cold Rivers"));
    QCOMPARE(cold->getType(), QStringLiteral("Album"));
    QCOMPARE(artistNames(cold->getArtists()), QStringList{"Nadia Brel"});
    QCOMPARE(cold->getArtistString(), QStringLiteral("Nadia Brel"));
    QCOMPARE(cold->getCandidateTracks(), QVector<Track *>{track});
    QCOMPARE(releaseIds(cold), (QStringList{"rel-shared", "rel-twodiscs"}));
    Album *deluxeAlbum = run->findAlbum(QStringLiteral("rg-deluxe"));
    QCOMPARE(deluxeAlbum->getSecondaryTypes(), (QStringList{"Compilation", "Live"}));
    // No artists of its own: the recording's.
    QCOMPARE(artistNames(deluxeAlbum->getArtists()), (QStringList{"Nadia Brel", "Tom Ashe"}));
    QCOMPARE(deluxeAlbum->getArtistString(), QStringLiteral("Nadia Brel feat. Tom Ashe"));
    QCOMPARE(releaseIds(deluxeAlbum), QStringList{"rel-shared"});
    QCOMPARE(deluxeAlbum->getReleases().first(), cold->getReleases().first());
    QCOMPARE(run->findAlbum(QStringLiteral("rg-bare"))->getType(), QStringLiteral("Single"));
    QCOMPARE(run->findAlbum(QStringLiteral("rg-bare"))->getReleases().size(), 0);

    // Releases: shared by id, with the recording's place on each disc.
    QCOMPARE(run->releaseCount(), 4);
    Release *release = cold->getReleases().at(1);
    QCOMPARE(release->getId(), QStringLiteral("rel-twodiscs"));
    QCOMPARE(release->getCountry(), QStringLiteral("GB"));
    QCOMPARE(release->getYear(), 2001);
    QCOMPARE(release->getMonth(), 5);
    QCOMPARE(release->getDay(), 14);
    QCOMPARE(release->getTrackCount(), 24);
    QCOMPARE(release->getMediumCount(), 2);
    QCOMPARE(release->getFormat(), QStringLiteral("Vinyl"));
    const ReleaseTrack *onDisc2 = release->getReleaseTrack(QStringLiteral("rec-studio"));
    QVERIFY(onDisc2);
    QCOMPARE(onDisc2->getDiskNumber(), 2);
    QCOMPARE(onDisc2->getTrackNumber(), 5);
    QCOMPARE(onDisc2->getId(), QStringLiteral("t-2"));
    // The live recording is on the same release, at its own place.
    QVERIFY(release->hasReleaseTrack(QStringLiteral("rec-live")));
    Release *sharedRelease = cold->getReleases().at(0);
    QCOMPARE(sharedRelease->getMonth(), 0);
    QCOMPARE(sharedRelease->getDay(), 0);
    QCOMPARE(sharedRelease->getFormat(), QStringLiteral("Digital Media"));
    QCOMPARE(sharedRelease->getReleaseTrack(QStringLiteral("rec-studio"))->getTrackNumber(), 7);

    // Shared artists, known by their database ids.
    QCOMPARE(run->artistNamed(QStringLiteral("Nadia Brel"))->getId(), QStringLiteral("a-nadia"));
    QCOMPARE(run->artistNamed(QStringLiteral("Lia Moon"))->getId(), QStringLiteral("a-lia"));
    QCOMPARE(fixes.at(0)->getArtists().first(), fixes.at(3)->getArtists().first());
}

void TestAcoustIDQueue::knownReleaseGroupIsShared()
{
    A::ReleaseGroup first{
        QStringLiteral("rg-1"), QStringLiteral("Cold Rivers"), QStringLiteral("Album")};
    A::ReleaseGroup renamed{QStringLiteral("rg-1"),
                            QStringLiteral("Cold Rivers (2009 remaster)"),
                            QStringLiteral("EP")};
    A::Recording one{QStringLiteral("rec-1"),
                     QStringLiteral("One"),
                     {{QStringLiteral("a"), QStringLiteral("Nadia Brel")}}};
    one.releaseGroups = {first};
    A::Recording two{QStringLiteral("rec-2"),
                     QStringLiteral("Two"),
                     {{QStringLiteral("a"), QStringLiteral("Nadia Brel")}}};
    two.releaseGroups = {renamed};
    acoustId->setAnswer("AQAAone", {A::Result{QStringLiteral("r1"), 0.9, {one}}});
    acoustId->setAnswer("AQAAtwo", {A::Result{QStringLiteral("r2"), 0.9, {two}}});
    Track *trackOne = makeTrack("AQAAone");
    Track *trackTwo = makeTrack("AQAAtwo");

    AcoustIDQueue queue(run);
    lookUp(queue, {trackOne, trackTwo});
    Album *album = run->findAlbum(QStringLiteral("rg-1"));
    QCOMPARE(run->albumCount(), 1);
    QCOMPARE(trackTwo->getFixes().first()->getAlbum(), album);
    QCOMPARE(album->getTitle(), QStringLiteral("Cold Rivers"));
    QCOMPARE(album->getType(), QStringLiteral("Album"));
    QCOMPARE(album->getCandidateTracks(), (QVector<Track *>{trackOne, trackTwo}));
}

void TestAcoustIDQueue::outcomes_data()
{
    QTest::addColumn<QByteArray>("fingerprint");
    QTest::addColumn<int>("duration");
    QTest::addColumn<TestHttpResponse>("response");
    QTest::addColumn<TrackStatus::Code>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reportedAsError");
    QTest::addColumn<int>("requests");

    const TestHttpResponse none = TestHttpResponse::ok(A::answer({}), json);
    QTest::addRow("a good match") << QByteArray("AQAAgood") << 187
                                  << TestHttpResponse::ok(A::answer(single(0.81)), json)
                                  << TrackStatus::ReadyToFix << QString() << false << 1;
    QTest::addRow("no fingerprint") << QByteArray() << 187 << none << TrackStatus::CannotFix
                                    << "Cannot create Chromaprint" << false << 0;
    QTest::addRow("no duration") << QByteArray("AQAAnoduration") << 0 << none
                                 << TrackStatus::CannotFix << "Cannot create Chromaprint" << false
                                 << 0;
    QTest::addRow("no results") << QByteArray("AQAAnone") << 187 << none << TrackStatus::CannotFix
                                << "AcoustId has no good matches" << false << 1;
    QTest::addRow("scores below 0.75")
        << QByteArray("AQAAweak") << 187
        << TestHttpResponse::ok(A::answer(single(0.74) + single(0.5, QStringLiteral("2"))), json)
        << TrackStatus::CannotFix << "AcoustId has no good matches" << false << 1;
    QTest::addRow("a body that is not JSON")
        << QByteArray("AQAAhtml") << 187
        << TestHttpResponse::ok("<html><body>Bad gateway</body></html>", "text/html")
        << TrackStatus::CannotFix << "AcoustId has no good matches" << false << 1;
    QTest::addRow("four empty answers")
        << QByteArray("AQAAempty") << 187 << TestHttpResponse::ok(QByteArray(), json)
        << TrackStatus::CannotFix << "AcoustId empty response" << false << 4;
    // A POST is not repeated by the network layer; the track stays as it
    // was, and says why.
    QTest::addRow("server error") << QByteArray("AQAAbroken") << 187
                                  << TestHttpResponse::withStatus(500) << TrackStatus::Unsure
                                  << "AcoustID answered with an error" << true << 1;
}

void TestAcoustIDQueue::outcomes()
{
    QFETCH(QByteArray, fingerprint);
    QFETCH(int, duration);
    QFETCH(TestHttpResponse, response);
    QFETCH(TrackStatus::Code, status);
    QFETCH(QString, message);
    QFETCH(bool, reportedAsError);
    QFETCH(int, requests);

    acoustId->setResponse(fingerprint, response);
    Track *track = makeTrack(fingerprint, duration);
    if (requests == 4)
        QTest::ignoreMessage(QtWarningMsg, "AcoustId empty response: giving up");
    AcoustIDQueue queue(run);
    QSignalSpy failed(&queue, &Queue::error);
    lookUp(queue, {track});

    QCOMPARE(track->getStatus(), status);
    QCOMPARE(track->getMessage(), message);
    QCOMPARE(acoustId->lookups().size(), requests);
    QCOMPARE(failed.count(), reportedAsError ? 1 : 0);
    if (reportedAsError) {
        QCOMPARE(failed.at(0).at(0).value<QObject *>(), track);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
    }
    QCOMPARE(track->getFixes().isEmpty(), status != TrackStatus::ReadyToFix);
}

void TestAcoustIDQueue::emptyAnswersAreAskedAgain()
{
    // Three empty answers, then the real one: the fourth try still counts.
    const QByteArray fingerprint("AQAAlate");
    for (int i = 0; i < 3; ++i)
        acoustId->enqueueResponse(fingerprint, TestHttpResponse::ok(QByteArray(), json));
    acoustId->setAnswer(fingerprint, single(0.9));
    Track *track = makeTrack(fingerprint);
    Track *other = makeTrack("AQAAother");

    AcoustIDQueue queue(run);
    QSignalSpy processed(&queue, &Queue::processed);
    lookUp(queue, {track, other});
    QCOMPARE(acoustId->lookupCount(fingerprint), 4);
    QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(track->getFixes().size(), 1);
    // Each empty answer hands the track on as it is, to be asked about later.
    QCOMPARE(processed.count(), 5);
    QCOMPARE(other->getStatus(), TrackStatus::CannotFix);
}

void TestAcoustIDQueue::emptyAnswerAfterTheLastTrack()
{
    // No more tracks will come, yet the track is asked about again, and the
    // queue says it is done only once the answer is in.
    const QByteArray fingerprint("AQAAclosed");
    acoustId->enqueueResponse(fingerprint, TestHttpResponse::ok(QByteArray(), json));
    acoustId->setAnswer(fingerprint, single(0.9));
    Track *track = makeTrack(fingerprint);

    AcoustIDQueue queue(run);
    QSignalSpy finished(&queue, &Queue::finished);
    queue.enqueue(track);
    queue.finishedEnqueuing();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(acoustId->lookupCount(fingerprint), 2);
    QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
}

void TestAcoustIDQueue::fingerprintedTracksAreIdentified()
{
    // Real files, real fpcalc: the service knows the first song only.
    FingerprintCache::cache()->clear();
    const QString known =
        AudioFixtures::make(AudioFixtures::Flac, dir.path(), QStringLiteral("known"));
    const QString unknown = AudioFixtures::make(
        AudioFixtures::OggVorbis, dir.path(), QStringLiteral("unknown"), {}, {}, 3);
    QVERIFY(!known.isEmpty() && !unknown.isEmpty());
    const QByteArray fingerprint = AcoustIdStandIn::fingerprintOf(known);
    QVERIFY(!fingerprint.isEmpty());
    QVERIFY(fingerprint != AcoustIdStandIn::fingerprintOf(unknown));
    acoustId->setAnswer(fingerprint, single(0.97));

    Track *first = ModelBuilder::makeTrack(known, TrackStatus::Unsure);
    Track *second = ModelBuilder::makeTrack(unknown, TrackStatus::NeedsFixing);
    tracks.emplace_back(first);
    tracks.emplace_back(second);
    ChromaprintQueue chromaprints;
    AcoustIDQueue lookups(run);
    connect(&chromaprints, &Queue::processed, &lookups, &Queue::enqueue);
    QSignalSpy identified(&lookups, &Queue::processed);
    chromaprints.enqueue(first);
    chromaprints.enqueue(second);
    QTRY_COMPARE_WITH_TIMEOUT(identified.count(), 2, 30000);

    QCOMPARE(acoustId->lookups().size(), 2);
    QCOMPARE(acoustId->lookups().first().duration, AudioFixtures::durationSeconds);
    QCOMPARE(first->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(first->getFixes().size(), 1);
    QCOMPARE(first->getFixes().first()->getAlbum()->getTitle(), QStringLiteral("Album 1"));
    QCOMPARE(second->getStatus(), TrackStatus::CannotFix);
    QCOMPARE(second->getMessage(), QStringLiteral("AcoustId has no good matches"));
}

QTEST_GUILESS_MAIN(TestAcoustIDQueue)
#include "tst_acoustidqueue.moc"
