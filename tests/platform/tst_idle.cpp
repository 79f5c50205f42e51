/*
 * Tests Idle's sleep inhibition against fake power and login managers served on two private
 * dbus-daemon buses, whose addresses replace the session and system bus addresses in the
 * environment. The fakes record every call, so each test checks the exact calls Idle made. The
 * tests run in declaration order and share one FakePowerManager, so its cookies carry over from
 * test to test. The first test finds no service, the next two expect cookies from 41 on, and the
 * login manager is tried last, after the power manager has left the session bus.
 */
#include "platform/idle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The desktop power manager, as the program sees it on the session bus.
class FakePowerManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")

public:
    // Returns a copy under the lock, since the slots append from the service thread while the test
    // reads here.
    QStringList getCalls()
    {
        QMutexLocker locker(&mutex);
        return calls;
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        QMutexLocker locker(&mutex);
        // The first Inhibit raises the initial 40 to 41 and answers 41; each later call adds one.
        ++lastCookie;
        calls << QStringLiteral("Inhibit %1 %2 -> %3").arg(application, reason).arg(lastCookie);
        return lastCookie;
    }

    void UnInhibit(uint cookie)
    {
        QMutexLocker locker(&mutex);
        // Any cookie is logged as given, known or not; the tests judge Idle only by the log.
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
    }

private:
    QMutex mutex;
    QStringList calls;
    uint lastCookie = 40;
};

// systemd-logind: the inhibition lasts while the caller keeps the descriptor
// open, which shows here as the end of a pipe.
class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLoginManager() override
    {
        // Only the read end is kept here; the write end went out with the reply.
        if (readEnd >= 0)
            ::close(readEnd);
    }

    QStringList getCalls()
    {
        QMutexLocker locker(&mutex);
        return calls;
    }

    // True once every copy of the handed-out descriptor is closed.
    bool isReleased()
    {
        QMutexLocker locker(&mutex);
        // With a zero timeout, poll only reports whether the read end is ready now and never
        // waits.
        pollfd fd{readEnd, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
            return false;
        char byte;
        // Nothing is ever written into the pipe, so a ready read end that yields zero bytes means
        // end of file: every copy of the write end has been closed.
        return ::read(readEnd, &byte, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor
    Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        QMutexLocker locker(&mutex);
        // The arguments are logged in call order, joined by spaces, in the form loginManager
        // compares against.
        calls << QStringList{what, who, why, mode}.join(QLatin1Char(' '));
        int ends[2];
        // If pipe fails, an invalid descriptor object is returned and readEnd keeps its previous
        // value.
        if (::pipe(ends) != 0)
            return QDBusUnixFileDescriptor();
        readEnd = ends[0];
        // The descriptor object keeps a copy of its own.
        QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[1]);
        // With the original write end closed, only the descriptor object's duplicate and the
        // copies made while sending remain, so isReleased turns true once the receiver drops its
        // copy.
        return lock;
    }

private:
    QMutex mutex;
    QStringList calls;
    int readEnd = -1;
};

} // namespace

class TestIdle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nothingAnswers();
    void powerManager();
    void secondCallReplacesTheFirst();
    void loginManager();

private:
    bool startBus(QProcess &process, QByteArray *address);

    QProcess sessionDaemon;
    QProcess systemDaemon;
    QByteArray sessionAddress;
    QByteArray systemAddress;
    // The fakes answer from a thread of their own: the calls under test block
    // the thread that makes them.
    QThread serviceThread;
    FakePowerManager *powerManagerService = nullptr;
    FakeLoginManager *loginManagerService = nullptr;
};

bool TestIdle::startBus(QProcess &process, QByteArray *address)
{
    // Both daemons use the session configuration; only the environment variable each address goes
    // into decides which bus it stands for.
    process.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                   QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!process.waitForStarted(10000))
        return false;
    // Loops because a read may bring only part of the line; each wait gives up after ten seconds,
    // and then the bus counts as unavailable.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return false;
    }
    *address = process.readLine().trimmed();
    // An empty address line also counts as failure.
    return !address->isEmpty();
}

void TestIdle::initTestCase()
{
    // Private buses stand in for the session and the system bus; the real ones
    // are never touched. This must happen before anything opens a bus.
    if (!startBus(sessionDaemon, &sessionAddress) || !startBus(systemDaemon, &systemAddress))
        QSKIP("dbus-daemon is not available");
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemAddress);

    // Created here but exported per test, each on a named connection of its own, so a test can
    // take its service away again at the end.
    powerManagerService = new FakePowerManager;
    loginManagerService = new FakeLoginManager;
    // Moved before the thread starts, so their slots run on serviceThread from the first call.
    powerManagerService->moveToThread(&serviceThread);
    loginManagerService->moveToThread(&serviceThread);
    serviceThread.start();
}

void TestIdle::cleanupTestCase()
{
    // The thread is stopped and joined before its objects are deleted, so no slot can still be
    // running on them.
    serviceThread.quit();
    serviceThread.wait();
    delete powerManagerService;
    delete loginManagerService;
    sessionDaemon.kill();
    systemDaemon.kill();
    sessionDaemon.waitForFinished();
    systemDaemon.waitForFinished();
}

void TestIdle::nothingAnswers()
{
    // With no service on either bus Idle must warn; the ignored message silences the warning and
    // fails the test if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not prevent system sleep"));
    QVERIFY(!Idle::preventSystemSleep(QStringLiteral("Sorvanel is working")));
    QVERIFY(!Idle::isPreventingSleep());
    // allowSystemSleep reports false when nothing was inhibited.
    QVERIFY(!Idle::allowSystemSleep());
}

void TestIdle::powerManager()
{
    // A connection of its own, so disconnectFromBus at the end drops the service without touching
    // any default connection.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromUtf8(sessionAddress), QStringLiteral("pm"));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                               powerManagerService,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.PowerManagement")));

    // Worked: the fake answers the first Inhibit with cookie 41, and allowSystemSleep hands 41
    // back in UnInhibit.
    QVERIFY(Idle::preventSystemSleep(QStringLiteral("Sorvanel is working")));
    QVERIFY(Idle::isPreventingSleep());
    QVERIFY(Idle::allowSystemSleep());
    QVERIFY(!Idle::isPreventingSleep());
    QCOMPARE(powerManagerService->getCalls(),
             (QStringList{QStringLiteral("Inhibit Sorvanel Sorvanel is working -> 41"),
                          QStringLiteral("UnInhibit 41")}));

    // Leaves the session bus without a power manager for the tests that follow.
    bus.unregisterService(QStringLiteral("org.freedesktop.PowerManagement"));
    QDBusConnection::disconnectFromBus(QStringLiteral("pm"));
}

void TestIdle::secondCallReplacesTheFirst()
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromUtf8(sessionAddress), QStringLiteral("pm2"));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                               powerManagerService,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.PowerManagement")));
    // The log still holds powerManager's two entries, so only the calls after this point are
    // compared.
    const int before = powerManagerService->getCalls().size();

    QVERIFY(Idle::preventSystemSleep(QStringLiteral("first")));
    // The second prevent releases cookie 42 before taking 43, as the expected log shows; 42
    // assumes powerManager has already used 41.
    QVERIFY(Idle::preventSystemSleep(QStringLiteral("second")));
    QVERIFY(Idle::allowSystemSleep());
    QCOMPARE(powerManagerService->getCalls().mid(before),
             (QStringList{QStringLiteral("Inhibit Sorvanel first -> 42"),
                          QStringLiteral("UnInhibit 42"),
                          QStringLiteral("Inhibit Sorvanel second -> 43"),
                          QStringLiteral("UnInhibit 43")}));

    bus.unregisterService(QStringLiteral("org.freedesktop.PowerManagement"));
    QDBusConnection::disconnectFromBus(QStringLiteral("pm2"));
}

void TestIdle::loginManager()
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromUtf8(systemAddress), QStringLiteral("login"));
    // A bus that cannot pass descriptors cannot carry the Inhibit reply, so the test is skipped
    // rather than failed.
    if (!bus.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing))
        QSKIP("this bus cannot pass file descriptors");
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"),
                               loginManagerService,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));

    QVERIFY(Idle::preventSystemSleep(QStringLiteral("Sorvanel is working")));
    QCOMPARE(loginManagerService->getCalls(),
             QStringList{QStringLiteral("idle:sleep Sorvanel Sorvanel is working block")});
    // Idle still holds its copy, so the pipe is not yet at end of file.
    QVERIFY(!loginManagerService->isReleased());

    QVERIFY(Idle::allowSystemSleep());
    // Retried rather than checked once, because the last copies are closed outside this thread
    // after the call returns.
    QTRY_VERIFY(loginManagerService->isReleased());

    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("login"));
}

QTEST_GUILESS_MAIN(TestIdle)
#include "tst_idle.moc"
