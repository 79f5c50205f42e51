/*
 * Checks ReleaseLookupQueue against MusicBrainz release answers scripted on a TestHttpServer,
 * whose address reaches the code under test through SORVANEL_MUSICBRAINZ_URL. Each test builds a
 * sparse release with sparseRelease, usually registers it with a fresh Run, enqueues it and waits
 * through QSignalSpy for processed, error or finished. The checks cover the request's inc
 * parameter, tracks filled in by recording with disc and position, and composers as artists shared
 * through the run. They also cover answers that carry no tracks, failed requests, items that are
 * not releases, and releases deleted while their request is open.
 */
#include "http/localcache.h"
#include "model/artist.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "services/musicbrainz/releaselookupqueue.h"
#include "support/musicbrainzanswers.h"
#include "support/testhttpserver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

using namespace MusicBrainzAnswers;

namespace {

// Each person carries a database id, a display name and a sort name; composersOf prints name and
// sort name, so one compare checks both.
const Person beethoven{QStringLiteral("1f9df192-a621-4f54-8850-2c5373b7eac9"),
                       QStringLiteral("Ludwig van Beethoven"),
                       QStringLiteral("Beethoven, Ludwig van")};
const Person wegeler{QStringLiteral("9e8b3a57-4f8c-4c0b-bc61-8b0e4bd1e0b7"),
                     QStringLiteral("Franz Wegeler"),
                     QStringLiteral("Wegeler, Franz")};
const Person pianist{QStringLiteral("6f2a4c71-3b0e-4c3a-9a53-3e1a5f6a1b20"),
                     QStringLiteral("Maria Pollini"),
                     QStringLiteral("Pollini, Maria")};

// A release as the fingerprint lookup leaves it: one recording of disc 1,
// without its place.
Release *sparseRelease(const QString &id)
{
    auto *release = new Release;
    release->setId(id);
    // fullRelease expects both counts unchanged after the lookup, so the queue must fill in tracks
    // without overwriting them; the lone track has no track number or id until the lookup supplies
    // them.
    release->setTrackCount(3);
    release->setMediumCount(2);
    auto *known = new ReleaseTrack;
    known->setRecordingId(QStringLiteral("rec-known"));
    known->setDiskNumber(1);
    release->addReleaseTrack(known);
    return release;
}

// Two discs; disc 2 repeats a recording of disc 1 (a bonus live take listed
// under the same recording), the second work has two composers.
ReleaseEntry twoDiscs(const QString &id)
{
    ReleaseEntry entry{id,
                       QStringLiteral("Sonatas"),
                       QStringLiteral("Maria Pollini"),
                       QStringLiteral("1999-04-12"),
                       QStringLiteral("DE"),
                       {}};
    Medium first;
    // Each track lists an id, its position on the medium, a title, a recording id, composers and
    // one more list of artists; fullRelease expects that last list to stay out of the composers.
    first.tracks.append({"t1",
                         1,
                         QStringLiteral("Sonata No. 8"),
                         QStringLiteral("rec-known"),
                         {beethoven},
                         {pianist}});
    first.tracks.append(
        {"t2", 2, QStringLiteral("Romanze"), QStringLiteral("rec-two"), {beethoven, wegeler}, {}});
    Medium second;
    second.position = 2;
    second.tracks.append(
        {"t3", 1, QStringLiteral("Improvisation"), QStringLiteral("rec-three"), {}, {}});
    // t4 repeats rec-two, and tracks are found by recording id, so the release ends with 3 tracks,
    // not 4, and getReleaseTrack on rec-two returns this later listing: disc 2, position 2, id t4.
    second.tracks.append({"t4",
                          2,
                          QStringLiteral("Romanze (live)"),
                          QStringLiteral("rec-two"),
                          {beethoven, wegeler},
                          {}});
    entry.media = {first, second};
    return entry;
}

// Keeps the release track's composer order, each composer written as name, " / ", sort name.
QStringList composersOf(const ReleaseTrack *releaseTrack)
{
    QStringList names;
    for (const Artist *composer : releaseTrack->getComposers())
        names << composer->getName() + QStringLiteral(" / ") + composer->getSortName();
    return names;
}

} // namespace

class TestReleaseLookupQueue : public QObject
{
    Q_OBJECT

private slots:
    // Every test gets a new Run, deleted again in cleanup, so shared releases and artists never
    // carry over between tests.
    void init() { run = new Run(); }

    void initTestCase();
    void cleanup();

    void fullRelease();
    void answersWithoutTracks_data();
    void answersWithoutTracks();
    void failedLookup();
    void releasesWithoutIdAreSkipped();
    void queueFinishesAfterItsLastRelease();
    void wrongItemsAreSkipped();
    void releaseGoneBeforeItsAnswer();

private:
    // One server serves every test and only its request log is cleared between them, so each test
    // scripts a release id of its own to keep paths apart.
    TestHttpServer server;
};

void TestReleaseLookupQueue::initTestCase()
{
    // Set before any queue is built, so lookups are sent to this server.
    qputenv("SORVANEL_MUSICBRAINZ_URL", server.baseUrl().toUtf8());
    // Cleared once, so answers stored by an earlier run cannot take the place of the requests the
    // tests count.
    LocalCache::instance("mb")->clear();
}

void TestReleaseLookupQueue::cleanup()
{
    delete run;
    run = nullptr;
    // releasesWithoutIdAreSkipped expects a request count of 0, which needs the log emptied here.
    server.clearRequests();
}

void TestReleaseLookupQueue::fullRelease()
{
    const ReleaseEntry entry = twoDiscs(QStringLiteral("8c759d7a-2ade-4201-abc2-a2a7c1a6ad6c"));
    serve(server, entry);
    Release *release = run->sharedRelease(sparseRelease(entry.id));
    // Held across the lookup to show that the replaced sparse track is still readable afterwards.
    ReleaseTrack *before = release->getReleaseTrack(QStringLiteral("rec-known"));

    ReleaseLookupQueue queue(run);
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy errors(&queue, &Queue::error);
    queue.enqueue(release);
    QVERIFY(processed.wait(10000));
    QCOMPARE(processed.first().first().value<QObject *>(), release);
    QVERIFY(errors.isEmpty());

    const QList<TestHttpRequest> requests = server.requests(releasePath(entry.id));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    // The inc list asks for recordings together with artist, work, work-level and recording-level
    // relations, which the composer checks below rely on.
    QCOMPARE(
        requests.first().query.queryItemValue(QStringLiteral("inc")),
        QStringLiteral("recordings+artist-rels+work-rels+work-level-rels+recording-level-rels"));

    // Every recording, at its place; the sparse entry is replaced but still
    // valid for whoever held it.
    QCOMPARE(release->getReleaseTracks().size(), 3);
    const ReleaseTrack *known = release->getReleaseTrack(QStringLiteral("rec-known"));
    QCOMPARE(known->getTrackNumber(), 1);
    QCOMPARE(known->getDiskNumber(), 1);
    QCOMPARE(known->getId(), QStringLiteral("t1"));
    QCOMPARE(before->getRecordingId(), QStringLiteral("rec-known"));
    // The performer's relation is not a composer, nor is the lyricist.
    QCOMPARE(composersOf(known), QStringList{"Ludwig van Beethoven / Beethoven, Ludwig van"});
    // Listed twice: the second disc's place wins.
    const ReleaseTrack *two = release->getReleaseTrack(QStringLiteral("rec-two"));
    QCOMPARE(two->getDiskNumber(), 2);
    QCOMPARE(two->getTrackNumber(), 2);
    QCOMPARE(two->getId(), QStringLiteral("t4"));
    QCOMPARE(composersOf(two),
             (QStringList{"Ludwig van Beethoven / Beethoven, Ludwig van",
                          "Franz Wegeler / Wegeler, Franz"}));
    const ReleaseTrack *three = release->getReleaseTrack(QStringLiteral("rec-three"));
    QCOMPARE(three->getDiskNumber(), 2);
    QCOMPARE(three->getTrackNumber(), 1);
    QVERIFY(three->getComposers().isEmpty());
    // Composers are the shared artists, known by their database ids.
    QCOMPARE(known->getComposers().first(), run->artistNamed(beethoven.name));
    QCOMPARE(known->getComposers().first()->getId(), beethoven.id);
    // What the release knew beyond its tracks stays.
    QCOMPARE(release->getTrackCount(), 3);
    QCOMPARE(release->getMediumCount(), 2);
}

void TestReleaseLookupQueue::answersWithoutTracks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("not XML") << QByteArray("{\"error\": \"Not Found\"}");
    QTest::addRow("cut short") << releaseXml(twoDiscs(QStringLiteral("x"))).left(40);
    // Well-formed XML holding an artist but no release; the next row has a release without media.
    QTest::addRow("no release") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadata "
        "xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\"><artist id=\"a\"/></metadata>");
    QTest::addRow("no media") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadata "
        "xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\"><release id=\"r\"><title>T</"
        "title><date>2001</date></release></metadata>");
}

void TestReleaseLookupQueue::answersWithoutTracks()
{
    // The release keeps what the fingerprint lookup knew, and the queue moves on.
    QFETCH(QByteArray, body);
    // Built from the data tag: "cut short" gives "no-tracks-cut-short", so each row has its own
    // path on the shared server.
    const QString id =
        QStringLiteral("no-tracks-") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    // Every row answers 200 with an XML content type whatever the body, even the JSON row, so only
    // the body differs between rows.
    server.setDefaultResponse(releasePath(id), TestHttpResponse::ok(body, "application/xml"));
    Release *release = run->sharedRelease(sparseRelease(id));

    ReleaseLookupQueue queue(run);
    QSignalSpy processed(&queue, &Queue::processed);
    queue.enqueue(release);
    QVERIFY(processed.wait(10000));
    // A body without tracks still ends in processed, not error, and leaves the single known track
    // on disc 1.
    QCOMPARE(release->getReleaseTracks().size(), 1);
    QCOMPARE(release->getReleaseTrack(QStringLiteral("rec-known"))->getDiskNumber(), 1);
}

void TestReleaseLookupQueue::failedLookup()
{
    const QString id = QStringLiteral("f2a1c1e4-0000-4000-8000-00000000dead");
    server.setDefaultResponse(
        releasePath(id),
        TestHttpResponse::withStatus(404, "<error><text>Not Found</text></error>"));
    Release *release = run->sharedRelease(sparseRelease(id));

    ReleaseLookupQueue queue(run);
    QSignalSpy errors(&queue, &Queue::error);
    QSignalSpy processed(&queue, &Queue::processed);
    queue.enqueue(release);
    // The error signal's arguments are the item, then the message text.
    QVERIFY(errors.wait(10000));
    QCOMPARE(errors.first().at(0).value<QObject *>(), release);
    // What happened in words first; which request and what came back after.
    const QString message = errors.first().at(1).toString();
    QVERIFY2(message.startsWith(QStringLiteral("MusicBrainz answered with an error (")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("404")), qPrintable(message));
    QVERIFY(processed.isEmpty());
    QCOMPARE(release->getReleaseTracks().size(), 1);
}

void TestReleaseLookupQueue::releasesWithoutIdAreSkipped()
{
    // Neither registered with the run nor given an id; the test deletes it itself at the end.
    auto *release = new Release;
    ReleaseLookupQueue queue(run);
    QSignalSpy errors(&queue, &Queue::error);
    queue.enqueue(release);
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.first().at(1).toString(), QString());
    QCOMPARE(server.requestCount(), 0);
    delete release;
}

void TestReleaseLookupQueue::queueFinishesAfterItsLastRelease()
{
    // As the clusterer uses it: everything enqueued, then closed; finished()
    // comes once both answers are in, in order.
    const ReleaseEntry first = twoDiscs(QStringLiteral("queue-first"));
    ReleaseEntry second = twoDiscs(QStringLiteral("queue-second"));
    // Dropping disc 2 leaves t1 and t2, whose recordings are rec-known and rec-two, so b ends with
    // 2 tracks while a gets 3.
    second.media.removeLast();
    serve(server, first);
    serve(server, second);
    Release *a = run->sharedRelease(sparseRelease(first.id));
    Release *b = run->sharedRelease(sparseRelease(second.id));

    ReleaseLookupQueue queue(run);
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy finished(&queue, &Queue::finished);
    queue.enqueue(a);
    queue.enqueue(b);
    // finished is awaited only after this call, and processed follows enqueue order.
    queue.finishedEnqueuing();
    QVERIFY(finished.wait(15000));
    QCOMPARE(processed.size(), 2);
    QCOMPARE(processed.at(0).first().value<QObject *>(), a);
    QCOMPARE(processed.at(1).first().value<QObject *>(), b);
    QCOMPARE(a->getReleaseTracks().size(), 3);
    QCOMPARE(b->getReleaseTracks().size(), 2);
    QCOMPARE(finished.size(), 1);
}

void TestReleaseLookupQueue::wrongItemsAreSkipped()
{
    // Whatever else reaches the stage is warned about and skipped without a
    // report; the release behind it is still looked up.
    const ReleaseEntry entry = twoDiscs(QStringLiteral("behind-a-stranger"));
    serve(server, entry);
    Release *release = run->sharedRelease(sparseRelease(entry.id));
    QObject stranger;
    stranger.setObjectName(QStringLiteral("stranger"));

    ReleaseLookupQueue queue(run);
    QSignalSpy errors(&queue, &Queue::error);
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy finished(&queue, &Queue::finished);
    // Registered before enqueueing, so the cast warning is expected; QtTest also fails the test if
    // no matching warning appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot cast.*stranger")));
    queue.enqueue(&stranger);
    queue.enqueue(release);
    queue.finishedEnqueuing();
    QVERIFY(finished.wait(15000));
    // Only the stranger yields an error, with an empty message; the release is still processed and
    // gets its 3 tracks.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).value<QObject *>(), &stranger);
    QCOMPARE(errors.first().at(1).toString(), QString());
    QCOMPARE(processed.size(), 1);
    QCOMPARE(processed.first().first().value<QObject *>(), release);
    QCOMPARE(release->getReleaseTracks().size(), 3);
}

void TestReleaseLookupQueue::releaseGoneBeforeItsAnswer()
{
    // The reply holds the release guarded: an answer for a release gone with
    // its run fills nothing, and the queue still moves on, silently.
    const ReleaseEntry entry = twoDiscs(QStringLiteral("gone-before-its-answer"));
    // The answer's first byte is held back 500 ms, leaving time to delete the release while its
    // request is open.
    server.setDefaultResponse(
        releasePath(entry.id),
        TestHttpResponse::ok(releaseXml(entry), "application/xml").delayFirstByte(500));
    Release *release = sparseRelease(entry.id);

    ReleaseLookupQueue queue(run);
    QSignalSpy errors(&queue, &Queue::error);
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy finished(&queue, &Queue::finished);
    queue.enqueue(release);
    queue.finishedEnqueuing();
    // Deletes only once the server has the request, so the answer arrives for a release that no
    // longer exists.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 5000);
    delete release;
    QVERIFY(finished.wait(15000));
    QCOMPARE(errors.size(), 1);
    // The guarded item is null by then; the empty message and the absence of processed show the
    // answer filled nothing.
    QCOMPARE(errors.first().at(0).value<QObject *>(), nullptr);
    QCOMPARE(errors.first().at(1).toString(), QString());
    QVERIFY(processed.isEmpty());
}

// Runs the tests under a QCoreApplication, whose event loop turns during the spies' waits while
// replies come in.
QTEST_GUILESS_MAIN(TestReleaseLookupQueue)
#include "tst_releaselookupqueue.moc"
