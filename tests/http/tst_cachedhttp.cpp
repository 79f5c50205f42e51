/*
 * Drives CachedHttp against a TestHttpServer. The CachedHttp wraps an Http client with retries
 * turned off and the shared LocalCache named "test". The server's queued or default responses and
 * per-path request counts show whether each answer came from the cache or from the network.
 * ReplyRecorder collects a reply's events, body, status and URL, and tests wait for it with QTRY
 * macros, so the event loop must run for a reply to complete. init runs before every test function
 * and gives it a new server and an emptied cache. Staleness comes from a one-second age limit and
 * waiting for value() to turn null, not from changing file times.
 */
#include "http/cachedhttp.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "http/localcache.h"
#include "support/markerrequest.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QtTest>

// The local answer cache in front of a real client and a real server.
class TestCachedHttp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void freshEntryIsServedWithoutRequest();
    void staleEntryIsRefetched();
    void staleEntryIsServedWhenRefetchFails();
    void failureWithoutStaleEntryIsReported();
    void validators_data();
    void validators();
    void postRequestsAreCachedOnlyWhenAsked_data();
    void postRequestsAreCachedOnlyWhenAsked();
    void otherOperationsPassThrough();

private:
    // Parented to the test object. init deletes the previous server first, so each test starts
    // with empty queues and counts.
    TestHttpServer *server = nullptr;
    // Each test's CachedHttp sends through this one client, so the retry setting from init applies
    // to all of them.
    Http bottom;
};

void TestCachedHttp::init()
{
    delete server;
    server = new TestHttpServer(this);
    // With no retries, a 404 or 500 reaches the caching layer after exactly one request, which the
    // requestCount checks rely on.
    bottom.setMaxRetries(0);
    // The instance is shared by name and outlives each test, so entries from the previous test
    // must go, and the 2592000-second age limit is set again before each test.
    LocalCache::instance("test")->clear();
    LocalCache::instance("test")->setMaxSeconds(2592000);
}

void TestCachedHttp::freshEntryIsServedWithoutRequest()
{
    server->enqueue("/info", TestHttpResponse::ok("first answer"));
    CachedHttp http(bottom, "test");
    const QUrl url = server->url("/info?album=x");

    ReplyRecorder first(http.get(url));
    QTRY_VERIFY(first.isFinished());
    QCOMPARE(first.getBody(), QByteArray("first answer"));

    // Asked right after the first reply finished, so the entry is fresh and no second request
    // should reach the server.
    ReplyRecorder second(http.get(url));
    // A hit still answers from the event loop, like the network would.
    QVERIFY(second.getEvents().isEmpty());
    QTRY_VERIFY(second.isFinished());

    QCOMPARE(second.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(second.getBody(), QByteArray("first answer"));
    QCOMPARE(second.getFinishedStatus(), 200);
    QCOMPARE(second.getFinishedUrl(), url);
    // A single request in total shows the second reply came from the cache.
    QCOMPARE(server->requestCount("/info"), 1);
}

void TestCachedHttp::staleEntryIsRefetched()
{
    server->enqueue("/info", TestHttpResponse::ok("old"));
    server->enqueue("/info", TestHttpResponse::ok("new"));
    CachedHttp http(bottom, "test");
    // A one-second limit lets the test wait for real aging instead of backdating the file.
    http.setMaxSeconds(1);
    const QUrl url = server->url("/info");

    ReplyRecorder first(http.get(url));
    QTRY_VERIFY(first.isFinished());
    // Rebuilds the key as the encoded URL followed by "||0", the form the test assumes for a GET
    // without a body. If the form differs, value(key) is null at once, the wait passes, and the
    // final check on the stored value fails.
    const QByteArray key = LocalCache::hash(url.toEncoded() + "||0");
    // Waits until value() treats the entry as stale; the stale copy is still on disk.
    QTRY_VERIFY_WITH_TIMEOUT(http.getLocalCache()->value(key).isNull(), 5000);

    ReplyRecorder second(http.get(url));
    QTRY_VERIFY(second.isFinished());

    QCOMPARE(second.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(second.getBody(), QByteArray("new"));
    QCOMPARE(server->requestCount("/info"), 2);
    // The refetched answer has replaced the stale one in the cache.
    QCOMPARE(http.getLocalCache()->value(key), QByteArray("new"));
}

void TestCachedHttp::staleEntryIsServedWhenRefetchFails()
{
    server->enqueue("/info", TestHttpResponse::ok("old but good"));
    // The refetch gets a 500, so the stale body must be delivered as an ordinary 200 reply with
    // the requested URL.
    server->enqueue("/info", TestHttpResponse::withStatus(500));
    CachedHttp http(bottom, "test");
    http.setMaxSeconds(1);
    const QUrl url = server->url("/info");

    ReplyRecorder first(http.get(url));
    QTRY_VERIFY(first.isFinished());
    const QByteArray key = LocalCache::hash(url.toEncoded() + "||0");
    QTRY_VERIFY_WITH_TIMEOUT(http.getLocalCache()->value(key).isNull(), 5000);

    ReplyRecorder second(http.get(url));
    QTRY_VERIFY(second.isFinished());

    QCOMPARE(second.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(second.getBody(), QByteArray("old but good"));
    QCOMPARE(second.getFinishedStatus(), 200);
    QCOMPARE(second.getFinishedUrl(), url);
    // Two requests: even a stale entry is refetched before it is used as a fallback.
    QCOMPARE(server->requestCount("/info"), 2);
}

void TestCachedHttp::failureWithoutStaleEntryIsReported()
{
    server->enqueue("/missing", TestHttpResponse::withStatus(404));
    CachedHttp http(bottom, "test");
    const QUrl url = server->url("/missing");

    ReplyRecorder recorder(http.get(url));
    QTRY_VERIFY(recorder.isFinished());
    QVERIFY(MarkerRequest::sendThrough(bottom, *server));

    // Without a stale entry, the failure comes through as an error event. Its text is the URL
    // followed by the status code and reason phrase.
    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    QCOMPARE(recorder.getErrors().constFirst(), url.toString() + " 404 Not Found");
    QCOMPARE(recorder.getFinishedStatus(), 404);
    QCOMPARE(server->requestCount("/missing"), 1);
}

// Each row pairs a response type and body with whether the entry must be kept, given the two
// validators set in validators().
void TestCachedHttp::validators_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stored");

    // An empty body fails the type's own validator, so nothing is stored.
    QTest::addRow("validator of the type refuses")
        << QByteArray("application/javascript") << QByteArray() << false;
    QTest::addRow("validator of the type accepts")
        << QByteArray("application/javascript") << QByteArray("lyrics()") << true;
    // text/html has no validator of its own, so the "*" validator decides, and it refuses
    // everything.
    QTest::addRow("other type, \"*\" refuses")
        << QByteArray("text/html") << QByteArray("page") << false;
}

void TestCachedHttp::validators()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, stored);

    server->enqueue("/bundle.js", TestHttpResponse::ok(body, contentType));
    CachedHttp http(bottom, "test");
    http.setValidator("application/javascript",
                      [](const HttpReply &reply) { return !reply.body().isEmpty(); });
    // Set after the specific validator, yet the accepting row shows that the type's own validator
    // still decides for application/javascript.
    http.setValidator("*", [](const HttpReply &) { return false; });
    const QUrl url = server->url("/bundle.js");

    ReplyRecorder recorder(http.get(url));
    QTRY_VERIFY(recorder.isFinished());

    // Delivered whether kept or not.
    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), body);
    const QByteArray key = LocalCache::hash(url.toEncoded() + "||0");
    // possiblyStaleValue is used so that only storage, not age, decides the result.
    QCOMPARE(!http.getLocalCache()->possiblyStaleValue(key).isNull(), stored);
}

void TestCachedHttp::postRequestsAreCachedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("cachePostRequests");
    QTest::addColumn<int>("requests");
    // Three posts, two with the same body. With caching on, the repeated A is a hit and 2 requests
    // arrive; with caching off, all 3 arrive.
    QTest::addRow("off") << false << 3;
    QTest::addRow("on") << true << 2;
}

void TestCachedHttp::postRequestsAreCachedOnlyWhenAsked()
{
    QFETCH(bool, cachePostRequests);
    QFETCH(int, requests);

    // A default response answers however many requests arrive, which differs between the two rows.
    server->setDefaultResponse("/v2/lookup", TestHttpResponse::ok("{}", "application/json"));
    CachedHttp http(bottom, "test");
    http.setCachePostRequests(cachePostRequests);
    const QUrl url = server->url("/v2/lookup");

    // The body is part of the key: another fingerprint is another answer.
    for (const QByteArray &body :
         {QByteArray("fingerprint=A"), QByteArray("fingerprint=A"), QByteArray("fingerprint=B")}) {
        ReplyRecorder recorder(http.post(url, body, QByteArray()));
        QTRY_VERIFY(recorder.isFinished());
        QCOMPARE(recorder.getBody(), QByteArray("{}"));
    }
    QCOMPARE(server->requestCount("/v2/lookup"), requests);
}

void TestCachedHttp::otherOperationsPassThrough()
{
    server->setDefaultResponse("/thing", TestHttpResponse::ok("ok"));
    CachedHttp http(bottom, "test");
    const QUrl url = server->url("/thing");

    // Each of HEAD and PUT is sent twice. Four requests show that no repeat was answered from the
    // cache.
    for (int i = 0; i < 2; ++i) {
        ReplyRecorder head(http.head(url));
        QTRY_VERIFY(head.isFinished());
        ReplyRecorder put(http.put(url, "x", "text/plain"));
        QTRY_VERIFY(put.isFinished());
    }
    QCOMPARE(server->requestCount("/thing"), 4);
}

QTEST_GUILESS_MAIN(TestCachedHttp)
#include "tst_cachedhttp.moc"
