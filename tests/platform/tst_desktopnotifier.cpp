/*
 * Tests DesktopNotifier on a private D-Bus session bus started by initTestCase, where a
 * FakeNotificationServer can own org.freedesktop.Notifications. notify returns true once a request
 * is sent; its outcome comes later as shown(tag, id) or failed(tag, message), so each test waits
 * on QSignalSpy. The fake records every Notify call as one '|'-joined line and hands out ids from
 * 101 upward, which lets the test check that a repeated tag sends the earlier id as replacesId.
 */
#include "platform/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Stands in for a desktop's notification server.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One line per Notify: app name, replaced id, icon, summary, body, comma-joined actions,
    // desktop-entry hint and timeout.
    QStringList calls;

public slots:
    uint Notify(const QString &appName,
                uint replacesId,
                const QString &appIcon,
                const QString &summary,
                const QString &body,
                const QStringList &actions,
                const QVariantMap &hints,
                int expireTimeout)
    {
        // The four-string arg fills %3 to %6 in one step; the two calls after it fill %7 and %8.
        calls << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(appName)
                     .arg(replacesId)
                     .arg(appIcon, summary, body, actions.join(QLatin1Char(',')))
                     .arg(hints.value(QStringLiteral("desktop-entry")).toString())
                     .arg(expireTimeout);
        // A nonzero replacesId is returned as is so the notification keeps its id; otherwise ids
        // count up, the first being 101.
        return replacesId != 0 ? replacesId : ++lastId;
    }

private:
    uint lastId = 100;
};

} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A private session bus stands in for the desktop's; the real one is
        // never touched. This must happen before anything opens a bus.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                      QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        // A machine without dbus-daemon skips the whole case instead of failing it.
        if (!daemon.waitForStarted(10000))
            QSKIP("dbus-daemon is not available");
        // --print-address=1 writes the address to standard output, so this waits until one full
        // line is there.
        while (!daemon.canReadLine()) {
            if (!daemon.waitForReadyRead(10000))
                QSKIP("dbus-daemon gave no address");
        }
        address = daemon.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    void cleanupTestCase()
    {
        daemon.kill();
        daemon.waitForFinished();
    }

    // Slots run in declaration order, so no one owns the notification name yet; notify still
    // returns true and the failure arrives later with the tag and a non-empty reason.
    void noServerAnswers()
    {
        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy failed(&notifier, &DesktopNotifier::failed);
        QVERIFY(notifier.notify(
            QStringLiteral("Sorvanel"), QStringLiteral("Done"), QStringLiteral("run")));
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("run"));
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QCOMPARE(shown.count(), 0);
    }

    void serverShowsAndReplaces()
    {
        // A second, named connection owns the service, so the notifier's calls really travel over
        // the bus; ExportAllSlots makes Notify callable.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("server"));
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                   &server,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy failed(&notifier, &DesktopNotifier::failed);
        QVERIFY(notifier.notify(QStringLiteral("Sorvanel"),
                                QStringLiteral("Sorvanel is ready to fix your music files"),
                                QStringLiteral("finished")));
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("finished"));
        // 101 is the fake's first id.
        QCOMPARE(shown.at(0).at(1).toUInt(), 101u);

        // The same tag replaces its notification; another tag gets one of its own.
        QVERIFY(notifier.notify(
            QStringLiteral("Sorvanel"), QStringLiteral("Again"), QStringLiteral("finished")));
        QTRY_COMPARE(shown.count(), 2);
        QVERIFY(notifier.notify(
            QStringLiteral("Sorvanel"), QStringLiteral("Other"), QStringLiteral("other")));
        QTRY_COMPARE(shown.count(), 3);
        QCOMPARE(shown.at(2).at(1).toUInt(), 102u);
        QCOMPARE(failed.count(), 0);
        // The second line shows the first id 101 passed back as replacesId; icon and desktop-entry
        // are both "sorvanel" and the timeout -1.
        QCOMPARE(server.calls,
                 (QStringList{"Sorvanel|0|sorvanel|Sorvanel|Sorvanel is ready to fix your music "
                              "files||sorvanel|-1",
                              "Sorvanel|101|sorvanel|Sorvanel|Again||sorvanel|-1",
                              "Sorvanel|0|sorvanel|Sorvanel|Other||sorvanel|-1"}));

        // The name and the connection are released so nothing owns the service after this test.
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

private:
    QProcess daemon;
    QByteArray address;
    FakeNotificationServer server;
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
