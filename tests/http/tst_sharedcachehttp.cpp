/*
 * Tests SharedCacheHttp, which sits over a bottom Http client and consults a shared store of
 * answers keyed by a hash of the method, the URL and, for a POST, the body. On a hit the store's
 * answer is returned and the service is never asked. On a miss the service answers, and a
 * non-empty answer up to a size limit is then posted to the store with the group, key and
 * signature in its query. The store uses a client of its own, reached through
 * getSharedCache().getHttp(). init builds a fresh server and client pair for each test, and
 * cleanup removes them, the wrapper first.
 */
#include "http/http.h"
#include "http/httpreply.h"
#include "http/sharedcache.h"
#include "http/sharedcachehttp.h"
#include "support/markerrequest.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QTcpServer>

// Declared so that the operation enum can be a data column in the tests below.
Q_DECLARE_METATYPE(QNetworkAccessManager::Operation)
#include <QtTest>

// The shared answer store in front of a real client. One local server plays both the
// store (under "/store/") and the service (under "/api/").
class TestSharedCacheHttp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyAndSignature_data();
    void keyAndSignature();
    void hitIsServedByTheStore();
    void missAsksTheServiceAndPostsTheAnswer();
    void bodiesPostedUpToTheLimit_data();
    void bodiesPostedUpToTheLimit();
    void failureIsReportedAndNotPosted();
    void storeFailuresAreMisses_data();
    void storeFailuresAreMisses();
    void noStoreAddressMeansNoStore();
    void changesGoToTheService_data();
    void changesGoToTheService();

private:
    // The store's base is the test server's own address under /store/, so store traffic and
    // service traffic can be told apart by path.
    QString storeBase() const { return server->baseUrl() + "/store/"; }
    // For example, storePath("abc123") gives /store/mb/a/b/c123: the first character, the second,
    // then the rest, all under the group.
    QString storePath(const QString &key) const;

    // Created in init and deleted in cleanup, so every test starts with an empty server and a new
    // pair of clients.
    TestHttpServer *server = nullptr;
    Http *bottom = nullptr;
    // Built over *bottom, which is why cleanup deletes it before bottom.
    SharedCacheHttp *http = nullptr;
};

void TestSharedCacheHttp::init()
{
    server = new TestHttpServer(this);
    bottom = new Http();
    // With no retries, a failed service answer reaches the recorder after one request and the
    // counts stay exact.
    bottom->setMaxRetries(0);
    http = new SharedCacheHttp(*bottom);
    http->setBaseUrl(storeBase());
    // The group must match the mb that storePath writes into every path.
    http->setGroup("mb");
    // Posts of answers go to /store/ and get this answer back.
    server->setDefaultResponse("/store/", TestHttpResponse::ok("stored"));
}

void TestSharedCacheHttp::cleanup()
{
    // Deletion runs in reverse order of construction: the wrapper goes before the client it was
    // built over.
    delete http;
    delete bottom;
    delete server;
}

QString TestSharedCacheHttp::storePath(const QString &key) const
{
    return "/store/mb/" + key.left(1) + '/' + key.mid(1, 1) + '/' + key.mid(2);
}

void TestSharedCacheHttp::keyAndSignature_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("signature");
    QTest::addRow("group mb") << "mb"
                              << "abc123"
                              << "9300775fecb90e3c5eee627f209fdb0b2efe2bc3";
    // A key starting with a minus sign is checked in another group; the fixed expected values pin
    // the signature so that client and store keep agreeing.
    QTest::addRow("negative key") << "ai"
                                  << "-1x2y3"
                                  << "162d3489f74147cfc5eeb6c70486b9b42276be6f";
}

void TestSharedCacheHttp::keyAndSignature()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, signature);
    QCOMPARE(SharedCache::signature(group, key), signature);
    // The hash input is the method, a bar and the URL; a fixed expected value keeps the hash from
    // changing unnoticed.
    QCOMPARE(SharedCache::hash("GET|http://127.0.0.1/api"), QString("1qe05mr3pdb7r"));
}

void TestSharedCacheHttp::hitIsServedByTheStore()
{
    const QUrl url = server->url("/api/release?inc=x");
    const QString key = SharedCache::hash("GET|" + url.toString());
    // The answer is queued under the path derived from the key of GET|url, which is where a lookup
    // for this URL is expected.
    server->enqueue(storePath(key), TestHttpResponse::ok("from the store", "text/xml"));

    ReplyRecorder recorder(http->get(url));
    QTRY_VERIFY(recorder.isFinished());
    QVERIFY(MarkerRequest::sendThrough(*bottom, *server));

    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), QByteArray("from the store"));
    QCOMPARE(recorder.getFinishedStatus(), 200);
    // The service's path, counted without the query, got no request: a hit stops there.
    QCOMPARE(server->requestCount("/api/release"), 0);
    // The store request carries C as its User-Agent, although the test never set one.
    QCOMPARE(server->requests(storePath(key)).value(0).header("User-Agent"), QByteArray("C"));
}

void TestSharedCacheHttp::missAsksTheServiceAndPostsTheAnswer()
{
    server->enqueue("/api/lookup", TestHttpResponse::ok("{\"results\":[]}", "application/json"));
    const QUrl url = server->url("/api/lookup");
    HttpRequest req;
    req.url = url;
    req.operation = QNetworkAccessManager::PostOperation;
    req.body = "fingerprint=AQAB";
    req.headers.insert("Content-Type", "application/x-www-form-urlencoded");
    // A POST's key also includes the body, after a second bar.
    const QString key = SharedCache::hash("POST|" + url.toString() + "|fingerprint=AQAB");

    ReplyRecorder recorder(http->request(req));
    QTRY_VERIFY(recorder.isFinished());
    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), QByteArray("{\"results\":[]}"));

    // The answer is posted after the reply finishes, so the count is awaited rather than read at
    // once.
    QTRY_COMPARE(server->requestCount("/store/"), 1);
    QCOMPARE(server->requestCount(storePath(key)), 1);
    const TestHttpRequest post = server->requests("/store/").constFirst();
    QCOMPARE(post.method, QByteArray("POST"));
    // The g, h and s items carry the group, the key and SharedCache::signature of the two.
    QCOMPARE(post.query.queryItemValue("g"), QString("mb"));
    QCOMPARE(post.query.queryItemValue("h"), key);
    QCOMPARE(post.query.queryItemValue("s"), SharedCache::signature("mb", key));
    QCOMPARE(post.body, QByteArray("{\"results\":[]}"));
    // The post keeps the content type the service answered with.
    QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(post.header("User-Agent"), QByteArray("C"));
}

void TestSharedCacheHttp::bodiesPostedUpToTheLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("posted");
    QTest::addRow("empty") << 0 << false;
    // 1038336 bytes is the largest body posted; one byte more is refused with a warning, and an
    // empty body only logs a debug message.
    QTest::addRow("1038336 bytes") << 1038336 << true;
    QTest::addRow("1038337 bytes") << 1038337 << false;
}

void TestSharedCacheHttp::bodiesPostedUpToTheLimit()
{
    QFETCH(int, size);
    QFETCH(bool, posted);

    const QByteArray body(size, 'b');
    server->enqueue("/api/big", TestHttpResponse::ok(body));
    // ignoreMessage also makes the row fail if the expected message is never printed.
    if (size == 0)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Not caching empty response for"));
    else if (!posted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not caching >1MB response for"));

    ReplyRecorder recorder(http->get(server->url("/api/big")));
    QTRY_VERIFY(recorder.isFinished());
    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), body);

    if (posted) {
        // Awaited, because the post follows the finished reply.
        QTRY_COMPARE(server->requestCount("/store/"), 1);
        QCOMPARE(server->requests("/store/").constFirst().body.size(), size);
    } else {
        // Through the client that would have posted it.
        QVERIFY(MarkerRequest::sendThrough(http->getSharedCache().getHttp(), *server));
        QCOMPARE(server->requestCount("/store/"), 0);
    }
}

void TestSharedCacheHttp::failureIsReportedAndNotPosted()
{
    server->enqueue("/api/missing", TestHttpResponse::withStatus(404, "nothing here"));
    const QUrl url = server->url("/api/missing");

    ReplyRecorder recorder(http->get(url));
    QTRY_VERIFY(recorder.isFinished());
    // The marker goes through the store's client, giving a late post of the 404 the chance to
    // arrive before the count.
    QVERIFY(MarkerRequest::sendThrough(http->getSharedCache().getHttp(), *server));

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    // A 404 reaches the caller in the same form as it would from the bottom client: URL, status
    // and reason.
    QCOMPARE(recorder.getErrors().constFirst(), url.toString() + " 404 Not Found");
    QCOMPARE(recorder.getFinishedStatus(), 404);
    QCOMPARE(server->requestCount("/store/"), 0);
}

void TestSharedCacheHttp::storeFailuresAreMisses_data()
{
    QTest::addColumn<TestHttpResponse>("storeResponse");
    QTest::addColumn<int>("maxStoreRequests");
    // A 503 from the store counts as a miss and is not retried; a 204 carries no answer, so it is
    // a miss too.
    QTest::addRow("503, not retried") << TestHttpResponse::withStatus(503) << 1;
    QTest::addRow("204 is not a hit") << TestHttpResponse::withStatus(204) << 1;
    // Qt itself sends a GET again when a kept-alive connection closes before any
    // answer; that is not a retry of the client.
    QTest::addRow("connection dropped") << TestHttpResponse::dropConnection() << 3;
}

void TestSharedCacheHttp::storeFailuresAreMisses()
{
    QFETCH(TestHttpResponse, storeResponse);
    QFETCH(int, maxStoreRequests);

    const QUrl url = server->url("/api/artist");
    const QString key = SharedCache::hash("GET|" + url.toString());
    // The default answer serves every store request on this path, so a repeat would be answered
    // the same way and counted.
    server->setDefaultResponse(storePath(key), storeResponse);
    server->enqueue("/api/artist", TestHttpResponse::ok("from the service"));

    ReplyRecorder recorder(http->get(url));
    QTRY_VERIFY(recorder.isFinished());

    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), QByteArray("from the service"));
    QVERIFY(server->requestCount(storePath(key)) >= 1);
    // Up to 3 store requests are allowed only for the dropped connection, where Qt repeats the GET
    // on its own.
    QVERIFY(server->requestCount(storePath(key)) <= maxStoreRequests);
}

void TestSharedCacheHttp::noStoreAddressMeansNoStore()
{
    // An empty base URL turns the store off, and requests go straight to the service.
    http->setBaseUrl(QString());
    server->enqueue("/api/x", TestHttpResponse::ok("direct"));

    ReplyRecorder recorder(http->get(server->url("/api/x")));
    QTRY_VERIFY(recorder.isFinished());
    QVERIFY(MarkerRequest::sendThrough(http->getSharedCache().getHttp(), *server));

    QCOMPARE(recorder.getBody(), QByteArray("direct"));
    // The service's request and the marker: nothing went to a store.
    QCOMPARE(server->requestCount(), 2);
    QCOMPARE(server->requestCount("/api/x"), 1);
}

// Runs the tests without a GUI; the event loop drives the sockets and the QTRY waits.
QTEST_GUILESS_MAIN(TestSharedCacheHttp)
#include "tst_sharedcachehttp.moc"

void TestSharedCacheHttp::changesGoToTheService_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addRow("PUT") << QNetworkAccessManager::PutOperation << QByteArray("PUT");
    QTest::addRow("DELETE") << QNetworkAccessManager::DeleteOperation << QByteArray("DELETE");
}

// A stored answer says nothing about a change: the service must see every PUT
// and DELETE, and its answer to one is no answer to keep.
void TestSharedCacheHttp::changesGoToTheService()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(QByteArray, method);
    server->setDefaultResponse("/api/item", TestHttpResponse::ok("changed"));
    HttpRequest req;
    req.url = server->url("/api/item");
    req.operation = operation;
    req.body = operation == QNetworkAccessManager::PutOperation ? "{}" : "";

    ReplyRecorder recorder(http->request(req));
    QTRY_VERIFY(recorder.isFinished());
    // Sent through the bottom client, giving any request still on its way to the service or the
    // store time to arrive before the counts.
    QVERIFY(MarkerRequest::sendThrough(*bottom, *server));

    QCOMPARE(recorder.getBody(), QByteArray("changed"));
    const QList<TestHttpRequest> requests = server->requests("/api/item");
    // Exactly one request arrives: a change is neither looked up in the store nor served from it.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).method, method);
    QCOMPARE(server->requestCount("/store/"), 0);
}
