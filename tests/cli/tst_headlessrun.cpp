#include "app/runlock.h"
#include "support/audiofixtures.h"
#include "support/testhttpserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The program run from a shell, as a person on a server without a desktop
// runs it: the real binary as a process, no display, services on a local
// server.
class TestHeadlessRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void usageErrors_data();
    void usageErrors();
    void runThatCannotWork_data();
    void runThatCannotWork();
    void checkReportsAndChangesNothing();
    void secondRunIsRefused();
    void interruptStopsCleanly_data();
    void interruptStopsCleanly();

private:
    QProcessEnvironment environment() const;
    void start(QProcess &process, const QStringList &arguments);
    QMap<QString, QByteArray> hashes() const;
    // The local server answers from this process's event loop, so waiting must
    // keep it turning.
    static bool finish(QProcess &process, int timeout);

    QTemporaryDir root;
    QString music;
    TestHttpServer server;
};

QProcessEnvironment TestHeadlessRun::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As over ssh to a machine without a desktop.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    for (const char *name : {"SORVANEL_ACOUSTID_URL",
                             "SORVANEL_MUSICBRAINZ_URL",
                             "SORVANEL_LASTFM_URL",
                             "SORVANEL_DISCOGS_URL",
                             "SORVANEL_WEBSITE_URL"})
        environment.insert(QString::fromLatin1(name), server.baseUrl());
    return environment;
}

void TestHeadlessRun::start(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(SORVANEL_APP_BINARY), arguments);
    QVERIFY(process.waitForStarted());
}

QMap<QString, QByteArray> TestHeadlessRun::hashes() const
{
    QMap<QString, QByteArray> result;
    QDirIterator it(music, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            result.insert(it.filePath(),
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return result;
}

bool TestHeadlessRun::finish(QProcess &process, int timeout)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QSignalSpy finished(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    return finished.wait(timeout);
}

void TestHeadlessRun::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    // The lock a second run looks for is in the program's data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Sorvanel"));
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvanel"));
    QVERIFY(root.isValid());
    QVERIFY(server.isListening());
    music = root.filePath(QStringLiteral("Music"));
    for (int i = 1; i <= 3; ++i) {
        const QString folder =
            music + (i < 3 ? QStringLiteral("/First") : QStringLiteral("/Second"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                     folder,
                                     QStringLiteral("0%1").arg(i),
                                     {{QStringLiteral("title"), QStringLiteral("Song %1").arg(i)},
                                      {QStringLiteral("artistString"), QStringLiteral("Ann")},
                                      {QStringLiteral("albumString"), QStringLiteral("First")},
                                      {QStringLiteral("trackNumber"), i}},
                                     {},
                                     i)
                     .isEmpty());
    }
}

void TestHeadlessRun::init()
{
    // The availability check of the run: both services answer a bare request
    // with "400 Bad Request" when they are up.
    server.setDefaultResponse(QStringLiteral("/v2/lookup"), TestHttpResponse::withStatus(400));
    server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
    server.clearRequests();
}

void TestHeadlessRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no path") << QStringList{"--check"} << "Give the folder";
    QTest::addRow("unknown option key")
        << QStringList{"--check", "--set", "colour=on", "x"} << "Unknown option \"colour\"";
    QTest::addRow("value not on or off")
        << QStringList{"--check", "--set", "lyrics=maybe", "x"} << "must be on or off";
    QTest::addRow("--set without a value") << QStringList{"--check", "x", "--set"} << "--set needs";
    QTest::addRow("two modes") << QStringList{"--check", "--apply", "x"}
                               << "cannot be used together";
    QTest::addRow("mode missing") << QStringList{"--json", "x"} << "need --check or --apply";
    QTest::addRow("two paths") << QStringList{"--check", "x", "y"} << "Only one folder";
    QTest::addRow("unknown argument") << QStringList{"--check", "--fast", "x"} << "--fast";
}

void TestHeadlessRun::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QProcess process;
    start(process, arguments);
    QVERIFY(finish(process, 30000));
    QCOMPARE(process.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("--check [--json]")), qPrintable(error));
    QCOMPARE(server.requestCount(), 0);
}

void TestHeadlessRun::runThatCannotWork_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QString>("reason");
    QTest::addRow("path that does not exist") << "nowhere" << false << "does not exist";
    QTest::addRow("a file that is no list") << "First/01.mp3" << false << "neither a folder";
    QTest::addRow("no music") << "" << false << "couldn't find any music files";
    QTest::addRow("service down") << "." << true << "AcoustID API is not working";
}

void TestHeadlessRun::runThatCannotWork()
{
    QFETCH(QString, path);
    QFETCH(bool, serviceDown);
    QFETCH(QString, reason);
    QTemporaryDir empty;
    const QString argument = path.isEmpty() ? empty.path() : music + QLatin1Char('/') + path;
    if (serviceDown)
        server.setDefaultResponse(QStringLiteral("/v2/lookup"), TestHttpResponse::withStatus(503));
    QProcess process;
    start(process, {QStringLiteral("--check"), argument});
    QVERIFY(finish(process, 60000));
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestHeadlessRun::checkReportsAndChangesNothing()
{
    const QMap<QString, QByteArray> before = hashes();
    QProcess text;
    start(text, {QStringLiteral("--check"), music});
    QVERIFY(finish(text, 120000));
    const QString report = QString::fromUtf8(text.readAllStandardOutput());
    const QString error = QString::fromLocal8Bit(text.readAllStandardError());
    QVERIFY2(text.exitCode() == 0, qPrintable(error));
    for (const char *file : {"First/01.mp3", "First/02.mp3", "Second/03.mp3"})
        QVERIFY2(report.contains(QLatin1String(file)), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("Tracks: 3")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("Duplicates: 0")), qPrintable(report));
    // Progress went to standard error, line by line since it is no terminal.
    QVERIFY2(error.contains(QStringLiteral("Reading files metadata")), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1Char('\r')), qPrintable(error));

    QProcess json;
    start(json, {QStringLiteral("--check"), QStringLiteral("--json"), music});
    QVERIFY(finish(json, 120000));
    QCOMPARE(json.exitCode(), 0);
    QJsonParseError parseError;
    const QJsonObject document =
        QJsonDocument::fromJson(json.readAllStandardOutput(), &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(document.value(QStringLiteral("location")).toString(), music);
    const QJsonArray tracks = document.value(QStringLiteral("tracks")).toArray();
    QCOMPARE(tracks.size(), 3);
    int counted = 0;
    const QJsonObject counts = document.value(QStringLiteral("counts")).toObject();
    for (const QString &key : counts.keys())
        counted += counts.value(key).toInt();
    QCOMPARE(counted, 3);
    for (const QJsonValue &value : tracks) {
        const QJsonObject track = value.toObject();
        QVERIFY(QFileInfo::exists(track.value(QStringLiteral("path")).toString()));
        QVERIFY(!track.value(QStringLiteral("status")).toString().isEmpty());
        QVERIFY(track.value(QStringLiteral("tags")).isArray());
    }

    QCOMPARE(hashes(), before);
}

void TestHeadlessRun::secondRunIsRefused()
{
    // Another run (a window, or a shell) works on the same step state.
    RunLock other;
    QVERIFY(other.tryLock());
    QProcess process;
    start(process, {QStringLiteral("--check"), music});
    QVERIFY(finish(process, 60000));
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(error.contains(QStringLiteral("Another run is working (process %1)")
                                .arg(QCoreApplication::applicationPid())),
             qPrintable(error));
    QCOMPARE(server.requestCount(), 0);
    other.unlock();
}

void TestHeadlessRun::interruptStopsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::addRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::addRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestHeadlessRun::interruptStopsCleanly()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    // The availability check hangs, so the run is surely under way when the
    // signal comes.
    server.setDefaultResponse(QStringLiteral("/v2/lookup"),
                              TestHttpResponse::withStatus(400).delayFirstByte(60000));
    QProcess process;
    start(process, {QStringLiteral("--check"), music});
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(QStringLiteral("/v2/lookup")) > 0, 30000);
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(finish(process, 30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestHeadlessRun)
#include "tst_headlessrun.moc"
