#include "app/worker.h"

#include "app/clusterer.h"
#include "app/webservicechecker.h"
#include "base/constants.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/options.h"
#include "base/queue.h"
#include "http/localcache.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/fixbuilder.h"
#include "model/folder.h"
#include "model/run.h"
#include "model/taggedidentity.h"
#include "model/track.h"
#include "platform/idle.h"
#include "scan/applemusicfilesource.h"
#include "scan/directoryfilesource.h"
#include "scan/filelistfilesource.h"
#include "scan/steps.h"
#include "scan/tagscanner.h"
#include "services/acoustid/acoustidqueue.h"
#include "services/acoustid/chromaprintqueue.h"
#include "services/enrichment/albumartqueue.h"
#include "services/enrichment/discogsalbumqueue.h"
#include "services/enrichment/jslyricsqueue.h"
#include "services/enrichment/lastfmalbumqueue.h"
#include "services/musicbrainz/artistlookupqueue.h"
#include "services/musicbrainz/earlyreleaselookupqueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <initializer_list>

namespace {

// Workers and scanners may be made on different threads.
std::atomic<int> workerCounter{0};

quint32 now()
{
    return static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
}

QString appName()
{
    return QString::fromLatin1(Constants::NAME);
}

} // namespace

Worker::Worker(Run *run, Steps *steps, QObject *parent)
    : QObject(parent)
    , run(run)
    , steps(steps)
{
    setObjectName(QStringLiteral("Worker") + QString::number(++workerCounter));
    progressTimer = new QTimer(this);
    progressTimer->setInterval(1000);
    connect(progressTimer, &QTimer::timeout, this, &Worker::updateProgress);

    chromaprintQueue = new ChromaprintQueue;
    chromaprintQueue->setTitle(tr("Fingerprinting"));
    setupTrackQueue(chromaprintQueue);
    acoustIdQueue = new AcoustIDQueue(run);
    acoustIdQueue->setTitle(tr("Identifying"));
    setupQueue(acoustIdQueue);
    identificationQueues.append(acoustIdQueue);
    // Handed over directly from the fingerprint thread (enqueue is safe from
    // any thread): every track is in the lookup's list before the fingerprint
    // stage can say finished(), which closes the lookup's list.
    // Tracks their tags identified are fingerprinted only for the duplicate
    // search.
    connect(
        chromaprintQueue,
        &Queue::processed,
        acoustIdQueue,
        [this](QObject *track) {
            if (!fingerprintAnswered(track))
                acoustIdQueue->enqueue(track);
        },
        Qt::DirectConnection);
    // Such a track fpcalc fails for is still what its tags say.
    chromaprintQueue->setIdentifiedCheck(
        [this](QObject *track) { return fingerprintAnswered(track); });
    // Each track's candidates are ranked as soon as its lookup is in, and the
    // best one starts the album stages early. Queued like the lookup's
    // finished(), so its last track is handed on before the clustering starts.
    connect(
        acoustIdQueue, &Queue::processed, this, &Worker::acoustIdProcessed, Qt::QueuedConnection);
    connect(acoustIdQueue, &Queue::finished, this, &Worker::advance, Qt::QueuedConnection);
    setupAlbumEnrichmentQueues();
    artistLookupQueue = new ArtistLookupQueue;
    artistLookupQueue->setTitle(tr("Artist names"));
    setupQueue(artistLookupQueue);
    setupLyricsQueue();
    enrichmentQueues = {
        lastFmAlbumQueue, albumArtQueue, discogsAlbumQueue, jsLyricsQueue, artistLookupQueue};
    // Read again for each album and fix as the run goes; what the run starts
    // with is what its progress shows.
    lastFmAlbumQueue->setSwitchedOff(!Options::albumArt());
    albumArtQueue->setSwitchedOff(!Options::albumArt());
    discogsAlbumQueue->setSwitchedOff(!Options::genre());
    jsLyricsQueue->setSwitchedOff(!Options::lyrics());
    for (Queue *queue : qAsConst(enrichmentQueues))
        connect(queue, &Queue::finished, this, &Worker::advance, Qt::QueuedConnection);
    earlyReleaseLookups = new EarlyReleaseLookupQueue(this);
    connect(earlyReleaseLookups, &Queue::finished, this, &Worker::advance, Qt::QueuedConnection);
    connect(earlyReleaseLookups,
            &EarlyReleaseLookupQueue::notOnRelease,
            this,
            &Worker::identifyBySound);
    connect(earlyReleaseLookups,
            &EarlyReleaseLookupQueue::taggedChecked,
            this,
            &Worker::closeTrackQueues);
}

void Worker::setupAlbumEnrichmentQueues()
{
    lastFmAlbumQueue = new LastFmAlbumQueue;
    lastFmAlbumQueue->setTitle(tr("Album information"));
    setupQueue(lastFmAlbumQueue);
    albumArtQueue = new AlbumArtQueue;
    albumArtQueue->setTitle(tr("Cover art"));
    setupQueue(albumArtQueue);
    connect(
        lastFmAlbumQueue, &Queue::processed, this, &Worker::albumLookedUp, Qt::QueuedConnection);
    discogsAlbumQueue = new DiscogsAlbumQueue;
    discogsAlbumQueue->setTitle(tr("Genres"));
    setupQueue(discogsAlbumQueue);
}

void Worker::setupLyricsQueue()
{
    jsLyricsQueue = new JSLyricsQueue;
    jsLyricsQueue->setTitle(tr("Lyrics"));
    setupQueue(jsLyricsQueue);
}

void Worker::enrichAlbum(Album *album)
{
    // Options are read now: a change in the preferences counts from the next album.
    if (Options::albumArt())
        lastFmAlbumQueue->enqueue(album);
    if (Options::genre())
        discogsAlbumQueue->enqueue(album);
}

Worker::~Worker()
{
    // Stages on threads of their own must not outlive the run that fed them:
    // the item one of them still holds is a track the next run deletes. A
    // stage that waits on something long (fpcalc) can watch for the
    // interruption to cut its item short.
    for (QThread *thread : qAsConst(queueThreads)) {
        thread->requestInterruption();
        thread->quit();
        thread->wait();
        delete thread;
    }
    allowSleep();
}

void Worker::setupQueue(Queue *queue)
{
    queues.append(queue);
    if (queue->needsOwnThread()) {
        auto *thread = new QThread();
        thread->setObjectName(queue->objectName() + QLatin1String(" thread"));
        queue->moveToThread(thread);
        connect(thread, &QThread::finished, queue, &QObject::deleteLater);
        queueThreads.append(thread);
        ownThreadQueues.append(queue);
        thread->start(QThread::InheritPriority);
    } else {
        queue->setParent(this);
    }
    connect(queue, &Queue::error, this, &Worker::handleQueueError);
}

void Worker::setupTrackQueue(Queue *queue)
{
    setupQueue(queue);
    trackQueues.append(queue);
    identificationQueues.append(queue);
    connect(queue, &Queue::finished, this, &Worker::advance, Qt::QueuedConnection);
}

void Worker::setTracksToLookUpAgain(const QVector<Track *> &tracks)
{
    tracksToLookUpAgain = tracks;
}

QString Worker::notIdentifiedText(const QString &reason, int count)
{
    return tr("%1, so %n track(s) could not be identified", nullptr, count).arg(reason);
}

void Worker::start()
{
    // A cover stored by an earlier run is on disk whatever this run was told:
    // with cover art off, no album of it proposes one.
    run->setCoversProposed(Options::albumArt());
    run->setIdentifiersWritten(Options::identifiers());
    startTime = now();
    preventingSleep = true;
    Idle::preventSystemSleep(tr("%1 is working").arg(appName()));
    if (!tracksToLookUpAgain.isEmpty()) {
        lookUpAgain();
        return;
    }
    scanFiles();
}

void Worker::lookUpAgain()
{
    run->addLog(new Log(tr("Looking up %n track(s) again", nullptr, tracksToLookUpAgain.size()),
                        LogLevel::Info));
    for (Track *track : qAsConst(tracksToLookUpAgain)) {
        // The stand-in fix the grouping gave it would compete with what the
        // lookup finds.
        track->clearFixes();
        track->setMessage(QString());
        for (Queue *queue : qAsConst(trackQueues))
            queue->enqueue(track);
    }
    startWorking(tracksToLookUpAgain.size());
}

void Worker::setMessage(const QString &text)
{
    lastMessage = text;
    emit message(text);
}

void Worker::scanFiles()
{
    setMessage(tr("Scanning files"));
    const QString listPath = run->getFileListPath();
    if (run->isITunesLibrary()) {
        fileSource = new AppleMusicFileSource(this);
    } else if (!listPath.isEmpty()) {
        // A list that has gone away yields no files; falling through to the
        // folder source would walk whatever the current folder happens to be.
        auto *source = new FileListFileSource(this);
        source->setPath(listPath);
        fileSource = source;
    } else {
        auto *source = new DirectoryFileSource(this);
        source->setPath(run->getMusicLocation());
        fileSource = source;
    }
    connect(fileSource, &FileSource::scanFinished, this, &Worker::sourceFinished);
    fileSource->scan();
}

void Worker::sourceFinished()
{
    if (!fileSource || ended)
        return;
    files = fileSource->getFiles();
    unreadableNames = fileSource->getUnreadableNames();
    auto *appleMusic = qobject_cast<AppleMusicFileSource *>(fileSource);

    if (files.isEmpty()) {
#ifdef Q_OS_MACOS
        // Most often the user has not yet allowed us to control Music.
        if (appleMusic)
            QDesktopServices::openUrl(QUrl(QStringLiteral(
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation")));
#endif
        setMessage(tr("%1 couldn't find any music files").arg(appName()));
        if (appleMusic && !appleMusic->getErrorMessage().isEmpty())
            emit error(appleMusic->getErrorMessage());
        // The run log belongs to the last run until tags are read, so the
        // reason nothing was found is told here.
        if (!unreadableNames.isEmpty())
            emit error(unreadableNamesSummary());
        // Nothing more will happen until the user goes back.
        allowSleep();
        emit noMusicFound();
        return;
    }

    if (steps)
        files = steps->prepareStep(files);
    run->setFiles(files);
    emit stepsReady();
    fileSource->deleteLater();
    fileSource = nullptr;
    checkWebServices();
}

void Worker::checkWebServices()
{
    setMessage(tr("Checking web services availability"));
    checker = new WebServiceChecker(this);
    connect(checker, &WebServiceChecker::done, this, &Worker::servicesChecked);
    checker->check();
}

void Worker::servicesChecked()
{
    if (!checker || ended)
        return;
    const bool failed = checker->isFailed();
    const QString errorMessage = checker->getErrorMessage();
    checker->deleteLater();
    checker = nullptr;
    if (failed) {
        allowSleep();
        emit fatal(errorMessage);
        return;
    }
    startScanner();
}

void Worker::startScanner()
{
    if (tagScanner)
        return;
    setMessage(tr("Reading files metadata"));
    run->addLog(new Log(tr("Started"), LogLevel::Info));
    // The user can rename these; we cannot even open them.
    for (const QString &name : qAsConst(unreadableNames))
        run->addLog(new Log(
            tr("Skipped %1: its name cannot be read in this system's file name encoding").arg(name),
            LogLevel::Warning));
    if (!unreadableNames.isEmpty())
        run->addLog(new Log(unreadableNamesSummary(), LogLevel::Warning));

    tagScanner = new TagScanner(this);
    tagScanner->setFiles(files);
    connect(tagScanner, &TagScanner::progress, this, [this](int percent) {
        readingPercent = percent;
        emit readingProgress(percent);
        updateProgress();
    });
    connect(tagScanner, &TagScanner::error, this, &Worker::error);
    connect(tagScanner, &TagScanner::finished, this, &Worker::scanFinished);
    connect(tagScanner, &TagScanner::trackAdded, this, &Worker::addTrack);
    connect(tagScanner, &TagScanner::skipped, this, [this](const QString &text) {
        run->addLog(new Log(text, LogLevel::Warning));
    });
    // Paused before the scanner existed: it starts paused too.
    if (isPaused())
        tagScanner->pause();
    tagScanner->start();
}

QString Worker::unreadableNamesSummary() const
{
    return tr("Skipped %n file(s) or folder(s) whose names cannot be read",
              nullptr,
              unreadableNames.size());
}

void Worker::addTrack(Track *track)
{
    if (track->getStatus() == TrackStatus::Unknown)
        track->setStatus(track->hasInvalidTags() ? TrackStatus::NeedsFixing : TrackStatus::Unsure);
    run->addTrack(track);
    // A file that is gone, or that could not be read as music, has nothing to
    // fingerprint or look up.
    if (track->getStatus() == TrackStatus::Missing || track->getStatus() == TrackStatus::CannotFix)
        return;
    // Taken once every file is read, when the files of their album are known.
    if (TaggedIdentity::isIdentified(track->getTags())) {
        taggedTracks.append(track);
        return;
    }
    for (Queue *queue : qAsConst(trackQueues))
        queue->enqueue(track);
}

void Worker::identifyTaggedTracks()
{
    // Files of one album that name different releases were tagged apart, or
    // by hand: their sound tells which release each is on.
    using AlbumKey = QPair<const Folder *, QString>;
    const auto albumOf = [](const Track *track) {
        return AlbumKey(track->getFolder(), track->getTags()->getAlbumString());
    };
    QHash<AlbumKey, QSet<QString>> releases;
    for (const Track *track : qAsConst(taggedTracks))
        releases[albumOf(track)].insert(track->getTags()->getReleaseMbid().toLower());
    for (Track *track : qAsConst(taggedTracks)) {
        if (releases.value(albumOf(track)).size() > 1) {
            for (Queue *queue : qAsConst(trackQueues))
                queue->enqueue(track);
        } else {
            identifyFromTags(track);
        }
    }
    taggedTracks.clear();
}

void Worker::identifyFromTags(Track *track)
{
    // The duplicate search compares fingerprints; the fingerprint stage takes
    // it from its store when the file is unchanged.
    const bool fingerprinted = Options::duplicates();
    {
        QMutexLocker locker(&identifiedFromTagsMutex);
        identifiedFromTags.insert(track);
        if (fingerprinted)
            fingerprintingFromTags.insert(track);
    }
    // Taken as AcoustID's answer would be: ranked, its album looked up early
    // once complete, its best fix enriched at once.
    FixBuilder(run, Options::clearComments())
        .addFixes(track, TaggedIdentity::matches(track->getTags()));
    track->setStatus(TrackStatus::ReadyToFix);
    acoustIdProcessed(track);
    earlyReleaseLookups->checkTagged(track);
    for (Queue *queue : qAsConst(trackQueues)) {
        if (queue != chromaprintQueue || fingerprinted)
            queue->enqueue(track);
    }
}

void Worker::identifyBySound(Track *track)
{
    if (ended)
        return;
    bool fingerprinting = false;
    {
        QMutexLocker locker(&identifiedFromTagsMutex);
        identifiedFromTags.remove(track);
        fingerprinting = fingerprintingFromTags.contains(track);
    }
    run->addLog(new Log(tr("%1 names a recording MusicBrainz does not list on the release it "
                           "names: it is identified by its sound")
                            .arg(QDir::toNativeSeparators(track->getPath())),
                        LogLevel::Info,
                        track));
    // As if just read: the album of its tags counts it no more.
    for (Fix *fix : track->getFixes()) {
        if (Album *album = fix->getAlbum())
            album->removeTrack(track);
    }
    track->clearFixes();
    track->setStatus(track->hasInvalidTags() ? TrackStatus::NeedsFixing : TrackStatus::Unsure);
    // A fingerprint on its way for the duplicate search goes to the lookup
    // when it comes.
    if (!fingerprinting)
        chromaprintQueue->enqueue(track);
}

bool Worker::fingerprintAnswered(QObject *track)
{
    QMutexLocker locker(&identifiedFromTagsMutex);
    fingerprintingFromTags.remove(track);
    return identifiedFromTags.contains(track);
}

bool Worker::isIdentifiedFromTags(QObject *track) const
{
    QMutexLocker locker(&identifiedFromTagsMutex);
    return identifiedFromTags.contains(track);
}

void Worker::scanFinished(int trackCount)
{
    if (ended)
        return;
    if (trackCount == 0) {
        endRun();
        setMessage(tr("%1 couldn't find any music files").arg(appName()));
        emit noMusicFound();
        return;
    }
    tagScanner->deleteLater();
    tagScanner = nullptr;
    run->addLog(new Log(tr("Found %n track(s)", nullptr, trackCount), LogLevel::Info));
    identifyTaggedTracks();
    startWorking(trackCount);
}

void Worker::startWorking(int count)
{
    trackCount = count;
    scanDone = true;
    readingPercent = 100;
    emit readingProgress(100);
    setMessage(tr("Working"));
    updateProgress();
    if (!isPaused())
        progressTimer->start();
    // A track whose release has yet to say whether it holds the track's
    // recording may still have to be fingerprinted.
    if (!earlyReleaseLookups->isChecking())
        closeTrackQueues();
    earlyReleaseLookups->tracksRead();
    advance();
}

void Worker::closeTrackQueues()
{
    // Every track read is in the track stages' lists: a stage that has nothing
    // left, every track having been answered from the caches, finishes now.
    for (Queue *queue : qAsConst(trackQueues))
        queue->finishedEnqueuing();
    advance();
}

uint Worker::foldProgress(const QVector<QPair<int, int>> &totalsAndPercents)
{
    // The mean of the stages' percentages weighted by their item counts; in
    // 64 bits, since a large library times 100 need not fit in 32.
    quint64 sumTotal = 0;
    quint64 sumWeighted = 0;
    for (const auto &entry : totalsAndPercents) {
        if (entry.first < 1)
            continue;
        sumTotal += static_cast<quint64>(entry.first);
        sumWeighted +=
            static_cast<quint64>(qBound(0, entry.second, 100)) * static_cast<quint64>(entry.first);
    }
    if (sumTotal == 0)
        return 0;
    return static_cast<uint>(std::min<quint64>(100, sumWeighted / sumTotal));
}

uint Worker::weighPhases(const Phases &phases)
{
    // Measured on libraries without cached answers: the lookups of tracks
    // and of their releases take most of a run, reading the tags little.
    const int reading = 10;
    const int identifying = 50;
    const int clustering = 20;
    const int enrichment = 20;
    const auto share = [](int percent, int weight) {
        return qBound(0, percent, 100) * weight;
    };
    return static_cast<uint>(
        (share(phases.reading, reading) + share(phases.identifying, identifying) +
         share(phases.clustering, clustering) + share(phases.enrichment, enrichment)) /
        100);
}

uint Worker::estimateTimeLeft(uint elapsed, uint percent, int pendingLookups)
{
    // The first half minute says more about start-up than about the pace.
    if (percent < 1 || percent > 99 || elapsed < 31)
        return 0;
    return elapsed * 100 / percent - elapsed + static_cast<uint>(qMax(0, pendingLookups));
}

int Worker::phasePercent(const QVector<Queue *> &stages)
{
    if (allFinished(stages))
        return 100;
    QVector<QPair<int, int>> counters;
    counters.reserve(stages.size());
    for (const Queue *queue : stages)
        counters.append(qMakePair(queue->getTotal(), queue->getPercent()));
    return static_cast<int>(foldProgress(counters));
}

int Worker::pendingReleaseLookups() const
{
    if (clusteringDone)
        return 0;
    if (clusterer)
        return clusterer->pendingReleaseLookups();
    return qMax(0, albumsHandedOn - earlyReleaseLookups->getAnswered().size());
}

void Worker::updateProgress()
{
    if (ended)
        return;
    // Stages a test adds beside the identification count with the enrichment.
    QVector<Queue *> later;
    for (Queue *queue : qAsConst(queues)) {
        if (!identificationQueues.contains(queue))
            later.append(queue);
    }
    Phases phases;
    phases.reading = scanDone ? 100 : readingPercent;
    phases.identifying = scanDone ? phasePercent(identificationQueues) : 0;
    phases.clustering = clusteringDone ? 100 : clusteringPercent;
    phases.enrichment = clusteringDone ? phasePercent(later) : 0;
    const uint p = weighPhases(phases);
    // Work handed on later (the enrichment of the clustering's fixes) lowers
    // a phase's share done; the bar does not go back for it.
    if (static_cast<int>(p) > lastProgress) {
        lastProgress = static_cast<int>(p);
        emit progress(lastProgress);
    }
    const uint eta = estimateTimeLeft(
        now() - startTime, static_cast<uint>(qMax(0, lastProgress)), pendingReleaseLookups());
    if (eta != 0 && eta != lastEta) {
        lastEta = eta;
        emit etaChanged(eta);
    }
}

bool Worker::allFinished(const QVector<Queue *> &stages)
{
    return std::all_of(
        stages.cbegin(), stages.cend(), [](const Queue *queue) { return queue->isFinished(); });
}

void Worker::advance()
{
    // A paused run moves on when it resumes.
    if (ended || isPaused() || !scanDone)
        return;
    if (!clusteringStarted) {
        // The lookups take only what the fingerprint stage hands on.
        if (chromaprintQueue->isFinished() && acoustIdQueue->isAccepting())
            acoustIdQueue->finishedEnqueuing();
        if (allFinished(identificationQueues) && !endIfNothingIdentified()) {
            // The clustering asks for the rest itself. A lookup still on its
            // way is waited for: its answer will be in the cache then, where
            // asking again now would send the same request twice.
            earlyReleaseLookups->stop();
            if (earlyReleaseLookups->isFinished())
                startClustering();
        }
        return;
    }
    if (!clusteringDone)
        return;
    // The covers to fetch come from the album lookups.
    if (lastFmAlbumQueue->isFinished() && albumArtQueue->isAccepting())
        albumArtQueue->finishedEnqueuing();
    if (!allFinished(enrichmentQueues))
        return;
    // What the enrichment of its fixes found (sort names, covers, genres)
    // counts in the tracks' statuses.
    if (enrichedAfterClustering)
        clusterer->completeAfterMissingFixes();
    complete();
}

void Worker::startClustering()
{
    if (clusteringStarted)
        return;
    clusteringStarted = true;
    setMessage(tr("Clustering"));
    clusterer = new Clusterer(run, this);
    clusterer->setCachedReleases(earlyReleaseLookups->getAnswered());
    connect(clusterer, &Clusterer::progress, this, &Worker::clusteringProgress);
    connect(clusterer, &Clusterer::notLookedUp, this, &Worker::notIdentified);
    connect(clusterer, &Clusterer::finished, this, &Worker::clustererFinished);
    clusterer->start();
    // The fixes were assigned within start(), where no progress tick falls;
    // what is left to show is the lookup of the chosen releases, from 0.
    if (!clusteringDone)
        clusteringPercent = 0;
}

void Worker::clusteringProgress(int percent)
{
    clusteringPercent = percent;
}

void Worker::clustererFinished()
{
    if (ended)
        return;
    setMessage(tr("Finishing"));
    const QVector<Fix *> fixes = clusterer->getFixes();
    for (Fix *fix : fixes)
        processFix(fix);
    enrichedAfterClustering = !fixes.isEmpty();
    clusteringDone = true;
    for (const QPointer<QObject> &album : qAsConst(coversAfterClustering))
        if (album)
            albumArtQueue->enqueue(album);
    coversAfterClustering.clear();
    // Nothing else feeds them; the covers close once the album lookups are done.
    for (Queue *queue : std::initializer_list<Queue *>{
             lastFmAlbumQueue, discogsAlbumQueue, jsLyricsQueue, artistLookupQueue})
        queue->finishedEnqueuing();
    advance();
}

void Worker::acoustIdProcessed(QObject *object)
{
    auto *track = qobject_cast<Track *>(object);
    if (!track || ended)
        return;
    ++lookupAnswers;
    QVector<Fix *> fixes = track->getFixes();
    if (fixes.size() >= 2) {
        for (Fix *fix : qAsConst(fixes))
            Clusterer::computeScore(fix);
        Clusterer::sortFixes(fixes);
        track->setFixOrder(fixes);
    }
    earlyReleaseLookups->trackIdentified(track);
    if (!fixes.isEmpty())
        processFix(fixes.first());
}

void Worker::albumLookedUp(QObject *album)
{
    // The Cover Art Archive is asked about the release the clustering chose.
    if (clusteringDone)
        albumArtQueue->enqueue(album);
    else
        coversAfterClustering.append(album);
}

bool Worker::handOn(QObject *object)
{
    if (!object)
        return false;
    QPointer<QObject> &entry = handedOn[object];
    if (entry)
        return false;
    entry = object;
    return true;
}

void Worker::processFix(Fix *fix)
{
    if (!handOn(fix))
        return;
    if (Options::lyrics())
        jsLyricsQueue->enqueue(fix);

    Album *album = fix->getAlbum();
    if (handOn(album)) {
        if (!clusteringStarted)
            ++albumsHandedOn;
        enrichAlbum(album);
    }

    const auto lookUpArtist = [this](Artist *artist) {
        if (handOn(artist))
            artistLookupQueue->enqueue(artist);
    };
    if (!fix->getArtists().isEmpty())
        lookUpArtist(fix->getArtists().first());
    if (album && !album->getArtists().isEmpty())
        lookUpArtist(album->getArtists().first());
}

void Worker::handleQueueError(QObject *object, const QString &message)
{
    if (message.isEmpty() || ended)
        return;
    run->addLog(new Log(message, LogLevel::Error, object));
    auto *queue = qobject_cast<Queue *>(sender());
    if (queue && enrichmentQueues.contains(queue)) {
        // The services' answers carry addresses and codes, which are for the log.
        emit error(
            tr("%1: some lookups failed; the details are in the log").arg(queue->getTitle()));
        return;
    }
    auto *track = qobject_cast<Track *>(object);
    if (queue == chromaprintQueue && track && isIdentifiedFromTags(track)) {
        run->addLog(new Log(tr("%1 could not be fingerprinted (%2): it is left out of the "
                               "duplicate search, and stays identified by its tags")
                                .arg(QDir::toNativeSeparators(track->getPath()), message),
                            LogLevel::Warning,
                            track));
        return;
    }
    if (queue != acoustIdQueue || !track) {
        emit error(message);
        return;
    }
    // The details are in the log; the user is told what it means for the run.
    ++lookupFailures;
    lookupFailureReason = track->getMessage();
    // The first requests all failing tell for the rest; one request asks
    // about many tracks.
    if (acoustIdQueue->getFailedRequests() >= failuresToGiveUp && endIfNothingIdentified())
        return;
    emit notIdentified(notIdentifiedText(lookupFailureReason, lookupFailures));
}

bool Worker::endIfNothingIdentified()
{
    if (ended || lookupAnswers > 0 || lookupFailures == 0 || !tracksToLookUpAgain.isEmpty())
        return false;
    const QString text =
        tr("%1, so no track could be identified. Please try again later.").arg(lookupFailureReason);
    run->addLog(new Log(text, LogLevel::Fatal));
    endRun();
    emit fatal(text);
    return true;
}

void Worker::endRun()
{
    if (ended)
        return;
    ended = true;
    if (fileSource)
        fileSource->stop();
    if (tagScanner)
        tagScanner->stop();
    for (Queue *queue : qAsConst(queues))
        queue->stop();
    earlyReleaseLookups->stop();
    // Stages on their own threads end with their thread, which deletes them:
    // forget them before telling the threads to end.
    queues.erase(std::remove_if(queues.begin(),
                                queues.end(),
                                [this](Queue *queue) { return ownThreadQueues.contains(queue); }),
                 queues.end());
    ownThreadQueues.clear();
    trackQueues.clear();
    // Told to end here, waited for when the worker goes (with the worker
    // thread, so the run is not over before they are).
    for (QThread *queueThread : qAsConst(queueThreads)) {
        queueThread->requestInterruption();
        queueThread->quit();
    }
    progressTimer->stop();
    // The review makes fixes of its own for the tracks read here.
    run->moveTracksToThread(run->thread());
    if (thread() != QCoreApplication::instance()->thread())
        thread()->exit(0);
    allowSleep();
    // Answers past their age are never served again, and a cache without a size limit
    // would keep them forever. Off this thread: the end of the run need not wait.
    QThreadPool::globalInstance()->start([] { LocalCache::expireAll(); });
}

void Worker::allowSleep()
{
    if (!preventingSleep)
        return;
    preventingSleep = false;
    Idle::allowSystemSleep();
}

void Worker::complete()
{
    if (ended)
        return;
    endRun();
    emit progress(100);
    emit finished();
    run->addLog(new Log(tr("Finished"), LogLevel::Info));
}

void Worker::stop()
{
    endRun();
}

void Worker::pause()
{
    if (isPaused() || ended)
        return;
    pauseTime = now();
    if (tagScanner)
        QMetaObject::invokeMethod(tagScanner, &TagScanner::pause, Qt::QueuedConnection);
    for (Queue *queue : qAsConst(queues))
        queue->pause();
    earlyReleaseLookups->pause();
    progressTimer->stop();
    emit message(tr("Paused"));
    emit etaChanged(0);
}

void Worker::resume()
{
    if (!isPaused() || ended)
        return;
    startTime += now() - pauseTime;
    pauseTime = 0;
    if (tagScanner)
        QMetaObject::invokeMethod(tagScanner, &TagScanner::resume, Qt::QueuedConnection);
    for (Queue *queue : qAsConst(queues))
        queue->resume();
    earlyReleaseLookups->resume();
    if (scanDone)
        progressTimer->start();
    emit message(lastMessage);
    // What finished while paused moves the run on now.
    advance();
}
