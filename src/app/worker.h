#pragma once

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class AcoustIDQueue;
class Album;
class AlbumArtQueue;
class ArtistLookupQueue;
class ChromaprintQueue;
class Clusterer;
class DiscogsAlbumQueue;
class EarlyReleaseLookupQueue;
class FileSource;
class Fix;
class JSLyricsQueue;
class LastFmAlbumQueue;
class Queue;
class QThread;
class QTimer;
class Run;
class Steps;
class TagScanner;
class Track;
class WebServiceChecker;

// Runs one processing run on a thread of its own: lists the files, cuts them
// into a step, checks that the web services answer, reads the tags into the
// run and hands each track to the stages that take every track: the
// fingerprint stage, which hands it on to the AcoustID lookup. Each track's
// best fix goes on at once to the enrichment stages. Once the scan and then
// every identification stage have said finished(), the clustering starts; its
// fixes go to the enrichment stages, and once those have all said finished()
// the run ends. Talks to the interface only through signals; the view calls
// its slots through queued invocations.
//
// The worker view creates it with no parent, moves it to its thread, starts it
// when the thread starts and deletes it when the thread finishes. Every stage
// yields to the event loop between items, so stop() and pause() are served at
// once, and after stop() or the end of the run the thread's loop ends.
class Worker : public QObject
{
    Q_OBJECT

public:
    // The run receives what the worker finds; the steps, when given, cut a
    // large library into a step of the run.
    Worker(Run *run, Steps *steps, QObject *parent = nullptr);
    ~Worker() override;

    // Instead of a source: looks up these tracks of the run again, each as
    // if just read, then groups the whole run again. Before start().
    void setTracksToLookUpAgain(const QVector<Track *> &tracks);

    // What the window says when the lookup failed for tracks: "AcoustID could
    // not be reached, so 38 tracks could not be identified", from the tracks'
    // reason. No full stop: the progress may follow on the same line.
    static QString notIdentifiedText(const QString &reason, int count);
    // The lookup answered none of this many failed requests in a row from the
    // start: the service is taken to be down, and the run ends.
    static const int failuresToGiveUp = 5;

    // For the view's queue panel.
    const QVector<Queue *> &getQueues() const { return queues; }

    // Adds a stage: on a thread of its own when it asks for one (the thread is
    // named after it), otherwise owned by the worker. Must be called before
    // the worker moves to its thread.
    void setupQueue(Queue *queue);
    // A stage that receives every track read, as soon as it is read.
    void setupTrackQueue(Queue *queue);

    // How far each phase of a run has got, in percent.
    struct Phases
    {
        int reading = 0;
        int identifying = 0;
        int clustering = 0;
        int enrichment = 0;
    };

    // A phase's percentage from its queues' totals and percentages: their
    // total-weighted mean, capped at 100. Queues that never had an item are
    // left out; with none left the result is 0.
    static uint foldProgress(const QVector<QPair<int, int>> &totalsAndPercents);
    // The overall percentage: each phase weighted by the share of a run's
    // time it usually takes.
    static uint weighPhases(const Phases &phases);
    // Seconds left at a percentage reached after elapsed seconds, and one
    // more for each release lookup still to come, which MusicBrainz serves
    // one a second whatever the pace so far; 0 when it cannot be told yet
    // (nothing done, all done, or too early to trust).
    static uint estimateTimeLeft(uint elapsed, uint percent, int pendingLookups = 0);

public slots:
    void start();
    void stop();
    void pause();
    void resume();
    bool isPaused() const { return pauseTime != 0; }

signals:
    void progress(int percent);
    void etaChanged(uint seconds);
    // The current activity, for the view's status line.
    void message(const QString &message);
    void error(const QString &message);
    // The lookup failed for a track: how many it has failed for so far, and
    // why, in words (notIdentifiedText); or the release lookup failed for an
    // album (Clusterer::notLookedUpText). A window's status line; a shell has
    // the run's log, where the failures are counted on one line.
    void notIdentified(const QString &message);
    // The run cannot go on.
    void fatal(const QString &message);
    void stepsReady();
    // How much of the files' tags have been read, 100 once all have.
    void readingProgress(int percent);
    // The source held no music; the run waits for stop() (the window shows the
    // message until the user goes back).
    void noMusicFound();
    void finished();

private slots:
    void handleQueueError(QObject *object, const QString &message);
    // Emits the overall percentage and time left, for display only.
    void updateProgress();
    // Moves on to the next phase once what the current one waits for has
    // finished; asks the stages' state, so it may be called at any time.
    void advance();
    void complete();
    void startScanner();
    void addTrack(Track *track);
    void scanFinished(int trackCount);
    void startClustering();
    void clusteringProgress(int percent);
    void clustererFinished();
    // A track's lookup is in: its best fix is handed on at once.
    void acoustIdProcessed(QObject *object);
    // The release its tags name lacks its recording: the track is
    // fingerprinted and looked up after all.
    void identifyBySound(Track *track);
    // No more tracks come to the track stages.
    void closeTrackQueues();
    // An album's Last.fm lookup is done: its cover is next, once its release is chosen.
    void albumLookedUp(QObject *album);
    void sourceFinished();
    void servicesChecked();

private:
    // The stages that enrich what identification found, each fed only while its
    // option is on: cover art (Last.fm, then the download) and genres (Discogs)
    // per album, lyrics per fix.
    void setupAlbumEnrichmentQueues();
    void setupLyricsQueue();
    void enrichAlbum(Album *album);
    void scanFiles();
    void checkWebServices();
    void lookUpAgain();
    // Every track is in the track stages' lists: the stages may finish.
    void startWorking(int count);
    // The lookup has answered nothing and failed at least once: the run ends
    // with fatal(). Returns whether it did. Never when looking up again, where
    // the review the user left is what goes on.
    bool endIfNothingIdentified();
    // A file that names its recording and release by their identifiers is
    // identified by them: no AcoustID request, and no fingerprint unless the
    // duplicate search wants one. Those of an album whose files name
    // different releases are fingerprinted and looked up as any other, and
    // so is one whose release turns out not to hold its recording.
    void identifyTaggedTracks();
    void identifyFromTags(Track *track);
    // Its fingerprint is in, or fpcalc failed: whether its tags identify it
    // (no lookup then). On the fingerprint stage's thread.
    bool fingerprintAnswered(QObject *track);
    bool isIdentifiedFromTags(QObject *track) const;
    // Hands a fix, its album and its artists on to the stages that enrich
    // them, each at most once per run.
    void processFix(Fix *fix);
    // True the first time the object is handed on in this run.
    bool handOn(QObject *object);
    // Every stage has said finished().
    static bool allFinished(const QVector<Queue *> &stages);
    // 100 once the stages have all finished, else their folded percentage.
    static int phasePercent(const QVector<Queue *> &stages);
    // The releases the clustering has yet to look up: before it starts, one
    // for each album the tracks' best fixes sit on, but for those already
    // looked up early.
    int pendingReleaseLookups() const;
    void setMessage(const QString &text);
    void endRun();
    void allowSleep();
    QString unreadableNamesSummary() const;

    Run *run;
    Steps *steps;
    QVector<Track *> tracksToLookUpAgain;
    // Files read that name their recording and release, until all are read.
    QVector<Track *> taggedTracks;
    QSet<QObject *> identifiedFromTags;
    // Of those, the ones the fingerprint stage has yet to answer.
    QSet<QObject *> fingerprintingFromTags;
    mutable QMutex identifiedFromTagsMutex;
    // Tracks the lookup answered, and those it failed for with the last
    // reason given.
    int lookupAnswers = 0;
    int lookupFailures = 0;
    QString lookupFailureReason;
    QList<QFileInfo> files;
    // Entries of the source whose names cannot be decoded; logged when the run
    // log starts.
    QStringList unreadableNames;
    FileSource *fileSource = nullptr;
    TagScanner *tagScanner = nullptr;
    WebServiceChecker *checker = nullptr;
    Clusterer *clusterer = nullptr;
    QVector<Queue *> queues;
    QVector<Queue *> trackQueues;
    // The clustering waits for these: the stages that take every track and
    // the AcoustID lookup.
    QVector<Queue *> identificationQueues;
    // The end of the run waits for these.
    QVector<Queue *> enrichmentQueues;
    // Every track read is fingerprinted, on the stage's own thread, then
    // looked up on this one.
    ChromaprintQueue *chromaprintQueue = nullptr;
    AcoustIDQueue *acoustIdQueue = nullptr;
    // Threads of the stages that run on their own; told to end with the run,
    // waited for and deleted with the worker.
    QVector<QThread *> queueThreads;
    QVector<Queue *> ownThreadQueues;
    LastFmAlbumQueue *lastFmAlbumQueue = nullptr;
    AlbumArtQueue *albumArtQueue = nullptr;
    DiscogsAlbumQueue *discogsAlbumQueue = nullptr;
    JSLyricsQueue *jsLyricsQueue = nullptr;
    ArtistLookupQueue *artistLookupQueue = nullptr;
    // Asks for the releases of albums whose tracks are all identified while
    // the other tracks are still looked up. Not a stage of the run: it only
    // fills the answer cache the clustering's lookups read.
    EarlyReleaseLookupQueue *earlyReleaseLookups = nullptr;
    // Fixes, albums and artists already handed on to the enrichment stages,
    // each at most once per run. Guarded, so that an object freed during the
    // run and another made at its address are not taken for one another.
    QHash<QObject *, QPointer<QObject>> handedOn;

    QTimer *progressTimer = nullptr;
    quint32 startTime = 0;
    quint32 lastEta = 0;
    int lastProgress = -1;
    quint32 pauseTime = 0;
    // Tracks the scan found; the weight of the clustering in the overall
    // percentage.
    int trackCount = 0;
    int readingPercent = 0;
    int clusteringPercent = 0;
    // Albums handed on to the enrichment before the clustering.
    int albumsHandedOn = 0;
    // Albums whose cover waits for the clustering to choose their release.
    QVector<QPointer<QObject>> coversAfterClustering;
    // Every track has been read and handed to the track stages.
    bool scanDone = false;
    bool clusteringStarted = false;
    // The clusterer has finished and its fixes have been handed on.
    bool clusteringDone = false;
    // Its fixes were enriched after it finished, which it has to take in.
    bool enrichedAfterClustering = false;
    bool ended = false;
    bool preventingSleep = false;
    QString lastMessage;
};
