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
    void unchangedFilesAreNotFingerprintedAgain();
    void ownSavesKeepTheirFingerprint();
    void stopKillsFpcalc();

private:
    // Runs the tracks through a new queue on this thread; every track is
    // answered one way or the other.
    void runQueue(const QVector<Track *> &tracks, int *errors = nullptr);

    QTemporaryDir dir;
};

void TestChromaprintQueue::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(!FpcalcStandIn::realFpcalc().isEmpty());
}

void TestChromaprintQueue::init()
{
    FingerprintCache::cache()->clear();
}

void TestChromaprintQueue::runQueue(const QVector<Track *> &tracks, int *errors)
{
    ChromaprintQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    for (Track *track : tracks)
        queue.enqueue(track);
    QTRY_COMPARE_WITH_TIMEOUT(processed.count() + failed.count(), tracks.size(), 60000);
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
    QTest::addRow("Musepack") << AudioFixtures::Musepack << "real" << QByteArray()
                              << "Cannot create Chromaprint";
    QTest::addRow("DURATION=0") << AudioFixtures::Flac << "stand-in"
                                << QByteArray("DURATION=0\nFINGERPRINT=AQAAE0mUaEkSRZEGAA\n")
                                << "Cannot create Chromaprint";
    QTest::addRow("no fpcalc") << AudioFixtures::Flac << "none" << QByteArray()
                               << "Cannot create Chromaprint";
    QTest::addRow("empty fingerprint")
        << AudioFixtures::Flac << "stand-in" << QByteArray("DURATION=6\nFINGERPRINT=  \n")
        << "Empty Chromaprint";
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
    const QByteArray oldPath = qgetenv("PATH");
    if (fpcalc == QLatin1String("stand-in"))
        standIn.setOutput(output);
    else if (fpcalc == QLatin1String("none"))
        qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("fpcalc")));

    std::unique_ptr<Track> track(ModelBuilder::makeTrack(path, TrackStatus::Unsure));
    ChromaprintQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(track.get());
    QTRY_COMPARE_WITH_TIMEOUT(processed.count() + failed.count(), 1, 30000);
    qputenv("PATH", oldPath);

    if (message.isEmpty()) {
        QCOMPARE(processed.count(), 1);
        QCOMPARE(track->getStatus(), TrackStatus::Unsure);
        QCOMPARE(track->getFingerprint(), AcoustIdStandIn::fingerprintOf(path));
        QCOMPARE(track->getDuration(), AudioFixtures::durationSeconds);
        QCOMPARE(FingerprintCache::fingerprint(path), track->getFingerprint());
    } else {
        // The run goes on: the track is reported and the queue takes the next.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<QObject *>(), track.get());
        QCOMPARE(failed.at(0).at(1).toString(), message);
        QCOMPARE(track->getStatus(), TrackStatus::CannotFix);
        QCOMPARE(track->getMessage(), message);
        // Nothing worth keeping: the next run tries again.
        QVERIFY(FingerprintCache::fingerprint(path).isEmpty());
    }
}

void TestChromaprintQueue::unchangedFilesAreNotFingerprintedAgain()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    const QString kept = AudioFixtures::make(AudioFixtures::Flac, dir.path(), "kept");
    const QString replaced =
        AudioFixtures::make(AudioFixtures::Flac, dir.path(), "replaced", {}, {}, 1);
    QVERIFY(!kept.isEmpty() && !replaced.isEmpty());

    std::unique_ptr<Track> first(ModelBuilder::makeTrack(kept));
    std::unique_ptr<Track> second(ModelBuilder::makeTrack(replaced));
    runQueue({first.get(), second.get()});
    QCOMPARE(standIn.calls(), (QStringList{kept, replaced}));
    const QByteArray oldSong = second->getFingerprint();
    QVERIFY(!oldSong.isEmpty());

    // The next run: the same files are known.
    std::unique_ptr<Track> firstAgain(ModelBuilder::makeTrack(kept));
    std::unique_ptr<Track> secondAgain(ModelBuilder::makeTrack(replaced));
    runQueue({firstAgain.get(), secondAgain.get()});
    QCOMPARE(standIn.calls().size(), 2);
    QCOMPARE(firstAgain->getFingerprint(), first->getFingerprint());
    QCOMPARE(firstAgain->getDuration(), AudioFixtures::durationSeconds);
    QCOMPARE(secondAgain->getFingerprint(), oldSong);

    // Another song copied over the second file, under the same name.
    QVERIFY(QFile::remove(replaced));
    QCOMPARE(AudioFixtures::make(AudioFixtures::Flac, dir.path(), "replaced", {}, {}, 2), replaced);
    const QByteArray newSong = AcoustIdStandIn::fingerprintOf(replaced);
    QVERIFY(newSong != oldSong);

    std::unique_ptr<Track> firstLater(ModelBuilder::makeTrack(kept));
    std::unique_ptr<Track> secondLater(ModelBuilder::makeTrack(replaced));
    runQueue({firstLater.get(), secondLater.get()});
    QCOMPARE(standIn.calls(), (QStringList{kept, replaced, replaced}));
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
    QCOMPARE(standIn.calls().size(), 2);

    // New tags in both, a longer title so the size changes too; only our own
    // save refreshes the record.
    for (const QString &path : {saved, other}) {
        TagLib::FileRef file(QFile::encodeName(path).constData());
        QVERIFY(!file.isNull());
        file.tag()->setTitle(
            TagLib::String("A much longer title than before", TagLib::String::UTF8));
        QVERIFY(file.save());
    }
    QVERIFY(FingerprintCache::refresh(saved));

    std::unique_ptr<Track> firstAgain(ModelBuilder::makeTrack(saved));
    std::unique_ptr<Track> secondAgain(ModelBuilder::makeTrack(other));
    runQueue({firstAgain.get(), secondAgain.get()});
    QCOMPARE(standIn.calls(), (QStringList{saved, other, other}));
    QCOMPARE(firstAgain->getFingerprint(), first->getFingerprint());
    QCOMPARE(secondAgain->getFingerprint(), second->getFingerprint());
}

void TestChromaprintQueue::stopKillsFpcalc()
{
    FpcalcStandIn standIn;
    QVERIFY(standIn.isValid());
    standIn.hang();
    const QString path = AudioFixtures::make(AudioFixtures::Flac, dir.path(), "stuck");
    std::unique_ptr<Track> track(ModelBuilder::makeTrack(path, TrackStatus::Unsure));
    std::unique_ptr<Track> next(ModelBuilder::makeTrack(path + "-next", TrackStatus::Unsure));

    // As the worker runs it: on a thread of its own, gone with the thread.
    QThread thread;
    QPointer<ChromaprintQueue> queue = new ChromaprintQueue;
    QVERIFY(queue->needsOwnThread());
    queue->moveToThread(&thread);
    connect(&thread, &QThread::finished, queue, &QObject::deleteLater);
    thread.start();
    queue->enqueue(track.get());
    queue->enqueue(next.get());
    QTRY_COMPARE_WITH_TIMEOUT(standIn.hangingProcesses().size(), 1, 10000);
    const qint64 pid = standIn.hangingProcesses().first();
    QVERIFY(FpcalcStandIn::isRunning(pid));

    // What the worker does when the run ends.
    queue->stop();
    thread.requestInterruption();
    thread.quit();
    QVERIFY(thread.wait(5000));
    QVERIFY(queue.isNull());
    QVERIFY(!FpcalcStandIn::isRunning(pid));
    // The stopped run leaves the track as it was, and never starts the next.
    QCOMPARE(track->getStatus(), TrackStatus::Unsure);
    QVERIFY(track->getMessage().isEmpty());
    QCOMPARE(standIn.calls(), QStringList{path});
}

QTEST_GUILESS_MAIN(TestChromaprintQueue)
#include "tst_chromaprintqueue.moc"
