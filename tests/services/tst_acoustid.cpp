#include "services/acoustid.h"
#include "services/webservice.h"
#include "support/testhttpserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

// The process-wide AcoustID object against a local stand-in of the service.
class TestAcoustID : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Must come first: it makes the shared object.
    void firstMadeOnAThreadThatEnds();

private:
    TestHttpServer server;
};

void TestAcoustID::initTestCase()
{
    qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
    server.setDefaultResponse("/v2/lookup", TestHttpResponse::withStatus(400));
}

void TestAcoustID::firstMadeOnAThreadThatEnds()
{
    // The first run's worker thread asks for it first, and ends with the run.
    AcoustID *made = nullptr;
    QThread *maker = QThread::create([&made] { made = AcoustID::instance(); });
    maker->start();
    QVERIFY(maker->wait(5000));
    delete maker;

    QCOMPARE(AcoustID::instance(), made);
    QCOMPARE(made->thread(), QCoreApplication::instance()->thread());

    // The next run checks from a worker thread of its own.
    std::atomic<int> answer{-1};
    QThread *checker = QThread::create([made, &answer] {
        QEventLoop loop;
        QObject::connect(made, &WebService::checked, &loop, [&answer, &loop](bool ok) {
            answer = ok ? 1 : 0;
            loop.quit();
        });
        made->check();
        loop.exec();
    });
    checker->start();
    QTRY_VERIFY_WITH_TIMEOUT(checker->isFinished(), 10000);
    delete checker;
    QCOMPARE(answer.load(), 1);

    // And the interface thread may check too.
    QSignalSpy checked(made, &WebService::checked);
    made->check();
    QTRY_COMPARE(checked.count(), 1);
    QCOMPARE(checked.at(0).at(0).toBool(), true);
    QCOMPARE(server.requestCount("/v2/lookup"), 2);
}

QTEST_GUILESS_MAIN(TestAcoustID)
#include "tst_acoustid.moc"
