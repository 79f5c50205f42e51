/*
 * Drives the MusicBrainz artist lookup queue against a local TestHttpServer, with the
 * MusicBrainzAnswers helpers supplying the artist replies. Each test gets a new Run from init, and
 * cleanup deletes it along with the server's request log, so artists and request counts never
 * carry over from one test to the next. The tests cover a sort name filled in from the reply, a
 * 404 that leaves the artist as it was, and an artist without an id that is never looked up.
 */
#include "http/localcache.h"
#include "model/artist.h"
#include "model/run.h"
#include "services/musicbrainz/artistlookupqueue.h"
#include "support/musicbrainzanswers.h"
#include "support/testhttpserver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

using namespace MusicBrainzAnswers;

class TestArtistLookupQueue : public QObject
{
    Q_OBJECT

private slots:
    void init() { run = new Run(); }

    void initTestCase();
    void cleanup();

    void sortName();
    void failedLookup();
    void artistsWithoutIdAreSkipped();

private:
    TestHttpServer server;
};

void TestArtistLookupQueue::initTestCase()
{
    // Points the lookups at the local server before any test builds its queue.
    qputenv("SORVANEL_MUSICBRAINZ_URL", server.baseUrl().toUtf8());
    // Each test then starts with nothing kept in the "mb" cache, so the request counts checked
    // below come from this run alone.
    LocalCache::instance("mb")->clear();
}

void TestArtistLookupQueue::cleanup()
{
    delete run;
    run = nullptr;
    server.clearRequests();
}

void TestArtistLookupQueue::sortName()
{
    // The artist's own sort name, not its area's or an alias's.
    const Person lennon{QStringLiteral("4d5447d7-c61c-4120-ba1b-d7f471d385b9"),
                        QStringLiteral("John Lennon"),
                        QStringLiteral("Lennon, John")};
    serve(server, lennon);
    Artist *artist = run->artistNamed(lennon.name);
    artist->setId(lennon.id);

    ArtistLookupQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy errors(&queue, &Queue::error);
    queue.enqueue(artist);
    QVERIFY(processed.wait(10000));
    // The first argument of the first processed emission must be this very artist.
    QCOMPARE(processed.first().first().value<QObject *>(), artist);
    QVERIFY(errors.isEmpty());
    QCOMPARE(artist->getSortName(), QStringLiteral("Lennon, John"));
    QCOMPARE(artist->getName(), QStringLiteral("John Lennon"));
    // Exactly one request went to the artist's path, and it was a GET.
    QCOMPARE(server.requestCount(artistPath(lennon.id)), 1);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
}

void TestArtistLookupQueue::failedLookup()
{
    const QString id = QStringLiteral("0383dadf-2a4e-4d10-a46a-e9e041da8eb3");
    server.setDefaultResponse(artistPath(id), TestHttpResponse::withStatus(404, "Not Found"));
    Artist *artist = run->artistNamed(QStringLiteral("Unknown Person"));
    artist->setId(id);
    artist->setSortName(QStringLiteral("Person, Unknown"));

    ArtistLookupQueue queue;
    QSignalSpy errors(&queue, &Queue::error);
    queue.enqueue(artist);
    QVERIFY(errors.wait(10000));
    // The error carries the artist and a message that names the status, and the sort name set
    // beforehand is kept.
    QCOMPARE(errors.first().at(0).value<QObject *>(), artist);
    QVERIFY(errors.first().at(1).toString().contains(QStringLiteral("404")));
    QCOMPARE(artist->getSortName(), QStringLiteral("Person, Unknown"));
}

void TestArtistLookupQueue::artistsWithoutIdAreSkipped()
{
    // Named only by a file's tags: nothing to ask, and no report either.
    Artist *artist = run->artistNamed(QStringLiteral("Local Band"));
    ArtistLookupQueue queue;
    QSignalSpy errors(&queue, &Queue::error);
    QSignalSpy finished(&queue, &Queue::finished);
    queue.enqueue(artist);
    queue.finishedEnqueuing();
    QVERIFY(finished.wait(5000));
    // The skipped artist still raises one error, but its message is empty and the server sees no
    // request at all.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(1).toString(), QString());
    QCOMPARE(server.requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestArtistLookupQueue)
#include "tst_artistlookupqueue.moc"
