// Times a whole check from a shell over generated libraries of 200 and 2,000
// files, against local stand-ins for every web service that answer at once:
// the files read per second by each stage (tags, fingerprints with the real
// fpcalc, AcoustID lookups, clustering, enrichment), the whole run's time and
// its peak memory, so that the cost per file and its growth with the library
// show.
//
//   bench_check [--quick] [--warm] [--full-length] [files...]
//
// --quick runs the 200-file library alone; numbers (multiples of ten) choose
// other library sizes; --warm checks each library a second time with what the
// first check cached, which leaves the run's own pace between its stages. The libraries are
// generated once (ffmpeg, fpcalc) into the build folder and kept for the next time.
// Their tracks last ten seconds, where starting fpcalc costs more than the
// fingerprint; --full-length makes them four-minute songs instead.
//
// Everything but the services is the real thing: the tag reading, fpcalc, the
// HTTP clients with their caches and their throttles (which keep to each
// service's rate limits, and so bound the lookups and the enrichment), over
// real sockets to a server on 127.0.0.1, and the clusterer. Each run starts
// with empty caches, as a first run over a library does.
//
// The run is the headless run's pipeline, in a process of its own: this
// program starts itself again for it. In a process of its own, the run's peak
// memory is its own alone (the stand-in server keeps every answer and every
// request it took, which would count otherwise), and the server answers from
// this process without taking turns with the run's threads. In that process
// the worker is driven the way `--check` drives it (same stages, same
// options, the report built at the end) rather than as the `sorvanel` binary,
// because only in process can each stage's items be timed as they pass, from
// the signals the stages already send, without adding anything to the
// program for it.

#include "app/runreport.h"
#include "app/runsession.h"
#include "app/worker.h"
#include "base/constants.h"
#include "base/option.h"
#include "base/queue.h"
#include "model/run.h"
#include "model/track.h"
#include "scan/steps.h"
#include "services/acoustid/acoustidqueue.h"
#include "services/acoustid/chromaprintqueue.h"
#include "support/acoustidstandin.h"
#include "support/enrichmentanswers.h"
#include "support/generatedlibrary.h"
#include "support/musicbrainzanswers.h"
#include "support/testhttprequest.h"
#include "support/testhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const int defaultSizes[] = {200, 2000};
const int quickSize = 200;
// Far beyond what a 2,000-file run needs on a slow machine; a run that takes
// longer has hung.
const int runTimeoutMs = 60 * 60 * 1000;
const char childFlag[] = "--run-child";

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// ---- The library ------------------------------------------------------------

QString cacheRoot()
{
    return QStringLiteral(SORVANEL_BENCH_BINARY_DIR "/check-cache/") +
           QLatin1String(GeneratedLibrary::version);
}

// ---- The services -----------------------------------------------------------

QString releaseId(int album, int edition)
{
    return QStringLiteral("rel-%1-%2").arg(album).arg(edition);
}

// What the services know of the library: every file's recording by its
// fingerprint on two editions of its album (the album as it is, and a later
// deluxe one with two bonus tracks), both releases and every artist with a
// sort name on MusicBrainz, a cover on Last.fm, genres on Discogs, lyrics on
// LRCLIB.
void serveLibrary(TestHttpServer &server,
                  AcoustIdStandIn &acoustId,
                  const QVector<GeneratedLibrary::File> &files,
                  int albums)
{
    using namespace MusicBrainzAnswers;
    // The copies share their originals' answers.
    QHash<int, QVector<GeneratedLibrary::File>> filesByAlbum;
    for (const GeneratedLibrary::File &file : files) {
        if (!GeneratedLibrary::isCopy(file.album, file.track))
            filesByAlbum[file.album].append(file);
    }
    for (int album = 0; album < albums; ++album) {
        const int artist = GeneratedLibrary::artistOf(album);
        const AcoustIdStandIn::Artist credit{QStringLiteral("art-%1").arg(artist),
                                             GeneratedLibrary::artistName(artist)};
        const int year = 1990 + album % 30;
        ReleaseEntry editions[2] = {{releaseId(album, 1),
                                     GeneratedLibrary::albumTitle(album),
                                     credit.name,
                                     QStringLiteral("%1-03-01").arg(year),
                                     QStringLiteral("GB"),
                                     {Medium{}}},
                                    {releaseId(album, 2),
                                     GeneratedLibrary::albumTitle(album),
                                     credit.name,
                                     QStringLiteral("%1-09-15").arg(year + 12),
                                     QStringLiteral("US"),
                                     {Medium{}}}};
        for (int track = 1; track <= GeneratedLibrary::tracksPerAlbum + 2; ++track) {
            const QString recording = QStringLiteral("rec-%1-%2").arg(album).arg(track);
            const QString title = GeneratedLibrary::songTitle(album, track);
            for (int edition = 1; edition <= 2; ++edition) {
                if (edition == 1 && track > GeneratedLibrary::tracksPerAlbum)
                    continue;
                editions[edition - 1].media[0].tracks.append(
                    {QStringLiteral("trk-%1-%2-%3").arg(album).arg(edition).arg(track),
                     track,
                     title,
                     recording,
                     {},
                     {}});
            }
        }
        for (const ReleaseEntry &release : editions)
            serve(server, release);
        if (album % 2 == 0)
            serve(server, Person{credit.id, credit.name, GeneratedLibrary::artistSortName(artist)});

        for (const GeneratedLibrary::File &file : filesByAlbum.value(album)) {
            const int track = file.track;
            AcoustIdStandIn::ReleaseGroup group{QStringLiteral("rg-%1").arg(album),
                                                GeneratedLibrary::albumTitle(album)};
            group.artists = {credit};
            for (int edition = 1; edition <= 2; ++edition) {
                AcoustIdStandIn::Release release{releaseId(album, edition)};
                release.country = edition == 1 ? QStringLiteral("GB") : QStringLiteral("US");
                release.year = edition == 1 ? year : year + 12;
                release.trackCount = GeneratedLibrary::tracksPerAlbum + (edition == 1 ? 0 : 2);
                release.mediums = {AcoustIdStandIn::Medium{
                    1,
                    QStringLiteral("CD"),
                    release.trackCount,
                    QStringLiteral("trk-%1-%2-%3").arg(album).arg(edition).arg(track),
                    track}};
                group.releases.append(release);
            }
            AcoustIdStandIn::Recording song{QStringLiteral("rec-%1-%2").arg(album).arg(track),
                                            GeneratedLibrary::songTitle(album, track),
                                            {credit}};
            song.releaseGroups = {group};
            acoustId.setAnswer(file.fingerprint,
                               {{QStringLiteral("res-%1-%2").arg(album).arg(track), 0.96, {song}}});
        }
    }

    EnrichmentAnswers::serve(
        server, QStringLiteral("/covers/front.png"), QStringLiteral("Lights on the water"));
}

// ---- The run, in the child --------------------------------------------------

// When a stage took its first item and let go of its last, on the run's clock.
struct StageClock
{
    QMutex mutex;
    qint64 first = -1;
    qint64 last = -1;
    int items = 0;

    void start(qint64 now)
    {
        QMutexLocker lock(&mutex);
        if (first < 0)
            first = now;
    }
    void done(qint64 now)
    {
        QMutexLocker lock(&mutex);
        if (first < 0)
            first = now;
        last = now;
        ++items;
    }
    QJsonObject toJson()
    {
        QMutexLocker lock(&mutex);
        return {{"first", first}, {"last", last}, {"items", items}};
    }
};

int runChild(const QString &music, const QString &reportPath, const QString &timingsPath)
{
    RunSession::identifyApplication();
    // Every option that costs a lookup, as a user who wants it all has them.
    for (const char *key : {"albumart", "genre", "lyrics", "duplicates"})
        Option::forKey(QLatin1String(key))->setRunOverride(true);

    QElapsedTimer clock;
    StageClock tags, fingerprints, lookups, clustering, enrichment;
    QMap<QString, qint64> messages;
    QMutex messagesMutex;

    // The check as the shell runs it: through a session.
    RunSession session;
    session.setSource(RunSource::folder(music));
    QObject::connect(&session, &RunSession::runStarted, [&](Run *run) {
        QObject::connect(
            run,
            &Run::trackAdded,
            run,
            [&](Track *) {
                const qint64 now = clock.elapsed();
                tags.done(now);
                fingerprints.start(now);
            },
            Qt::DirectConnection);
    });

    QMap<QString, int> enrichmentItems;
    QMutex itemsMutex;
    session.setWorkerSetup([&](Worker *worker) {
        for (Queue *queue : worker->getQueues()) {
            StageClock *stage = &enrichment;
            if (qobject_cast<ChromaprintQueue *>(queue))
                stage = &fingerprints;
            else if (qobject_cast<AcoustIDQueue *>(queue))
                stage = &lookups;
            const QString name = QString::fromLatin1(queue->metaObject()->className());
            // Whether an item was answered or failed, the stage is done with it.
            const auto done = [&, stage, name] {
                const qint64 now = clock.elapsed();
                stage->done(now);
                if (stage == &fingerprints)
                    lookups.start(now);
                else if (stage == &lookups)
                    enrichment.start(now);
                if (stage == &enrichment) {
                    QMutexLocker lock(&itemsMutex);
                    ++enrichmentItems[name];
                }
            };
            QObject::connect(queue, &Queue::processed, queue, done, Qt::DirectConnection);
            QObject::connect(queue, &Queue::error, queue, done, Qt::DirectConnection);
        }
        QObject::connect(
            worker,
            &Worker::message,
            worker,
            [&](const QString &text) {
                QMutexLocker lock(&messagesMutex);
                if (!messages.contains(text))
                    messages.insert(text, clock.elapsed());
            },
            Qt::DirectConnection);
    });
    bool finished = false;
    QString fatal;
    QObject::connect(&session, &RunSession::checked, [&] { finished = true; });
    QObject::connect(&session, &RunSession::fatal, [&](const QString &text) {
        fatal = text;
        session.stop();
    });
    QObject::connect(&session, &RunSession::noMusicFound, [&] {
        fatal = QStringLiteral("no music found");
        session.stop();
    });

    qint64 workerEnd = -1;
    qint64 reportEnd = -1;
    QJsonObject counts;
    int tracks = 0;
    QObject::connect(&session, &RunSession::workerEnded, qApp, [&] {
        workerEnd = clock.elapsed();
        // As the check ends: the report is built and written out.
        const QJsonObject report = RunReport::build(session.getRun(), session.getSteps());
        QFile file(reportPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
        reportEnd = clock.elapsed();
        counts = report.value(QStringLiteral("counts")).toObject();
        tracks = report.value(QStringLiteral("tracks")).toArray().size();
        QCoreApplication::quit();
    });

    clock.start();
    session.start();
    QCoreApplication::exec();

    QMap<QString, qint64> messageTimes;
    {
        QMutexLocker lock(&messagesMutex);
        messageTimes = messages;
    }
    const auto at = [&](const char *text) {
        return messageTimes.value(QCoreApplication::translate("Worker", text), -1);
    };
    // The scan starts and ends with what the worker says it is doing.
    QJsonObject tagsJson = tags.toJson();
    tagsJson.insert(QStringLiteral("first"), at("Reading files metadata"));
    if (at("Working") >= 0)
        tagsJson.insert(QStringLiteral("last"), at("Working"));
    QJsonObject clusteringJson{{"first", at("Clustering")},
                               {"last", at("Finishing") >= 0 ? at("Finishing") : workerEnd},
                               {"items", tracks}};
    QJsonObject enrichmentQueues;
    for (auto entry = enrichmentItems.cbegin(); entry != enrichmentItems.cend(); ++entry)
        enrichmentQueues.insert(entry.key(), entry.value());
    QJsonObject enrichmentJson = enrichment.toJson();
    enrichmentJson.insert(QStringLiteral("queues"), enrichmentQueues);

    const QJsonObject timings{{"finished", finished},
                              {"fatal", fatal},
                              {"files", session.getRun()->getFiles().size()},
                              {"tracks", tracks},
                              {"counts", counts},
                              {"stepTotal", session.getSteps().getTotal()},
                              {"tags", tagsJson},
                              {"fingerprints", fingerprints.toJson()},
                              {"lookups", lookups.toJson()},
                              {"clustering", clusteringJson},
                              {"enrichment", enrichmentJson},
                              {"workerEnd", workerEnd},
                              {"reportEnd", reportEnd}};
    QFile file(timingsPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(timings).toJson()) < 0)
        return 2;
    return finished ? 0 : 1;
}

// ---- The driver -------------------------------------------------------------

struct Result
{
    int size = 0;
    int files = 0;
    int steps = 0;
    double tags = 0;
    double fingerprints = 0;
    double lookups = 0;
    double clustering = 0;
    double enrichment = 0;
    // How long the enrichment went on after the last lookup was in.
    double enrichmentTail = 0;
    double seconds = 0;
    double peakMb = 0;
    QMap<QString, int> requests;
    // A second check of the same library, everything cached.
    bool warm = false;
};

// Files per second over the stretch a stage had items in hand.
double rate(const QJsonObject &stage, int files)
{
    const qint64 first = stage.value(QStringLiteral("first")).toVariant().toLongLong();
    const qint64 last = stage.value(QStringLiteral("last")).toVariant().toLongLong();
    if (first < 0 || last < first)
        return 0;
    return files * 1000.0 / std::max<qint64>(1, last - first);
}

// Which service a request went to, by its path.
QString serviceOf(const TestHttpRequest &request)
{
    const QString &path = request.path;
    if (path.startsWith(QLatin1String("/v2/lookup")))
        return QStringLiteral("AcoustID");
    if (path.startsWith(QLatin1String("/ws/2/release")))
        return QStringLiteral("MusicBrainz releases");
    if (path.startsWith(QLatin1String("/ws/2/artist")))
        return QStringLiteral("MusicBrainz artists");
    if (path.startsWith(QLatin1String("/2.0")))
        return QStringLiteral("Last.fm");
    if (path.startsWith(QLatin1String("/covers")))
        return QStringLiteral("covers");
    if (path.startsWith(QLatin1String("/release/")) ||
        path.startsWith(QLatin1String("/release-group/")))
        return QStringLiteral("Cover Art Archive");
    if (path.startsWith(QLatin1String("/database")))
        return QStringLiteral("Discogs");
    if (path.startsWith(QLatin1String("/api/get")))
        return QStringLiteral("LRCLIB");
    return QStringLiteral("other ") + path;
}

// One check of the library in the home of the run folder, against the server.
bool checkOnce(int size, const QString &root, TestHttpServer &server, Result *result);

// A first check of the library with empty caches; with warm, a second check
// of it follows in the same home, against the same server (whose address the
// cached answers are keyed by), as when the user checks the library again.
bool runOnce(int size, bool warm, int seconds, QVector<Result> *results)
{
    QString root;
    QVector<GeneratedLibrary::File> files;
    if (!GeneratedLibrary::load(cacheRoot(), size, &root, &files, err(), seconds)) {
        err() << "Could not make the library of " << size << " files" << Qt::endl;
        return false;
    }

    TestHttpServer server;
    if (!server.isListening())
        return false;
    AcoustIdStandIn acoustId(server);
    serveLibrary(server, acoustId, files, size / GeneratedLibrary::tracksPerAlbum);

    // A home of its own for each library: settings, the HTTP caches and the
    // fingerprint store all start empty, as on a first run.
    QDir(cacheRoot() + QStringLiteral("/run-%1").arg(size)).removeRecursively();
    for (int pass = 0; pass < (warm ? 2 : 1); ++pass) {
        Result result;
        result.warm = pass > 0;
        server.clearRequests();
        if (!checkOnce(size, root, server, &result))
            return false;
        *results << result;
    }
    return true;
}

bool checkOnce(int size, const QString &root, TestHttpServer &server, Result *result)
{
    const QString runFolder = cacheRoot() + QStringLiteral("/run-%1").arg(size);
    const QString home = runFolder + QStringLiteral("/home");
    QDir().mkpath(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM",
                             "DISPLAY",
                             "WAYLAND_DISPLAY",
                             "SORVANEL_LYRICS_SCRIPT_URL",
                             "SORVANEL_PROXY_URL"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    for (const char *name : {"SORVANEL_ACOUSTID_URL",
                             "SORVANEL_MUSICBRAINZ_URL",
                             "SORVANEL_LASTFM_URL",
                             "SORVANEL_DISCOGS_URL",
                             "SORVANEL_LRCLIB_URL",
                             "SORVANEL_COVERARTARCHIVE_URL",
                             "SORVANEL_WEBSITE_URL"})
        environment.insert(QString::fromLatin1(name), server.baseUrl());

    const QString reportPath = runFolder + QStringLiteral("/report.json");
    const QString timingsPath = runFolder + QStringLiteral("/timings.json");
    const QString logPath = runFolder + QStringLiteral("/run.log");
    QVector<QByteArray> argumentBytes{QFile::encodeName(QCoreApplication::applicationFilePath()),
                                      QByteArray(childFlag),
                                      QFile::encodeName(root + QStringLiteral("/Music")),
                                      QFile::encodeName(reportPath),
                                      QFile::encodeName(timingsPath)};
    QVector<char *> arguments;
    for (QByteArray &argument : argumentBytes)
        arguments << argument.data();
    arguments << nullptr;
    QVector<QByteArray> environmentBytes;
    for (const QString &entry : environment.toStringList())
        environmentBytes << entry.toLocal8Bit();
    QVector<char *> environmentPointers;
    for (QByteArray &entry : environmentBytes)
        environmentPointers << entry.data();
    environmentPointers << nullptr;

    // Spawned and reaped here rather than through QProcess, so that wait4()
    // hands over the child's own resource use with its peak memory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logPath);
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    err() << "Checking the library of " << size << " files" << (result->warm ? " again" : "")
          << Qt::endl;
    QElapsedTimer clock;
    clock.start();
    const int spawned = posix_spawn(
        &pid, arguments.at(0), &actions, nullptr, arguments.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        err() << "Could not start the run: " << strerror(spawned) << Qt::endl;
        return false;
    }

    // The server answers from this event loop, so the wait keeps it turning.
    int status = 0;
    rusage usage{};
    QEventLoop loop;
    QTimer poll;
    bool reaped = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            reaped = true;
            loop.quit();
        } else if (clock.elapsed() > runTimeoutMs) {
            ::kill(pid, SIGKILL);
        }
    });
    poll.start(20);
    loop.exec();
    const double wall = clock.elapsed() / 1000.0;
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile logFile(logPath);
        logFile.open(QIODevice::ReadOnly);
        err() << "The run failed (status " << status << "):\n" << logFile.readAll() << Qt::endl;
        return false;
    }

    QFile timingsFile(timingsPath);
    timingsFile.open(QIODevice::ReadOnly);
    const QJsonObject timings = QJsonDocument::fromJson(timingsFile.readAll()).object();
    const int runFiles = timings.value(QStringLiteral("files")).toInt();
    result->size = size;
    result->files = runFiles;
    result->steps = timings.value(QStringLiteral("stepTotal")).toInt();
    result->tags = rate(timings.value(QStringLiteral("tags")).toObject(), runFiles);
    result->fingerprints = rate(timings.value(QStringLiteral("fingerprints")).toObject(), runFiles);
    result->lookups = rate(timings.value(QStringLiteral("lookups")).toObject(), runFiles);
    result->clustering = rate(timings.value(QStringLiteral("clustering")).toObject(), runFiles);
    result->enrichment = rate(timings.value(QStringLiteral("enrichment")).toObject(), runFiles);
    const auto last = [&](const char *stage) {
        return timings.value(QLatin1String(stage))
            .toObject()
            .value(QStringLiteral("last"))
            .toVariant()
            .toLongLong();
    };
    result->enrichmentTail = std::max<qint64>(0, last("enrichment") - last("lookups")) / 1000.0;
    result->seconds = wall;
    // Linux counts ru_maxrss in KiB; it covers the run and the fpcalc runs it
    // waited for, whichever was largest.
    result->peakMb = usage.ru_maxrss / 1024.0;
    for (const TestHttpRequest &request : server.requests())
        ++result->requests[serviceOf(request)];

    // Every file the run took must have been looked up and answered, or the
    // rates are those of a run that skipped work.
    const QJsonObject counts = timings.value(QStringLiteral("counts")).toObject();
    const int lookedUp =
        timings.value(QStringLiteral("lookups")).toObject().value(QStringLiteral("items")).toInt();
    err() << "  " << runFiles << " files in the run, " << lookedUp << " looked up; statuses "
          << QJsonDocument(counts).toJson(QJsonDocument::Compact) << Qt::endl;
    err() << "  enrichment items "
          << QJsonDocument(timings.value(QStringLiteral("enrichment"))
                               .toObject()
                               .value(QStringLiteral("queues"))
                               .toObject())
                 .toJson(QJsonDocument::Compact)
          << Qt::endl;
    if (lookedUp != runFiles)
        err() << "  Warning: not every file of the run was looked up" << Qt::endl;
    return true;
}

// The library's size, and "w" for its second check.
QString label(const Result &r)
{
    return QString(QString::number(r.size) + QLatin1String(r.warm ? "w" : "")).rightJustified(7);
}

QString cell(double value, int width, int decimals = 1)
{
    return QString::number(value, 'f', decimals).rightJustified(width);
}

void printTable(const QVector<Result> &results)
{
    out() << "\nFiles per second in each stage, over the time it had files in hand. Tag\n"
             "reading, fingerprinting, lookups and enrichment overlap; \"tail\" is how long\n"
             "the enrichment went on after the last lookup. \"run\": the files of the step\n"
             "a check takes (a library of more than 1000 files is done in steps).\n\n";
    out() << "library   run  steps   tags/s  fpcalc/s  lookups/s  cluster/s  enrich/s  "
             "tail s  total s  s/file  peak MB\n";
    for (const Result &r : results) {
        out() << label(r) << QString::number(r.files).rightJustified(6)
              << QString::number(std::max(1, r.steps)).rightJustified(7) << cell(r.tags, 9, 0)
              << cell(r.fingerprints, 10) << cell(r.lookups, 11, 2) << cell(r.clustering, 11)
              << cell(r.enrichment, 10, 2) << cell(r.enrichmentTail, 8) << cell(r.seconds, 9)
              << cell(r.seconds / r.files, 8, 3) << cell(r.peakMb, 9) << '\n';
    }
    out() << "\nrequests to the stand-in services:\n";
    for (const Result &r : results) {
        QStringList parts;
        for (auto entry = r.requests.cbegin(); entry != r.requests.cend(); ++entry)
            parts << QStringLiteral("%1 %2").arg(entry.key()).arg(entry.value());
        out() << label(r) << ": " << parts.join(QStringLiteral(", ")) << '\n';
    }
    for (int i = 1; i < results.size(); ++i) {
        const Result &first = results.at(i - 1);
        const Result &again = results.at(i);
        if (again.warm)
            out() << "\nsecond check of " << again.size << " files: " << cell(again.seconds, 0)
                  << " s, the first over the second x"
                  << QString::number(first.seconds / again.seconds, 'f', 1) << '\n';
    }
    QVector<Result> cold;
    std::copy_if(results.cbegin(), results.cend(), std::back_inserter(cold), [](const Result &r) {
        return !r.warm;
    });
    if (cold.size() >= 2) {
        const Result &a = cold.first();
        const Result &b = cold.last();
        const double files = double(b.files) / a.files;
        // Cost per file at the larger size over that at the smaller: 1.0 is
        // linear growth, above it each file costs more in a larger run.
        const auto perFile = [](double smaller, double larger) {
            return larger > 0 ? smaller / larger : 0.0;
        };
        out() << "\ngrowth " << a.size << " -> " << b.size << " files (" << a.files << " -> "
              << b.files << " in the run, x" << QString::number(files, 'f', 1)
              << "): cost per file x" << QString::number(perFile(a.tags, b.tags), 'f', 2)
              << " tags, x" << QString::number(perFile(a.fingerprints, b.fingerprints), 'f', 2)
              << " fpcalc, x" << QString::number(perFile(a.lookups, b.lookups), 'f', 2)
              << " lookups, x" << QString::number(perFile(a.clustering, b.clustering), 'f', 2)
              << " clustering, x" << QString::number(perFile(a.enrichment, b.enrichment), 'f', 2)
              << " enrichment, x"
              << QString::number((b.seconds / b.files) / (a.seconds / a.files), 'f', 2)
              << " total; peak memory x" << QString::number(b.peakMb / a.peakMb, 'f', 2) << '\n';
    }
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 4 && arguments.first() == QLatin1String(childFlag))
        return runChild(arguments.at(1), arguments.at(2), arguments.at(3));

    QVector<int> sizes;
    bool warm = false;
    int seconds = GeneratedLibrary::secondsPerTrack;
    for (const QString &argument : arguments) {
        bool number = false;
        const int size = argument.toInt(&number);
        if (argument == QLatin1String("--quick")) {
            sizes = {quickSize};
        } else if (argument == QLatin1String("--warm")) {
            warm = true;
        } else if (argument == QLatin1String("--full-length")) {
            seconds = GeneratedLibrary::fullLengthSeconds;
        } else if (number && size >= GeneratedLibrary::tracksPerAlbum &&
                   size % GeneratedLibrary::tracksPerAlbum == 0) {
            sizes << size;
        } else {
            err() << "usage: bench_check [--quick] [--warm] [--full-length] [files...] (files: "
                     "multiples of "
                  << GeneratedLibrary::tracksPerAlbum << ")" << Qt::endl;
            return 1;
        }
    }
    if (sizes.isEmpty())
        sizes = QVector<int>(std::begin(defaultSizes), std::end(defaultSizes));

    QVector<Result> results;
    for (int size : sizes) {
        if (!runOnce(size, warm, seconds, &results))
            return 2;
    }
    printTable(results);
    return 0;
}
