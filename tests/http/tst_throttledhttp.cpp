#include "http/http.h"
#include "http/httpreply.h"
#include "http/throttledhttp.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A bottom client that notes when each request really starts.
class StartRecordingHttp : public Http
{
public:
    StartRecordingHttp() { clock.start(); }

    using Http::request;
    HttpReply *request(const HttpRequest &req) override
    {
        starts.append(clock.elapsed());
        return Http::request(req);
    }

    QElapsedTimer clock;
    QList<qint64> starts;
};

} // namespace

class TestThrottledHttp : public QObject
{
    Q_OBJECT

private slots:
    void requestsStartTheIntervalApart_data();
    void requestsStartTheIntervalApart();
    void signalsAreForwarded();
};

void TestThrottledHttp::requestsStartTheIntervalApart_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("count");
    QTest::addRow("two requests, 1000 ms") << 1000 << 2;
    QTest::addRow("three requests, 333 ms") << 333 << 3;
}

void TestThrottledHttp::requestsStartTheIntervalApart()
{
    QFETCH(int, interval);
    QFETCH(int, count);

    TestHttpServer server;
    server.setDefaultResponse("/ws", TestHttpResponse::ok("ok"));
    StartRecordingHttp bottom;
    ThrottledHttp http(bottom);
    http.setMilliseconds(interval);

    std::vector<std::unique_ptr<ReplyRecorder>> recorders;
    for (int i = 0; i < count; ++i)
        recorders.emplace_back(new ReplyRecorder(http.get(server.url("/ws"))));
    for (const auto &recorder : recorders)
        QTRY_VERIFY_WITH_TIMEOUT(recorder->isFinished(), 10000);

    QCOMPARE(bottom.starts.size(), count);
    for (int i = 1; i < count; ++i) {
        const qint64 gap = bottom.starts.at(i) - bottom.starts.at(i - 1);
        QVERIFY2(gap >= interval, qPrintable(QString::number(gap)));
    }
    QCOMPARE(server.requestCount("/ws"), count);
}

void TestThrottledHttp::signalsAreForwarded()
{
    TestHttpServer server;
    server.enqueue("/ok", TestHttpResponse::ok("body"));
    server.enqueue("/bad", TestHttpResponse::withStatus(404));
    Http bottom;
    ThrottledHttp http(bottom);
    http.setMilliseconds(10);

    ReplyRecorder ok(http.get(server.url("/ok")));
    ReplyRecorder bad(http.get(server.url("/bad")));
    QTRY_VERIFY(ok.isFinished() && bad.isFinished());

    QCOMPARE(ok.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(ok.getBody(), QByteArray("body"));
    QCOMPARE(bad.getEvents(), (QStringList{"error", "finished"}));
    QCOMPARE(bad.getFinishedStatus(), 404);
}

QTEST_GUILESS_MAIN(TestThrottledHttp)
#include "tst_throttledhttp.moc"
