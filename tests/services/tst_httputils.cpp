/*
 * Tests the HTTP stacks that HttpUtils hands out per service, plus the default Http client and its
 * per-thread QNetworkAccessManager, all against one TestHttpServer. initTestCase sets the proxy,
 * web site and Discogs variables before any stack is used. It also empties the local cache of each
 * group and turns retries off, so each request reaches the server a known number of times. Each
 * test then inspects the requests the server recorded. It checks how many reached a service path,
 * which User-Agent, Authorization and Content-Type they carried, and the GET and POST traffic
 * under "/store/" for the shared store.
 */
#include "base/constants.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "http/localcache.h"
#include "http/sharedcache.h"
#include "services/httputils.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QtTest>

using StackGetter = Http &(*)();
// Lets a pointer to a stack getter such as HttpUtils::musicBrainz sit in a test data column.
Q_DECLARE_METATYPE(StackGetter)
Q_DECLARE_METATYPE(QNetworkAccessManager::Operation)

// The service stacks as the application builds them, against one local server that
// plays every service, the shared answer store ("/store/") and the web site.
class TestHttpUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userAgents();
    void stacks_data();
    void stacks();
    void acoustIdStack();
    void everyMethodCarriesTheStackHeaders_data();
    void everyMethodCarriesTheStackHeaders();
    void scriptBundleStack();
    void defaultClientNamesTheApplication();
    void oneManagerPerThread();

private:
    // Shared by every test and never cleared here, so requests from earlier tests stay in its log.
    // Checks that scan server.requests() therefore filter by path, method or group.
    TestHttpServer server;
};

void TestHttpUtils::initTestCase()
{
    // The stacks read the configuration once, when first used.
    qputenv("SORVANEL_PROXY_URL", server.baseUrl().toUtf8() + "/store");
    qputenv("SORVANEL_WEBSITE_URL", server.baseUrl().toUtf8());
    qputenv("SORVANEL_DISCOGS_KEY", "the-key");
    qputenv("SORVANEL_DISCOGS_SECRET", "the-secret");
    // Any path under "/store/" that has no answer of its own gets ok with "stored".
    server.setDefaultResponse("/store/", TestHttpResponse::ok("stored"));
    for (const char *name : {"mb", "d", "lf", "ai", "js"})
        LocalCache::instance(name)->clear();
    Http::instance().setMaxRetries(0);
}

// Both follow NAME/VERSION ( site ). The runtime agent takes its site from SORVANEL_WEBSITE_URL,
// here the test server's base URL, while Constants::USER_AGENT is built with the fixed
// Constants::WEBSITE.
void TestHttpUtils::userAgents()
{
    // Name/version, then the configured web site, as services ask clients to say.
    QCOMPARE(HttpUtils::userAgent(),
             QString("%1/%2 ( %3 )").arg(Constants::NAME, Constants::VERSION, server.baseUrl()));
    QCOMPARE(QString(Constants::USER_AGENT),
             QString("%1/%2 ( %3 )").arg(Constants::NAME, Constants::VERSION, Constants::WEBSITE));
}

// Each row gives a stack getter, the operation, the stack's cache group, and the User-Agent and
// Authorization the service must see. Only Discogs expects an Authorization, built from the key
// and secret set in initTestCase; empty bytes are expected for the others.
void TestHttpUtils::stacks_data()
{
    QTest::addColumn<StackGetter>("stack");
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QByteArray>("userAgent");
    QTest::addColumn<QByteArray>("authorization");

    const QByteArray ownAgent = HttpUtils::userAgent().toUtf8();
    QTest::addRow("MusicBrainz") << &HttpUtils::musicBrainz << QNetworkAccessManager::GetOperation
                                 << "mb" << ownAgent << QByteArray();
    QTest::addRow("Discogs") << &HttpUtils::discogs << QNetworkAccessManager::GetOperation << "d"
                             << ownAgent << QByteArray("Discogs key=the-key, secret=the-secret");
    QTest::addRow("Last.fm") << &HttpUtils::lastFm << QNetworkAccessManager::GetOperation << "lf"
                             << ownAgent << QByteArray();
}

void TestHttpUtils::stacks()
{
    QFETCH(StackGetter, stack);
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(QString, group);
    QFETCH(QByteArray, userAgent);
    QFETCH(QByteArray, authorization);

    const QString path = "/api/" + group;
    server.setDefaultResponse(path, TestHttpResponse::ok("answer of " + group.toUtf8()));
    const QUrl url = server.url(path + "?q=1");
    Http &http = stack();
    auto ask = [&] {
        return operation == QNetworkAccessManager::PostOperation
                   ? http.post(url, QMap<QString, QString>{{"fingerprint", "AQAB"}})
                   : http.get(url);
    };

    // The first answer is awaited alone so it is in the local cache before the second and third
    // are sent together; both must then be answered without the service being asked again.
    ReplyRecorder first(ask());
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 10000);
    QCOMPARE(first.getBody(), "answer of " + group.toUtf8());
    ReplyRecorder second(ask());
    ReplyRecorder third(ask());
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished() && third.isFinished(), 10000);
    QCOMPARE(third.getBody(), "answer of " + group.toUtf8());

    // Once from the service; the repeats come from the local cache.
    const QList<TestHttpRequest> requests = server.requests(path);
    // Three asks, one request at the service path.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).header("User-Agent"), userAgent);
    QCOMPARE(requests.at(0).header("Authorization"), authorization);

    // Asked the shared store first, under the stack's group, and gave the answer back.
    auto storeRequests = [this, &group](const QByteArray &method) {
        int count = 0;
        for (const TestHttpRequest &r : server.requests()) {
            if (r.method != method)
                continue;
            if (method == "GET" ? r.path.startsWith("/store/" + group + '/')
                                : r.query.queryItemValue("g") == group)
                ++count;
        }
        return count;
    };
    QCOMPARE(storeRequests("GET"), 1);
    // QTRY rather than QCOMPARE, since the POST that hands the answer to the store may arrive
    // after the reply has already finished.
    QTRY_COMPARE(storeRequests("POST"), 1);
}

void TestHttpUtils::acoustIdStack()
{
    // A lookup asks about many tracks at once and their answers are kept
    // track by track, so the request itself reaches the service every time,
    // three a second at the most, and its answer is not stored as it is.
    const QString path = QStringLiteral("/api/ai");
    server.setDefaultResponse(path, TestHttpResponse::ok("answer of ai"));
    const QUrl url = server.url(path);
    Http &http = HttpUtils::acoustId();
    ReplyRecorder first(http.post(url, QMap<QString, QString>{{"fingerprint.0", "AQAB"}}));
    ReplyRecorder second(http.post(url, QMap<QString, QString>{{"fingerprint.0", "AQAB"}}));
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished() && second.isFinished(), 10000);
    QCOMPARE(second.getBody(), QByteArray("answer of ai"));

    const QList<TestHttpRequest> requests = server.requests(path);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("User-Agent"), HttpUtils::userAgent().toUtf8());
    // arrivalMs is the server's receipt time. At three a second the two posts must be at least 300
    // ms apart, and the actual gap is printed if they are not.
    QVERIFY2(requests.at(1).arrivalMs - requests.at(0).arrivalMs >= 300,
             qPrintable(QString::number(requests.at(1).arrivalMs - requests.at(0).arrivalMs)));
    // No request of any method reached the shared store under group "ai".
    for (const TestHttpRequest &request : server.requests())
        QVERIFY(!request.path.startsWith("/store/ai") && request.query.queryItemValue("g") != "ai");
    // Where the answers of single tracks go: kept for thirty days, whatever
    // the space they take.
    QCOMPARE(HttpUtils::acoustIdCache(), LocalCache::instance("ai"));
    // 2592000 seconds is 30 × 86400.
    QCOMPARE(HttpUtils::acoustIdCache()->getMaxSeconds(), 2592000u);
    QCOMPARE(HttpUtils::acoustIdCache()->getMaxSize(), 0);
    QCOMPARE(HttpUtils::acoustIdStore().getGroup(), QStringLiteral("ai"));
    // The store address is SORVANEL_PROXY_URL from initTestCase with a trailing slash.
    QCOMPARE(HttpUtils::acoustIdStore().getBaseUrl(), server.baseUrl() + "/store/");
}

// The Content-Type each method must send: form encoding for the QMap body of POST, the type passed
// to put() for PUT, and none for GET and DELETE.
void TestHttpUtils::everyMethodCarriesTheStackHeaders_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");

    QTest::addRow("GET") << QNetworkAccessManager::GetOperation << QByteArray("GET")
                         << QByteArray();
    QTest::addRow("POST") << QNetworkAccessManager::PostOperation << QByteArray("POST")
                          << QByteArray("application/x-www-form-urlencoded");
    QTest::addRow("PUT") << QNetworkAccessManager::PutOperation << QByteArray("PUT")
                         << QByteArray("application/json");
    QTest::addRow("DELETE") << QNetworkAccessManager::DeleteOperation << QByteArray("DELETE")
                            << QByteArray();
}

void TestHttpUtils::everyMethodCarriesTheStackHeaders()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);

    // A separate path per method keeps each row's count at one, even though the server log is
    // never cleared.
    const QString path = "/api/d/" + QString::fromLatin1(method);
    server.setDefaultResponse(path, TestHttpResponse::ok("done"));
    const QUrl url = server.url(path);
    Http &http = HttpUtils::discogs();

    HttpReply *reply = nullptr;
    switch (operation) {
    case QNetworkAccessManager::PostOperation:
        reply = http.post(url, QMap<QString, QString>{{"q", "genre"}});
        break;
    case QNetworkAccessManager::PutOperation:
        reply = http.put(url, "{}", contentType);
        break;
    case QNetworkAccessManager::DeleteOperation:
        reply = http.deleteResource(url);
        break;
    default:
        reply = http.get(url);
        break;
    }
    ReplyRecorder recorder(reply);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.isFinished(), 10000);

    const QList<TestHttpRequest> requests = server.requests(path);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).method, method);
    // The service knows who asks whatever the method, and what a body is.
    QCOMPARE(requests.at(0).header("User-Agent"), HttpUtils::userAgent().toUtf8());
    QCOMPARE(requests.at(0).header("Authorization"),
             QByteArray("Discogs key=the-key, secret=the-secret"));
    QCOMPARE(requests.at(0).header("Content-Type"), contentType);
}

// The server queues an empty body and then a script. Pass 0 gets the empty body, which is not
// kept. Pass 1 asks again and gets the script, and pass 2 is served from the local "js" cache.
// That makes two server requests in all, none of them through the shared store.
void TestHttpUtils::scriptBundleStack()
{
    server.enqueue("/bundle.js", TestHttpResponse::ok(QByteArray(), "application/javascript"));
    server.enqueue("/bundle.js",
                   TestHttpResponse::ok("function lyrics() {}", "application/javascript"));
    const QUrl url = server.url("/bundle.js");
    Http &http = HttpUtils::scriptBundle();

    // An empty bundle is delivered but not kept, so the next run asks again.
    for (int i = 0; i < 3; ++i) {
        ReplyRecorder recorder(http.get(url));
        QTRY_VERIFY(recorder.isFinished());
        QCOMPARE(recorder.getBody().isEmpty(), i == 0);
    }
    QCOMPARE(server.requestCount("/bundle.js"), 2);
    QCOMPARE(server.requests("/bundle.js").at(0).header("User-Agent"),
             HttpUtils::userAgent().toUtf8());
    QCOMPARE(LocalCache::instance("js")->getMaxSeconds(), 3600u);
    for (const TestHttpRequest &request : server.requests())
        QVERIFY(!request.path.startsWith("/store/js"));
}

void TestHttpUtils::defaultClientNamesTheApplication()
{
    // The service checks ask through the default client directly.
    server.setDefaultResponse("/v2/lookup", TestHttpResponse::withStatus(400));
    // A 400 status is enough, since only the User-Agent of the request is checked.
    ReplyRecorder recorder(Http::instance().get(server.url("/v2/lookup")));
    QTRY_VERIFY(recorder.isFinished());

    // value(0) gives an empty request if none arrived, so the check fails instead of reading out
    // of range.
    QCOMPARE(server.requests("/v2/lookup").value(0).header("User-Agent"),
             HttpUtils::userAgent().toUtf8());
}

void TestHttpUtils::oneManagerPerThread()
{
    QNetworkAccessManager *mine = Http::networkAccessManager();
    QCOMPARE(Http::networkAccessManager(), mine);

    // QPointer follows the worker's manager without owning it and turns null once that manager is
    // deleted.
    QPointer<QNetworkAccessManager> other;
    QThread *thread = QThread::create([&other] { other = Http::networkAccessManager(); });
    thread->start();
    QVERIFY(thread->wait(5000));
    // wait() returned true, so the thread has finished and can be deleted.
    delete thread;

    QVERIFY(mine);
    // Made for that thread and gone with it.
    QVERIFY(other.isNull());
    QCOMPARE(Http::networkAccessManager(), mine);
}

QTEST_GUILESS_MAIN(TestHttpUtils)
#include "tst_httputils.moc"
