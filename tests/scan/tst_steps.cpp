/*
 * Tests Steps, which cuts a large music library into a series of steps made of whole directories.
 * It keeps the series across runs in QSettings keys and in a step-list file. A test builds file
 * paths with library(), hands them to prepareStep on a Steps bound to a RunSource, then reads the
 * current and total step and the stored keys; finishCurrentStep moves the series on. New Steps
 * objects stand in for restarts, so only the stored state links one run to the next. init empties
 * that state before every test, and the helpers check that steps hold whole directories and
 * whether any key is left.
 */
#include "scan/steps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Also the location getDir is expected to store for the default source that init sets.
const QString musicRoot = QStringLiteral("/nonexistent-music");

// Where the test's steps belong.
RunSource source;

// Paths only: the cut never touches the disk, so a library of 25,000 files
// costs nothing to make.
QList<QFileInfo> library(int fileCount, int filesPerDir, const QString &prefix = QString())
{
    QList<QFileInfo> files;
    files.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        // With filesPerDir 10, i = 1234 gives musicRoot + "/d00123/track004.mp3". A prefix goes
        // before the "d", as in "/a-new-d00000/track000.mp3". The zero padding keeps string order
        // the same as numeric order.
        files.append(QFileInfo(QStringLiteral("%1/%2d%3/track%4.mp3")
                                   .arg(musicRoot, prefix)
                                   .arg(i / filesPerDir, 5, 10, QLatin1Char('0'))
                                   .arg(i % filesPerDir, 3, 10, QLatin1Char('0'))));
    }
    // The source lists in file-system order, not sorted.
    std::reverse(files.begin(), files.end());
    return files;
}

QSet<QString> pathsOf(const QList<QFileInfo> &files)
{
    // Sets of absolute paths, so comparisons ignore the order in which a step comes back.
    QSet<QString> paths;
    for (const QFileInfo &info : files)
        paths.insert(info.absoluteFilePath());
    return paths;
}

// Every directory that has a file in the step has all of its files there.
bool holdsWholeDirectories(const QList<QFileInfo> &step, const QList<QFileInfo> &all)
{
    // Counts files per parent folder in both lists. A step that split a folder shows a smaller
    // count for that folder than the library does. Folders absent from the step are not checked.
    QHash<QString, int> inStep;
    for (const QFileInfo &info : step)
        ++inStep[info.absolutePath()];
    QHash<QString, int> inAll;
    for (const QFileInfo &info : all)
        ++inAll[info.absolutePath()];
    for (auto it = inStep.cbegin(); it != inStep.cend(); ++it) {
        if (inAll.value(it.key()) != it.value())
            return false;
    }
    return true;
}

bool stateStored()
{
    QSettings settings;
    // True if any of the four keys a series uses is still present. Tests expect none after a
    // series closes or when no steps are needed.
    return settings.contains(QStringLiteral("stepsDir")) ||
           settings.contains(QStringLiteral("stepsNext")) ||
           settings.contains(QStringLiteral("stepsTotal")) ||
           settings.contains(QStringLiteral("stepsTotalFiles"));
}

} // namespace

class TestSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstStep_data();
    void firstStep();
    void seriesResumesAcrossRestarts();
    void continuingStepThreeOfFive();
    void nextStoredAsOneStartsAgain();
    void otherLocationStartsAgain();
    void appleMusicLocation();
    void unwritableStepList();
    void dirDisplay_data();
    void dirDisplay();
};

void TestSteps::initTestCase()
{
    // Naming the organization and application gives QSettings and AppDataLocation a store of their
    // own for this test.
    QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_steps"));
}

void TestSteps::init()
{
    // Each test starts with no stored series: clearStep runs on a throwaway Steps, the app data
    // folder is removed, and source is reset to the default folder.
    Steps().clearStep();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    source = RunSource::folder(musicRoot);
}

void TestSteps::firstStep_data()
{
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("filesPerDir");
    QTest::addColumn<int>("total");

    // The rows pin down where series begin: 1000 files need no steps, 1001 need two and 2500 need
    // three, while 10,000 and 25,000 both give ten. A single folder of 1500 files is expected to
    // give no steps at all.
    QTest::addRow("1000 files, no steps") << 1000 << 10 << 0;
    QTest::addRow("1001 files, two steps") << 1001 << 10 << 2;
    QTest::addRow("2500 files, three steps") << 2500 << 12 << 3;
    QTest::addRow("10,000 files, ten steps") << 10000 << 10 << 10;
    QTest::addRow("25,000 files, ten steps") << 25000 << 10 << 10;
    QTest::addRow("one directory of 1500 files, no steps") << 1500 << 1500 << 0;
}

void TestSteps::firstStep()
{
    QFETCH(int, fileCount);
    QFETCH(int, filesPerDir);
    QFETCH(int, total);

    const QList<QFileInfo> files = library(fileCount, filesPerDir);
    Steps steps(source);
    const QList<QFileInfo> step = steps.prepareStep(files);

    QCOMPARE(steps.getTotalFiles(), fileCount);
    QCOMPARE(steps.getTotal(), total);
    // With no steps the whole library is the run: current is 0 and nothing is stored or written.
    if (total == 0) {
        QCOMPARE(steps.getCurrent(), 0);
        QCOMPARE(pathsOf(step), pathsOf(files));
        QVERIFY(!stateStored());
        QVERIFY(!QFile::exists(Steps::getStepListPath()));
        return;
    }

    QCOMPARE(steps.getCurrent(), 1);
    // Whole folders can stretch a step past the even share by at most one folder. For 2500 files
    // in three steps perStep is 833, so with 12-file folders a step must hold 833 to 845 files.
    const int perStep = fileCount / total;
    QVERIFY2(step.size() >= perStep && step.size() <= perStep + filesPerDir,
             qPrintable(QString::number(step.size())));
    QVERIFY(holdsWholeDirectories(step, files));
    // The first step starts at the beginning of the sorted library.
    QCOMPARE(step.first().absoluteFilePath(), musicRoot + QStringLiteral("/d00000/track000.mp3"));

    // Starting a series stores its location, a next step of 1, and the totals it was cut for.
    QCOMPARE(Steps::getDir(), musicRoot);
    QCOMPARE(Steps::getNext(), 1);
    QCOMPARE(Steps::getLastTotal(), total);
    QCOMPARE(Steps::getLastTotalFiles(), fileCount);
}

void TestSteps::seriesResumesAcrossRestarts()
{
    const QList<QFileInfo> files = library(3200, 10);
    QSet<QString> seen;
    int runs = 0;

    // Each run is a fresh Steps, as after a restart; only the settings and the
    // step list carry the series over.
    for (int expectedStep = 1; expectedStep <= 4; ++expectedStep) {
        // 3200 files in folders of ten are expected to make four steps. Finishing each step before
        // the next Steps is built is what carries the series forward.
        Steps steps(source);
        const QList<QFileInfo> step = steps.prepareStep(files);
        QCOMPARE(steps.getTotal(), 4);
        QCOMPARE(steps.getCurrent(), expectedStep);
        QVERIFY(!step.isEmpty());
        QVERIFY(holdsWholeDirectories(step, files));
        const QSet<QString> paths = pathsOf(step);
        QVERIFY2(!paths.intersects(seen), "a file came back in a later step");
        seen.unite(paths);
        ++runs;
        steps.finishCurrentStep();
    }

    QCOMPARE(runs, 4);
    // Together with the disjoint check above, every file lands in exactly one of the four steps.
    QCOMPARE(seen, pathsOf(files));
    // The last step closes the series.
    QVERIFY(!stateStored());
    QVERIFY(!QFile::exists(Steps::getStepListPath()));
}

void TestSteps::continuingStepThreeOfFive()
{
    const QList<QFileInfo> files = library(5000, 10);

    // Steps 1 and 2 of an earlier session: the first 400 directories are done.
    QList<QFileInfo> done;
    QSet<QString> donePaths;
    for (const QFileInfo &info : files) {
        // String comparison against "/d00200" selects folders d00000 to d00199: 200 folders of ten
        // files, which gives the 2000 checked below.
        if (info.absolutePath() < musicRoot + QStringLiteral("/d00200")) {
            done.append(info);
            donePaths.insert(info.absoluteFilePath());
        }
    }
    QCOMPARE(done.size(), 2000);
    {
        // Writes the keys of a series standing at step 3 of 5. The braces end the QSettings
        // object, so its values are written out before Steps reads them.
        QSettings settings;
        settings.setValue(QStringLiteral("stepsDir"), musicRoot);
        settings.setValue(QStringLiteral("stepsNext"), 3);
        settings.setValue(QStringLiteral("stepsTotal"), 5);
        settings.setValue(QStringLiteral("stepsTotalFiles"), 5000);
    }
    QDir().mkpath(QFileInfo(Steps::getStepListPath()).absolutePath());
    QFile list(Steps::getStepListPath());
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Text));
    // The step list holds the finished files, one absolute UTF-8 path per line.
    for (const QFileInfo &info : qAsConst(done))
        list.write(info.absoluteFilePath().toUtf8() + '\n');
    list.close();

    // Meanwhile the library gained a folder that sorts before everything left.
    QList<QFileInfo> grown = files + library(10, 10, QStringLiteral("a-new-"));

    // The run is expected to continue at step 3 without the 2000 listed files, to take the new
    // folder in this step, and to report a total of 6 for the grown library.
    Steps steps(source);
    const QList<QFileInfo> step = steps.prepareStep(grown);
    QCOMPARE(steps.getCurrent(), 3);
    QCOMPARE(steps.getTotal(), 6);
    QVERIFY(!pathsOf(step).intersects(donePaths));
    QVERIFY(pathsOf(step).contains(musicRoot + QStringLiteral("/a-new-d00000/track000.mp3")));
    QVERIFY(holdsWholeDirectories(step, grown));
    // The stored series is left as it was.
    QCOMPARE(Steps::getNext(), 3);
    QCOMPARE(Steps::getLastTotal(), 5);
}

void TestSteps::nextStoredAsOneStartsAgain()
{
    const QList<QFileInfo> files = library(2000, 10);
    // 2000 files start a series, but finishCurrentStep is never called, so nothing marks step 1 as
    // done.
    Steps first(source);
    const QList<QFileInfo> step = first.prepareStep(files);
    // The first step was never finished: a second run cuts the same step.
    Steps again(source);
    QCOMPARE(pathsOf(again.prepareStep(files)), pathsOf(step));
    QCOMPARE(again.getCurrent(), 1);
}

void TestSteps::otherLocationStartsAgain()
{
    const QList<QFileInfo> files = library(2000, 10);
    Steps first(source);
    first.prepareStep(files);
    first.finishCurrentStep();
    QCOMPARE(Steps::getNext(), 2);

    // A different folder does not resume the musicRoot series. It restarts at step 1, stores its
    // own location and drops the old step list.
    Steps other(RunSource::folder(QStringLiteral("/elsewhere")));
    other.prepareStep(files);
    QCOMPARE(other.getCurrent(), 1);
    QCOMPARE(Steps::getDir(), QStringLiteral("/elsewhere"));
    QVERIFY(!QFile::exists(Steps::getStepListPath()));
}

void TestSteps::appleMusicLocation()
{
    Steps steps(RunSource::appleMusic());
    // 1200 files are enough to start a series, so the location gets stored. For
    // RunSource::appleMusic() that is a marker rather than a path, and it is shown by name.
    steps.prepareStep(library(1200, 10));
    QCOMPARE(Steps::getDir(), QStringLiteral("<iTunes>"));
    QCOMPARE(Steps::getDirDisplay(), QStringLiteral("Apple Music Library"));
}

void TestSteps::unwritableStepList()
{
    const QList<QFileInfo> files = library(2000, 10);
    // A directory where the list should be: it can be neither read nor appended.
    QVERIFY(QDir().mkpath(Steps::getStepListPath()));
    Steps steps(source);
    const QList<QFileInfo> step = steps.prepareStep(files);
    // finishCurrentStep warns that it cannot write the list, yet it still advances next to 2.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error opening file for writing"));
    steps.finishCurrentStep();
    QCOMPARE(Steps::getNext(), 2);

    // The lost record only means the files are offered again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read the step list"));
    Steps next(source);
    const QList<QFileInfo> second = next.prepareStep(files);
    QCOMPARE(next.getCurrent(), 2);
    QCOMPARE(pathsOf(second), pathsOf(files));
    // Removes the directory put where the list goes, so it does not outlive this test.
    QDir(Steps::getStepListPath()).removeRecursively();
}

void TestSteps::dirDisplay_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    const QString home = QDir::homePath();
    QTest::addRow("apple music") << QStringLiteral("<iTunes>")
                                 << QStringLiteral("Apple Music Library");
    QTest::addRow("under home") << home + QStringLiteral("/Music/Rock")
                                << QStringLiteral("Music/Rock");
    // A path equal to home is not shortened.
    QTest::addRow("home itself") << home << home;
    // home + "2/Music" begins with the text of home but is not inside it, so it is shown whole;
    // this row requires matching by folder, not by string prefix.
    QTest::addRow("sibling sharing the prefix")
        << home + QStringLiteral("2/Music") << home + QStringLiteral("2/Music");
    QTest::addRow("elsewhere") << QStringLiteral("/srv/music") << QStringLiteral("/srv/music");
}

void TestSteps::dirDisplay()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // getDirDisplay works from the stored stepsDir, so writing that key is enough to test it.
    QSettings().setValue(QStringLiteral("stepsDir"), stored);
    QCOMPARE(Steps::getDirDisplay(), shown);
}

QTEST_GUILESS_MAIN(TestSteps)
#include "tst_steps.moc"
