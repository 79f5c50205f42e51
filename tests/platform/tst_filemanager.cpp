/*
 * Tests FileManager::reveal and FileManager::open on a private session bus that can activate
 * nothing, with a FolderOpener set as the QDesktopServices handler for file addresses so that
 * opening a folder is recorded instead of reaching the desktop. reveal returns OpenedFolder when
 * no one owns org.freedesktop.FileManager1 and the folder went to the handler, AskedFileManager
 * when a ShowItems request was sent, and NotShown when nothing could be shown. If the service's
 * call fails, the containing folder is opened later, or the callback given to reveal runs when
 * that is impossible too.
 */
#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Stands in for a desktop's file manager.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems: the addresses joined by commas, then '|' and the startup id.
    QStringList calls;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        calls << uris.join(QLatin1Char(',')) + QLatin1Char('|') + startupId;
    }
};

// Takes the place of the desktop's handler of file addresses.
class FolderOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // setUrlHandler calls this by its name "open", so it must stay a slot taking a QUrl.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestFileManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The spaces in this path check that the address sent to the file manager is escaped.
        song = dir.filePath(QStringLiteral("Ann Vale/01 Song.mp3"));
        QVERIFY(QDir().mkpath(QFileInfo(song).absolutePath()));
        QFile file(song);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // A private session bus that can start nothing, so that no file
        // manager of this machine is ever launched; set before any bus is opened.
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile conf(config);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // No service directory is listed, so the bus can start no program; the policy lets any
        // peer own any name and send anywhere.
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                   "busconfig.dtd\">\n<busconfig><type>session</type>"
                   "<listen>unix:tmpdir=/tmp</listen><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        conf.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config,
                      QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000))
            QSKIP("dbus-daemon is not available");
        while (!daemon.canReadLine()) {
            if (!daemon.waitForReadyRead(10000))
                QSKIP("dbus-daemon gave no address");
        }
        address = daemon.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // From here on every file address opened through QDesktopServices lands in opener.opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        daemon.kill();
        daemon.waitForFinished();
    }

    // Runs before any test has claimed the file manager name.
    void withoutServiceTheFolderOpens()
    {
        QVERIFY(!FileManager::hasFileManagerService());
        QCOMPARE(FileManager::reveal(song), FileManager::OpenedFolder);
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(song).absolutePath())});
        opener.opened.clear();
        // An empty path shows nothing and opens nothing.
        QCOMPARE(FileManager::reveal(QString()), FileManager::NotShown);
        QVERIFY(opener.opened.isEmpty());
    }

    // Where the desktop has no handler for folders either, the caller hears
    // of it at once, or once the service has failed.
    void nothingToShowItTells_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addRow("no service") << false;
        QTest::addRow("a service that fails") << true;
    }

    void nothingToShowItTells()
    {
        QFETCH(bool, service);
        // The "broken" connection owns the name but exports no object behind it.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("broken"));
        if (service)
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        // Without a handler even opening a folder fails, which open(song) returning false
        // confirms.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(!FileManager::open(song));
        int told = 0;
        const FileManager::Reveal reveal = FileManager::reveal(song, [&told] { ++told; });
        // With the name owned the request still goes out, so the callback runs only after the call
        // fails; QTRY_COMPARE waits for it in both rows.
        QCOMPARE(reveal, service ? FileManager::AskedFileManager : FileManager::NotShown);
        QTRY_COMPARE(told, 1);
        // The handler comes back before the next test, which expects folders to open.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        if (service)
            QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
        QDBusConnection::disconnectFromBus(QStringLiteral("broken"));
        QVERIFY(opener.opened.isEmpty());
    }

    void aServiceThatFailsOpensTheFolder()
    {
        // The name is taken but nothing answers at the file manager's path.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("broken"));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(FileManager::hasFileManagerService());
        // The call fails because no object answers at the path, and the fallback opens the folder
        // only afterwards, hence the polling check.
        QCOMPARE(FileManager::reveal(song), FileManager::AskedFileManager);
        QTRY_COMPARE(opener.opened,
                     QList<QUrl>{QUrl::fromLocalFile(QFileInfo(song).absolutePath())});
        opener.opened.clear();
        QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
        QDBusConnection::disconnectFromBus(QStringLiteral("broken"));
    }

    void theServiceShowsTheFile()
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("server"));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                   &server,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        // Polled, since the registration made on another connection may not be seen by the first
        // check.
        QTRY_VERIFY(FileManager::hasFileManagerService());

        QCOMPARE(FileManager::reveal(song), FileManager::AskedFileManager);
        // The file itself, as an address with its spaces escaped.
        QTRY_COMPARE(
            server.calls,
            QStringList{QUrl::fromLocalFile(song).toString(QUrl::FullyEncoded) + QLatin1Char('|')});
        QVERIFY(server.calls.first().contains(QStringLiteral("Ann%20Vale/01%20Song.mp3")));
        // Once the service answers, no folder is opened as well.
        QVERIFY(opener.opened.isEmpty());
    }

private:
    QTemporaryDir dir;
    QString song;
    QProcess daemon;
    QByteArray address;
    FakeFileManager server;
    FolderOpener opener;
};

QTEST_MAIN(TestFileManager)
#include "tst_filemanager.moc"
