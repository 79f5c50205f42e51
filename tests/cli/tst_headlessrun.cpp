#include "app/runlock.h"
#include "fix/trackremover.h"
#include "scan/steps.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/coldrivers.h"
#include "support/fpcalcstandin.h"
#include "support/musicbrainzanswers.h"
#include "support/standinlibrary.h"
#include "support/testhttpserver.h"
#include "tagfile/changejournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <unistd.h>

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
    void progressOnATerminal();
    void secondRunIsRefused();
    void interruptStopsCleanly_data();
    void interruptStopsCleanly();
    void interruptedApplyLeavesWholeFiles();
    void checkThenApply();
    void largeLibraryIsDoneInSteps();
    void duplicateThatCannotMoveIsReported();
    void nothingToUndo();
    void applyThenUndo();
    void repairedLibraryCheckedInAFreshHome();

private:
    // The system environment with no display and all five service URLs set to server.
    QProcessEnvironment environment() const;
    void start(QProcess &process, const QStringList &arguments);
    // SHA-1 of every file under music, hidden ones included, keyed by path; comparing two
    // snapshots shows whether a run wrote anything.
    QMap<QString, QByteArray> hashes() const;
    // The local server answers from this process's event loop, so waiting must
    // keep it turning.
    static bool finish(QProcess &process, int timeout);

    // A run over a library the services know, as a user makes it.
    QProcessEnvironment libraryEnvironment() const;
    // Starts the binary with libraryEnvironment and waits up to timeout milliseconds. It returns
    // false if the process did not start or did not end in time, and leaves the exit code for the
    // caller to check.
    bool finishLibraryRun(QProcess &process, const QStringList &arguments, int timeout = 240000);

    // Holds every folder the tests make; removed when the test object is destroyed.
    QTemporaryDir root;
    // The three-file folder made by initTestCase, for runs the services know nothing about.
    QString music;
    TestHttpServer server;
    // Separate from server, so library runs can count their own requests, as checkThenApply does
    // after clearRequests.
    TestHttpServer libraryServer;
    // Created by the first init only and then reused, with its folder, by every later test.
    std::unique_ptr<StandInLibrary> library;
    QString libraryMusic;
    // The same library, untouched, for a run that is interrupted.
    QString spareMusic;
};

QProcessEnvironment TestHeadlessRun::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As over ssh to a machine without a desktop.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // All services share the one server, so requestCount there covers every request a run makes.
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
    // QDir::Hidden makes a hidden file added under music show up as a difference between
    // snapshots.
    QDirIterator it(music, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is left out of the snapshot.
        if (file.open(QIODevice::ReadOnly))
            result.insert(it.filePath(),
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return result;
}

QProcessEnvironment TestHeadlessRun::libraryEnvironment() const
{
    QProcessEnvironment environment = this->environment();
    library->addTo(environment);
    return environment;
}

bool TestHeadlessRun::finishLibraryRun(QProcess &process, const QStringList &arguments, int timeout)
{
    process.setProcessEnvironment(libraryEnvironment());
    process.start(QStringLiteral(SORVANEL_APP_BINARY), arguments);
    return process.waitForStarted() && finish(process, timeout);
}

bool TestHeadlessRun::finish(QProcess &process, int timeout)
{
    // A process that has already exited would never emit finished again, and a spy made now would
    // only wait out the timeout.
    if (process.state() == QProcess::NotRunning)
        return true;
    // QSignalSpy::wait runs an event loop while it waits, unlike waitForFinished, so the local
    // servers in this process keep answering the child.
    QSignalSpy finished(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    // False if finished did not arrive within timeout milliseconds.
    return finished.wait(timeout);
}

void TestHeadlessRun::initTestCase()
{
    // The spy on QProcess::finished can only record an ExitStatus argument once the type is
    // registered.
    qRegisterMetaType<QProcess::ExitStatus>();
    // The lock a second run looks for is in the program's data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Sorvanel"));
    // With these names, the QSettings that init writes and the folders this process looks up are
    // under Sorvanel's own names.
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvanel"));
    QVERIFY(root.isValid());
    QVERIFY(server.isListening());
    // Duplicates an earlier run of these tests moved away would stand in the
    // way of this run's.
    QDir(TrackRemover::removedTracksFolder()).removeRecursively();
    // Files 01 and 02 go in First and 03 in Second, all tagged with album "First" and artist
    // "Ann"; make returns an empty path on failure.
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

namespace {

bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below from is kept and put under to: for example from/A/1.mp3 becomes
        // to/A/1.mp3.
        const QString target = to + path.mid(from.size());
        // Stops at the first failure. QFile::copy also fails when the target already exists, so to
        // should start empty.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty content, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestHeadlessRun::init()
{
    // Built on the first init only. A failure here fails the test that was about to run.
    if (!library) {
        library = std::make_unique<StandInLibrary>(libraryServer);
        libraryMusic = root.filePath(QStringLiteral("Library/Music"));
        spareMusic = root.filePath(QStringLiteral("Spare/Music"));
        QVERIFY(library->make(libraryMusic));
        // An untouched copy, since the tests that apply change libraryMusic in place.
        QVERIFY(copyFolder(libraryMusic, spareMusic));
        // Every option a user may want, as a run from a shell sees them.
        QSettings settings;
        // Saved as true, so a run without --set has all four options on.
        for (const char *key : {"albumart", "genre", "lyrics", "duplicates"})
            settings.setValue(QLatin1String(key), true);
    }
    // The availability check of the run: both services answer a bare request
    // with "400 Bad Request" when they are up. AcoustID answers a lookup as
    // it does for songs it does not know.
    server.setHandler(QStringLiteral("/v2/lookup"), [](const TestHttpRequest &request) {
        // POST is the lookup itself; any other method is the bare availability request, which gets
        // 400 as a working service does.
        return request.method == "POST"
                   ? TestHttpResponse::ok(AcoustIdStandIn::answer({}), "application/json")
                   : TestHttpResponse::withStatus(400);
    });
    // Answered when no handler is set, as runThatCannotWork and interruptStopsCleanly arrange.
    server.setDefaultResponse(QStringLiteral("/v2/lookup"), TestHttpResponse::withStatus(400));
    server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
    // Counts start from zero in each test, so requestCount shows only that test's requests.
    server.clearRequests();
}

void TestHeadlessRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // "x" is never a real folder, but these mistakes are expected to be caught first.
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
    // Exit code 1 is what a usage mistake ends with, unlike 2 for a run that cannot work.
    QCOMPARE(process.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The usage text follows the reason.
    QVERIFY2(error.contains(QStringLiteral("--check [--json]")), qPrintable(error));
    // Arguments are rejected before any service is asked.
    QCOMPARE(server.requestCount(), 0);
}

void TestHeadlessRun::runThatCannotWork_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QString>("reason");
    QTest::addRow("path that does not exist") << "nowhere" << false << "does not exist";
    QTest::addRow("a file that is no list") << "First/01.mp3" << false << "neither a folder";
    // An empty path stands for an empty temporary folder rather than a path under music.
    QTest::addRow("no music") << "" << false << "couldn't find any music files";
    // "." is music itself, whose files are fine; only the service fails.
    QTest::addRow("service down") << "." << true << "AcoustID API is not working";
}

void TestHeadlessRun::runThatCannotWork()
{
    QFETCH(QString, path);
    QFETCH(bool, serviceDown);
    QFETCH(QString, reason);
    QTemporaryDir empty;
    // For example "First/01.mp3" becomes music + "/First/01.mp3".
    const QString argument = path.isEmpty() ? empty.path() : music + QLatin1Char('/') + path;
    if (serviceDown) {
        // With no handler, every lookup request, the availability check included, gets the 503
        // default.
        server.setHandler(QStringLiteral("/v2/lookup"), {});
        server.setDefaultResponse(QStringLiteral("/v2/lookup"), TestHttpResponse::withStatus(503));
    }
    QProcess process;
    start(process, {QStringLiteral("--check"), argument});
    QVERIFY(finish(process, 60000));
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    // Exit code 2 with nothing on standard output: the run ends before any report.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestHeadlessRun::checkReportsAndChangesNothing()
{
    // Compared with hashes() at the end, to show that --check writes no file.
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
    // With standard error not a terminal, progress lines are not rewritten with carriage returns.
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
    // The per-status counts must add up to the three tracks, whatever the statuses are.
    for (const QString &key : counts.keys())
        counted += counts.value(key).toInt();
    QCOMPARE(counted, 3);
    for (const QJsonValue &value : tracks) {
        const QJsonObject track = value.toObject();
        // JSON paths are full paths that exist, unlike the relative ones in the text report.
        QVERIFY(QFileInfo::exists(track.value(QStringLiteral("path")).toString()));
        QVERIFY(!track.value(QStringLiteral("status")).toString().isEmpty());
        QVERIFY(track.value(QStringLiteral("tags")).isArray());
    }

    QCOMPARE(hashes(), before);
}

void TestHeadlessRun::progressOnATerminal()
{
    // Standard error on a terminal, as in an ssh session; the report to a file.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    // script(1) is the only way here to give the run a terminal; without it the test is skipped
    // rather than failed.
    if (script.isEmpty())
        QSKIP("No script(1) to give the run a terminal");
    const QString report = root.filePath(QStringLiteral("report.txt"));
    // Wraps text in single quotes for the shell, turning each ' into '\'': it's becomes 'it'\''s'.
    auto quoted = [](const QString &text) -> QString {
        return QLatin1Char('\'') +
               QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
               QLatin1Char('\'');
    };
    const QString command = quoted(QStringLiteral(SORVANEL_APP_BINARY)) +
                            QStringLiteral(" --check ") + quoted(music) + QStringLiteral(" > ") +
                            quoted(report);
    QProcess process;
    process.setProcessEnvironment(environment());
    // -q keeps script quiet, -e passes on the command's exit code, -c runs the command, and
    // /dev/null throws the typescript away; what the terminal received comes out on script's
    // standard output.
    process.start(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(process.waitForStarted());
    QVERIFY(finish(process, 120000));
    const QByteArray terminal = process.readAllStandardOutput();
    QVERIFY2(process.exitCode() == 0, terminal.constData());
    // One line, rewritten in place: back to its start and cleared each time.
    QVERIFY2(terminal.contains("\r\033[KReading files metadata"), terminal.constData());
    // At least three rewrites, so the line is updated more than once.
    QVERIFY2(terminal.count("\r\033[K") >= 3, terminal.constData());
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("Tracks: 3"), text.constData());
    // Standard output went to the file, so the report has none of the terminal's carriage returns.
    QVERIFY(!text.contains('\r'));
}

void TestHeadlessRun::secondRunIsRefused()
{
    // Another run (a window, or a shell) works on the same step state.
    RunLock other;
    // The lock is taken by this test process, so the refusal must name this process's pid.
    QVERIFY(other.tryLock());
    QProcess process;
    start(process, {QStringLiteral("--check"), music});
    QVERIFY(finish(process, 60000));
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(error.contains(QStringLiteral("Another run is working (process %1)")
                                .arg(QCoreApplication::applicationPid())),
             qPrintable(error));
    // The refused run asks no service.
    QCOMPARE(server.requestCount(), 0);
    other.unlock();
}

void TestHeadlessRun::interruptStopsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    // The exit codes follow the shell's 128 plus the signal number: 130 for SIGINT (2), 143 for
    // SIGTERM (15).
    QTest::addRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::addRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestHeadlessRun::interruptStopsCleanly()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    // The availability check hangs, so the run is surely under way when the
    // signal comes.
    server.setHandler(QStringLiteral("/v2/lookup"), {});
    // The default 400 answer is held back for 60 seconds before its first byte.
    server.setDefaultResponse(QStringLiteral("/v2/lookup"),
                              TestHttpResponse::withStatus(400).delayFirstByte(60000));
    QProcess process;
    start(process, {QStringLiteral("--check"), music});
    // Once a lookup has reached the server, the run has started its work, so the signal is sent
    // during it.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(QStringLiteral("/v2/lookup")) > 0, 30000);
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(finish(process, 30000));
    // NormalExit with 130 or 143 means the program caught the signal and ended itself, rather than
    // being killed by it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestHeadlessRun::interruptedApplyLeavesWholeFiles()
{
    QMap<QString, QByteArray> before;
    // The spare copy is used here because this run changes it, and only this test uses it.
    QDirIterator it(spareMusic, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        before.insert(path, contentOf(path));
    }
    QProcess process;
    process.setProcessEnvironment(libraryEnvironment());
    process.start(QStringLiteral(SORVANEL_APP_BINARY), {QStringLiteral("--apply"), spareMusic});
    QVERIFY(process.waitForStarted());
    QString error;
    // Interrupted the moment the files start being written: the whole apply of
    // these few small files takes a few milliseconds, so the signal goes from
    // the handler of the very output that announces it, not from a poll.
    bool interrupted = false;
    // Standard error is gathered as it comes. The signal is sent once, on the first output that
    // contains "Applying changes".
    connect(&process, &QProcess::readyReadStandardError, this, [&] {
        error += QString::fromLocal8Bit(process.readAllStandardError());
        if (!interrupted && error.contains(QStringLiteral("Applying changes"))) {
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
            interrupted = true;
        }
    });
    // Waits up to 180 seconds for the run to get to applying.
    QTRY_VERIFY_WITH_TIMEOUT(interrupted, 180000);
    QVERIFY(finish(process, 60000));
    // Adds whatever standard error arrived after the last handler call.
    error += QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 130, qPrintable(error));
    const QString summary = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(summary.contains(QStringLiteral("Stopped before every change was applied")),
             qPrintable(summary));

    // Each file is as it was, or saved whole: its new title read back, its
    // audio the same.
    int saved = 0;
    for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
        const QString &path = entry.key();
        if (!QFileInfo::exists(path))
            continue; // the duplicate, moved whole
        // A file identical to its copy from before was never written.
        if (contentOf(path) == entry.value())
            continue;
        ++saved;
        const QStringList properties = AudioFixtures::getProperties(path);
        // "song a1" became "Song A1".
        QVERIFY2(properties.filter(QRegularExpression(QStringLiteral("^TITLE=Song [AB][1-6]$")))
                         .size() == 1,
                 qPrintable(path + QLatin1Char(' ') + properties.join(' ')));
        // The same file in libraryMusic, found by the path under the folder, is the reference for
        // the audio.
        QCOMPARE(AudioFixtures::getAudioHash(path),
                 AudioFixtures::getAudioHash(libraryMusic + path.mid(spareMusic.size())));
    }
    // Fewer than the twelve files a full apply fixes shows that the stop came before the end.
    QVERIFY(saved < 12);
}

void TestHeadlessRun::checkThenApply()
{
    QProcess json;
    QVERIFY(finishLibraryRun(json,
                             {QStringLiteral("--check"), QStringLiteral("--json"), libraryMusic}));
    QCOMPARE(json.exitCode(), 0);
    const QJsonObject report = QJsonDocument::fromJson(json.readAllStandardOutput()).object();
    QStringList releases;
    // Each album's release id; sorted so that the order of albums in the report does not matter.
    for (const QJsonValue &album : report.value(QStringLiteral("albums")).toArray())
        releases << album.toObject()
                        .value(QStringLiteral("release"))
                        .toObject()
                        .value(QStringLiteral("id"))
                        .toString();
    releases.sort();
    QCOMPARE(releases, (QStringList{QStringLiteral("rel-a1"), QStringLiteral("rel-b1")}));
    const QJsonObject counts = report.value(QStringLiteral("counts")).toObject();
    QCOMPARE(counts.value(QStringLiteral("readytofix")).toInt(), 12);
    QCOMPARE(counts.value(QStringLiteral("duplicate")).toInt(), 1);
    for (const QJsonValue &value : report.value(QStringLiteral("tracks")).toArray()) {
        const QJsonObject track = value.toObject();
        if (track.value(QStringLiteral("status")).toString() != QLatin1String("readytofix"))
            continue;
        // The proposed title, in the file's own lower case until now.
        bool titled = false;
        for (const QJsonValue &tag : track.value(QStringLiteral("tags")).toArray()) {
            const QJsonObject object = tag.toObject();
            if (object.value(QStringLiteral("name")).toString() != QLatin1String("title"))
                continue;
            const QString old = object.value(QStringLiteral("old")).toString();
            // The proposed title is "Song " plus the old title's rest in upper case: "song a1"
            // gives mid(5) "a1" and so "Song A1". If a track has more than one title tag, the last
            // one decides.
            titled = object.value(QStringLiteral("changed")).toBool() &&
                     object.value(QStringLiteral("new")).toString() ==
                         QStringLiteral("Song ") + old.mid(5).toUpper();
        }
        QVERIFY2(titled, qPrintable(track.value(QStringLiteral("path")).toString()));
    }

    // Counts from here cover only the apply below.
    libraryServer.clearRequests();
    QProcess apply;
    QVERIFY(finishLibraryRun(apply,
                             {QStringLiteral("--apply"),
                              QStringLiteral("--set"),
                              QStringLiteral("lyrics=off"),
                              libraryMusic}));
    const QString summary = QString::fromUtf8(apply.readAllStandardOutput());
    QVERIFY2(apply.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(apply.readAllStandardError())));
    QVERIFY2(summary.contains(QStringLiteral("Fixed: 12")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Duplicates moved: 1")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Errors: 0")), qPrintable(summary));
    // With lyrics off for this run, /api/get must get no request.
    QCOMPARE(libraryServer.requestCount(QStringLiteral("/api/get")), 0);
    // The saved settings were not touched by the run's own choice.
    QCOMPARE(QSettings().value(QStringLiteral("lyrics")).toBool(), true);

    QProcess again;
    // The check also turns lyrics off, matching the apply, so the tracks are compared under the
    // same options.
    QVERIFY(finishLibraryRun(again,
                             {QStringLiteral("--check"),
                              QStringLiteral("--json"),
                              QStringLiteral("--set"),
                              QStringLiteral("lyrics=off"),
                              libraryMusic}));
    const QJsonObject after = QJsonDocument::fromJson(again.readAllStandardOutput()).object();
    const QJsonObject afterCounts = after.value(QStringLiteral("counts")).toObject();
    // All twelve must now be found fixed, and the report lists twelve tracks because the duplicate
    // left the folder.
    QVERIFY2(afterCounts.value(QStringLiteral("alreadyfixed")).toInt() == 12,
             QJsonDocument(afterCounts).toJson().constData());
    QCOMPARE(after.value(QStringLiteral("tracks")).toArray().size(), 12);
}

void TestHeadlessRun::largeLibraryIsDoneInSteps()
{
    // A thousand and one files in two folders: more than one run takes. The
    // same small file under many names keeps it quick, and an fpcalc that
    // finds no fingerprint spares the lookups.
    QTemporaryDir large;
    QVERIFY(large.isValid());
    // make without tags or a seed gives one small file, which the loop below links under many
    // names.
    const QString source = AudioFixtures::make(AudioFixtures::Mp3Id3v24, large.path(), "source");
    QVERIFY(!source.isEmpty());
    const QString library = large.filePath(QStringLiteral("Library"));
    for (int i = 0; i < 1001; ++i) {
        // Indexes 0 to 500 go to A (501 files) and 501 to 1000 to B (500 files).
        const QString folder = library + (i < 501 ? QStringLiteral("/A") : QStringLiteral("/B"));
        QVERIFY(QDir().mkpath(folder));
        // Zero-padded to four digits: 7 becomes 0007.mp3, so names sort in index order.
        const QString name = folder + QStringLiteral("/%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        // Hard links: link returns 0 on success, and every name shares the one file's data.
        QVERIFY(::link(QFile::encodeName(source).constData(),
                       QFile::encodeName(name).constData()) == 0);
    }
    FpcalcStandIn fpcalc;
    QVERIFY(fpcalc.isValid());
    // Output with a duration and no fingerprint, so no lookup follows.
    fpcalc.setOutput("DURATION=6\n");
    // Clears any step state saved by earlier runs, so this run starts at step 1.
    Steps().clearStep();

    QProcess process;
    start(process, {QStringLiteral("--check"), library});
    QVERIFY(finish(process, 240000));
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("1001 files: this run does step 1 of 2 (1 after it)")),
             qPrintable(error));
    // The first folder's files: a step never splits a folder.
    QCOMPARE(fpcalc.calls().size(), 501);
    QVERIFY(fpcalc.calls().first().contains(QLatin1String("/A/")));
    QCOMPARE(Steps::getLastTotal(), 2);
    // Cleared again so that later runs do not take up step 2 of this library.
    Steps().clearStep();
}

void TestHeadlessRun::duplicateThatCannotMoveIsReported()
{
    const QString locked = root.filePath(QStringLiteral("Locked/Music"));
    QVERIFY(library->make(locked));
    const QString duplicate = library->getDuplicate();
    // Even root cannot write into a folder the file system marks immutable.
    const QString removed = TrackRemover::removedTracksFolder();
    QVERIFY(QDir().mkpath(removed));
    // Runs even when the test fails or is skipped, so the folder can be written and removed by
    // later tests, such as applyThenUndo.
    const auto unlock = qScopeGuard([removed] {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), removed});
    });
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), removed});
    // If chattr could not set the flag, the folder stays writable and the test cannot be made.
    if (QFileInfo(removed).isWritable())
        QSKIP("No folder can be made read-only here");

    QProcess apply;
    QVERIFY(finishLibraryRun(apply, {QStringLiteral("--apply"), locked}));
    const QString summary = QString::fromUtf8(apply.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(apply.readAllStandardError());
    const QString reason = QStringLiteral("Removed by Sorvanel cannot be written");
    // Listed as a file that could not be saved is, with the log's entry in full.
    QVERIFY2(summary.contains(QStringLiteral("Duplicates moved: 0\nErrors: 1\n  ") +
                              QDir(locked).relativeFilePath(duplicate) + QStringLiteral(": ") +
                              reason + QLatin1Char('\n')),
             qPrintable(summary));
    QVERIFY2(
        errors.contains(
            QStringLiteral("Error: Cannot move %1 to %2: %3\n").arg(duplicate, removed, reason)),
        qPrintable(errors));
    // The duplicate stays where it was.
    QVERIFY(QFileInfo::exists(duplicate));
}

void TestHeadlessRun::nothingToUndo()
{
    // With no journal, there is nothing applied to undo.
    QDir(ChangeJournal::folder()).removeRecursively();
    QProcess list;
    start(list, {QStringLiteral("--undo-list")});
    QVERIFY(finish(list, 30000));
    QCOMPARE(list.exitCode(), 0);
    // Listing nothing is not an error: exit code 0, empty output, and the note on standard error.
    QCOMPARE(list.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(list.readAllStandardError()),
             QStringLiteral("There are no applied changes to undo\n"));

    QProcess undo;
    start(undo, {QStringLiteral("--undo")});
    QVERIFY(finish(undo, 30000));
    // Undoing with nothing to undo is an error: exit code 2, with the same text after "Error: ".
    QCOMPARE(undo.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(undo.readAllStandardError()),
             QStringLiteral("Error: There are no applied changes to undo\n"));
}

void TestHeadlessRun::applyThenUndo()
{
    QDir(ChangeJournal::folder()).removeRecursively();
    // An empty journal and an empty removed folder, so the list shows only this apply and the undo
    // moves back only its duplicate.
    QDir(TrackRemover::removedTracksFolder()).removeRecursively();
    const QString folder = root.filePath(QStringLiteral("Undo/Music"));
    QVERIFY(library->make(folder));
    // Every file's tags as TagLib reads them, by path.
    const auto tagsOf = [folder] {
        QMap<QString, QStringList> result;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            result.insert(path, AudioFixtures::getProperties(path));
        }
        return result;
    };
    const QMap<QString, QStringList> before = tagsOf();

    QProcess apply;
    QVERIFY(finishLibraryRun(apply, {QStringLiteral("--apply"), folder}));
    QVERIFY2(apply.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(apply.readAllStandardError())));
    QVERIFY(!QFileInfo::exists(library->getDuplicate()));
    QVERIFY(tagsOf() != before);

    QProcess list;
    start(list, {QStringLiteral("--undo-list")});
    QVERIFY(finish(list, 30000));
    QCOMPARE(list.exitCode(), 0);
    const QStringList lines =
        QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The one apply is the only journal entry, shown with its folder and what it changed.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(
                 QStringLiteral("  %1  12 files changed, 1 duplicate moved").arg(folder)),
             qPrintable(lines.first()));
    // It is not yet marked undone.
    QVERIFY(!lines.first().endsWith(QStringLiteral("undone")));

    QProcess undo;
    start(undo, {QStringLiteral("--undo")});
    QVERIFY(finish(undo, 60000));
    const QString errors = QString::fromLocal8Bit(undo.readAllStandardError());
    QVERIFY2(undo.exitCode() == 0, qPrintable(errors));
    // All twelve files are restored, the duplicate is moved back, and no file is left alone.
    QCOMPARE(QString::fromUtf8(undo.readAllStandardOutput()),
             QStringLiteral("Restored: 12\nDuplicates moved back: 1\nLeft alone: 0\n"));
    QVERIFY2(!errors.contains(QStringLiteral("Cannot undo")), qPrintable(errors));
    // Every file's tags are as before the apply, the duplicate's included.
    QCOMPARE(tagsOf(), before);

    QProcess listAgain;
    start(listAgain, {QStringLiteral("--undo-list")});
    QVERIFY(finish(listAgain, 30000));
    // The same entry is now marked undone.
    QVERIFY(QString::fromLocal8Bit(listAgain.readAllStandardOutput())
                .endsWith(QStringLiteral("  undone\n")));
}

void TestHeadlessRun::repairedLibraryCheckedInAFreshHome()
{
    // A library applied once names its recordings and release in its files:
    // checked again by a user with nothing cached, not even a fingerprint, no
    // file goes to fpcalc or to AcoustID, yet every track is found fixed.
    const QString album = root.filePath(QStringLiteral("Repaired/Cold Rivers"));
    QVERIFY(QDir().mkpath(album));
    QStringList songs;
    for (int i = 1; i <= 4; ++i) {
        // Four different songs, which AcoustID tells apart by their sound.
        songs << AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                     album,
                                     QStringLiteral("0%1").arg(i),
                                     {{QStringLiteral("title"), QStringLiteral("song %1").arg(i)}},
                                     {},
                                     30 + i);
        QVERIFY(!songs.last().isEmpty());
    }
    AcoustIdStandIn acoustId(server);
    ColdRivers::findOnOneAlbum(acoustId,
                               songs,
                               ColdRivers::artist(),
                               ColdRivers::release(),
                               QString(),
                               ColdRivers::releaseGroupId);
    // MusicBrainz answers for the release and the artist, from the same server.
    MusicBrainzAnswers::serve(server, ColdRivers::release());
    MusicBrainzAnswers::serve(server, ColdRivers::artist());

    QProcess apply;
    start(
        apply,
        {QStringLiteral("--apply"), QStringLiteral("--set"), QStringLiteral("lyrics=off"), album});
    QVERIFY(finish(apply, 240000));
    const QString summary = QString::fromUtf8(apply.readAllStandardOutput());
    QVERIFY2(apply.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(apply.readAllStandardError())));
    // The first apply fixes all four songs and writes what it found into them.
    QVERIFY2(summary.contains(QStringLiteral("Fixed: 4\n")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Errors: 0\n")), qPrintable(summary));

    // Another home: no settings, no caches, no run state of its own yet.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    FpcalcStandIn fpcalc;
    QVERIFY(fpcalc.isValid());
    QProcessEnvironment fresh = environment();
    // A new home and new XDG folders give the check no settings, caches, journal or step state.
    fresh.insert(QStringLiteral("HOME"), home.path());
    fresh.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    fresh.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    fresh.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    // From here the counts cover only the check.
    server.clearRequests();
    QProcess check;
    check.setProcessEnvironment(fresh);
    check.start(QStringLiteral(SORVANEL_APP_BINARY),
                {QStringLiteral("--check"),
                 QStringLiteral("--json"),
                 QStringLiteral("--set"),
                 QStringLiteral("duplicates=off"),
                 album});
    // Waits up to 120 seconds for the check to end.
    QVERIFY(check.waitForStarted() && finish(check, 120000));
    QVERIFY2(check.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(check.readAllStandardError())));
    const QJsonObject counts = QJsonDocument::fromJson(check.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("counts"))
                                   .toObject();
    // Every track, and only in that state.
    const QJsonObject allFixed{{QStringLiteral("alreadyfixed"), 4}};
    // QJsonObject equality requires alreadyfixed to be the only key, with 4.
    QVERIFY2(counts == allFixed, QJsonDocument(counts).toJson().constData());
    // No file was fingerprinted and AcoustID got no lookup, since the ids came from the files.
    QCOMPARE(fpcalc.calls(), QStringList());
    QCOMPARE(acoustId.lookups().size(), 0);
    // The release still places the tracks on the album: asked for once.
    QCOMPARE(server.requestCount(MusicBrainzAnswers::releasePath(ColdRivers::releaseId)), 1);
}

// Creates a QCoreApplication without a GUI and runs the slots in the order they are declared,
// which the tests' shared state depends on.
QTEST_GUILESS_MAIN(TestHeadlessRun)
#include "tst_headlessrun.moc"
