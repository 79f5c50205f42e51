#include "app/runreport.h"
#include "app/runsession.h"
#include "app/worker.h"
#include "base/coverstore.h"
#include "base/datautils.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/option.h"
#include "base/queue.h"
#include "http/localcache.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackqueue.h"
#include "scan/steps.h"
#include "services/acoustid/chromaprintqueue.h"
#include "services/acoustid/fingerprintcache.h"
#include "services/musicbrainz/artistlookupqueue.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/coldrivers.h"
#include "support/enrichmentanswers.h"
#include "support/filebytes.h"
#include "support/fpcalcstandin.h"
#include "support/libraryrun.h"
#include "support/musicbrainzanswers.h"
#include "support/osascriptstandin.h"
#include "support/rawfiles.h"
#include "support/testhttpserver.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"

#include <QBuffer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

using Counters = QVector<QPair<int, int>>;
// Phases go into test tables.
Q_DECLARE_METATYPE(Worker::Phases)

namespace {

// Names another release in the file, as another tagger would.
bool nameRelease(const QString &path, const QString &releaseId)
{
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull())
        return false;
    TagLib::PropertyMap properties = file.file()->properties();
    properties.replace("MUSICBRAINZ_ALBUMID",
                       TagLib::StringList(TagLib::String(releaseId.toStdString())));
    file.file()->setProperties(properties);
    return file.save();
}

// The start of a DSD file, which TagLib does not read.
bool writeDsdFile(const QString &path)
{
    QByteArray dsd("DSD ");
    dsd.append(QByteArray::fromHex("1c00000000000000"));
    dsd.append(QByteArray(4096, '\x55'));
    return FileBytes::write(path, dsd);
}

const QString couldNotFind = QStringLiteral("Sorvanel couldn't find any music files");

// Reads an embedded cover's bytes as the tag layer does, and counts it.
std::atomic<int> coverReads{0};

QByteArray countedCoverRead(const QString &path)
{
    ++coverReads;
    return CoverUtils::getBytesFromTags(path);
}

// A lookup stage on a thread of its own, as the fingerprint stage is, that
// answers every track at once and notes its path where the test can read it
// after the stage is gone.
struct StageRecord
{
    // Written on the stage's thread: whoever reads it, or frees it, takes the
    // lock, which also makes the stage's last writes visible.
    ~StageRecord() { QMutexLocker locker(&mutex); }

    QStringList snapshot()
    {
        QMutexLocker locker(&mutex);
        return seen;
    }

    QMutex mutex;
    QStringList seen;
};

class EchoStage : public TrackQueue
{
    Q_OBJECT

public:
    explicit EchoStage(StageRecord *record)
        : record(record)
    {
        setObjectName(QStringLiteral("EchoStage1"));
    }

    bool needsOwnThread() override { return true; }

    void process(Track *track) override
    {
        {
            QMutexLocker locker(&record->mutex);
            record->seen.append(QFileInfo(track->getPath()).fileName());
        }
        emit processed(track);
    }

private:
    StageRecord *record;
};

// A stage on a thread of its own that keeps its first track for as long as
// the fingerprint stage keeps one while fpcalc runs: until its thread is asked
// to end, or a long while has passed. Its record is shared, so a stage left
// behind by a run still has somewhere to write.
struct HoldRecord
{
    QAtomicInt entered;
    QMutex mutex;
    QString path;
};

class HoldingStage : public TrackQueue
{
    Q_OBJECT

public:
    explicit HoldingStage(std::shared_ptr<HoldRecord> record)
        : record(std::move(record))
    {
        setObjectName(QStringLiteral("HoldingStage1"));
    }

    bool needsOwnThread() override { return true; }

    void process(Track *track) override
    {
        record->entered.storeRelease(1);
        QDeadlineTimer patience(20000);
        // Polls, as a stage waiting on a child process does.
        while (!QThread::currentThread()->isInterruptionRequested() && !patience.hasExpired())
            QThread::msleep(5);
        {
            QMutexLocker locker(&record->mutex);
            record->path = track->getPath();
        }
        emit processed(track);
    }

private:
    std::shared_ptr<HoldRecord> record;
};

// Where the next run reads, and the run the test looks at: the last one made,
// kept until the next one or the end of the test.
RunSource source;
Run *current = nullptr;

Run *model()
{
    return current;
}

// Runs a worker the way the session does: on a thread of its own, started by
// the thread, deleted when the thread ends, over a new run of the source.
// Everything the worker says is recorded on the test's thread.
class WorkerRun : public QObject
{
    Q_OBJECT

public:
    explicit WorkerRun(const std::function<void(Worker *)> &prepare = {})
        : steps(source)
    {
        delete current;
        current = new Run(source);
        worker = new Worker(current, &steps);
        if (prepare)
            prepare(worker);
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &Worker::start);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &Worker::message, this, [this](const QString &text) { messages << text; });
        connect(worker, &Worker::error, this, [this](const QString &text) { errors << text; });
        connect(worker, &Worker::notIdentified, this, [this](const QString &text) {
            notIdentified << text;
        });
        connect(worker, &Worker::fatal, this, [this](const QString &text) { fatals << text; });
        connect(worker, &Worker::progress, this, [this](int value) { progress << value; });
        connect(worker, &Worker::stepsReady, this, [this] { ++stepsReady; });
        connect(worker, &Worker::finished, this, [this] { ++finished; });
    }

    ~WorkerRun() override
    {
        if (thread.isRunning()) {
            invoke(&Worker::stop);
            thread.wait(30000);
        }
        delete worker.data();
    }

    void start() { thread.start(); }

    void invoke(void (Worker::*slot)())
    {
        if (worker)
            QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection);
    }

    // The thread has ended and the worker is gone.
    bool isOver() { return thread.isFinished() && worker.isNull(); }

    Steps steps;
    QThread thread;
    QPointer<Worker> worker;
    QStringList messages;
    QStringList errors;
    QStringList notIdentified;
    QStringList fatals;
    QList<int> progress;
    int stepsReady = 0;
    int finished = 0;
};

QStringList logMessages()
{
    QStringList messages;
    for (const Log *log : model()->getLogs())
        messages << log->message;
    return messages;
}

// The album of the two songs of the music folder's first folder (0, Cold
// Rivers) or second (1, Other), as MusicBrainz gives it: their works are
// composed by Clara Wieck, which only the release lookup tells.
MusicBrainzAnswers::ReleaseEntry folderAlbum(int folder)
{
    using namespace MusicBrainzAnswers;
    const Person composer{
        QStringLiteral("a-clara"), QStringLiteral("Clara Wieck"), QStringLiteral("Wieck, Clara")};
    Medium medium;
    for (int position = 1; position <= 2; ++position)
        medium.tracks.append({QStringLiteral("trk-%1-%2").arg(folder).arg(position),
                              position,
                              QStringLiteral("Song %1").arg(folder * 2 + position),
                              QStringLiteral("rec-%1-%2").arg(folder).arg(position),
                              {composer},
                              {}});
    return {QStringLiteral("rel-folder-%1").arg(folder),
            folder == 0 ? QStringLiteral("Cold Rivers") : QStringLiteral("Open Roads"),
            QStringLiteral("Nadia Brel"),
            QStringLiteral("2001-03-02"),
            QStringLiteral("GB"),
            {medium}};
}

// The composers of the works of the run's tracks, as their albums' releases
// place them.
QStringList composers()
{
    QStringList names;
    for (const Track *track : model()->getTracks()) {
        const Fix *fix = track->getSelectedFix();
        const Album *album = fix ? fix->getAlbum() : nullptr;
        const Release *release = album ? album->getSelectedRelease() : nullptr;
        const ReleaseTrack *place =
            release ? release->getReleaseTrack(fix->getRecordingId()) : nullptr;
        for (const Artist *composer : place ? place->getComposers() : QVector<Artist *>())
            names << composer->getName();
    }
    return names;
}

QHash<QString, TrackStatus::Code> statusesByName()
{
    QHash<QString, TrackStatus::Code> statuses;
    for (const Track *track : model()->getTracks())
        statuses.insert(QFileInfo(track->getPath()).fileName(), track->getStatus());
    return statuses;
}

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderRunsToTheEnd();
    void fileListRunsToTheEnd();
    void appleMusicRunsToTheEnd();
    void appleMusicWithoutOsascript();
    void nothingToRead_data();
    void nothingToRead();
    void skippedFilesAreLogged();
    void onlyUnreadableNames();
    void servicesDown_data();
    void servicesDown();
    void lookupFailures_data();
    void lookupFailures();
    void oneFailedRequestOfManyTracks();
    void lookingUpAgainAsksOnlyForTheUnidentified();
    void largeLibraryInSteps();
    void stageReceivesEveryTrack();
    void identifiedTracksEndInAlbums();
    void failedReleaseLookupToldInWords();
    void repairedLibraryNeedsNoFingerprint_data();
    void repairedLibraryNeedsNoFingerprint();
    void taggedAndUntaggedIdentified_data();
    void taggedAndUntaggedIdentified();
    void releasesLookedUpWhileTracksAreIdentified();
    void failedEarlyLookupChangesNothing_data();
    void failedEarlyLookupChangesNothing();
    void pauseAndResumeWhileReading();
    void stopAtAnyMoment_data();
    void stopAtAnyMoment();
    void stopWhileAStageHoldsATrack();
    void stopWhileFingerprinting();
    void cachedRunEnds();
    void nothingToLookUp();
    void pauseWhileClustering_data();
    void pauseWhileClustering();
    void unreadableAudioDoesNotStopTheRun();
    void unsupportedMusicIsNotLookedUp();
    void endOfRunRemovesExpiredAnswers_data();
    void endOfRunRemovesExpiredAnswers();
    void enrichmentFollowsTheOptions_data();
    void enrichmentFollowsTheOptions();
    void embeddedCoversAreReadOnce();

    void foldProgress_data();
    void foldProgress();
    void weighPhases_data();
    void weighPhases();
    void estimateTimeLeft_data();
    void estimateTimeLeft();

private:
    // AcoustID's answers for the songs of the music folder: the first two
    // are songs of an album it knows, the others it does not know.
    void answerKnownSongs();
    // AcoustID finds the four songs of the folder on one album of the artist,
    // in the reverse order of the release. Returns what restores the usual
    // answers.
    // Copies the four songs to a folder of their own, has Sorvanel identify
    // them as the album and apply the fixes, then empties the caches as a
    // fresh home has them. Returns the folder, empty when that failed.
    QString repairLibrary();
    // Checks the folder again as the album: the files fingerprinted and
    // looked up are expected to be that many; the files named are expected
    // to need fixing, the others to be fixed. With fpcalcFails, fpcalc gives
    // nothing for any file. The warnings of the run's log go to warnings.
    void checkRepairedLibrary(const QString &library,
                              int expectedFingerprints,
                              int expectedLookups,
                              const QStringList &toFix = {},
                              bool fpcalcFails = false,
                              QStringList *warnings = nullptr);
    auto identifyAsOneAlbum(const MusicBrainzAnswers::Person &artist,
                            const MusicBrainzAnswers::ReleaseEntry &release,
                            const QString &earlierEditionId = QString(),
                            const QString &groupId = QStringLiteral("cold-rivers"));
    // AcoustID finds the two songs of each folder on an album of their own,
    // complete (folderAlbum()). It is asked about one song at a time (it
    // refuses larger batches) and answers the first folder's songs after
    // lookupDelayMs, the second's after five times as long, so that the
    // first album is complete well before the last answer. Returns what
    // restores the usual answers.
    auto identifyFoldersAsAlbums(int lookupDelayMs);
    // The requests of the release lookups and of the track lookups so far.
    QList<TestHttpRequest> releaseRequests() const;
    QList<TestHttpRequest> lookupRequests() const;

    QTemporaryDir dir;
    QString music;
    // The four songs of the music folder.
    QStringList songs;
    QString many;
    TestHttpServer server;
    std::unique_ptr<AcoustIdStandIn> acoustId;
    QHash<QString, TrackStatus::Code> expected;
};

void TestWorker::initTestCase()
{
    // File names are UTF-8 here, whatever the machine running the test uses.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_worker"));

    // The check before reading asks both services; here they answer as they do
    // when they work: 400 to a request without parameters. AcoustID also
    // answers the lookups of every track.
    QVERIFY(server.isListening());
    acoustId = std::make_unique<AcoustIdStandIn>(server);
    server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
    qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
    qputenv("SORVANEL_LASTFM_URL", server.baseUrl().toUtf8());
    qputenv("SORVANEL_MUSICBRAINZ_URL", server.baseUrl().toUtf8());
    // MusicBrainz gives the full edition of the album the known songs are on.
    MusicBrainzAnswers::Medium medium;
    medium.tracks = {
        {QStringLiteral("t-1"), 1, QStringLiteral("First Light"), QStringLiteral("rec-1"), {}, {}},
        {QStringLiteral("t-2"), 2, QStringLiteral("Second Wind"), QStringLiteral("rec-2"), {}, {}}};
    MusicBrainzAnswers::serve(server,
                              {QStringLiteral("rel-cold"),
                               QStringLiteral("Cold Rivers"),
                               QStringLiteral("Nadia Brel"),
                               QString(),
                               QString(),
                               {medium}});

    QVERIFY(dir.isValid());
    music = dir.filePath(QStringLiteral("Music"));
    const QVariantMap complete{{QStringLiteral("title"), QStringLiteral("First Light")},
                               {QStringLiteral("artistString"), QStringLiteral("Nadia Brel")},
                               {QStringLiteral("albumString"), QStringLiteral("Cold Rivers")},
                               {QStringLiteral("trackNumber"), 1},
                               {QStringLiteral("year"), 2001}};
    QVariantMap secondTrack = complete;
    secondTrack.insert(QStringLiteral("title"), QStringLiteral("Second Wind"));
    secondTrack.insert(QStringLiteral("trackNumber"), 2);
    QVariantMap noNumber = complete;
    noNumber.remove(QStringLiteral("trackNumber"));

    const QString album = music + QStringLiteral("/Nadia Brel/Cold Rivers");
    const QString other = music + QStringLiteral("/Other");
    QVERIFY(QDir().mkpath(album) && QDir().mkpath(other));
    QVERIFY(!AudioFixtures::make(
                 AudioFixtures::Mp3Id3v24, album, QStringLiteral("01 First Light"), complete)
                 .isEmpty());
    // Four different songs: AcoustID knows the first two.
    QVERIFY(!AudioFixtures::make(
                 AudioFixtures::Flac, album, QStringLiteral("02 Second Wind"), secondTrack, {}, 1)
                 .isEmpty());
    QVERIFY(
        !AudioFixtures::make(AudioFixtures::Mp3NoTag, other, QStringLiteral("untagged"), {}, {}, 2)
             .isEmpty());
    QVERIFY(!AudioFixtures::make(
                 AudioFixtures::OggVorbis, other, QStringLiteral("no number"), noNumber, {}, 3)
                 .isEmpty());
    answerKnownSongs();
    // The artist of the identified songs is looked up for its sort name.
    server.setDefaultResponse(
        MusicBrainzAnswers::artistPath(QStringLiteral("a-nadia")),
        TestHttpResponse::ok(MusicBrainzAnswers::artistXml({QStringLiteral("a-nadia"),
                                                            QStringLiteral("Nadia Brel"),
                                                            QStringLiteral("Brel, Nadia")}),
                             "application/xml"));
    expected.insert(QStringLiteral("01 First Light.mp3"), TrackStatus::ReadyToFix);
    expected.insert(QStringLiteral("02 Second Wind.flac"), TrackStatus::ReadyToFix);
    expected.insert(QStringLiteral("untagged.mp3"), TrackStatus::CannotFix);
    expected.insert(QStringLiteral("no number.ogg"), TrackStatus::CannotFix);
    // Never listed.
    QFile cover(album + QStringLiteral("/cover.jpg"));
    QVERIFY(cover.open(QIODevice::WriteOnly));
    cover.write(AudioFixtures::makeImage(10, 10, Qt::red));
    cover.close();

    // Enough files that a run can be caught while it reads.
    many = dir.filePath(QStringLiteral("Many"));
    const QString source = album + QStringLiteral("/01 First Light.mp3");
    QVERIFY(QDir().mkpath(many));
    for (int i = 0; i < 40; ++i)
        QVERIFY(QFile::copy(
            source, many + QStringLiteral("/track %1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
}

void TestWorker::init()
{
    // Album information, genres and covers are asked of services that are not
    // here unless a test plays them.
    Option::forKey(QStringLiteral("albumart"))->setValue(false);
    Option::forKey(QStringLiteral("genre"))->setValue(false);
    server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
    // Each test asks anew, as if for the first time.
    LocalCache::instance("ai")->clear();
    FingerprintCache::cache()->clear();
    server.clearRequests();
    source = RunSource::folder(music);
}

void TestWorker::cleanup()
{
    delete current;
    current = nullptr;
}

void TestWorker::folderRunsToTheEnd()
{
    // Where every track stands when the clustering starts, taken right then on
    // the worker's thread.
    QMutex atClusteringMutex;
    QHash<QString, TrackStatus::Code> atClustering;
    QStringList withoutFingerprint;
    QPointer<Queue> fingerprints;
    WorkerRun run([&](Worker *worker) {
        fingerprints = worker->getQueues().value(0);
        connect(
            worker,
            &Worker::message,
            worker,
            [&](const QString &text) {
                if (text != QLatin1String("Clustering"))
                    return;
                QMutexLocker locker(&atClusteringMutex);
                atClustering = statusesByName();
                for (const Track *track : model()->getTracks()) {
                    if (track->getFingerprint().isEmpty())
                        withoutFingerprint << track->getPath();
                }
            },
            Qt::DirectConnection);
    });
    QVERIFY(qobject_cast<ChromaprintQueue *>(fingerprints));
    QCOMPARE(fingerprints->thread()->objectName(), fingerprints->objectName() + " thread");
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    // The fingerprint stage's thread ended with the run and took it along.
    QVERIFY(fingerprints.isNull());

    QCOMPARE(statusesByName(), expected);
    {
        QMutexLocker locker(&atClusteringMutex);
        QCOMPARE(atClustering, expected);
        QCOMPARE(withoutFingerprint, QStringList());
    }
    // One lookup per track, each with the duration fpcalc gave.
    QCOMPARE(acoustId->lookups().size(), 4);
    for (const AcoustIdStandIn::Lookup &lookup : acoustId->lookups())
        QCOMPARE(lookup.duration, AudioFixtures::durationSeconds);
    QCOMPARE(model()->getFiles().size(), 4);
    QCOMPARE(run.stepsReady, 1);
    QCOMPARE(run.messages,
             (QStringList{QStringLiteral("Scanning files"),
                          QStringLiteral("Checking web services availability"),
                          QStringLiteral("Reading files metadata"),
                          QStringLiteral("Working"),
                          QStringLiteral("Clustering"),
                          QStringLiteral("Finishing")}));
    QCOMPARE(logMessages(),
             (QStringList{QStringLiteral("Started"),
                          QStringLiteral("Found 4 tracks"),
                          QStringLiteral("Finished")}));
    // One percentage over reading, lookups, clustering and enrichment: it
    // never goes back, and ends whole.
    QVERIFY(!run.progress.isEmpty());
    for (int i = 1; i < run.progress.size(); ++i)
        QVERIFY2(run.progress.at(i) >= run.progress.at(i - 1), qPrintable(QString::number(i)));
    QCOMPARE(run.progress.last(), 100);
    QCOMPARE(server.requestCount(QStringLiteral("/v2/lookup")) >= 1, true);
    QVERIFY(run.fatals.isEmpty());
}

void TestWorker::fileListRunsToTheEnd()
{
    const QString listPath = dir.filePath(QStringLiteral("list.txt"));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write((music + QStringLiteral("/Other/untagged.mp3\n")).toUtf8());
    list.write((music + QStringLiteral("/Nadia Brel/Cold Rivers/02 Second Wind.flac\n")).toUtf8());
    list.write((music + QStringLiteral("/gone.mp3\n")).toUtf8());
    list.close();
    source = RunSource::fileList(listPath);

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());

    const QHash<QString, TrackStatus::Code> statuses = statusesByName();
    QCOMPARE(statuses.size(), 3);
    QCOMPARE(statuses.value(QStringLiteral("untagged.mp3")), TrackStatus::CannotFix);
    // Identified, but its album lacks the other song, and incomplete albums
    // are left unchecked unless the user asks otherwise.
    QCOMPARE(statuses.value(QStringLiteral("02 Second Wind.flac")), TrackStatus::DontFix);
    QCOMPARE(statuses.value(QStringLiteral("gone.mp3")), TrackStatus::Missing);
}

void TestWorker::appleMusicRunsToTheEnd()
{
    OsascriptStandIn osascript;
    QVERIFY(osascript.isValid());
    QStringList library;
    QDirIterator it(music, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".jpg")))
            continue;
        library << QStringLiteral("Macintosh HD") +
                       QString(path).replace(QLatin1Char('/'), QLatin1Char(':'));
    }
    QCOMPARE(library.size(), 4);
    osascript.setLibrary(library);
    source = RunSource::appleMusic();

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(statusesByName(), expected);
    QCOMPARE(osascript.calls(), QStringList{QStringLiteral("list-tracks")});
}

void TestWorker::appleMusicWithoutOsascript()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("osascript")));
    source = RunSource::appleMusic();

    WorkerRun run;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error running script:"));
    QTest::ignoreMessage(QtWarningMsg, "list-tracks gave empty output");
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(couldNotFind), 30000);
    QTRY_COMPARE(run.errors.size(), 1);
    qputenv("PATH", path);
    // The user is told why, not only that nothing was found.
    QVERIFY2(run.errors.first().contains(QLatin1String("osascript could not be started")),
             qPrintable(run.errors.first()));
    QCOMPARE(run.finished, 0);
}

void TestWorker::nothingToRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("folder without music") << QStringLiteral("folder");
    QTest::addRow("list that has gone away") << QStringLiteral("list");
}

void TestWorker::nothingToRead()
{
    QFETCH(QString, source);
    QTemporaryDir empty;
    QFile text(empty.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no music here");
    text.close();
    if (source == QLatin1String("folder"))
        ::source = RunSource::folder(empty.path());
    else
        ::source = RunSource::fileList(empty.filePath(QStringLiteral("gone.txt")));

    WorkerRun run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(couldNotFind), 30000);
    QCOMPARE(run.messages, (QStringList{QStringLiteral("Scanning files"), couldNotFind}));
    QCOMPARE(run.stepsReady, 0);
    QCOMPARE(run.finished, 0);
    // Going back ends it.
    run.invoke(&Worker::stop);
    QTRY_VERIFY(run.isOver());
}

void TestWorker::skippedFilesAreLogged()
{
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    QVERIFY(
        QFile::copy(music + QStringLiteral("/Nadia Brel/Cold Rivers/01 First Light.mp3"), song));
    // The same song through a link: not a second track, nor its duplicate.
    QVERIFY(QFile::link(song, folder.filePath(QStringLiteral("favourite.mp3"))));
    const QString blank = folder.filePath(QStringLiteral("unfinished.mp3"));
    QFile placeholder(blank);
    QVERIFY(placeholder.open(QIODevice::WriteOnly));
    QVERIFY(placeholder.resize(10 * 1024 * 1024));
    placeholder.close();
    {
        QFile part(folder.filePath(QStringLiteral("next.mp3.part")));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("ID3");
    }
    QVERIFY(RawFiles::make(QFile::encodeName(folder.path()) + "/bad \xff.mp3"));
    source = RunSource::folder(folder.path());

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());

    QCOMPARE(
        statusesByName(),
        // Identified, on an album it alone cannot complete.
        (QHash<QString, TrackStatus::Code>{{QStringLiteral("song.mp3"), TrackStatus::DontFix}}));
    QCOMPARE(
        logMessages(),
        (QStringList{QStringLiteral("Started"),
                     QStringLiteral("Skipped %1/bad \\xFF.mp3: its name cannot be read in this "
                                    "system's file name encoding")
                         .arg(folder.path()),
                     QStringLiteral("Skipped 1 file or folder whose name cannot be read"),
                     QStringLiteral("%1 holds only zero bytes (an unfinished download?), skipped")
                         .arg(blank),
                     QStringLiteral("Found 1 track"),
                     QStringLiteral("Finished")}));
    for (const Log *log : model()->getLogs()) {
        if (log->message.startsWith(QLatin1String("Skipped")) ||
            log->message.contains(QLatin1String("zero bytes")))
            QCOMPARE(log->level, &LogLevel::Warning);
    }
}

void TestWorker::onlyUnreadableNames()
{
    // Nothing else to read: the run says why it found nothing.
    QTemporaryDir folder;
    QVERIFY(RawFiles::make(QFile::encodeName(folder.path()) + "/\xe9t\xe9.flac"));
    source = RunSource::folder(folder.path());

    WorkerRun run;
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(couldNotFind), 30000);
    QCOMPARE(run.errors,
             QStringList{QStringLiteral("Skipped 1 file or folder whose name cannot be read")});
    run.invoke(&Worker::stop);
    QTRY_VERIFY(run.isOver());
}

void TestWorker::servicesDown_data()
{
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("service");
    QTest::addRow("AcoustID answers 200")
        << QStringLiteral("/v2/lookup") << 200 << QStringLiteral("AcoustID");
    QTest::addRow("Last.fm answers 503")
        << QStringLiteral("/2.0/") << 503 << QStringLiteral("Last.fm");
}

void TestWorker::servicesDown()
{
    QFETCH(QString, failingPath);
    QFETCH(int, status);
    QFETCH(QString, service);
    // AcoustID's lookups have an answerer of their own, which the one check
    // request must get past.
    if (failingPath == QLatin1String("/v2/lookup"))
        server.enqueue(failingPath, TestHttpResponse::withStatus(status));
    else
        server.setDefaultResponse(failingPath, TestHttpResponse::withStatus(status));

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.fatals.size(), 1, 60000);
    QCOMPARE(run.fatals.first(),
             QStringLiteral("The %1 API is not working at this time. Please try again later.")
                 .arg(service));
    QVERIFY(!run.messages.contains(QStringLiteral("Reading files metadata")));
    run.invoke(&Worker::stop);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(run.finished, 0);
}

void TestWorker::lookupFailures_data()
{
    QTest::addColumn<QVector<int>>("failing");
    QTest::addColumn<TestHttpResponse>("response");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("fatal");
    QTest::addColumn<QString>("lastError");
    const QString refused = QStringLiteral("AcoustID could not be reached");
    const QString answered = QStringLiteral("AcoustID answered with an error");
    QTest::addRow("two lookups answer errors")
        << QVector<int>{1, 2} << TestHttpResponse::withStatus(503) << answered << QString()
        << QStringLiteral("AcoustID answered with an error, so 2 tracks could not be identified");
    QTest::addRow("one connection dropped")
        << QVector<int>{2} << TestHttpResponse::dropConnection() << refused << QString()
        << QStringLiteral("AcoustID could not be reached, so 1 track could not be identified");
    QTest::addRow("every lookup answers errors")
        << QVector<int>{0, 1, 2, 3} << TestHttpResponse::withStatus(500) << answered
        << QStringLiteral("AcoustID answered with an error, so no track could be identified. "
                          "Please try again later.")
        << QString();
    QTest::addRow("every connection dropped")
        << QVector<int>{0, 1, 2, 3} << TestHttpResponse::dropConnection() << refused
        << QStringLiteral("AcoustID could not be reached, so no track could be identified. "
                          "Please try again later.")
        << QString();
}

void TestWorker::lookupFailures()
{
    QFETCH(QVector<int>, failing);
    QFETCH(TestHttpResponse, response);
    QFETCH(QString, reason);
    QFETCH(QString, fatal);
    QFETCH(QString, lastError);
    const auto restore = qScopeGuard([this] { answerKnownSongs(); });
    for (int index : failing)
        acoustId->setResponse(AcoustIdStandIn::fingerprintOf(songs.at(index)), response);
    // One track a request, whichever came together: a failed request fails
    // only the track it asked about.
    acoustId->refuseBatchesOver(1);

    WorkerRun run;
    run.start();
    if (fatal.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 60000);
        QCOMPARE(run.fatals, QStringList());
        // Said in words as the failures come; the service's address and the
        // transport's codes are for the log.
        QCOMPARE(run.errors, QStringList());
        QCOMPARE(run.notIdentified.size(), failing.size());
        QCOMPARE(run.notIdentified.last(), lastError);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(run.fatals, QStringList{fatal}, 60000);
        QCOMPARE(run.finished, 0);
    }
    QTRY_VERIFY(run.isOver());
    for (int index : failing) {
        const Track *track = nullptr;
        for (const Track *candidate : model()->getTracks()) {
            if (candidate->getPath() == songs.at(index))
                track = candidate;
        }
        QVERIFY(track);
        QVERIFY2(TrackStatus::NotIdentified & track->getStatus(), qPrintable(songs.at(index)));
        QCOMPARE(track->getMessage(), reason);
    }
    QCOMPARE(model()->countTracksWithStatus(TrackStatus::NotIdentified), failing.size());
    // However many tracks failed alike, one line of the log, with the count.
    QStringList failures;
    for (const Log *log : model()->getLogs()) {
        if (log->level == &LogLevel::Error && log->message.startsWith(reason))
            failures << log->text();
    }
    QCOMPARE(failures.size(), 1);
    if (failing.size() >= 2)
        QVERIFY2(failures.first().endsWith(QStringLiteral(" (%1 times)").arg(failing.size())),
                 qPrintable(failures.first()));
}

void TestWorker::oneFailedRequestOfManyTracks()
{
    // The first request fails, for every track it asked about; those after
    // it are answered. One failed request is not a service that is down,
    // however many tracks it held.
    const auto restore = qScopeGuard([this] { answerKnownSongs(); });
    source = RunSource::folder(many);
    const QByteArray fingerprint = AcoustIdStandIn::fingerprintOf(songs.at(0));
    acoustId->enqueueResponse(fingerprint, TestHttpResponse::withStatus(503));

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 60000);
    QTRY_VERIFY(run.isOver());
    const int failed = acoustId->requestSizes().value(0);
    QVERIFY2(failed >= Worker::failuresToGiveUp, qPrintable(QString::number(failed)));
    QCOMPARE(run.fatals, QStringList());
    QCOMPARE(model()->countTracksWithStatus(TrackStatus::NotIdentified), failed);
    QCOMPARE(run.notIdentified.last(),
             QStringLiteral("AcoustID answered with an error, so %1 tracks could not be identified")
                 .arg(failed));
}

void TestWorker::lookingUpAgainAsksOnlyForTheUnidentified()
{
    const auto restore = qScopeGuard([this] { answerKnownSongs(); });
    // The second song, known to the service, and the untagged one, unknown to
    // it, meet a service that does not answer; the others are answered.
    const QByteArray second = AcoustIdStandIn::fingerprintOf(songs.at(1));
    const QByteArray untagged = AcoustIdStandIn::fingerprintOf(songs.at(2));
    acoustId->setResponse(second, TestHttpResponse::withStatus(503));
    acoustId->setResponse(untagged, TestHttpResponse::withStatus(503));
    acoustId->refuseBatchesOver(1);

    RunSession session;
    session.setSource(source);
    QSignalSpy checked(&session, &RunSession::checked);
    QSignalSpy ended(&session, &RunSession::workerEnded);
    QSignalSpy started(&session, &RunSession::runStarted);
    session.start();
    QVERIFY(checked.wait(60000));
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    Run *run = session.getRun();
    QCOMPARE(run->countTracksWithStatus(TrackStatus::NotIdentified), 2);
    // The review makes fixes for the tracks: they live on its thread now.
    for (const Track *track : run->getTracks())
        QCOMPARE(track->thread(), run->thread());

    // The service is back.
    answerKnownSongs();
    for (const QString &song : qAsConst(songs))
        QCOMPARE(acoustId->lookupCount(AcoustIdStandIn::fingerprintOf(song)), 1);
    session.lookUpAgain();
    QCOMPARE(started.count(), 2);
    QCOMPARE(session.getRun(), run);
    QVERIFY(checked.wait(60000));
    QVERIFY(ended.count() == 2 || ended.wait(30000));

    // Only the two were asked again; each now stands where a run without
    // the failure leaves it, the known song on the album of the first.
    QCOMPARE(acoustId->lookupCount(AcoustIdStandIn::fingerprintOf(songs.at(0))), 1);
    QCOMPARE(acoustId->lookupCount(second), 2);
    QCOMPARE(acoustId->lookupCount(untagged), 2);
    QCOMPARE(acoustId->lookupCount(AcoustIdStandIn::fingerprintOf(songs.at(3))), 1);
    QCOMPARE(run->countTracksWithStatus(TrackStatus::NotIdentified), 0);
    QHash<QString, const Track *> byName;
    for (const Track *track : run->getTracks()) {
        byName.insert(QFileInfo(track->getPath()).fileName(), track);
        QCOMPARE(track->thread(), run->thread());
    }
    const Track *first = byName.value(QStringLiteral("01 First Light.mp3"));
    const Track *secondTrack = byName.value(QStringLiteral("02 Second Wind.flac"));
    QCOMPARE(byName.value(QStringLiteral("untagged.mp3"))->getStatus(), TrackStatus::CannotFix);
    QCOMPARE(byName.value(QStringLiteral("untagged.mp3"))->getMessage(),
             QStringLiteral("AcoustId has no good matches"));
    // The song the service knows joins the album of the first, found anew
    // for both, and takes the album's check.
    QVERIFY(secondTrack->getSelectedFix() && first->getSelectedFix());
    Album *cold = first->getSelectedFix()->getAlbum();
    QCOMPARE(secondTrack->getSelectedFix()->getAlbum(), cold);
    QCOMPARE(cold->getTitle(), QStringLiteral("Cold Rivers"));
    QCOMPARE(cold->getTracks().size(), 2);
    QVERIFY(run->getAlbums().contains(cold));
    QCOMPARE(secondTrack->getStatus(), first->getStatus());
    QCOMPARE(secondTrack->getSelectedFix()->getCurrentValue(Tags::TITLE).toString(),
             QStringLiteral("Second Wind"));

    // Nothing left to look up: nothing starts.
    session.lookUpAgain();
    QCOMPARE(started.count(), 2);
    QVERIFY(!session.isWorking());
}

void TestWorker::largeLibraryInSteps()
{
    // 1100 files in 110 folders: two steps of whole folders, one per run.
    QTemporaryDir library;
    const QString source = music + QStringLiteral("/Other/untagged.mp3");
    for (int i = 0; i < 1100; ++i) {
        const QString folder =
            library.filePath(QStringLiteral("Album %1").arg(i / 10, 3, 10, QLatin1Char('0')));
        QVERIFY(QDir().mkpath(folder));
        // Hard links cost no room and, unlike symbolic ones, are each a path
        // of their own: a symbolic link to a file already listed is that file.
        QCOMPARE(
            ::link(QFile::encodeName(source).constData(),
                   QFile::encodeName(folder + QStringLiteral("/%1.mp3").arg(i % 10)).constData()),
            0);
    }
    ::source = RunSource::folder(library.path());
    // Steps are the subject here, not fingerprints: the same answer for every
    // file, without decoding a thousand of them.
    FpcalcStandIn fpcalc;
    QVERIFY(fpcalc.isValid());
    fpcalc.setOutput("DURATION=6\nFINGERPRINT=AQAAE0mUaEkSRZEGAA\n", 3);

    QSet<QString> seen;
    for (int step = 1; step <= 2; ++step) {
        WorkerRun run;
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 60000);
        QTRY_VERIFY(run.isOver());
        QCOMPARE(run.stepsReady, 1);
        QCOMPARE(run.steps.getTotal(), 2);
        QCOMPARE(run.steps.getCurrent(), step);

        const QVector<Track *> tracks = model()->getTracks();
        QCOMPARE(tracks.size(), model()->getFiles().size());
        QVERIFY(tracks.size() >= 500 && tracks.size() <= 610);
        for (const Track *track : tracks) {
            QVERIFY2(!seen.contains(track->getPath()), "a file came back in the second step");
            seen.insert(track->getPath());
        }
        // What the fixer does once the step's changes are written.
        run.steps.finishCurrentStep();
    }
    QCOMPARE(seen.size(), 1100);
    QCOMPARE(fpcalc.calls().size(), 1100);
    QCOMPARE(Steps::getLastTotal(), 0);
}

void TestWorker::answerKnownSongs()
{
    acoustId->clear();
    const QString album = music + QStringLiteral("/Nadia Brel/Cold Rivers");
    const QString other = music + QStringLiteral("/Other");
    QSet<QByteArray> fingerprints;
    songs = QStringList{album + QStringLiteral("/01 First Light.mp3"),
                        album + QStringLiteral("/02 Second Wind.flac"),
                        other + QStringLiteral("/untagged.mp3"),
                        other + QStringLiteral("/no number.ogg")};
    for (const QString &path : songs)
        fingerprints.insert(AcoustIdStandIn::fingerprintOf(path));
    QCOMPARE(fingerprints.size(), 4);
    int known = 0;
    for (const QString &path : songs.mid(0, 2)) {
        ++known;
        AcoustIdStandIn::Release release{QStringLiteral("rel-cold")};
        release.trackCount = 2;
        release.mediums = {AcoustIdStandIn::Medium{
            1, QStringLiteral("CD"), 2, QStringLiteral("t-%1").arg(known), known}};
        AcoustIdStandIn::ReleaseGroup group{QStringLiteral("rg-cold"),
                                            QStringLiteral("Cold Rivers")};
        group.releases = {release};
        AcoustIdStandIn::Recording recording{
            QStringLiteral("rec-%1").arg(known),
            known == 1 ? QStringLiteral("First Light") : QStringLiteral("Second Wind"),
            {{QStringLiteral("a-nadia"), QStringLiteral("Nadia Brel")}}};
        recording.releaseGroups = {group};
        acoustId->setAnswer(AcoustIdStandIn::fingerprintOf(path),
                            {{QStringLiteral("res-%1").arg(known), 0.96, {recording}}});
    }
}

void TestWorker::stageReceivesEveryTrack()
{
    StageRecord record;
    QPointer<EchoStage> stage = new EchoStage(&record);
    WorkerRun run([&stage](Worker *worker) { worker->setupTrackQueue(stage); });
    QVERIFY(run.worker->getQueues().contains(stage.data()));
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    // The stage's thread ended with the run and took the stage with it.
    QTRY_VERIFY(stage.isNull());

    QStringList seen = record.snapshot();
    seen.sort();
    QStringList names = expected.keys();
    names.sort();
    QCOMPARE(seen, names);
    QCOMPARE(run.progress.last(), 100);
}

auto TestWorker::identifyAsOneAlbum(const MusicBrainzAnswers::Person &artist,
                                    const MusicBrainzAnswers::ReleaseEntry &release,
                                    const QString &earlierEditionId,
                                    const QString &groupId)
{
    ColdRivers::findOnOneAlbum(*acoustId, songs, artist, release, earlierEditionId, groupId);
    LocalCache::instance("ai")->clear();
    // Other tests expect the usual answers.
    return qScopeGuard([this] {
        LocalCache::instance("ai")->clear();
        answerKnownSongs();
    });
}

void TestWorker::identifiedTracksEndInAlbums()
{
    // The release chosen in clustering is fetched, down to the composers of
    // its works; the artist's sort name is looked up once, for the track and
    // album artist alike and for both waves of fixes, and the run finishes
    // with the album published, its tracks in the release's order.
    using namespace MusicBrainzAnswers;
    const Person artist = ColdRivers::artist();
    const ReleaseEntry release = ColdRivers::release();
    serve(server, release);
    serve(server, artist);
    LocalCache::instance("mb")->clear();
    server.clearRequests();

    const auto restore = identifyAsOneAlbum(artist, release);

    // Answers come from the cache after the first: count what the stage does.
    std::atomic<int> artistLookups{0};
    WorkerRun run([&artistLookups](Worker *worker) {
        for (Queue *queue : worker->getQueues()) {
            if (qobject_cast<ArtistLookupQueue *>(queue))
                connect(
                    queue,
                    &Queue::processed,
                    queue,
                    [&artistLookups] { ++artistLookups; },
                    Qt::DirectConnection);
        }
    });
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());

    QCOMPARE(run.messages.mid(run.messages.indexOf(QStringLiteral("Clustering"))),
             (QStringList{QStringLiteral("Clustering"), QStringLiteral("Finishing")}));
    QCOMPARE(server.requestCount(releasePath(release.id)), 1);
    QCOMPARE(server.requestCount(artistPath(artist.id)), 1);
    QCOMPARE(artistLookups.load(), 1);
    const QVector<Album *> albums = model()->getAlbums();
    QCOMPARE(albums.size(), 1);
    Album *album = albums.first();
    QCOMPARE(album->getTitle(), QStringLiteral("Cold Rivers"));
    QCOMPARE(album->getSelectedRelease()->getId(), release.id);
    QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
    QCOMPARE(album->getArtists().first()->getSortName(), QStringLiteral("Brel, Nadia"));
    // What the run handed on is the run's to know, not the album's.
    QCOMPARE(album->dynamicPropertyNames(), QList<QByteArray>());
    const ReleaseTrack *first =
        album->getSelectedRelease()->getReleaseTrack(ColdRivers::recordingId(4));
    QVERIFY(first);
    QCOMPARE(first->getTrackNumber(), 1);
    QCOMPARE(first->getComposers(), QVector<Artist *>{album->getArtists().first()});
    QStringList numbered;
    for (const Track *track : album->getTracks()) {
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
        const Fix *fix = track->getSelectedFix();
        numbered << QStringLiteral("%1 %2").arg(fix->trackNumber).arg(fix->title);
        QCOMPARE(fix->getArtistSort(), QStringLiteral("Brel, Nadia"));
    }
    QCOMPARE(numbered,
             (QStringList{QStringLiteral("1 Song 4"),
                          QStringLiteral("2 Song 3"),
                          QStringLiteral("3 Song 2"),
                          QStringLiteral("4 Song 1")}));

    // The check's report shows the identifiers a save would write beside the
    // file's (none): the recording, release and artists. The stand-ins name
    // the release track, group and AcoustID track by texts that are no
    // identifiers, so those stay empty.
    QHash<QString, QJsonObject> identifiers;
    for (const QJsonValue &track :
         RunReport::build(model(), run.steps).value(QStringLiteral("tracks")).toArray()) {
        if (track.toObject().value(QStringLiteral("path")).toString() != songs.at(0))
            continue;
        for (const QJsonValue &tag : track.toObject().value(QStringLiteral("tags")).toArray())
            identifiers.insert(tag.toObject().value(QStringLiteral("name")).toString(),
                               tag.toObject());
    }
    const auto written = [](const QString &id) {
        return QJsonObject{{QStringLiteral("old"), QJsonValue()},
                           {QStringLiteral("new"), id.isEmpty() ? QJsonValue() : QJsonValue(id)},
                           {QStringLiteral("changed"), !id.isEmpty()}};
    };
    const QHash<QString, QJsonObject> expectedIds{
        {QLatin1String(Tags::RECORDING_ID), written(ColdRivers::recordingId(1))},
        {QLatin1String(Tags::RELEASE_ID), written(QLatin1String(ColdRivers::releaseId))},
        {QLatin1String(Tags::ARTIST_IDS), written(QLatin1String(ColdRivers::artistId))},
        {QLatin1String(Tags::ALBUM_ARTIST_IDS), written(QLatin1String(ColdRivers::artistId))},
        {QLatin1String(Tags::RELEASE_TRACK_ID), written(QString())},
        {QLatin1String(Tags::RELEASE_GROUP_ID), written(QString())},
        {QLatin1String(Tags::ACOUSTID_ID), written(QString())}};
    for (auto it = expectedIds.cbegin(); it != expectedIds.cend(); ++it) {
        QJsonObject shown = identifiers.value(it.key());
        shown.remove(QStringLiteral("name"));
        shown.remove(QStringLiteral("label"));
        QCOMPARE(shown, it.value());
    }
}

void TestWorker::failedReleaseLookupToldInWords()
{
    // MusicBrainz fails to give the album's edition: the run ends with what
    // AcoustID knew, and the top line says what happened in words.
    using namespace MusicBrainzAnswers;
    const Person artist{QLatin1String(ColdRivers::artistId),
                        QStringLiteral("Nadia Brel"),
                        QStringLiteral("Brel, Nadia")};
    const ReleaseEntry release{QLatin1String(ColdRivers::releaseId),
                               QStringLiteral("Cold Rivers"),
                               artist.name,
                               QStringLiteral("2001-03-02"),
                               QStringLiteral("GB"),
                               {Medium{}}};
    server.setDefaultResponse(releasePath(release.id), TestHttpResponse::withStatus(503));
    serve(server, artist);
    LocalCache::instance("mb")->clear();
    const auto restore = identifyAsOneAlbum(artist, release);

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(run.notIdentified,
             QStringList{QStringLiteral(
                 "MusicBrainz answered with an error, so 1 album could not be looked up")});
    QCOMPARE(run.errors, QStringList());
    QCOMPARE(model()->getAlbums().size(), 1);
    // The address and the status are in the log.
    bool logged = false;
    for (const Log *log : model()->getLogs())
        logged = logged || (log->level == &LogLevel::Error &&
                            log->message.contains(releasePath(release.id)) &&
                            log->message.contains(QLatin1String("503")));
    QVERIFY(logged);
}

QString TestWorker::repairLibrary()
{
    using namespace MusicBrainzAnswers;
    serve(server, ColdRivers::release());
    serve(server, ColdRivers::artist());
    LocalCache::instance("mb")->clear();
    const auto restore = identifyAsOneAlbum(
        ColdRivers::artist(), ColdRivers::release(), QString(), ColdRivers::releaseGroupId);

    const QString library = dir.filePath(QStringLiteral("Repaired/Cold Rivers"));
    QDir(library).removeRecursively();
    if (!QDir().mkpath(library))
        return QString();
    for (const QString &song : qAsConst(songs)) {
        if (!QFile::copy(song, library + QLatin1Char('/') + QFileInfo(song).fileName()))
            return QString();
    }
    LibraryRun first(RunSource::folder(library));
    if (!first.runWorker() || !first.runFixer())
        return QString();
    for (const Track *track : first.getRun()->getTracks()) {
        if (track->getStatus() != TrackStatus::Fixed)
            return QString();
    }
    // A fresh home: no answer, no fingerprint kept. The caches are made once
    // for the whole process, in the home it started with, so this home is
    // only emptied.
    LocalCache::instance("ai")->clear();
    LocalCache::instance("mb")->clear();
    FingerprintCache::cache()->clear();
    server.clearRequests();
    return library;
}

void TestWorker::checkRepairedLibrary(const QString &library,
                                      int expectedFingerprints,
                                      int expectedLookups,
                                      const QStringList &toFix,
                                      bool fpcalcFails,
                                      QStringList *warnings)
{
    const auto restore = identifyAsOneAlbum(
        ColdRivers::artist(), ColdRivers::release(), QString(), ColdRivers::releaseGroupId);
    FpcalcStandIn fpcalc;
    QVERIFY(fpcalc.isValid());
    if (fpcalcFails)
        fpcalc.setOutput(QByteArray(), 1);

    LibraryRun second(RunSource::folder(library));
    QVERIFY(second.runWorker());
    for (const Log *log : second.getRun()->getLogs()) {
        if (warnings && log->level == &LogLevel::Warning)
            *warnings << log->message;
    }
    QCOMPARE(fpcalc.calls().size(), expectedFingerprints);
    QCOMPARE(acoustId->lookups().size(), expectedLookups);
    // The album's release is still looked up, once, and places the tracks.
    const QString releaseId = QLatin1String(ColdRivers::releaseId);
    QCOMPARE(server.requestCount(MusicBrainzAnswers::releasePath(releaseId)), 1);
    QCOMPARE(second.getRun()->getAlbums().size(), 1);
    Album *album = second.getRun()->getAlbums().first();
    QCOMPARE(album->getTitle(), QStringLiteral("Cold Rivers"));
    QCOMPARE(album->getSelectedRelease()->getId(), releaseId);
    QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
    QStringList numbered;
    for (const Track *track : album->getTracks()) {
        const Fix *fix = track->getSelectedFix();
        numbered << QStringLiteral("%1 %2").arg(fix->trackNumber).arg(fix->title);
        const bool fixed = !toFix.contains(QFileInfo(track->getPath()).fileName());
        QCOMPARE(track->getStatus(), fixed ? TrackStatus::AlreadyFixed : TrackStatus::ReadyToFix);
    }
    QCOMPARE(numbered,
             (QStringList{QStringLiteral("1 Song 4"),
                          QStringLiteral("2 Song 3"),
                          QStringLiteral("3 Song 2"),
                          QStringLiteral("4 Song 1")}));
}

void TestWorker::repairedLibraryNeedsNoFingerprint_data()
{
    QTest::addColumn<bool>("duplicates");
    QTest::addColumn<int>("expectedFingerprints");
    QTest::addColumn<bool>("fpcalcFails");
    QTest::newRow("duplicates off") << false << 0 << false;
    // The duplicate search compares fingerprints, which AcoustID is not asked about.
    QTest::newRow("duplicates on") << true << 4 << false;
    // A file fpcalc fails for only takes no part in the duplicate search,
    // which the log says.
    QTest::newRow("duplicates on, fpcalc fails") << true << 4 << true;
}

void TestWorker::repairedLibraryNeedsNoFingerprint()
{
    // A library repaired once names its recordings and release in its files:
    // checked again in a fresh home, with nothing cached, no file is
    // fingerprinted and AcoustID is never asked, yet every track is found on
    // its album, in its place, with nothing left to fix.
    QFETCH(bool, duplicates);
    QFETCH(int, expectedFingerprints);
    QFETCH(bool, fpcalcFails);
    const QString library = repairLibrary();
    QVERIFY(!library.isEmpty());
    Option::forKey(QStringLiteral("duplicates"))->setValue(duplicates);
    const auto reset = qScopeGuard([] { Option::resetAll(); });
    QStringList warnings;
    checkRepairedLibrary(library, expectedFingerprints, 0, {}, fpcalcFails, &warnings);
    if (QTest::currentTestFailed())
        return;
    QStringList named;
    for (const QString &song : qAsConst(songs)) {
        const QString path =
            QDir::toNativeSeparators(library + QLatin1Char('/') + QFileInfo(song).fileName());
        for (const QString &warning : qAsConst(warnings)) {
            if (warning.contains(path))
                named << QFileInfo(song).fileName();
        }
    }
    QCOMPARE(warnings.size(), fpcalcFails ? 4 : 0);
    QCOMPARE(named.size(), warnings.size());
    QDir(library).removeRecursively();
}

void TestWorker::taggedAndUntaggedIdentified_data()
{
    // What becomes of the first song's identifiers: the recording it names,
    // the release it names; none when the file loses them.
    QTest::addColumn<QString>("recordingId");
    QTest::addColumn<QString>("releaseId");
    // Whether every file names that release, not only the first.
    QTest::addColumn<bool>("everyFile");
    QTest::addColumn<int>("expectedLookups");
    QTest::addColumn<QStringList>("toFix");
    const QString coldRivers = QLatin1String(ColdRivers::releaseId);
    // Two files lose what the save wrote: only those two are looked up.
    QTest::newRow("half tagged") << QString() << QString() << false << 2
                                 << QStringList{QStringLiteral("untagged.mp3"),
                                                QStringLiteral("no number.ogg")};
    // One file names another release of the album: the album's files are
    // all told apart by their sound.
    QTest::newRow("releases disagree")
        << ColdRivers::recordingId(1) << QStringLiteral("0f3c2a55-1d6e-4b7a-9c39-2f1e8d7b6a10")
        << false << 4 << QStringList{QStringLiteral("01 First Light.mp3")};
    // One file names a recording the release does not have: only that one
    // is told by its sound, and AcoustID places it; the others keep to
    // their tags.
    QTest::newRow("recording not on the release")
        << QStringLiteral("9a7d3c1e-44b2-4f0e-8e6a-5c2b1d0f3e77") << coldRivers << false << 1
        << QStringList{QStringLiteral("01 First Light.mp3")};
    // Every file names a release MusicBrainz does not have (removed since, say):
    // all are told by their sound, and AcoustID places them on the album's.
    QStringList all;
    for (const QString &song : qAsConst(songs))
        all << QFileInfo(song).fileName();
    QTest::newRow("release unknown to MusicBrainz")
        << QString() << QStringLiteral("6d1b7c2e-9a0f-4e35-b8c1-3f2a7e9d4c50") << true << 4 << all;
}

void TestWorker::taggedAndUntaggedIdentified()
{
    QFETCH(QString, recordingId);
    QFETCH(QString, releaseId);
    QFETCH(bool, everyFile);
    QFETCH(int, expectedLookups);
    QFETCH(QStringList, toFix);
    const QString library = repairLibrary();
    QVERIFY(!library.isEmpty());
    if (everyFile) {
        for (const QString &song : qAsConst(songs)) {
            const QString path = library + QLatin1Char('/') + QFileInfo(song).fileName();
            QVERIFY2(nameRelease(path, releaseId), qPrintable(path));
        }
    } else if (!recordingId.isEmpty()) {
        // The first song, as another tagger left it.
        const QString path = library + QStringLiteral("/01 First Light.mp3");
        QVERIFY(QFile::remove(path));
        QVERIFY(!AudioFixtures::make(
                     AudioFixtures::Mp3Id3v24,
                     library,
                     QStringLiteral("01 First Light"),
                     {{QStringLiteral("title"), QStringLiteral("Song 1")},
                      {QStringLiteral("albumString"), QStringLiteral("Cold Rivers")},
                      {QStringLiteral("albumArtist"), ColdRivers::artist().name},
                      {QStringLiteral("MUSICBRAINZ_ALBUMARTISTID"), ColdRivers::artist().id},
                      {QStringLiteral("MUSICBRAINZ_TRACKID"), recordingId},
                      {QStringLiteral("MUSICBRAINZ_RELEASEGROUPID"), ColdRivers::releaseGroupId},
                      {QStringLiteral("MUSICBRAINZ_ALBUMID"), releaseId}})
                     .isEmpty());
    } else {
        for (const QString &song : {songs.at(2), songs.at(3)}) {
            const QString path = library + QLatin1Char('/') + QFileInfo(song).fileName();
            QVERIFY(QFile::remove(path) && QFile::copy(song, path));
        }
    }
    checkRepairedLibrary(library, expectedLookups, expectedLookups, toFix);
    if (QTest::currentTestFailed())
        return;
    // The first song is asked about whenever it is told by its sound.
    QCOMPARE(acoustId->lookupCount(AcoustIdStandIn::fingerprintOf(songs.at(0))),
             recordingId.isEmpty() && !everyFile ? 0 : 1);
    // The release MusicBrainz does not have is asked for once: the clustering
    // asks no more about it.
    if (everyFile)
        QCOMPARE(server.requestCount(MusicBrainzAnswers::releasePath(releaseId)), 1);
    QDir(library).removeRecursively();
}

auto TestWorker::identifyFoldersAsAlbums(int lookupDelayMs)
{
    acoustId->clear();
    for (int i = 0; i < songs.size(); ++i) {
        const int folder = i / 2;
        const MusicBrainzAnswers::ReleaseEntry album = folderAlbum(folder);
        const MusicBrainzAnswers::ReleaseTrackEntry &entry = album.media.first().tracks.at(i % 2);
        AcoustIdStandIn::Release found{album.id};
        found.trackCount = 2;
        found.mediums = {
            AcoustIdStandIn::Medium{1, QStringLiteral("CD"), 2, entry.trackId, entry.position}};
        AcoustIdStandIn::ReleaseGroup group{QStringLiteral("rg-folder-%1").arg(folder),
                                            album.title};
        group.releases = {found};
        AcoustIdStandIn::Recording recording{
            entry.recordingId,
            entry.title,
            {{QStringLiteral("a-nadia"), QStringLiteral("Nadia Brel")}}};
        recording.releaseGroups = {group};
        acoustId->setResponse(
            AcoustIdStandIn::fingerprintOf(songs.at(i)),
            TestHttpResponse::ok(
                AcoustIdStandIn::answer({{QStringLiteral("res-%1").arg(i), 0.96, {recording}}}),
                "application/json; charset=UTF-8")
                .delayFirstByte(lookupDelayMs * (1 + 4 * folder)));
    }
    acoustId->refuseBatchesOver(1);
    LocalCache::instance("ai")->clear();
    LocalCache::instance("mb")->clear();
    server.clearRequests();
    return qScopeGuard([this] {
        for (int folder = 0; folder < 2; ++folder)
            server.setHandler(MusicBrainzAnswers::releasePath(folderAlbum(folder).id), {});
        LocalCache::instance("ai")->clear();
        answerKnownSongs();
    });
}

QList<TestHttpRequest> TestWorker::releaseRequests() const
{
    QList<TestHttpRequest> requests;
    for (const TestHttpRequest &request : server.requests()) {
        if (request.path.startsWith(QLatin1String("/ws/2/release/")))
            requests << request;
    }
    return requests;
}

QList<TestHttpRequest> TestWorker::lookupRequests() const
{
    // Not the service check's GET, nor a batch the stand-in refused.
    QList<TestHttpRequest> lookups;
    for (const TestHttpRequest &request : server.requests(QStringLiteral("/v2/lookup"))) {
        if (request.method == "POST" && AcoustIdStandIn::fingerprintCount(request) == 1)
            lookups << request;
    }
    return lookups;
}

void TestWorker::releasesLookedUpWhileTracksAreIdentified()
{
    // AcoustID takes a second over the first folder's tracks, five over the
    // other's. The album of the folder
    // answered first is complete before the other folder's tracks are
    // answered, and its release is asked for then, beside the artist's sort
    // name; that answer takes so long that the clustering starts before it is
    // in, and still no release is asked for twice. The run ends as the user
    // expects it to, each folder an album of its own.
    using namespace MusicBrainzAnswers;
    const int lookupDelay = 1000;
    const int releaseDelay = 6000;
    const auto restore = identifyFoldersAsAlbums(lookupDelay);
    auto asked = std::make_shared<int>(0);
    for (int folder = 0; folder < 2; ++folder) {
        const ReleaseEntry release = folderAlbum(folder);
        server.setHandler(releasePath(release.id), [release, asked](const TestHttpRequest &) {
            return TestHttpResponse::ok(releaseXml(release), "application/xml; charset=UTF-8")
                .delayFirstByte((*asked)++ == 0 ? releaseDelay : 0);
        });
    }

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());

    const QList<TestHttpRequest> releases = releaseRequests();
    const QList<TestHttpRequest> lookups = lookupRequests();
    QCOMPARE(lookups.size(), 4);
    QCOMPARE(releases.size(), 2);
    QVERIFY(releases.at(0).path != releases.at(1).path);
    // Each request asks about one song, answered after its folder's delay.
    qint64 lastLookupAnswered = 0;
    for (const TestHttpRequest &lookup : lookups) {
        for (int i = 0; i < songs.size(); ++i) {
            if (lookup.body.contains(AcoustIdStandIn::fingerprintOf(songs.at(i))))
                lastLookupAnswered =
                    qMax(lastLookupAnswered, lookup.arrivalMs + lookupDelay * (1 + 4 * (i / 2)));
        }
    }
    QVERIFY2(releases.first().arrivalMs < lastLookupAnswered,
             qPrintable(QStringLiteral("release asked at %1 ms, last track answered at %2 ms")
                            .arg(releases.first().arrivalMs)
                            .arg(lastLookupAnswered)));
    // What makes this the case of a lookup still on its way.
    QVERIFY(releases.first().arrivalMs + releaseDelay > lastLookupAnswered);

    QCOMPARE(run.errors, QStringList());
    QCOMPARE(run.notIdentified, QStringList());
    for (TrackStatus::Code status : statusesByName())
        QCOMPARE(status, TrackStatus::ReadyToFix);
    const QString clara = QStringLiteral("Clara Wieck");
    QCOMPARE(composers(), (QStringList{clara, clara, clara, clara}));
    QStringList chosen;
    for (Album *album : model()->getAlbums()) {
        QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
        chosen << album->getTitle() + QLatin1Char(' ') + album->getSelectedRelease()->getId();
    }
    chosen.sort();
    QCOMPARE(chosen,
             (QStringList{QStringLiteral("Cold Rivers rel-folder-0"),
                          QStringLiteral("Open Roads rel-folder-1")}));
}

void TestWorker::failedEarlyLookupChangesNothing_data()
{
    QTest::addColumn<bool>("keepsFailing");
    QTest::addColumn<QStringList>("told");
    QTest::addRow("answers the next time") << false << QStringList();
    QTest::addRow("keeps failing")
        << true
        << QStringList{
               QStringLiteral(
                   "MusicBrainz answered with an error, so 1 album could not be looked up"),
               QStringLiteral(
                   "MusicBrainz answered with an error, so 2 albums could not be looked up")};
}

void TestWorker::failedEarlyLookupChangesNothing()
{
    // The first release lookup, sent while the tracks are still identified,
    // fails. The clustering asks for both releases all the same, and says
    // what failed exactly as it does without an early lookup.
    QFETCH(bool, keepsFailing);
    QFETCH(QStringList, told);
    using namespace MusicBrainzAnswers;
    const auto restore = identifyFoldersAsAlbums(600);
    auto asked = std::make_shared<int>(0);
    for (int folder = 0; folder < 2; ++folder) {
        const ReleaseEntry release = folderAlbum(folder);
        server.setHandler(
            releasePath(release.id), [release, asked, keepsFailing](const TestHttpRequest &) {
                if (keepsFailing || (*asked)++ == 0)
                    return TestHttpResponse::withStatus(404);
                return TestHttpResponse::ok(releaseXml(release), "application/xml; charset=UTF-8");
            });
    }

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());

    // The release asked for early is asked for again by the clustering, and
    // after the failure nothing more is asked for early: three lookups, where
    // the clustering alone makes two.
    const QList<TestHttpRequest> releases = releaseRequests();
    QCOMPARE(releases.size(), 3);
    QCOMPARE(server.requestCount(releases.first().path), 2);
    QCOMPARE(run.notIdentified, told);
    for (TrackStatus::Code status : statusesByName())
        QCOMPARE(status, TrackStatus::ReadyToFix);
    // Only the release lookup knows the composers.
    const QString clara = QStringLiteral("Clara Wieck");
    QCOMPARE(composers(), keepsFailing ? QStringList() : (QStringList{clara, clara, clara, clara}));
    QCOMPARE(model()->getAlbums().size(), 2);
}

void TestWorker::pauseAndResumeWhileReading()
{
    source = RunSource::folder(many);
    WorkerRun run;
    int added = 0;
    QMetaObject::Connection onTrack = connect(
        model(),
        &Run::trackAdded,
        model(),
        [&run, &added](Track *) {
            // On the worker's thread, between two files.
            if (++added == 3)
                run.invoke(&Worker::pause);
        },
        Qt::DirectConnection);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(QStringLiteral("Paused")), 30000);
    const int whilePaused = model()->getTracks().size();
    QVERIFY(whilePaused < 40);
    // Asked on the worker's own thread, where its state lives.
    Worker *worker = run.worker;
    std::atomic<bool> paused{false};
    QVERIFY(QMetaObject::invokeMethod(
        worker, [worker, &paused] { paused = worker->isPaused(); }, Qt::BlockingQueuedConnection));
    QVERIFY(paused);
    // Reading goes one file per turn of the worker's event loop: had the pause
    // not held, the next turns on that loop would bring more tracks.
    for (int turn = 0; turn < 5; ++turn)
        QVERIFY(QMetaObject::invokeMethod(
            run.worker, [] {}, Qt::BlockingQueuedConnection));
    QCOMPARE(model()->getTracks().size(), whilePaused);

    run.invoke(&Worker::resume);
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    disconnect(onTrack);
    QCOMPARE(model()->getTracks().size(), 40);
    // After the pause the status line is the one from before it.
    const int pausedAt = run.messages.indexOf(QStringLiteral("Paused"));
    QCOMPARE(run.messages.at(pausedAt + 1), QStringLiteral("Reading files metadata"));
}

void TestWorker::stopAtAnyMoment_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("withStage");
    QTest::addRow("at once") << QStringLiteral("start") << false;
    QTest::addRow("while checking the services") << QStringLiteral("checking") << false;
    QTest::addRow("while reading") << QStringLiteral("reading") << false;
    QTest::addRow("while reading, with a stage on its own thread")
        << QStringLiteral("reading") << true;
    QTest::addRow("while paused") << QStringLiteral("paused") << false;
}

void TestWorker::stopAtAnyMoment()
{
    QFETCH(QString, moment);
    QFETCH(bool, withStage);
    source = RunSource::folder(many);
    if (moment == QLatin1String("checking"))
        server.enqueue(QStringLiteral("/v2/lookup"),
                       TestHttpResponse::withStatus(400).delayFirstByte(5000));

    StageRecord record;
    QPointer<EchoStage> stage;
    WorkerRun run([&](Worker *worker) {
        if (withStage) {
            stage = new EchoStage(&record);
            worker->setupTrackQueue(stage);
        }
    });
    int added = 0;
    QMetaObject::Connection onTrack = connect(
        model(),
        &Run::trackAdded,
        model(),
        [&](Track *) {
            if (++added != 3)
                return;
            if (moment == QLatin1String("reading"))
                run.invoke(&Worker::stop);
            else if (moment == QLatin1String("paused"))
                run.invoke(&Worker::pause);
        },
        Qt::DirectConnection);

    run.start();
    if (moment == QLatin1String("start")) {
        run.invoke(&Worker::stop);
    } else if (moment == QLatin1String("checking")) {
        QTRY_VERIFY_WITH_TIMEOUT(
            run.messages.contains(QStringLiteral("Checking web services availability")), 30000);
        QTRY_VERIFY(server.requestCount(QStringLiteral("/v2/lookup")) >= 1);
        run.invoke(&Worker::stop);
    } else if (moment == QLatin1String("paused")) {
        QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(QStringLiteral("Paused")), 30000);
        run.invoke(&Worker::stop);
    }

    QTRY_VERIFY_WITH_TIMEOUT(run.isOver(), 30000);
    disconnect(onTrack);
    QCOMPARE(run.finished, 0);
    QVERIFY(model()->getTracks().size() < 40);
    if (moment == QLatin1String("start") || moment == QLatin1String("checking"))
        QVERIFY(!run.messages.contains(QStringLiteral("Reading files metadata")));
    // Tracks are only ever added on the worker's thread, which has ended.
    if (withStage)
        QTRY_VERIFY(stage.isNull());
}

void TestWorker::stopWhileAStageHoldsATrack()
{
    source = RunSource::folder(many);
    auto record = std::make_shared<HoldRecord>();
    QPointer<HoldingStage> stage;
    WorkerRun run([&](Worker *worker) {
        stage = new HoldingStage(record);
        worker->setupTrackQueue(stage);
    });
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(record->entered.loadAcquire(), 30000);

    // Back pressed while the stage works on a track.
    run.invoke(&Worker::stop);
    QTRY_VERIFY_WITH_TIMEOUT(run.isOver(), 30000);
    // Once the run is over the next one may clear the tracks: nothing of this
    // one may still be holding one.
    QVERIFY2(stage.isNull(), "the run ended while its stage was still at work");
    QMutexLocker locker(&record->mutex);
    QVERIFY(record->path.startsWith(many));
    QCOMPARE(run.finished, 0);
}

void TestWorker::stopWhileFingerprinting()
{
    FpcalcStandIn fpcalc;
    QVERIFY(fpcalc.isValid());
    fpcalc.hang();
    QPointer<Queue> fingerprints;
    WorkerRun run([&fingerprints](Worker *worker) { fingerprints = worker->getQueues().value(0); });
    QVERIFY(fingerprints);
    // As many at once as the stage holds, of the four files.
    const int atOnce = qMin(fingerprints->getCapacity(), int(expected.size()));
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(fpcalc.hangingProcesses().size(), atOnce, 30000);
    const QList<qint64> pids = fpcalc.hangingProcesses();
    for (const qint64 pid : pids)
        QVERIFY(FpcalcStandIn::isRunning(pid));

    run.invoke(&Worker::stop);
    QTRY_VERIFY_WITH_TIMEOUT(run.isOver(), 30000);
    // Neither the stage, nor its thread, nor any fpcalc outlive the run, not
    // even as a zombie.
    QVERIFY(fingerprints.isNull());
    for (const qint64 pid : pids)
        QVERIFY(FpcalcStandIn::isGone(pid));
    QCOMPARE(fpcalc.calls().size(), atOnce);
    QCOMPARE(run.finished, 0);
}

void TestWorker::cachedRunEnds()
{
    // The second run finds every fingerprint and answer in the caches: its
    // stages finish as soon as they are fed, even before the worker asks
    // them, and the run still goes from phase to phase to its end. (How fast
    // is bench_check's business.)
    {
        WorkerRun first;
        first.start();
        QTRY_COMPARE_WITH_TIMEOUT(first.finished, 1, 30000);
        QTRY_VERIFY(first.isOver());
    }
    const int lookups = acoustId->lookups().size();
    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(acoustId->lookups().size(), lookups);
    QCOMPARE(statusesByName(), expected);
    QCOMPARE(run.progress.last(), 100);
}

void TestWorker::nothingToLookUp()
{
    // The one file is one TagLib cannot read: no stage gets a track, and the
    // run still goes through each phase to its end.
    QTemporaryDir folder;
    QVERIFY(writeDsdFile(folder.filePath(QStringLiteral("a.dsf"))));
    source = RunSource::folder(folder.path());

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(run.messages.mid(run.messages.indexOf(QStringLiteral("Working"))),
             (QStringList{QStringLiteral("Working"),
                          QStringLiteral("Clustering"),
                          QStringLiteral("Finishing")}));
    QCOMPARE(acoustId->lookups().size(), 0);
    QCOMPARE(run.progress.last(), 100);
}

void TestWorker::pauseWhileClustering_data()
{
    QTest::addColumn<bool>("resumed");
    QTest::addRow("then resumed") << true;
    QTest::addRow("then stopped") << false;
}

void TestWorker::pauseWhileClustering()
{
    QFETCH(bool, resumed);
    std::atomic<bool> ended{false};
    WorkerRun run([&ended](Worker *worker) {
        // On the worker's thread, as the clustering starts.
        connect(
            worker,
            &Worker::message,
            worker,
            [worker](const QString &text) {
                if (text == QLatin1String("Clustering"))
                    worker->pause();
            },
            Qt::DirectConnection);
        connect(
            worker, &Worker::finished, worker, [&ended] { ended = true; }, Qt::DirectConnection);
    });
    run.start();
    // The clustering itself runs on to its end.
    QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(QStringLiteral("Finishing")), 30000);
    // Whatever its end set off on the worker's thread came before this turn;
    // the enrichment stages are paused, and so is the run's end.
    QVERIFY(QMetaObject::invokeMethod(
        run.worker, [] {}, Qt::BlockingQueuedConnection));
    QVERIFY(!ended);

    if (resumed) {
        run.invoke(&Worker::resume);
        QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
        QTRY_VERIFY(run.isOver());
        QCOMPARE(statusesByName(), expected);
    } else {
        run.invoke(&Worker::stop);
        QTRY_VERIFY_WITH_TIMEOUT(run.isOver(), 30000);
        QCOMPARE(run.finished, 0);
    }
}

void TestWorker::unreadableAudioDoesNotStopTheRun()
{
    // fpcalc reads no Musepack at all; the song beside it is identified.
    QTemporaryDir folder;
    QVERIFY(!AudioFixtures::make(AudioFixtures::Musepack, folder.path(), QStringLiteral("a"))
                 .isEmpty());
    QVERIFY(QFile::copy(music + QStringLiteral("/Nadia Brel/Cold Rivers/01 First Light.mp3"),
                        folder.filePath(QStringLiteral("b.mp3"))));
    source = RunSource::folder(folder.path());

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(statusesByName(),
             (QHash<QString, TrackStatus::Code>{{QStringLiteral("a.mpc"), TrackStatus::CannotFix},
                                                {QStringLiteral("b.mp3"), TrackStatus::DontFix}}));
    for (const Track *track : model()->getTracks()) {
        if (track->getStatus() == TrackStatus::CannotFix)
            QCOMPARE(track->getMessage(), QStringLiteral("Cannot create Chromaprint"));
    }
    QCOMPARE(run.errors, QStringList{QStringLiteral("Cannot create Chromaprint")});
    QVERIFY(logMessages().contains(QStringLiteral("Cannot create Chromaprint")));
    QCOMPARE(acoustId->lookups().size(), 1);
}

void TestWorker::unsupportedMusicIsNotLookedUp()
{
    // A DSD file, which TagLib does not read: listed with its reason, and
    // neither fingerprinted nor looked up.
    QTemporaryDir folder;
    QVERIFY(writeDsdFile(folder.filePath(QStringLiteral("a.dsf"))));
    QVERIFY(QFile::copy(music + QStringLiteral("/Nadia Brel/Cold Rivers/01 First Light.mp3"),
                        folder.filePath(QStringLiteral("b.mp3"))));
    source = RunSource::folder(folder.path());

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(statusesByName(),
             (QHash<QString, TrackStatus::Code>{{QStringLiteral("a.dsf"), TrackStatus::CannotFix},
                                                {QStringLiteral("b.mp3"), TrackStatus::DontFix}}));
    for (const Track *track : model()->getTracks()) {
        if (track->getStatus() == TrackStatus::CannotFix)
            QCOMPARE(track->getMessage(), QStringLiteral("not supported: DSD audio"));
    }
    QCOMPARE(acoustId->lookups().size(), 1);
}

void TestWorker::endOfRunRemovesExpiredAnswers_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addRow("run finished") << false;
    QTest::addRow("run stopped") << true;
}

void TestWorker::endOfRunRemovesExpiredAnswers()
{
    QFETCH(bool, stopped);
    // An answer cache without size limit, as the services' are.
    LocalCache *answers = LocalCache::instance("worker-answers");
    answers->clear();
    answers->setMaxSeconds(2592000);
    answers->setMaxSize(0);
    const QByteArray old = LocalCache::hash("an answer of two months ago");
    const QByteArray fresh = LocalCache::hash("an answer of today");
    answers->insert(old, "old");
    answers->insert(fresh, "fresh");
    {
        QFile file(answers->cachePath(old));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-60),
                                 QFileDevice::FileModificationTime));
    }

    QTemporaryDir empty;
    if (stopped)
        source = RunSource::folder(empty.path());
    WorkerRun run;
    run.start();
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(run.messages.contains(couldNotFind), 30000);
        QVERIFY(!answers->possiblyStaleValue(old).isNull());
        run.invoke(&Worker::stop);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(run.isOver(), 30000);

    QTRY_VERIFY(answers->possiblyStaleValue(old).isNull());
    QCOMPARE(answers->value(fresh), QByteArray("fresh"));
}

void TestWorker::enrichmentFollowsTheOptions_data()
{
    QTest::addColumn<bool>("albumart");
    QTest::addColumn<bool>("genre");
    QTest::addColumn<bool>("lyrics");
    QTest::addRow("all on") << true << true << true;
    QTest::addRow("all off") << false << false << false;
    QTest::addRow("cover art only") << true << false << false;
    QTest::addRow("genre only") << false << true << false;
    QTest::addRow("lyrics only") << false << false << true;
}

void TestWorker::enrichmentFollowsTheOptions()
{
    QFETCH(bool, albumart);
    QFETCH(bool, genre);
    QFETCH(bool, lyrics);

    // Each service as it answers: Last.fm's album information with a cover URL,
    // the cover, a Discogs search with genres, an LRCLIB record.
    qputenv("SORVANEL_DISCOGS_URL", server.baseUrl().toUtf8());
    qputenv("SORVANEL_LRCLIB_URL", server.baseUrl().toUtf8());
    qunsetenv("SORVANEL_LYRICS_SCRIPT_URL");
    const QString coverUrl = server.url(QStringLiteral("/covers/cold-rivers.png")).toString();
    server.setHandler(QStringLiteral("/2.0/"), [coverUrl](const TestHttpRequest &request) {
        if (!request.query.hasQueryItem(QStringLiteral("method")))
            return TestHttpResponse::withStatus(400);
        return TestHttpResponse::ok("<lfm status=\"ok\"><album><name>Cold Rivers</name>"
                                    "<image size=\"large\">https://x/l.png</image>"
                                    "<image size=\"extralarge\">" +
                                        coverUrl.toUtf8() + "</image></album></lfm>",
                                    "text/xml");
    });
    QImage cover(300, 300, QImage::Format_RGB32);
    cover.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    server.setDefaultResponse(QStringLiteral("/covers/cold-rivers.png"),
                              TestHttpResponse::ok(png, "image/png"));
    // The Cover Art Archive has the chosen release's cover, which comes before Last.fm's.
    const QByteArray archiveUrl = qgetenv("SORVANEL_COVERARTARCHIVE_URL");
    qputenv("SORVANEL_COVERARTARCHIVE_URL", server.baseUrl().toUtf8());
    const QString archivePath =
        QStringLiteral("/release/%1/front-500").arg(QLatin1String(ColdRivers::releaseId));
    server.setDefaultResponse(archivePath, TestHttpResponse::redirect(307, "/covers/archive.jpg"));
    // An earlier edition the songs are also on has a cover too, which is not
    // the chosen release's.
    const QString earlierEditionId = QStringLiteral("e0c1d2b3-a4f5-4e6d-8c7b-9a0b1c2d3e4f");
    const QString earlierPath = QStringLiteral("/release/%1/front-500").arg(earlierEditionId);
    server.setDefaultResponse(earlierPath,
                              TestHttpResponse::redirect(307, "/covers/cold-rivers.png"));
    server.setDefaultResponse(
        QStringLiteral("/covers/archive.jpg"),
        TestHttpResponse::ok(AudioFixtures::makeImage(300, 300, Qt::darkRed), "image/jpeg"));
    const QJsonObject master{{"type", "master"}, {"genre", QJsonArray{"Folk, World, & Country"}}};
    server.setDefaultResponse(
        QStringLiteral("/database/search"),
        TestHttpResponse::ok(QJsonDocument(QJsonObject{{"results", QJsonArray{master}}}).toJson(),
                             "application/json"));
    const QJsonObject record{{"trackName", "Song 1"},
                             {"artistName", "Nadia Brel"},
                             {"instrumental", false},
                             {"plainLyrics", "Words to sing"}};
    server.setDefaultResponse(
        QStringLiteral("/api/get"),
        TestHttpResponse::ok(QJsonDocument(record).toJson(), "application/json"));
    for (const char *cache : {"lf", "d", "ly", "mb", "caa"})
        LocalCache::instance(cache)->clear();
    QDir(DataUtils::getFilesPath()).removeRecursively();

    Option::forKey(QStringLiteral("albumart"))->setValue(albumart);
    Option::forKey(QStringLiteral("genre"))->setValue(genre);
    Option::forKey(QStringLiteral("lyrics"))->setValue(lyrics);

    using namespace MusicBrainzAnswers;
    const Person artist = ColdRivers::artist();
    const ReleaseEntry release = ColdRivers::release();
    serve(server, release);
    serve(server, artist);
    server.clearRequests();

    const auto restore = identifyAsOneAlbum(artist, release, earlierEditionId);
    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 60000);
    QTRY_VERIFY(run.isOver());
    Option::resetAll();
    server.setHandler(QStringLiteral("/2.0/"), nullptr);
    qputenv("SORVANEL_COVERARTARCHIVE_URL", archiveUrl);

    int lookups = 0;
    for (const TestHttpRequest &request : server.requests(QStringLiteral("/2.0/")))
        lookups += request.query.hasQueryItem(QStringLiteral("method")) ? 1 : 0;
    // One album: one lookup of it per service that is on.
    QCOMPARE(lookups, albumart ? 1 : 0);
    // Asked about the release the clustering chose, whose cover leaves Last.fm's unasked.
    QCOMPARE(server.requestCount(archivePath), albumart ? 1 : 0);
    QCOMPARE(server.requestCount(earlierPath), 0);
    QCOMPARE(server.requestCount(QStringLiteral("/covers/cold-rivers.png")), 0);
    QCOMPARE(server.requestCount(QStringLiteral("/database/search")), genre ? 1 : 0);
    // Scripts keep what they fetched (the lyrics below tell whether it was asked).
    if (!lyrics)
        QCOMPARE(server.requestCount(QStringLiteral("/api/get")), 0);

    const QVector<Album *> albums = model()->getAlbums();
    QCOMPARE(albums.size(), 1);
    Album *album = albums.first();
    QCOMPARE(CoverStore::contains(album->getHash()), albumart);
    if (albumart)
        QCOMPARE(QColor(album->getCoverArt().toImage().pixel(150, 150)).red() > 100, true);
    QCOMPARE(album->getGenres(),
             genre ? QStringList{QStringLiteral("Folk, World & Country")} : QStringList());
    int withFix = 0;
    for (const Track *track : model()->getTracks()) {
        const Fix *fix = track->getSelectedFix();
        if (!fix)
            continue;
        ++withFix;
        QCOMPARE(fix->lyrics, lyrics ? QStringLiteral("Words to sing") : QString());
    }
    QCOMPARE(withFix, 4);
    QVERIFY(run.errors.isEmpty());
}

// A check describes each file's own cover as it reads the file; comparing it
// with the album's cover and reporting it never open the file again. Its
// bytes are read only when truly needed, as to show it.
void TestWorker::embeddedCoversAreReadOnce()
{
    // The album's two songs again, each with a cover of its own: one smaller
    // than the album's cover, one larger.
    const QString covered = dir.filePath(QStringLiteral("Covered"));
    QVERIFY(QDir().mkpath(covered));
    const QByteArray small = AudioFixtures::makeImage(200, 150, Qt::darkRed);
    const QByteArray large = AudioFixtures::makeImage(400, 400, Qt::darkGreen, "PNG");
    const QVariantMap album{{QStringLiteral("artistString"), QStringLiteral("Nadia Brel")},
                            {QStringLiteral("albumString"), QStringLiteral("Cold Rivers")}};
    QVariantMap first = album;
    first.insert(QStringLiteral("title"), QStringLiteral("First Light"));
    first.insert(QStringLiteral("trackNumber"), 1);
    QVariantMap second = album;
    second.insert(QStringLiteral("title"), QStringLiteral("Second Wind"));
    second.insert(QStringLiteral("trackNumber"), 2);
    const QString smallPath = AudioFixtures::make(
        AudioFixtures::Mp3Id3v24, covered, QStringLiteral("01 First Light"), first, {{3, small}});
    const QString largePath = AudioFixtures::make(
        AudioFixtures::Flac, covered, QStringLiteral("02 Second Wind"), second, {{3, large}}, 1);
    QVERIFY(!smallPath.isEmpty() && !largePath.isEmpty());
    source = RunSource::folder(covered);

    // The tag layer installs its reader with the first file it reads.
    delete GenericFormat::load(smallPath);
    Tags::setCoverArtReader(&countedCoverRead);
    const auto restoreReader =
        qScopeGuard([] { Tags::setCoverArtReader(&CoverUtils::getBytesFromTags); });
    coverReads = 0;

    // The album proposes a 300 by 300 cover of its own.
    EnrichmentAnswers::serve(server, QStringLiteral("/covers/front.png"), QString());
    const auto restoreServer = qScopeGuard([this] {
        server.setHandler(QStringLiteral("/2.0/"), nullptr);
        Option::resetAll();
    });
    LocalCache::instance("lf")->clear();
    QDir(DataUtils::getFilesPath()).removeRecursively();
    Option::forKey(QStringLiteral("albumart"))->setValue(true);
    Option::forKey(QStringLiteral("lyrics"))->setValue(false);

    WorkerRun run;
    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(run.finished, 1, 60000);
    QTRY_VERIFY(run.isOver());
    QCOMPARE(server.requestCount(QStringLiteral("/covers/front.png")), 1);

    // What the shell prints at the end of a check.
    const QJsonObject report = RunReport::build(model(), run.steps);
    QHash<QString, QJsonObject> covers;
    for (const QJsonValue &track : report.value(QStringLiteral("tracks")).toArray()) {
        for (const QJsonValue &tag : track.toObject().value(QStringLiteral("tags")).toArray()) {
            if (tag.toObject().value(QStringLiteral("name")) == QLatin1String(Tags::COVER_ART))
                covers.insert(track.toObject().value(QStringLiteral("path")).toString(),
                              tag.toObject());
        }
    }
    const auto cover = [](int width, int height, const QByteArray &bytes, const char *type) {
        return QJsonObject{{QStringLiteral("width"), width},
                           {QStringLiteral("height"), height},
                           {QStringLiteral("bytes"), bytes.size()},
                           {QStringLiteral("mimeType"), QLatin1String(type)}};
    };
    const QJsonObject albumCover = cover(300, 300, EnrichmentAnswers::coverPng(), "image/png");
    QCOMPARE(covers.size(), 2);
    QCOMPARE(covers.value(smallPath).value(QStringLiteral("old")).toObject(),
             cover(200, 150, small, "image/jpeg"));
    QCOMPARE(covers.value(smallPath).value(QStringLiteral("new")).toObject(), albumCover);
    QCOMPARE(covers.value(smallPath).value(QStringLiteral("changed")).toBool(), true);
    // A larger cover than the album's stays.
    QCOMPARE(covers.value(largePath).value(QStringLiteral("old")).toObject(),
             cover(400, 400, large, "image/png"));
    QCOMPARE(covers.value(largePath).value(QStringLiteral("changed")).toBool(), false);
    QCOMPARE(coverReads.load(), 0);

    // Shown, the cover's bytes come from the file.
    const Track *track = nullptr;
    for (const Track *candidate : model()->getTracks()) {
        if (candidate->getPath() == smallPath)
            track = candidate;
    }
    QVERIFY(track);
    QCOMPARE(track->getTags()->getCoverArt().readBytes(), small);
    QCOMPARE(coverReads.load(), 1);
}

void TestWorker::foldProgress_data()
{
    QTest::addColumn<Counters>("queues");
    QTest::addColumn<uint>("percent");
    using Q = Counters;
    QTest::addRow("no queue") << Q{} << 0u;
    QTest::addRow("never fed") << Q{{0, 0}, {0, 100}} << 0u;
    QTest::addRow("one queue") << Q{{10, 40}} << 40u;
    QTest::addRow("equal totals") << Q{{10, 20}, {10, 60}} << 40u;
    QTest::addRow("weighted by total") << Q{{30, 100}, {10, 0}} << 75u;
    QTest::addRow("unfed queue left out") << Q{{10, 50}, {0, 0}} << 50u;
    QTest::addRow("all done") << Q{{5, 100}, {7, 100}} << 100u;
    QTest::addRow("one behind") << Q{{10, 99}, {10, 100}, {10, 100}} << 99u;
    QTest::addRow("uneven totals") << Q{{1, 0}, {2, 100}} << 66u;
    QTest::addRow("small stage just started") << Q{{3, 0}, {7, 50}} << 35u;
    QTest::addRow("nothing done in three stages") << Q{{1, 0}, {5, 0}, {9, 0}} << 0u;
    QTest::addRow("a big library") << Q{{50000, 40}, {50000, 60}} << 50u;
}

void TestWorker::foldProgress()
{
    QFETCH(Counters, queues);
    QFETCH(uint, percent);
    QCOMPARE(Worker::foldProgress(queues), percent);
}

void TestWorker::weighPhases_data()
{
    QTest::addColumn<Worker::Phases>("phases");
    QTest::addColumn<uint>("percent");
    using P = Worker::Phases;
    QTest::addRow("nothing yet") << P{0, 0, 0, 0} << 0u;
    QTest::addRow("half the tags read") << P{50, 0, 0, 0} << 5u;
    QTest::addRow("tags read") << P{100, 0, 0, 0} << 10u;
    QTest::addRow("half the tracks identified") << P{100, 50, 0, 0} << 35u;
    QTest::addRow("identified") << P{100, 100, 0, 0} << 60u;
    QTest::addRow("half the releases looked up") << P{100, 100, 50, 0} << 70u;
    QTest::addRow("clustered") << P{100, 100, 100, 0} << 80u;
    QTest::addRow("all done") << P{100, 100, 100, 100} << 100u;
    QTest::addRow("out of range is clamped") << P{150, 100, -20, 100} << 80u;
}

void TestWorker::weighPhases()
{
    QFETCH(Worker::Phases, phases);
    QFETCH(uint, percent);
    QCOMPARE(Worker::weighPhases(phases), percent);
}

void TestWorker::estimateTimeLeft_data()
{
    QTest::addColumn<uint>("elapsed");
    QTest::addColumn<uint>("percent");
    QTest::addColumn<int>("pendingLookups");
    QTest::addColumn<uint>("eta");
    QTest::addRow("half way after a minute") << 60u << 50u << 0 << 60u;
    QTest::addRow("a quarter after 40 s") << 40u << 25u << 0 << 120u;
    QTest::addRow("too early") << 30u << 50u << 0 << 0u;
    QTest::addRow("nothing done") << 100u << 0u << 0 << 0u;
    QTest::addRow("all done") << 100u << 100u << 0 << 0u;
    // MusicBrainz answers one lookup a second, however fast the rest went.
    QTest::addRow("half way, 90 albums to look up") << 60u << 50u << 90 << 150u;
    QTest::addRow("nearly done, 300 albums to look up") << 99u << 99u << 300 << 301u;
    QTest::addRow("too early for lookups too") << 20u << 50u << 90 << 0u;
}

void TestWorker::estimateTimeLeft()
{
    QFETCH(uint, elapsed);
    QFETCH(uint, percent);
    QFETCH(int, pendingLookups);
    QFETCH(uint, eta);
    QCOMPARE(Worker::estimateTimeLeft(elapsed, percent, pendingLookups), eta);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
