/*
 * Runs the fingerprint queue, ChromaprintQueue, over audio made by AudioFixtures, with either the
 * real fpcalc or an FpcalcStandIn that can set its output, hang, slow down or count its calls.
 * Each test empties FingerprintCache first, so a track goes to fpcalc unless that same test
 * already fingerprinted its file. Results are checked in three places: on the Track, in the cache,
 * and in the list of fpcalc calls. The tests cover success and each way of failing, several tracks
 * at once within the queue's capacity, reuse of stored fingerprints across runs, refresh after the
 * program's own saves, and stop killing hung processes on a worker thread.
 */
#include "http/localcache.h"
#include "model/track.h"
#include "services/acoustid/chromaprintqueue.h"
#include "services/acoustid/fingerprintcache.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/fpcalcstandin.h"
#include "support/modelbuilder.h"
#include "support/osascriptstandin.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <vector>

// The fingerprint stage with the real fpcalc, or a stand-in where the real one
// cannot be made to fail.
class TestChromaprintQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fingerprintsEachTrack_data();
    void fingerprintsEachTrack();
    void severalAtOnceEachWithItsOwnAnswer();
    void unchangedFilesAreNotFingerprintedAgain();
    void ownSavesKeepTheirFingerprint();
    void stopKillsEveryFpcalc();

private:
    // Runs the tracks through a new queue on this thread; every track is
    // answered one way or the other.
    void runQueue(const QVector<Track *> &tracks, int *errors = nullptr);

    // Fixture files for every test go here and vanish with the object.
    QTemporaryDir dir;
};

namespace {

// The runs go side by side, so they start in no set order.
QStringList sorted(QStringList files)
{
    // Sorting both sides lets a call list be compared with a path list whatever order the runs
    // started in.
    files.sort();
    return files;
}

} // namespace

void TestChromaprintQueue::initTestCase()
{
    QVERIFY(dir.isValid());
    // Stops the whole suite early if no real fpcalc is found, since the rows marked "real" use it.
    QVERIFY(!FpcalcStandIn::realFpcalc().isEmpty());
}

void TestChromaprintQueue::init()
{
    // Each test starts with no stored fingerprints, so a record left by an earlier test cannot
    // spare an fpcalc call.
    FingerprintCache::cache()->clear();
}

void TestChromaprintQueue::runQueue(const QVector<Track *> &tracks, int *errors)
{
    ChromaprintQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    for (Track *track : tracks)
        queue.enqueue(track);
    // Counts both signals, since a track ends with one or the other; the event loop keeps running
    // for up to 60 s while it waits.
    QTRY_COMPARE_WITH_TIMEOUT(processed.count() + failed.count(), tracks.size(), 60000);
    // errors is optional; callers that leave it out only need the wait.
    if (errors)
        *errors = failed.count();
}

void TestChromaprintQueue::fingerprintsEachTrack_data()
{
    QTest::addColumn<AudioFixtures::Format>("format");
    QTest::addColumn<QString>("fpcalc");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("message");

    // Under two minutes: fpcalc exits with code 3 and still prints both lines.
    QTest::addRow("short file") << AudioFixtures::Mp3Id3v24 << "real" << QByteArray() << QString();
    // The real fpcalc fails on this format, and the queue reports it with the general message.
    QTest::addRow("Musepack") << AudioFixtures::Musepack << "real" << QByteArray()
                              << "Cannot create Chromaprint";
    // A zero duration counts as a failure even though a fingerprint is printed.
    QTest::addRow("DURATION=0") << AudioFixtures::Flac << "stand-in"
                                << QByteArray("DURATION=0\nFINGERPRINT=AQAAE0mUaEkSRZEGAA\n")
                                << "Cannot create Chromaprint";
    QTest::addRow("no fpcalc") << AudioFixtures::Flac << "none" << QByteArray()
                               << "Cannot create Chromaprint";
    // A fingerprint of spaces only gets a message of its own, unlike the other failures.
    QTest::addRow("empty fingerprint")
        << AudioFixtures::Flac << "stand-in" << QByteArray("DURATION=6\nFINGERPRINT=  \n")
        << "Empty Chromaprint";
    // Killed once its time is up.
    QTest::addRow("stuck") << AudioFixtures::Flac << "stuck" << QByteArray()
                           << "Cannot create Chromaprint";
}

void TestChromaprintQueue::fingerprintsEachTrack()
{
    QFETCH(AudioFixtures::Format, format);
    QFETCH(QString, fpcalc);
    QFETCH(QByteArray, output);
    QFETCH(QString, message);

    const QString path = AudioFixtures::make(format, dir.path(), QTest::currentDataTag());
    QVERIFY(!path.isEmpty());
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    // Kept so that PATH can be put back once the queue has answered.
    const QByteArray oldPath = qgetenv("PATH");
    if (fpcalc == QLatin1String("stand-in"))
        standIn.setOutput(output);
    else if (fpcalc == QLatin1String("none"))
        qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("fpcalc")));
    else if (fpcalc == QLatin1String("stuck"))
        standIn.hang();

    std::unique_ptr<Track> track(ModelBuilder::makeTrack(path, TrackStatus::Unsure));
    ChromaprintQueue queue;
    if (fpcalc == QLatin1String("stuck")) {
        // A 1000 ms limit lets the stuck row end well inside the 30 s wait below.
        queue.setTimeoutMs(1000);
        // The warning must appear or the test fails; matching it also keeps it out of the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^fpcalc still running after"));
    }
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(track.get());
    // Either signal ends the wait; the branches below decide which one was expected.
    QTRY_COMPARE_WITH_TIMEOUT(processed.count() + failed.count(), 1, 30000);
    qputenv("PATH", oldPath);

    if (message.isEmpty()) {
        QCOMPARE(processed.count(), 1);
        // Success leaves the status as it came in.
        QCOMPARE(track->getStatus(), TrackStatus::Unsure);
        // The track carries the fingerprint of its own file and the fixture's length in seconds,
        // and the same fingerprint is stored in FingerprintCache under its path.
        QCOMPARE(track->getFingerprint(), AcoustIdStandIn::fingerprintOf(path));
        QCOMPARE(track->getDuration(), AudioFixtures::durationSeconds);
        QCOMPARE(FingerprintCache::fingerprint(path), track->getFingerprint());
    } else {
        // The run goes on: the track is reported and the queue takes the next.
        QCOMPARE(failed.count(), 1);
        // The error names this very track and the row's message, and the track becomes CannotFix
        // with that message.
        QCOMPARE(failed.at(0).at(0).value<QObject *>(), track.get());
        QCOMPARE(failed.at(0).at(1).toString(), message);
        QCOMPARE(track->getStatus(), TrackStatus::CannotFix);
        QCOMPARE(track->getMessage(), message);
        // Nothing worth keeping: the next run tries again.
        QVERIFY(FingerprintCache::fingerprint(path).isEmpty());
    }
    for (const qint64 pid : standIn.hangingProcesses())
        QVERIFY(FpcalcStandIn::isGone(pid));
}

void TestChromaprintQueue::severalAtOnceEachWithItsOwnAnswer()
{
    ChromaprintQueue queue;
    // Capacity is how many fpcalc runs the queue lets go at once, and it is expected to equal the
    // ideal thread count.
    const int capacity = queue.getCapacity();
    QCOMPARE(capacity, QThread::idealThreadCount());
    // More than it may hold, each with a sound of its own; the first takes
    // longest, so the others end before it.
    QStringList paths;
    std::vector<std::unique_ptr<Track>> tracks;
    // With capacity 4 this makes 9 tracks, so the queue must hold some back while others run.
    for (int i = 0; i < 2 * capacity + 1; ++i) {
        // The last argument, i, gives each file its own sound, so an answer landing on the wrong
        // track would fail the per-track checks.
        paths << AudioFixtures::make(
            AudioFixtures::Flac, dir.path(), QStringLiteral("song %1").arg(i), {}, {}, i);
        QVERIFY(!paths.last().isEmpty());
        tracks.emplace_back(ModelBuilder::makeTrack(paths.last(), TrackStatus::Unsure));
    }
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    // Calls pass through after a delay; the first path gets 1500 against 200 for the rest.
    standIn.passThroughSlowly(200, {{paths.first(), 1500}});

    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    for (const std::unique_ptr<Track> &track : tracks)
        queue.enqueue(track.get());
    QTRY_COMPARE_WITH_TIMEOUT(processed.count() + failed.count(), int(tracks.size()), 60000);
    // No track may fail.
    QCOMPARE(failed.count(), 0);

    // mostAtOnce is the peak number of fpcalc runs alive together. It may not pass capacity, and
    // with two or more threads at least two must overlap and the slow first track cannot be the
    // first one answered.
    QVERIFY(standIn.mostAtOnce() <= capacity);
    if (capacity >= 2) {
        QVERIFY(standIn.mostAtOnce() >= 2);
        QVERIFY(processed.first().first().value<QObject *>() != tracks.front().get());
    }
    // Each answer must land on its own track, with the fingerprint, duration and cache record all
    // matching its file.
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(tracks.at(i)->getFingerprint(), AcoustIdStandIn::fingerprintOf(paths.at(i)));
        QCOMPARE(tracks.at(i)->getDuration(), AudioFixtures::durationSeconds);
        QCOMPARE(FingerprintCache::fingerprint(paths.at(i)), tracks.at(i)->getFingerprint());
    }
    // Each file once.
    QCOMPARE(sorted(standIn.calls()), sorted(paths));
}

void TestChromaprintQueue::unchangedFilesAreNotFingerprintedAgain()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    // make's last argument sets the sound: kept uses the default, replaced uses 1, and later 2.
    const QString kept = AudioFixtures::make(AudioFixtures::Flac, dir.path(), "kept");
    const QString replaced =
        AudioFixtures::make(AudioFixtures::Flac, dir.path(), "replaced", {}, {}, 1);
    QVERIFY(!kept.isEmpty() && !replaced.isEmpty());

    std::unique_ptr<Track> first(ModelBuilder::makeTrack(kept));
    std::unique_ptr<Track> second(ModelBuilder::makeTrack(replaced));
    runQueue({first.get(), second.get()});
    // First run: fpcalc is called once per file.
    QCOMPARE(sorted(standIn.calls()), sorted({kept, replaced}));
    const QByteArray oldSong = second->getFingerprint();
    QVERIFY(!oldSong.isEmpty());

    // The next run: the same files are known.
    std::unique_ptr<Track> firstAgain(ModelBuilder::makeTrack(kept));
    std::unique_ptr<Track> secondAgain(ModelBuilder::makeTrack(replaced));
    runQueue({firstAgain.get(), secondAgain.get()});
    // Still 2 calls: both new tracks got their fingerprints from the cache without running fpcalc.
    QCOMPARE(standIn.calls().size(), 2);
    QCOMPARE(firstAgain->getFingerprint(), first->getFingerprint());
    QCOMPARE(firstAgain->getDuration(), AudioFixtures::durationSeconds);
    QCOMPARE(secondAgain->getFingerprint(), oldSong);

    // Another song copied over the second file, under the same name.
    QVERIFY(QFile::remove(replaced));
    // make must return the same path, so the cache is consulted under that path while the content
    // differs.
    QCOMPARE(AudioFixtures::make(AudioFixtures::Flac, dir.path(), "replaced", {}, {}, 2), replaced);
    const QByteArray newSong = AcoustIdStandIn::fingerprintOf(replaced);
    // Guards the test itself, since with the same sound the checks below would prove nothing.
    QVERIFY(newSong != oldSong);

    std::unique_ptr<Track> firstLater(ModelBuilder::makeTrack(kept));
    std::unique_ptr<Track> secondLater(ModelBuilder::makeTrack(replaced));
    runQueue({firstLater.get(), secondLater.get()});
    // Only replaced goes to fpcalc again, giving kept, replaced, replaced; kept still comes from
    // the cache.
    QCOMPARE(sorted(standIn.calls()), sorted({kept, replaced, replaced}));
    QCOMPARE(firstLater->getFingerprint(), first->getFingerprint());
    QCOMPARE(secondLater->getFingerprint(), newSong);
}

void TestChromaprintQueue::ownSavesKeepTheirFingerprint()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    const QString saved = AudioFixtures::make(AudioFixtures::Mp3Id3v24, dir.path(), "saved by us");
    const QString other =
        AudioFixtures::make(AudioFixtures::Mp3Id3v24, dir.path(), "saved by another");
    QVERIFY(!saved.isEmpty() && !other.isEmpty());
    // Nothing to refresh yet.
    QVERIFY(!FingerprintCache::refresh(saved));

    std::unique_ptr<Track> first(ModelBuilder::makeTrack(saved));
    std::unique_ptr<Track> second(ModelBuilder::makeTrack(other));
    runQueue({first.get(), second.get()});
    // Both files are fingerprinted once and stored.
    QCOMPARE(standIn.calls().size(), 2);

    // New tags in both, a longer title so the size changes too; only our own
    // save refreshes the record.
    for (const QString &path : {saved, other}) {
        // TagLib takes the path in the file system's encoding, hence encodeName.
        TagLib::FileRef file(QFile::encodeName(path).constData());
        QVERIFY(!file.isNull());
        file.tag()->setTitle(
            TagLib::String("A much longer title than before", TagLib::String::UTF8));
        QVERIFY(file.save());
    }
    // refresh is called for saved only, restamping its record to match the rewritten file; other
    // keeps its old, now stale record.
    QVERIFY(FingerprintCache::refresh(saved));

    std::unique_ptr<Track> firstAgain(ModelBuilder::makeTrack(saved));
    std::unique_ptr<Track> secondAgain(ModelBuilder::makeTrack(other));
    runQueue({firstAgain.get(), secondAgain.get()});
    // Only other is fingerprinted again, and both fingerprints equal the first run's because only
    // tags changed.
    QCOMPARE(sorted(standIn.calls()), sorted({saved, other, other}));
    QCOMPARE(firstAgain->getFingerprint(), first->getFingerprint());
    QCOMPARE(secondAgain->getFingerprint(), second->getFingerprint());
}

void TestChromaprintQueue::stopKillsEveryFpcalc()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    standIn.hang();
    const QString path = AudioFixtures::make(AudioFixtures::Flac, dir.path(), "stuck");
    QVERIFY(!path.isEmpty());

    // As the worker runs it: on a thread of its own, gone with the thread.
    QThread thread;
    // The QPointer turns null once deleteLater removes the queue, which is how its end is checked
    // below.
    QPointer<ChromaprintQueue> queue = new ChromaprintQueue;
    // The queue asks for a thread of its own, as it is run here.
    QVERIFY(queue->needsOwnThread());
    const int capacity = queue->getCapacity();
    // One more than it holds at once: the last one waits its turn.
    std::vector<std::unique_ptr<Track>> tracks;
    QStringList paths;
    for (int i = 0; i <= capacity; ++i) {
        // Each path is the made file's path with the index appended.
        paths << path + QString::number(i);
        tracks.emplace_back(ModelBuilder::makeTrack(paths.last(), TrackStatus::Unsure));
    }
    // Moved before the thread starts, with deleteLater tied to finished, so the queue is deleted
    // on its own thread as the thread ends.
    queue->moveToThread(&thread);
    connect(&thread, &QThread::finished, queue, &QObject::deleteLater);
    thread.start();
    for (const std::unique_ptr<Track> &track : tracks)
        queue->enqueue(track.get());
    // Waits until capacity processes hang; the extra track stays queued.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.hangingProcesses().size(), capacity, 10000);
    const QList<qint64> pids = standIn.hangingProcesses();
    for (const qint64 pid : pids)
        QVERIFY(FpcalcStandIn::isRunning(pid));

    // What the worker does when the run ends.
    queue->stop();
    thread.requestInterruption();
    thread.quit();
    QVERIFY(thread.wait(5000));
    // The deferred delete ran as the thread finished.
    QVERIFY(queue.isNull());
    // Killed and waited for: not even a zombie is left.
    for (const qint64 pid : pids)
        QVERIFY(FpcalcStandIn::isGone(pid));
    // The stopped run leaves the tracks as they were, and never starts the last.
    for (const std::unique_ptr<Track> &track : tracks) {
        QCOMPARE(track->getStatus(), TrackStatus::Unsure);
        QVERIFY(track->getMessage().isEmpty());
    }
    // fpcalc saw only the first capacity paths.
    QCOMPARE(sorted(standIn.calls()), sorted(paths.mid(0, capacity)));
}

QTEST_GUILESS_MAIN(TestChromaprintQueue)
#include "tst_chromaprintqueue.moc"
