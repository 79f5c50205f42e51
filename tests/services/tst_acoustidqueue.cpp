#include "http/localcache.h"
#include "http/sharedcache.h"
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
#include "services/httputils.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/modelbuilder.h"
#include "support/testhttpserver.h"

#include <QDateTime>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <numeric>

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

// What the review shows of a looked-up track: its status, its message and
// its candidates (recording and album).
QString outcome(const Track *track)
{
    QStringList fixes;
    for (const Fix *fix : track->getFixes())
        fixes << fix->getRecordingId() + QLatin1Char('/') + fix->getAlbum()->getTitle();
    return TrackStatus::forCode(track->getStatus())->label + QLatin1Char(' ') +
           track->getMessage() + QStringLiteral(" [") + fixes.join(QStringLiteral(", ")) +
           QLatin1Char(']');
}

QByteArray numbered(const char *prefix, int i)
{
    return QByteArray(prefix) + QByteArray::number(i);
}

// The outcome of a track answered with single(0.9, suffix).
QString identified(const QString &suffix)
{
    return QStringLiteral("Ready to Fix  [rec-%1/Album %1]").arg(suffix);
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
    void batchesAnswerEachTrack();
    void keptAnswersAreNotAskedAgain();
    void sharedStoreAnswers();
    void leftOutTracksAreAskedAgain();
    void tooLargeBatchesAreHalved();
    void batchFailures_data();
    void batchFailures();
    void olderAnswersStandInForAFailure();
    void partialBatchLeaves_data();
    void partialBatchLeaves();

private:
    // A track as the fingerprint stage leaves it.
    Track *makeTrack(const QByteArray &fingerprint, int duration = 187);
    // Tracks "AQAA<name><i>" the service knows, each answered with
    // single(0.9, "<name><i>").
    QVector<Track *> knownTracks(const char *name, int count);
    // Looks the tracks up; returns when every one was answered for good.
    void lookUp(AcoustIDQueue &queue, const QVector<Track *> &tracks);
    // The same, as the worker feeds the stage: every track, then the end of
    // the fingerprints; returns once the queue has finished.
    void lookUpAll(AcoustIDQueue &queue, const QVector<Track *> &tracks);
    // Requests to the shared store: reads of an answer, or writes.
    int storeRequests(const QByteArray &method) const;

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
    // No shared answer store unless a test asks for one.
    HttpUtils::acoustIdStore().setBaseUrl(QString());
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

QVector<Track *> TestAcoustIDQueue::knownTracks(const char *name, int count)
{
    QVector<Track *> made;
    for (int i = 0; i < count; ++i) {
        const QByteArray fingerprint = "AQAA" + numbered(name, i);
        acoustId->setAnswer(fingerprint, single(0.9, QString::fromLatin1(numbered(name, i))));
        made << makeTrack(fingerprint);
    }
    return made;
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

void TestAcoustIDQueue::lookUpAll(AcoustIDQueue &queue, const QVector<Track *> &toLookUp)
{
    QSignalSpy finished(&queue, &Queue::finished);
    for (Track *track : toLookUp)
        queue.enqueue(track);
    queue.finishedEnqueuing();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
}

int TestAcoustIDQueue::storeRequests(const QByteArray &method) const
{
    int count = 0;
    for (const TestHttpRequest &request : server.requests()) {
        if (request.method == method &&
            (method == "GET" ? request.path.startsWith(QLatin1String("/store/ai/"))
                             : request.query.queryItemValue(QStringLiteral("g")) == "ai"))
            ++count;
    }
    return count;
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

void TestAcoustIDQueue::batchesAnswerEachTrack()
{
    // Twenty-three tracks, each with an answer of its own: a good match,
    // none, a weak one, two recordings, a good match after an empty answer,
    // in turn. Each track ends as its own answer says, as it would alone.
    const int count = 23;
    QVector<Track *> mix;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray fingerprint = numbered("AQAAmix", i);
        const QString n = QString::number(i);
        const QString good = identified(n);
        const QString none = QStringLiteral("Cannot Fix AcoustId has no good matches []");
        switch (i % 5) {
        case 0:
            acoustId->setAnswer(fingerprint, single(0.9, n));
            expected << good;
            break;
        case 1:
            expected << none;
            break;
        case 2:
            acoustId->setAnswer(fingerprint, single(0.6, n));
            expected << none;
            break;
        case 3:
            acoustId->setAnswer(fingerprint, single(0.8, n) + single(0.95, n + QLatin1Char('b')));
            expected << QStringLiteral("Ready to Fix  [rec-%1/Album %1, rec-%1b/Album %1b]").arg(n);
            break;
        default:
            acoustId->enqueueResponse(fingerprint, TestHttpResponse::ok(QByteArray(), json));
            acoustId->setAnswer(fingerprint, single(0.85, n));
            expected << good;
        }
        mix << makeTrack(fingerprint);
    }

    AcoustIDQueue queue(run);
    lookUpAll(queue, mix);
    QStringList outcomes;
    for (const Track *track : qAsConst(mix))
        outcomes << outcome(track);
    QCOMPARE(outcomes, expected);
    // A full batch and the rest at the end, then the four empty answers
    // again. The throttle lets the requests go in no fixed order, and a
    // retry may leave with the rest or after it; what holds is that every
    // track is asked once, the four twice, and never more than 20 at once.
    const QVector<int> sizes = acoustId->requestSizes();
    QVERIFY(sizes.contains(20));
    QCOMPARE(std::accumulate(sizes.cbegin(), sizes.cend(), 0), 23 + 4);
    QVERIFY(*std::max_element(sizes.cbegin(), sizes.cend()) <= 20);
    QCOMPARE(queue.getFailedRequests(), 0);
}

void TestAcoustIDQueue::keptAnswersAreNotAskedAgain()
{
    // Answers kept from any batch, in this run and the next: only the tracks
    // never asked about go to the service, together.
    HttpUtils::acoustIdStore().setBaseUrl(server.baseUrl() + QStringLiteral("/store/"));
    const QVector<Track *> first = knownTracks("kept", 3);
    {
        AcoustIDQueue queue(run);
        lookUpAll(queue, first);
    }
    QCOMPARE(acoustId->requestSizes(), QVector<int>{3});
    // Each track's answer went to the shared store as the answer to it alone.
    auto stored = [this] {
        QSet<QByteArray> bodies;
        for (const TestHttpRequest &request : server.requests(QStringLiteral("/store/"))) {
            if (request.body.contains("kept"))
                bodies << request.body;
        }
        return bodies;
    };
    QTRY_COMPARE(stored().size(), 3);
    QVERIFY(stored().contains(A::answer(single(0.9, QStringLiteral("kept1")))));

    delete run;
    run = new Run();
    const QVector<Track *> again = knownTracks("kept", 5);
    server.clearRequests();
    AcoustIDQueue queue(run);
    lookUpAll(queue, again);
    QCOMPARE(acoustId->requestSizes(), QVector<int>{2});
    QCOMPARE(acoustId->lookupCount("AQAAkept3"), 1);
    QCOMPARE(acoustId->lookupCount("AQAAkept4"), 1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(outcome(again.at(i)), identified(QStringLiteral("kept%1").arg(i)));
    // What this computer keeps is not asked of the store either.
    QCOMPARE(storeRequests("GET"), 2);
}

void TestAcoustIDQueue::sharedStoreAnswers()
{
    // Another computer asked about the track: the store's answer serves, and
    // is kept here for the next time.
    HttpUtils::acoustIdStore().setBaseUrl(server.baseUrl() + QStringLiteral("/store/"));
    server.setFallbackResponse(TestHttpResponse::ok(A::answer(single(0.88)), json));
    const auto restore =
        qScopeGuard([this] { server.setFallbackResponse(TestHttpResponse::withStatus(404)); });
    Track *track = makeTrack("AQAAshared");
    {
        AcoustIDQueue queue(run);
        lookUpAll(queue, {track});
    }
    QCOMPARE(outcome(track), identified(QStringLiteral("1")));
    QCOMPARE(acoustId->lookups().size(), 0);
    QCOMPARE(storeRequests("GET"), 1);

    server.setFallbackResponse(TestHttpResponse::withStatus(404));
    Track *later = makeTrack("AQAAshared");
    AcoustIDQueue queue(run);
    lookUpAll(queue, {later});
    QCOMPARE(outcome(later), outcome(track));
    QCOMPARE(storeRequests("GET"), 1);
    QCOMPARE(acoustId->lookups().size(), 0);
}

void TestAcoustIDQueue::leftOutTracksAreAskedAgain()
{
    // The service answers only some of a batch: the others are asked about
    // again, as after an empty answer, and never kept.
    const QVector<Track *> five = knownTracks("part", 5);
    acoustId->leaveOut("AQAApart1");
    acoustId->leaveOut("AQAApart3");
    QTest::ignoreMessage(QtWarningMsg, "AcoustId empty response: giving up");
    QTest::ignoreMessage(QtWarningMsg, "AcoustId empty response: giving up");
    {
        AcoustIDQueue queue(run);
        lookUpAll(queue, five);
    }
    QCOMPARE(acoustId->requestSizes(), (QVector<int>{5, 2, 2, 2}));
    for (int i : {0, 2, 4})
        QCOMPARE(outcome(five.at(i)), identified(QStringLiteral("part%1").arg(i)));
    for (int i : {1, 3})
        QCOMPARE(outcome(five.at(i)), QStringLiteral("Cannot Fix AcoustId empty response []"));

    // The next run asks again, and gets the answer.
    acoustId->clear();
    acoustId->setAnswer("AQAApart1", single(0.9, QStringLiteral("part1")));
    Track *again = makeTrack("AQAApart1");
    AcoustIDQueue queue(run);
    lookUpAll(queue, {again});
    QCOMPARE(acoustId->lookupCount("AQAApart1"), 5);
    QCOMPARE(outcome(again), identified(QStringLiteral("part1")));
}

void TestAcoustIDQueue::tooLargeBatchesAreHalved()
{
    // A service that takes ten fingerprints at the most: every track is
    // still identified, each looked up once, by requests of ten or fewer.
    acoustId->refuseBatchesOver(10);
    const QVector<Track *> tracks25 = knownTracks("big", 25);
    AcoustIDQueue queue(run);
    QSignalSpy failed(&queue, &Queue::error);
    lookUpAll(queue, tracks25);
    for (int i = 0; i < 25; ++i) {
        QCOMPARE(outcome(tracks25.at(i)), identified(QStringLiteral("big%1").arg(i)));
        QCOMPARE(acoustId->lookupCount(numbered("AQAAbig", i)), 1);
    }
    // The twenty refused, then in halves; the last five fit.
    QVector<int> sizes = acoustId->requestSizes();
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QVector<int>{5, 10, 10, 20}));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(queue.getFailedRequests(), 0);
}

void TestAcoustIDQueue::batchFailures_data()
{
    QTest::addColumn<TestHttpResponse>("response");
    QTest::addColumn<QString>("message");

    auto error = [](int status, int code, const char *text) {
        return TestHttpResponse::withStatus(
            status,
            QByteArray(R"({"status": "error", "error": {"code": )") + QByteArray::number(code) +
                R"(, "message": ")" + text + R"("}})",
            json);
    };
    const QString answered = QStringLiteral("AcoustID answered with an error");
    QTest::addRow("unavailable") << error(503, 13, "service unavailable") << answered;
    QTest::addRow("internal error") << error(500, 5, "internal error") << answered;
    QTest::addRow("rate limit") << error(429, 14, "rate limit exceeded") << answered;
    QTest::addRow("bad parameters") << error(400, 2, "invalid fingerprint") << answered;
    QTest::addRow("status error with 200")
        << TestHttpResponse::ok(R"({"status": "error", "error": {"code": 5}})", json) << answered;
    QTest::addRow("connection dropped")
        << TestHttpResponse::dropConnection() << QStringLiteral("AcoustID could not be reached");
}

void TestAcoustIDQueue::batchFailures()
{
    // One failed request: each of its tracks keeps its status and says why,
    // as a track asked about alone would, and the log hears of each.
    QFETCH(TestHttpResponse, response);
    QFETCH(QString, message);
    const QVector<Track *> three = knownTracks("fail", 3);
    acoustId->setResponse("AQAAfail1", response);
    AcoustIDQueue queue(run);
    QSignalSpy failed(&queue, &Queue::error);
    QSignalSpy processed(&queue, &Queue::processed);
    lookUpAll(queue, three);

    // Qt sends a request once more on a connection dropped before any answer.
    for (int size : acoustId->requestSizes())
        QCOMPARE(size, 3);
    QCOMPARE(queue.getFailedRequests(), 1);
    QCOMPARE(processed.count(), 0);
    QCOMPARE(failed.count(), 3);
    QSet<QObject *> told;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(outcome(three.at(i)), QStringLiteral("Unsure ") + message + QStringLiteral(" []"));
        told << failed.at(i).at(0).value<QObject *>();
        QVERIFY(failed.at(i).at(1).toString().startsWith(message + QStringLiteral(" (")));
    }
    QCOMPARE(told, (QSet<QObject *>{three.at(0), three.at(1), three.at(2)}));
}

void TestAcoustIDQueue::olderAnswersStandInForAFailure()
{
    // Answers past their thirty days are asked for again; when the request
    // fails, they serve all the same, and only the track never answered
    // fails.
    QVector<Track *> tracks = knownTracks("old", 2);
    {
        AcoustIDQueue queue(run);
        lookUpAll(queue, tracks);
    }
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-40);
    QDirIterator kept(
        LocalCache::instance("ai")->getDirectory(), QDir::Files, QDirIterator::Subdirectories);
    while (kept.hasNext()) {
        QFile file(kept.next());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    server.clearRequests();
    acoustId->setResponse("AQAAold0", TestHttpResponse::withStatus(503));
    tracks = {makeTrack("AQAAold0"), makeTrack("AQAAold1"), makeTrack("AQAAnew")};
    AcoustIDQueue queue(run);
    QSignalSpy failed(&queue, &Queue::error);
    lookUpAll(queue, tracks);
    QCOMPARE(acoustId->requestSizes(), QVector<int>{3});
    QCOMPARE(outcome(tracks.at(0)), identified(QStringLiteral("old0")));
    QCOMPARE(outcome(tracks.at(1)), identified(QStringLiteral("old1")));
    QCOMPARE(outcome(tracks.at(2)), QStringLiteral("Unsure AcoustID answered with an error []"));
    QCOMPARE(failed.count(), 1);
}

void TestAcoustIDQueue::partialBatchLeaves_data()
{
    QTest::addColumn<int>("gatherWait");
    QTest::addColumn<bool>("fingerprintingEnds");
    // No more tracks come for a while, though more may come later.
    QTest::addRow("the wait runs out") << 50 << false;
    // A wait of a minute, which the end of the fingerprints cuts short.
    QTest::addRow("fingerprinting ends") << 60000 << true;
}

void TestAcoustIDQueue::partialBatchLeaves()
{
    QFETCH(int, gatherWait);
    QFETCH(bool, fingerprintingEnds);
    const QVector<Track *> three = knownTracks("last", 3);
    AcoustIDQueue queue(run);
    queue.setGatherWait(gatherWait);
    for (Track *track : qAsConst(three))
        queue.enqueue(track);
    // The stage holds them, waiting for more.
    QTRY_COMPARE(queue.countPending(), 0);
    if (fingerprintingEnds)
        queue.finishedEnqueuing();
    QTRY_COMPARE(acoustId->requestSizes(), QVector<int>{3});
    QTRY_COMPARE(three.last()->getStatus(), TrackStatus::ReadyToFix);
}

QTEST_GUILESS_MAIN(TestAcoustIDQueue)
#include "tst_acoustidqueue.moc"
