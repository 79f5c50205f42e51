#include "http/http.h"
#include "http/httpreply.h"
#include "http/throttledhttp.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Stands for a request that never answers.
class SilentReply : public HttpReply
{
public:
    explicit SilentReply(const QUrl &url)
        : address(url)
    {
    }

    QUrl url() const override { return address; }
    int statusCode() const override { return 0; }
    QByteArray body() const override { return {}; }

private:
    QUrl address;
};

// A bottom client that notes when each request really starts, from any thread.
// A silent one sends nothing and keeps its replies until it goes.
class StartRecordingHttp : public Http
{
public:
    explicit StartRecordingHttp(bool silent = false)
        : silent(silent)
    {
        clock.start();
    }

    using Http::request;
    HttpReply *request(const HttpRequest &req) override
    {
        {
            QMutexLocker locker(&mutex);
            starts.append(clock.elapsed());
            if (silent) {
                silentReplies.push_back(std::make_unique<SilentReply>(req.url));
                return silentReplies.back().get();
            }
        }
        return Http::request(req);
    }

    QList<qint64> getStarts() const
    {
        QMutexLocker locker(&mutex);
        return starts;
    }

    QElapsedTimer clock;

private:
    const bool silent;
    mutable QMutex mutex;
    QList<qint64> starts;
    std::vector<std::unique_ptr<SilentReply>> silentReplies;
};

// A bottom client and the throttle over it. A reply still on its way refers to
// both: a test whose wait failed leaves them alive, so it fails with its message
// where destroying them under the reply would crash a later test.
class Clients
{
public:
    explicit Clients(bool silent = false)
        : bottom(silent)
    {
    }

    // The clients, let go (not destroyed) when the test fails.
    static std::unique_ptr<Clients, void (*)(Clients *)> make(bool silent = false)
    {
        return {new Clients(silent), [](Clients *clients) {
                    if (!QTest::currentTestFailed())
                        delete clients;
                }};
    }

    StartRecordingHttp bottom;
    ThrottledHttp http{bottom};
};

} // namespace

class TestThrottledHttp : public QObject
{
    Q_OBJECT

private slots:
    void requestsStartTheIntervalApart_data();
    void requestsStartTheIntervalApart();
    void requestsFromSeveralThreadsShareTheInterval();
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
    const auto clients = Clients::make();
    clients->http.setMilliseconds(interval);

    std::vector<std::unique_ptr<ReplyRecorder>> recorders;
    for (int i = 0; i < count; ++i)
        recorders.emplace_back(new ReplyRecorder(clients->http.get(server.url("/ws"))));
    for (const auto &recorder : recorders) {
        QTRY_VERIFY2_WITH_TIMEOUT(recorder->isFinished(),
                                  qPrintable(QStringLiteral("%1 of %2 requests reached the server")
                                                 .arg(server.requestCount("/ws"))
                                                 .arg(count)),
                                  10000);
    }

    const QList<qint64> starts = clients->bottom.getStarts();
    QCOMPARE(starts.size(), count);
    for (int i = 1; i < count; ++i) {
        const qint64 gap = starts.at(i) - starts.at(i - 1);
        QVERIFY2(gap >= interval, qPrintable(QString::number(gap)));
    }
    QCOMPARE(server.requestCount("/ws"), count);
}

void TestThrottledHttp::requestsFromSeveralThreadsShareTheInterval()
{
    // The lookup stages run on threads of their own and share a service's client.
    // Here several threads ask as fast as they can for a while; a request that is
    // held back is dropped at once, so only the ones let through reach the bottom.
    const int interval = 50;
    const int threadCount = 4;
    const qint64 duration = 3000;

    // The threads run no event loop, unlike the stages, so nothing they ask could
    // be answered: what reaches the bottom client stays in the process.
    // The threads share the clients with this function: a thread still running when
    // the wait below gives up is let go with them, so the test fails instead of
    // aborting on a thread destroyed while it runs or a client gone from the stack.
    const auto clients = std::make_shared<Clients>(true);
    clients->http.setMilliseconds(interval);
    const QUrl url(QStringLiteral("http://127.0.0.1:9/ws"));

    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back(QThread::create([clients, url, duration] {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < duration)
                delete clients->http.get(url);
        }));
        threads.back()->start();
    }
    // A thread ends a few milliseconds after its last request; the margin is for a
    // machine so loaded that it hardly runs them.
    const QDeadlineTimer deadline(duration + 60000);
    int stillRunning = 0;
    for (auto &thread : threads) {
        if (!thread->wait(deadline)) {
            ++stillRunning;
            thread.release();
        }
    }
    QVERIFY2(stillRunning == 0,
             qPrintable(QStringLiteral("%1 of %2 threads still running %3 ms after their last "
                                       "request was due")
                            .arg(stillRunning)
                            .arg(threadCount)
                            .arg(clients->bottom.clock.elapsed() - duration)));

    QList<qint64> starts = clients->bottom.getStarts();
    std::sort(starts.begin(), starts.end());
    // The client's clock started after the recorder's, and each start waits a whole
    // interval after the one before, whichever thread made it: the k-th start is no
    // sooner than k intervals. A start noted late (its thread put aside right after
    // it was let through) only makes its own time later, so this holds on any load,
    // while two let through together leave every later start an interval short.
    for (int k = 1; k <= starts.size(); ++k) {
        QVERIFY2(starts.at(k - 1) >= k * interval,
                 qPrintable(QStringLiteral("start %1 after %2 ms").arg(k).arg(starts.at(k - 1))));
    }
    // Held back, not starved: about one start an interval (half, for a busy machine).
    QVERIFY2(starts.size() >= duration / interval / 2, qPrintable(QString::number(starts.size())));
}

void TestThrottledHttp::signalsAreForwarded()
{
    TestHttpServer server;
    server.enqueue("/ok", TestHttpResponse::ok("body"));
    server.enqueue("/bad", TestHttpResponse::withStatus(404));
    const auto clients = Clients::make();
    clients->http.setMilliseconds(10);

    ReplyRecorder ok(clients->http.get(server.url("/ok")));
    ReplyRecorder bad(clients->http.get(server.url("/bad")));
    QTRY_VERIFY2(ok.isFinished() && bad.isFinished(),
                 qPrintable(QStringLiteral("%1 of 2 requests reached the server")
                                .arg(server.requestCount("/ok") + server.requestCount("/bad"))));

    QCOMPARE(ok.getEvents(), (QStringList{"data", "finished"}));
    QCOMPARE(ok.getBody(), QByteArray("body"));
    QCOMPARE(bad.getEvents(), (QStringList{"error", "finished"}));
    QCOMPARE(bad.getFinishedStatus(), 404);
}

QTEST_GUILESS_MAIN(TestThrottledHttp)
#include "tst_throttledhttp.moc"
