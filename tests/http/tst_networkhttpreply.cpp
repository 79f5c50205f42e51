/*
 * Drives the bottom Http client against a local TestHttpServer and checks what a ReplyRecorder
 * saw: the order of data, error and finished events, the body, the final status and the URL. Each
 * test queues answers per path on the server, sends one request, and waits with QTRY until the
 * recorder reports it finished. It then reads back from the server how many requests arrived, and
 * with which method, body and headers. Retry and redirect counts are checked against the client's
 * limits, so changing those defaults changes the expected counts.
 */
#include "http/http.h"
#include "http/httpreply.h"
#include "support/markerrequest.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QTcpServer>
#include <QtTest>

// Registers the operation enum with the meta-type system so it can be a QTest data column; QFETCH
// needs this for the rows below.
Q_DECLARE_METATYPE(QNetworkAccessManager::Operation)

// The bottom client over real sockets: retries, time-outs, redirects, headers and
// error reporting.
class TestNetworkHttpReply : public QObject
{
    Q_OBJECT

private slots:
    void retriesServerErrorsOnGetAndHead_data();
    void retriesServerErrorsOnGetAndHead();
    void doesNotRetryPost();
    void retryAfterDelaysTheRetry_data();
    void retryAfterDelaysTheRetry();
    void errorMessage_data();
    void errorMessage();
    void unreachableServerReportsTheNetworkError();
    void relativeRedirectKeepsBodyAndOffset();
    void redirectsAreBounded();
    void redirectToAnotherSchemeIsRefused();
    void slowFirstByteTimesOutAndRetries();
    void slowBodyAfterFirstByteIsNotCut();
    void timeoutGivesUpOnce();
    void rangeHeader_data();
    void rangeHeader();
    void ownHeadersAddToTheClientHeaders();
    void postParamsAreFormEncoded();
    void unknownOperationFails();
    void emptyUrlFails();
};

// Each row gives the operation, the failing status, how many times the server fails before the
// 200, and whether the client should still succeed; 429 is retried here just like 5xx.
void TestNetworkHttpReply::retriesServerErrorsOnGetAndHead_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("succeeds");

    QTest::addRow("GET 503 three times, then 200")
        << QNetworkAccessManager::GetOperation << 503 << 3 << true;
    QTest::addRow("HEAD 500 three times, then 200")
        << QNetworkAccessManager::HeadOperation << 500 << 3 << true;
    QTest::addRow("GET 429 three times, then 200")
        << QNetworkAccessManager::GetOperation << 429 << 3 << true;
    // Four failures exceed the three repeats the client allows, so the fourth answer, 502, is what
    // the recorder ends with and the queued 200 is never fetched.
    QTest::addRow("GET 502 four times gives up")
        << QNetworkAccessManager::GetOperation << 502 << 4 << false;
}

void TestNetworkHttpReply::retriesServerErrorsOnGetAndHead()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(int, status);
    QFETCH(int, failures);
    QFETCH(bool, succeeds);

    TestHttpServer server;
    // Answers on one path are served in queue order, so the first failures requests get the error
    // and the next one gets the payload.
    for (int i = 0; i < failures; ++i)
        server.enqueue("/flaky", TestHttpResponse::withStatus(status, "busy"));
    server.enqueue("/flaky", TestHttpResponse::ok("payload"));

    Http http;
    ReplyRecorder recorder(http.request(server.url("/flaky"), operation));
    QTRY_VERIFY(recorder.isFinished());
    // The marker goes through the same client and server before counting, so a retry still due
    // after the reply finished has time to show up in the count.
    QVERIFY(MarkerRequest::sendThrough(http, server));

    // There is exactly one finished signal even after retries. For example, 3 failures give
    // qMin(3, 3) + 1 = 4 requests and a 200; 4 failures also give 4 requests, ending on the fourth
    // 502.
    QCOMPARE(recorder.getFinishedCount(), 1);
    // The first try and at most three repeats.
    QCOMPARE(server.requestCount("/flaky"), qMin(failures, http.getMaxRetries()) + 1);
    if (succeeds) {
        QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
        QCOMPARE(recorder.getFinishedStatus(), 200);
        // HEAD gets no body, so only GET checks the payload.
        if (operation == QNetworkAccessManager::GetOperation)
            QCOMPARE(recorder.getBody(), QByteArray("payload"));
    } else {
        QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
        // On giving up, the status reported is the last one the server sent.
        QCOMPARE(recorder.getFinishedStatus(), status);
    }
}

void TestNetworkHttpReply::doesNotRetryPost()
{
    TestHttpServer server;
    // POST is not retried even on 503: the error ends the reply after one request and the queued
    // 200 is never used.
    server.enqueue("/submit", TestHttpResponse::withStatus(503));
    server.enqueue("/submit", TestHttpResponse::ok("too late"));

    Http http;
    ReplyRecorder recorder(http.post(server.url("/submit"), "a=1", QByteArray()));
    QTRY_VERIFY(recorder.isFinished());
    QVERIFY(MarkerRequest::sendThrough(http, server));

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    QCOMPARE(server.requestCount("/submit"), 1);
}

void TestNetworkHttpReply::retryAfterDelaysTheRetry_data()
{
    QTest::addColumn<int>("status");
    QTest::addRow("429 Too Many Requests") << 429;
    QTest::addRow("503 Service Unavailable") << 503;
}

void TestNetworkHttpReply::retryAfterDelaysTheRetry()
{
    QFETCH(int, status);

    TestHttpServer server;
    // Retry-After is in seconds, so the value 1 asks the client to wait 1000 ms before the second
    // request.
    server.enqueue("/rate", TestHttpResponse::withStatus(status).header("Retry-After", "1"));
    server.enqueue("/rate", TestHttpResponse::ok("at last"));

    Http http;
    // The 500 ms read time-out is shorter than the 1000 ms wait, so the test fails if the client
    // treats the wait as silence from the server.
    http.setReadTimeout(500);
    ReplyRecorder recorder(http.get(server.url("/rate")));
    // The wait alone takes a second, so the limit is raised well above QTRY's default time-out.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.isFinished(), 10000);

    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), QByteArray("at last"));
    const QList<TestHttpRequest> requests = server.requests("/rate");
    QCOMPARE(requests.size(), 2);
    // The wait is not a read time-out: it is longer than the client's, and not
    // counted as one.
    QVERIFY2(requests.at(1).arrivalMs - requests.at(0).arrivalMs >= 1000,
             qPrintable(QString::number(requests.at(1).arrivalMs - requests.at(0).arrivalMs)));
}

void TestNetworkHttpReply::errorMessage_data()
{
    QTest::addColumn<QNetworkAccessManager::Operation>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("suffix");

    // The expected message is the full request URL with its query, then the status code and reason
    // phrase, e.g. the URL ending in /fails?q=1 followed by 404 Not Found.
    QTest::addRow("404 on GET") << QNetworkAccessManager::GetOperation << 404 << " 404 Not Found";
    QTest::addRow("503 on POST") << QNetworkAccessManager::PostOperation << 503
                                 << " 503 Service Unavailable";
    QTest::addRow("400 on GET") << QNetworkAccessManager::GetOperation << 400 << " 400 Bad Request";
}

void TestNetworkHttpReply::errorMessage()
{
    QFETCH(QNetworkAccessManager::Operation, operation);
    QFETCH(int, status);
    QFETCH(QString, suffix);

    TestHttpServer server;
    // A default answer serves every request on the path, so a retry would also be answered and
    // would show in the count below.
    server.setDefaultResponse("/fails", TestHttpResponse::withStatus(status, "details"));

    Http http;
    const QUrl url = server.url("/fails?q=1");
    ReplyRecorder recorder(http.request(url, operation, "x=1"));
    QTRY_VERIFY(recorder.isFinished());

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    QCOMPARE(recorder.getErrors().constFirst(), url.toString() + suffix);
    // Requests are counted by path without the query; a count of one means 404, 400 and a POST's
    // 503 each end the reply at once.
    QCOMPARE(server.requestCount("/fails"), 1);
}

void TestNetworkHttpReply::unreachableServerReportsTheNetworkError()
{
    // Listening with no port picks a free one; closing it at once leaves an address where nothing
    // listens, so the connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
    closed.close();

    Http http;
    ReplyRecorder recorder(http.get(url));
    QTRY_VERIFY(recorder.isFinished());

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    // With no HTTP answer, the status in the message is 0, followed by the socket's error text.
    QCOMPARE(recorder.getErrors().constFirst(), url.toString() + " 0 Connection refused");
}

void TestNetworkHttpReply::relativeRedirectKeepsBodyAndOffset()
{
    TestHttpServer server;
    // The relative target resolves against /a/start to /b/target?x=1, and a 307 keeps the method
    // and the body.
    server.enqueue("/a/start", TestHttpResponse::redirect(307, "../b/target?x=1"));
    server.enqueue("/b/target", TestHttpResponse::ok("moved here"));

    Http http;
    HttpRequest req;
    req.url = server.url("/a/start");
    req.operation = QNetworkAccessManager::PutOperation;
    req.body = "the body";
    // An offset of 1024 becomes a Range header, which must follow the redirect just as the body
    // does.
    req.offset = 1024;
    req.headers.insert("Content-Type", "application/json");
    req.headers.insert("X-Only-For-The-First", "1");
    ReplyRecorder recorder(http.request(req));
    QTRY_VERIFY(recorder.isFinished());

    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), QByteArray("moved here"));
    // The finished URL is the last address reached, not the one first asked.
    QCOMPARE(recorder.getFinishedUrl(), server.url("/b/target?x=1"));

    const QList<TestHttpRequest> requests = server.requests("/b/target");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).method, QByteArray("PUT"));
    QCOMPARE(requests.at(0).body, QByteArray("the body"));
    // The body keeps its type; other headers of the request were for the first address.
    QCOMPARE(requests.at(0).header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(requests.at(0).header("X-Only-For-The-First"), QByteArray());
    // The offset is part of what is asked for, so its Range header survives the redirect while
    // other request headers do not.
    QCOMPARE(requests.at(0).header("Range"), QByteArray("bytes=1024-"));
    QCOMPARE(requests.at(0).query.queryItemValue("x"), QString("1"));
}

void TestNetworkHttpReply::redirectsAreBounded()
{
    TestHttpServer server;
    // Every request to /loop redirects back to itself, so only the redirect limit ends the chain.
    server.setDefaultResponse("/loop", TestHttpResponse::redirect(302, "/loop"));

    Http http;
    // With a limit of 3, the client makes the first request and follows three redirects, which is
    // 4 requests; the next redirect fails with Too many redirects.
    http.setMaxRedirects(3);
    ReplyRecorder recorder(http.get(server.url("/loop")));
    QTRY_VERIFY(recorder.isFinished());
    QVERIFY(MarkerRequest::sendThrough(http, server));

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    QVERIFY2(recorder.getErrors().constFirst().contains("Too many redirects"),
             qPrintable(recorder.getErrors().constFirst()));
    QCOMPARE(server.requestCount("/loop"), 4);
}

void TestNetworkHttpReply::redirectToAnotherSchemeIsRefused()
{
    TestHttpServer server;
    // The redirect leaves http for the file scheme; the reply ends with an error naming the
    // refused target instead of following it.
    server.enqueue("/evil", TestHttpResponse::redirect(302, "file:///etc/passwd"));

    Http http;
    ReplyRecorder recorder(http.get(server.url("/evil")));
    QTRY_VERIFY(recorder.isFinished());

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    QVERIFY(recorder.getErrors().constFirst().contains("file:///etc/passwd"));
}

void TestNetworkHttpReply::slowFirstByteTimesOutAndRetries()
{
    TestHttpServer server;
    // The first answer holds back its first byte for 2000 ms, ten times the read time-out, so the
    // client gives up on it and retries.
    server.enqueue("/slow", TestHttpResponse::ok("late").delayFirstByte(2000));
    server.enqueue("/slow", TestHttpResponse::ok("prompt"));

    Http http;
    http.setReadTimeout(200);
    const qint64 start = server.elapsed();
    ReplyRecorder recorder(http.get(server.url("/slow")));
    QTRY_VERIFY(recorder.isFinished());

    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), QByteArray("prompt"));
    const QList<TestHttpRequest> requests = server.requests("/slow");
    QCOMPARE(requests.size(), 2);
    // The retry cannot arrive before the 200 ms time-out has run from the first request.
    QVERIFY(requests.at(1).arrivalMs - start >= 200);
}

void TestNetworkHttpReply::slowBodyAfterFirstByteIsNotCut()
{
    TestHttpServer server;
    const QByteArray body(4096, 'x');
    // After the first bytes the answer pauses for 1000 ms, five times the read time-out; the
    // time-out covers only the wait for the first byte, so the body must arrive whole in one
    // request.
    server.enqueue("/stream", TestHttpResponse::ok(body).delayMidBody(1000));

    Http http;
    http.setReadTimeout(200);
    ReplyRecorder recorder(http.get(server.url("/stream")));
    QTRY_VERIFY(recorder.isFinished());

    QVERIFY2(recorder.getErrors().isEmpty(), qPrintable(recorder.getErrors().join(", ")));
    QCOMPARE(recorder.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(recorder.getBody(), body);
    QCOMPARE(server.requestCount("/stream"), 1);
}

void TestNetworkHttpReply::timeoutGivesUpOnce()
{
    TestHttpServer server;
    // Every attempt waits 5000 ms for a first byte, far past the 100 ms time-out, so every attempt
    // times out.
    server.setDefaultResponse("/never", TestHttpResponse::ok("late").delayFirstByte(5000));

    Http http;
    http.setReadTimeout(100);
    // With one retry allowed, the first try and one repeat make the 2 requests counted below, and
    // then the client gives up.
    http.setMaxRetries(1);
    const QUrl url = server.url("/never");
    ReplyRecorder recorder(http.get(url));
    QTRY_VERIFY(recorder.isFinished());
    QVERIFY(MarkerRequest::sendThrough(http, server));

    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
    // A time-out has no status from the server, so only the URL and the space after it are
    // checked.
    QVERIFY(recorder.getErrors().constFirst().startsWith(url.toString() + ' '));
    QCOMPARE(server.requestCount("/never"), 2);
}

void TestNetworkHttpReply::rangeHeader_data()
{
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<QByteArray>("range");
    // An offset of 0 means no Range header at all, not bytes=0-.
    QTest::addRow("no offset") << quint32(0) << QByteArray();
    QTest::addRow("offset 1024") << quint32(1024) << QByteArray("bytes=1024-");
}

void TestNetworkHttpReply::rangeHeader()
{
    QFETCH(quint32, offset);
    QFETCH(QByteArray, range);

    TestHttpServer server;
    server.setDefaultResponse("/file", TestHttpResponse::ok("part"));

    Http http;
    ReplyRecorder recorder(http.request(
        server.url("/file"), QNetworkAccessManager::GetOperation, QByteArray(), offset));
    QTRY_VERIFY(recorder.isFinished());

    // value(0) yields an empty request if none arrived, so the checks below fail instead of
    // crashing.
    const TestHttpRequest request = server.requests("/file").value(0);
    // hasHeader is checked on its own because header also returns an empty value for a header that
    // is absent.
    QCOMPARE(request.hasHeader("Range"), !range.isEmpty());
    QCOMPARE(request.header("Range"), range);
}

void TestNetworkHttpReply::ownHeadersAddToTheClientHeaders()
{
    TestHttpServer server;
    server.setDefaultResponse("/h", TestHttpResponse::ok("ok"));

    Http http;
    // Headers added to the client go with every request it sends.
    http.addRequestHeader("User-Agent", "Tester");
    http.addRequestHeader("Authorization", "secret");
    ReplyRecorder get(http.get(server.url("/h")));
    QTRY_VERIFY(get.isFinished());

    HttpRequest own;
    own.url = server.url("/h");
    own.headers.insert("X-Own", "1");
    own.headers.insert("User-Agent", "Other");
    ReplyRecorder ownReply(http.request(own));
    QTRY_VERIFY(ownReply.isFinished());

    const QList<TestHttpRequest> requests = server.requests("/h");
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("User-Agent"), QByteArray("Tester"));
    QCOMPARE(requests.at(0).header("Authorization"), QByteArray("secret"));
    // Accept-Charset is sent even though the test never added it, so the client adds it itself.
    QCOMPARE(requests.at(0).header("Accept-Charset"), QByteArray("utf-8"));
    // The request's own value wins where both have one; the client's others still go.
    QCOMPARE(requests.at(1).header("User-Agent"), QByteArray("Other"));
    QCOMPARE(requests.at(1).header("X-Own"), QByteArray("1"));
    QCOMPARE(requests.at(1).header("Authorization"), QByteArray("secret"));
    QCOMPARE(requests.at(1).header("Accept-Charset"), QByteArray("utf-8"));
    // A request never changes the client.
    QVERIFY(!http.getRequestHeaders().contains("X-Own"));
    QCOMPARE(http.getRequestHeaders().value("User-Agent"), QByteArray("Tester"));
}

void TestNetworkHttpReply::postParamsAreFormEncoded()
{
    TestHttpServer server;
    server.setDefaultResponse("/form", TestHttpResponse::ok("ok"));

    Http http;
    http.addRequestHeader("User-Agent", "Tester");
    // QMap keeps its keys sorted, so the body lists client, fingerprint and title in that order,
    // whatever order they are written in here.
    const QMap<QString, QString> params{{"fingerprint", "AQAB+x/y=z"},
                                        {"client", "key"},
                                        {"title", QString::fromUtf8("Café & co")}};
    ReplyRecorder recorder(http.post(server.url("/form"), params));
    QTRY_VERIFY(recorder.isFinished());

    const TestHttpRequest request = server.requests("/form").value(0);
    QCOMPARE(request.method, QByteArray("POST"));
    // Each pair is followed by &, the last one too; +, / and = are percent-encoded, é is sent as
    // its UTF-8 bytes %C3%A9, a space as %20 and & as %26.
    QCOMPARE(request.body,
             QByteArray("client=key&fingerprint=AQAB%2Bx%2Fy%3Dz&title=Caf%C3%A9%20%26%20co&"));
    // Posting parameters sets the form content type; the client's own headers still go along with
    // it.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Tester"));
}

void TestNetworkHttpReply::unknownOperationFails()
{
    Http http;
    // CustomOperation is 6 in the enum and the warning prints that number; ignoreMessage also
    // fails the test if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, "Unknown operation: 6");
    ReplyRecorder recorder(
        http.request(QUrl("http://127.0.0.1:1/x"), QNetworkAccessManager::CustomOperation));
    // Even a request refused before anything is sent still reaches the recorder as error then
    // finished.
    QTRY_VERIFY(recorder.isFinished());
    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
}

void TestNetworkHttpReply::emptyUrlFails()
{
    Http http;
    QTest::ignoreMessage(QtWarningMsg, "Empty URL");
    // An empty URL is refused with a warning, and the reply still ends with error then finished.
    ReplyRecorder recorder(http.get(QUrl()));
    QTRY_VERIFY(recorder.isFinished());
    QCOMPARE(recorder.getEvents(), (QStringList{"error", "finished"}));
}

// Runs the tests under a QCoreApplication with no GUI; its event loop is what lets sockets and the
// QTRY waits make progress.
QTEST_GUILESS_MAIN(TestNetworkHttpReply)
#include "tst_networkhttpreply.moc"
