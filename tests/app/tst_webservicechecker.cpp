/*
 * Tests WebServiceChecker against a local TestHttpServer, to which both services are pointed
 * through environment variables. The checker asks AcoustID first and asks Last.fm only after
 * AcoustID answered 400; any other outcome fails the check with a message naming the service. init
 * gives each test a fresh server, and cleanup removes it and clears the variables. A marker
 * request sent after done shows that no further request or signal was still on its way.
 */
#include "app/webservicechecker.h"
#include "http/http.h"
#include "services/acoustid/acoustid.h"
#include "services/httputils.h"
#include "services/webservice.h"
#include "support/markerrequest.h"
#include "support/testhttpserver.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// The availability check before a run, against local stand-ins of AcoustID and
// Last.fm. A service is up when its bare endpoint answers exactly 400.
class TestWebServiceChecker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void unreachableAcoustIdStopsThePass();
    void secondPassStartsAfresh();

private:
    // Both base URLs go through environment variables; a test that changes them does so before
    // calling check, as unreachableAcoustIdStopsThePass does.
    void pointServicesAt(const QString &acoustId, const QString &lastFm);

    // Deleted in cleanup, so each test starts with no recorded requests and no queued responses.
    TestHttpServer *server = nullptr;
};

void TestWebServiceChecker::init()
{
    server = new TestHttpServer(this);
    pointServicesAt(server->baseUrl(), server->baseUrl());
}

void TestWebServiceChecker::cleanup()
{
    delete server;
    // Unset so that a URL set by one test does not carry over into the next.
    qunsetenv("SORVANEL_ACOUSTID_URL");
    qunsetenv("SORVANEL_LASTFM_URL");
}

void TestWebServiceChecker::pointServicesAt(const QString &acoustId, const QString &lastFm)
{
    qputenv("SORVANEL_ACOUSTID_URL", acoustId.toUtf8());
    qputenv("SORVANEL_LASTFM_URL", lastFm.toUtf8());
}

void TestWebServiceChecker::outcomes_data()
{
    QTest::addColumn<int>("acoustIdStatus");
    QTest::addColumn<int>("lastFmStatus");
    QTest::addColumn<QString>("errorMessage");
    // Last.fm is asked once when AcoustID answered 400, and not at all otherwise.
    QTest::addColumn<int>("lastFmRequests");

    QTest::addRow("both answer 400") << 400 << 400 << QString() << 1;
    // A 200 also counts as failure: only 400 means the service is up.
    QTest::addRow("AcoustID answers 200")
        << 200 << 400 << "The AcoustID API is not working at this time. Please try again later."
        << 0;
    QTest::addRow("Last.fm answers 404")
        << 400 << 404 << "The Last.fm API is not working at this time. Please try again later."
        << 1;
}

void TestWebServiceChecker::outcomes()
{
    QFETCH(int, acoustIdStatus);
    QFETCH(int, lastFmStatus);
    QFETCH(QString, errorMessage);
    QFETCH(int, lastFmRequests);

    server->setDefaultResponse("/v2/lookup", TestHttpResponse::withStatus(acoustIdStatus));
    server->setDefaultResponse("/2.0/", TestHttpResponse::withStatus(lastFmStatus));

    // Each ignoreMessage is a debug line the run must print. The Last.fm line comes only after
    // AcoustID passed, and "Check done." only when both passed.
    QTest::ignoreMessage(QtDebugMsg, "Checking AcoustID");
    if (acoustIdStatus == 400)
        QTest::ignoreMessage(QtDebugMsg, "Checking LastFmAlbum");
    if (errorMessage.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, "Check done.");

    WebServiceChecker checker;
    QSignalSpy done(&checker, &WebServiceChecker::done);
    checker.check();
    QTRY_COMPARE(done.count(), 1);
    // A marker request passes through the shared Http instance and the server before anything is
    // counted; done is checked again afterwards to show no second signal came meanwhile.
    QVERIFY(MarkerRequest::sendThrough(Http::instance(), *server));

    QCOMPARE(done.count(), 1);
    QCOMPARE(checker.isFailed(), !errorMessage.isEmpty());
    QCOMPARE(checker.getErrorMessage(), errorMessage);
    // Bare requests: no query, no body.
    const TestHttpRequest acoustId = server->requests("/v2/lookup").value(0);
    QCOMPARE(acoustId.method, QByteArray("GET"));
    QVERIFY(acoustId.query.isEmpty());
    // The bare AcoustID request still carries the program's User-Agent.
    QCOMPARE(acoustId.header("User-Agent"), HttpUtils::userAgent().toUtf8());
    QCOMPARE(server->requestCount("/v2/lookup"), 1);
    QCOMPARE(server->requestCount("/2.0/"), lastFmRequests);
    for (const TestHttpRequest &lastFm : server->requests("/2.0/"))
        QCOMPARE(lastFm.header("User-Agent"), HttpUtils::userAgent().toUtf8());
}

void TestWebServiceChecker::unreachableAcoustIdStopsThePass()
{
    // Listening and then closing at once leaves a local port where nothing listens, so connecting
    // to it is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    pointServicesAt(nowhere, server->baseUrl());

    WebServiceChecker checker;
    QSignalSpy done(&checker, &WebServiceChecker::done);
    checker.check();
    QTRY_COMPARE(done.count(), 1);

    QVERIFY(checker.isFailed());
    QCOMPARE(checker.getErrorMessage(),
             QString("The AcoustID API is not working at this time. Please try again later."));
    // An unreachable AcoustID ends the pass before Last.fm is asked.
    QCOMPARE(server->requestCount("/2.0/"), 0);
}

void TestWebServiceChecker::secondPassStartsAfresh()
{
    // The queued 503 answers only the first lookup; later lookups get the default 400. With zero
    // retries, the 503 ends the first pass at once.
    server->enqueue("/v2/lookup", TestHttpResponse::withStatus(503).header("Retry-After", "0"));
    server->setDefaultResponse("/v2/lookup", TestHttpResponse::withStatus(400));
    server->setDefaultResponse("/2.0/", TestHttpResponse::withStatus(400));
    Http::instance().setMaxRetries(0);

    WebServiceChecker checker;
    QSignalSpy done(&checker, &WebServiceChecker::done);
    checker.check();
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(checker.isFailed());
    QCOMPARE(server->requestCount("/2.0/"), 0);

    // A second check on the same checker starts again: the earlier failure and its message are
    // cleared.
    checker.check();
    QTRY_COMPARE(done.count(), 2);
    QVERIFY(MarkerRequest::sendThrough(Http::instance(), *server));

    QCOMPARE(done.count(), 2);
    QVERIFY(!checker.isFailed());
    QVERIFY(checker.getErrorMessage().isEmpty());
    // One lookup for each pass, and Last.fm only in the second.
    QCOMPARE(server->requestCount("/v2/lookup"), 2);
    QCOMPARE(server->requestCount("/2.0/"), 1);
    // Http::instance() is one object for the whole process, so the retry limit is set back for the
    // tests that follow.
    Http::instance().setMaxRetries(3);
}

QTEST_GUILESS_MAIN(TestWebServiceChecker)
#include "tst_webservicechecker.moc"
