#include "http/httpreply.h"
#include "http/localcache.h"
#include "services/acoustid/acoustid.h"
#include "services/acoustid/acoustidanswer.h"
#include "services/webservice.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/fpcalcstandin.h"
#include "support/osascriptstandin.h"
#include "support/testhttpserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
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
    void fpcalcLocation();
    void lookupRequest();

private:
    TestHttpServer server;
    QTemporaryDir dir;
};

void TestAcoustID::initTestCase()
{
    qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
    server.setDefaultResponse("/v2/lookup", TestHttpResponse::withStatus(400));
    // Answers of an earlier run of this test would be served without a request.
    LocalCache::instance("ai")->clear();
    QVERIFY(dir.isValid());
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

void TestAcoustID::fpcalcLocation()
{
    // Shipped beside the program, it wins over the one on the PATH.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString beside = program.filePath(QStringLiteral("fpcalc"));
    const QString onPath = FpcalcStandIn::realFpcalc();
    QVERIFY(!onPath.isEmpty());
    QCOMPARE(AcoustID::findFpcalc(program.path()), onPath);
    QFile tool(beside);
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    // Not runnable: not a tool.
    QCOMPARE(AcoustID::findFpcalc(program.path()), onPath);
    QVERIFY(tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner));
    QCOMPARE(AcoustID::findFpcalc(program.path()), beside);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("fpcalc")));
    QCOMPARE(AcoustID::findFpcalc(program.path()), beside);
    QCOMPARE(AcoustID::findFpcalc(dir.path()), QString());
    qputenv("PATH", path);
    // This test program has none beside it.
    QCOMPARE(AcoustID::fpcalcPath(), onPath);
}

void TestAcoustID::lookupRequest()
{
    AcoustIdStandIn acoustId(server);
    qputenv("SORVANEL_ACOUSTID_KEY", "Tk3yOfMine");
    // A stray NUL ends the fingerprint: what follows is not part of it.
    const QByteArray first("AQAAE0mUaEkSRZEGAA");
    const QByteArray second("AQAAsecond");
    acoustId.setAnswer(second, {AcoustIdStandIn::Result{QStringLiteral("res-2"), 0.9, {}}});
    HttpReply *reply = AcoustID::instance()->lookup({{first + '\0' + "tail", 187}, {second, 240}});
    QSignalSpy data(reply, &HttpReply::data);
    QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 10000);
    qunsetenv("SORVANEL_ACOUSTID_KEY");

    // One request, each fingerprint with its duration, the rest as for one.
    QCOMPARE(acoustId.requestSizes(), QVector<int>{2});
    const QList<AcoustIdStandIn::Lookup> lookups = acoustId.lookups();
    QCOMPARE(lookups.size(), 2);
    QCOMPARE(lookups.at(0).fingerprint, first);
    QCOMPARE(lookups.at(0).duration, 187);
    QCOMPARE(lookups.at(1).fingerprint, second);
    QCOMPARE(lookups.at(1).duration, 240);
    for (const AcoustIdStandIn::Lookup &lookup : lookups) {
        QCOMPARE(lookup.client, QStringLiteral("Tk3yOfMine"));
        QCOMPARE(lookup.format, QStringLiteral("json"));
        QCOMPARE(lookup.meta, QStringLiteral("recordings+releasegroups+releases+tracks+compress"));
    }
    const TestHttpRequest request = server.requests(QStringLiteral("/v2/lookup")).last();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Each answer by the index it was asked under.
    QCOMPARE(AcoustIDAnswer::split(data.at(0).at(0).toByteArray(), 2),
             (QVector<QByteArray>{AcoustIdStandIn::answer({}),
                                  AcoustIdStandIn::answer({{QStringLiteral("res-2"), 0.9, {}}})}));
}

QTEST_GUILESS_MAIN(TestAcoustID)
#include "tst_acoustid.moc"
