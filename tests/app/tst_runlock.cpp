#include "app/runlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

// Two runs must not work on the same step state at once; a run that died
// must not keep every later run out.
class TestRunLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_runlock"));
        QVERIFY(QDir().mkpath(QFileInfo(RunLock::path()).absolutePath()));
    }

    void secondHolderIsRefused()
    {
        RunLock first;
        QVERIFY(first.tryLock());
        RunLock second;
        QVERIFY(!second.tryLock());
        // The user learns who holds it.
        QVERIFY2(
            second.errorMessage().contains(QStringLiteral("Another run is working (process %1)")
                                               .arg(QCoreApplication::applicationPid())),
            qPrintable(second.errorMessage()));
        first.unlock();
        QVERIFY(second.tryLock());
        second.unlock();
    }

    void lockOfADeadRunIsTakenOver()
    {
        // A run killed outright leaves its lock file behind.
        QProcess child;
        child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(child.waitForFinished());
        const qint64 pid = child.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QFile file(RunLock::path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                   '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
        file.close();

        RunLock next;
        QVERIFY2(next.tryLock(), qPrintable(next.errorMessage()));
        next.unlock();
        QVERIFY(!QFileInfo::exists(RunLock::path()));
    }
};

QTEST_GUILESS_MAIN(TestRunLock)
#include "tst_runlock.moc"
