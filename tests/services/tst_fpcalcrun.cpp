/*
 * Tests FpcalcRun, which runs fpcalc on one audio file and reports a Chromaprint through its
 * finished signal. The runs use the real program, FpcalcStandIn with set output or a hang, or a
 * PATH with fpcalc taken out. Each case makes its audio file with AudioFixtures in one temporary
 * folder. It then waits through runOn, or watches finished with its own QSignalSpy. Chromaprint is
 * registered in initTestCase so the spy can hold it and value<Chromaprint>() can read it back. The
 * two hang tests check by process id that a run stopped early leaves no process behind.
 */
#include "services/acoustid/fpcalcrun.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/fpcalcstandin.h"
#include "support/osascriptstandin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Lets Chromaprint travel in a QVariant, which is how QSignalSpy stores each emitted argument.
Q_DECLARE_METATYPE(Chromaprint)

// One fpcalc run over one file, with the real fpcalc or a stand-in.
class TestFpcalcRun : public QObject
{
    Q_OBJECT

private slots:
    // Stops the whole case at once if the temporary folder could not be made or no real fpcalc is
    // found, since several tests run the real program.
    void initTestCase();

    void reads_data();
    void reads();
    void shortFileIsASuccess();
    void fileNameStartingWithADash();
    void stuckRunIsKilledInTime();
    void deletedRunLeavesNoProcess();

private:
    // Runs fpcalc on the file and waits for its answer.
    Chromaprint runOn(const QString &path, int timeoutMs = 30000);

    // Holds every fixture the tests make and is removed along with the test object.
    QTemporaryDir dir;
};

void TestFpcalcRun::initTestCase()
{
    qRegisterMetaType<Chromaprint>();
    QVERIFY(dir.isValid());
    QVERIFY(!FpcalcStandIn::realFpcalc().isEmpty());
}

// When finished already fired inside start() or never came, this returns a Chromaprint built from
// a marker text and -1. A broken run then fails the caller's QCOMPARE with a plain wrong value
// instead of hanging. The wait allows ten seconds beyond the run's own timeout, so a run stopped
// at its timeout still has time to report.
Chromaprint TestFpcalcRun::runOn(const QString &path, int timeoutMs)
{
    // The spy is attached before start() so no emission can be missed.
    FpcalcRun run(path);
    QSignalSpy finished(&run, &FpcalcRun::finished);
    run.start(timeoutMs);
    // Never from within start(): whoever started it connects first.
    if (!finished.isEmpty())
        return {"answered at once", -1};
    if (!finished.wait(timeoutMs + 10000))
        return {"no answer", -1};
    // First emission, first argument: the Chromaprint the run produced.
    return finished.at(0).at(0).value<Chromaprint>();
}

// Each row names which fpcalc runs and what FpcalcRun must make of its output. A duration that
// isn't a number reads as 0. The last DURATION and FINGERPRINT lines win, trimmed, so " 7 " gives
// 7 and " AQAC " gives AQAC. Unknown lines such as ERROR or FILE are ignored. No output at all
// gives 0 and an empty fingerprint.
void TestFpcalcRun::reads_data()
{
    QTest::addColumn<QString>("fpcalc");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QByteArray>("fingerprint");
    QTest::addRow("says no duration")
        << "stand-in" << QByteArray("DURATION=0\nFINGERPRINT=AQAAE0mUaEkSRZEGAA\n") << 0
        << QByteArray("AQAAE0mUaEkSRZEGAA");
    QTest::addRow("duration not a number")
        << "stand-in" << QByteArray("DURATION=six\nFINGERPRINT=AQAA\n") << 0 << QByteArray("AQAA");
    QTest::addRow("later lines win, others are ignored")
        << "stand-in"
        << QByteArray("ERROR: something\nDURATION=5\nFINGERPRINT=AQAB\nDURATION= 7 \n"
                      "FINGERPRINT= AQAC \nFILE=x\n")
        << 7 << QByteArray("AQAC");
    QTest::addRow("empty fingerprint")
        << "stand-in" << QByteArray("DURATION=6\nFINGERPRINT=\n") << 6 << QByteArray();
    QTest::addRow("missing fpcalc") << "none" << QByteArray() << 0 << QByteArray();
    // Chromaprint reads no Musepack: no output at all.
    QTest::addRow("Musepack") << "real" << QByteArray() << 0 << QByteArray();
}

void TestFpcalcRun::reads()
{
    QFETCH(QString, fpcalc);
    QFETCH(QByteArray, output);
    QFETCH(int, duration);
    QFETCH(QByteArray, fingerprint);

    // Only the "real" row takes the Musepack fixture, the one file the real fpcalc prints nothing
    // for; every other row uses an MP3.
    const QString path = AudioFixtures::make(
        fpcalc == QLatin1String("real") ? AudioFixtures::Musepack : AudioFixtures::Mp3Id3v24,
        dir.path(),
        QStringLiteral("song"));
    QVERIFY(!path.isEmpty());
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    QByteArray savedPath;
    if (fpcalc == QLatin1String("stand-in")) {
        standIn.setOutput(output, 0);
    } else if (fpcalc == QLatin1String("none")) {
        // PATH is saved so it can be put back after the run. The warning FpcalcRun logs when it
        // can't start fpcalc is expected, so it does not count as a failure.
        savedPath = qgetenv("PATH");
        qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("fpcalc")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^fpcalc"));
    }

    const Chromaprint made = runOn(path);
    // PATH is restored before any QCOMPARE, because a failing compare returns from the test and
    // would leave later tests without fpcalc.
    if (!savedPath.isEmpty())
        qputenv("PATH", savedPath);
    QCOMPARE(made.duration, duration);
    QCOMPARE(made.fingerprint, fingerprint);
    // Except when fpcalc is gone, FpcalcStandIn must have recorded exactly one call, made with the
    // path as given.
    if (fpcalc != QLatin1String("none"))
        QCOMPARE(standIn.calls(), QStringList{path});
}

// The real program is first run directly to confirm it exits with 3 and writes to stderr for this
// file. FpcalcRun must still return the full duration and the same fingerprint as
// AcoustIdStandIn::fingerprintOf, so that exit code is not treated as a failure.
void TestFpcalcRun::shortFileIsASuccess()
{
    // fpcalc 1.5 complains about every file under two minutes, with exit code
    // 3, and still prints what it found.
    const QString path =
        AudioFixtures::make(AudioFixtures::Flac, dir.path(), QStringLiteral("short"));
    QVERIFY(!path.isEmpty());
    QProcess real;
    real.start(FpcalcStandIn::realFpcalc(), {path});
    QVERIFY(real.waitForFinished(30000));
    QCOMPARE(real.exitCode(), 3);
    QVERIFY(!real.readAllStandardError().isEmpty());

    const Chromaprint made = runOn(path);
    QCOMPARE(made.duration, AudioFixtures::durationSeconds);
    QVERIFY(made.fingerprint.startsWith("AQAA"));
    QCOMPARE(made.fingerprint, AcoustIdStandIn::fingerprintOf(path));
}

// The bare relative name is passed while the fixture folder is current. calls() shows that
// FpcalcRun hands fpcalc "./-song.flac", a form that no longer begins with a dash.
void TestFpcalcRun::fileNameStartingWithADash()
{
    const QString path =
        AudioFixtures::make(AudioFixtures::Flac, dir.path(), QStringLiteral("-song"), {}, {}, 1);
    QVERIFY(!path.isEmpty());
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    const QString oldFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    // Taken for an option, fpcalc would print its usage and no fingerprint.
    const Chromaprint made = runOn(QStringLiteral("-song.flac"));
    // Restored before the checks, so a failed compare does not leave the following tests running
    // in the fixture folder.
    QVERIFY(QDir::setCurrent(oldFolder));
    QCOMPARE(standIn.calls(), QStringList{QStringLiteral("./-song.flac")});
    QCOMPARE(made.duration, AudioFixtures::durationSeconds);
    QCOMPARE(made.fingerprint, AcoustIdStandIn::fingerprintOf(path));
}

// With a 1000 ms timeout against a hanging process, finished must still come within ten seconds,
// with duration 0 and an empty fingerprint. A warning beginning "fpcalc still running after" is
// expected along the way.
void TestFpcalcRun::stuckRunIsKilledInTime()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    standIn.hang();
    FpcalcRun run(QStringLiteral("/stuck.mp3"));
    QSignalSpy finished(&run, &FpcalcRun::finished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^fpcalc still running after"));
    run.start(1000);
    // Waits until the hanging process is actually up, so first() below has an id to read.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.hangingProcesses().size(), 1, 10000);
    const qint64 pid = standIn.hangingProcesses().first();

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // Killed and waited for: not even a zombie is left.
    QVERIFY(FpcalcStandIn::isGone(pid));
    const Chromaprint made = finished.at(0).at(0).value<Chromaprint>();
    QCOMPARE(made.duration, 0);
    QVERIFY(made.fingerprint.isEmpty());
}

// Deleting a run whose 30 s timeout is still far off must return within five seconds and leave no
// process with that id. It must also never emit finished.
void TestFpcalcRun::deletedRunLeavesNoProcess()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    standIn.hang();
    QPointer<FpcalcRun> run = new FpcalcRun(QStringLiteral("/stuck.mp3"));
    QSignalSpy finished(run.data(), &FpcalcRun::finished);
    run->start(30000);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.hangingProcesses().size(), 1, 10000);
    const qint64 pid = standIn.hangingProcesses().first();
    QVERIFY(FpcalcStandIn::isRunning(pid));

    QElapsedTimer clock;
    clock.start();
    delete run.data();
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(FpcalcStandIn::isGone(pid));
    // Nobody asked for the answer any more.
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(TestFpcalcRun)
#include "tst_fpcalcrun.moc"
