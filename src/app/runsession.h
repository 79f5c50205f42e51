#pragma once

#include "app/runlock.h"
#include "model/runsource.h"

#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <functional>
#include <memory>

class Fixer;
class Queue;
class Undo;
class Run;
class Steps;
class Worker;

// One front end's way into the pipeline: the window and the command line each
// make one session and only listen to it. The session holds the run lock from
// the start of a run until released, makes a fresh Run for each run from the
// source it was given, drives the worker on one thread and the fixer on
// another, tells of their progress through its own signals (never from a run
// it has left behind) and sums up what an apply did.
//
// A new run waits for the last one's threads to end: a stopped stage may
// still be finishing its item, which belongs to the last run. The last run
// is deleted only once the new one is announced, so that views let go of it
// first.
class RunSession : public QObject
{
    Q_OBJECT

public:
    // What an apply did, for the window's summary and the shell's.
    struct ApplySummary
    {
        int fixed = 0;
        int removed = 0;
        // Each file that could not be written, relative to the music folder,
        // with the reason.
        QVector<QPair<QString, QString>> failures;
        // Stopped before every change was applied.
        bool stopped = false;
        // The step just done and the series' length; both 0 without steps.
        int step = 0;
        int steps = 0;
        // The journal the apply wrote, empty when none.
        QString journal;

        bool hasStepsLeft() const { return !stopped && steps >= 2 && step < steps; }
    };

    // What taking an apply back did.
    struct UndoSummary
    {
        // Files whose tags were put back.
        int restored = 0;
        // Duplicates (files or folders) put back.
        int movedBack = 0;
        // Each entry left alone: the path (relative to the journal's music
        // folder when under it) and the reason.
        QVector<QPair<QString, QString>> failures;
        bool stopped = false;
    };

    explicit RunSession(QObject *parent = nullptr);
    ~RunSession() override;

    // The application's name, organisation and version, which name its
    // settings and data folders: set before anything reads either.
    static void identifyApplication();
    // Completes the saves a crash interrupted, before anything reads the
    // files again. Returns what was done, one line a file.
    static QStringList recoverInterruptedSaves();

    void setSource(const RunSource &source);
    RunSource getSource() const { return source; }

    // The current run, kept after it ends for the review and the apply;
    // null before the first.
    Run *getRun() const { return run.get(); }
    // The steps of the current run.
    Steps &getSteps() { return *steps; }
    // The stages of the current worker, for a progress panel; empty between
    // runs.
    QVector<Queue *> getStages() const;
    bool isWorking() const;
    bool isApplying() const { return fixer != nullptr; }
    bool isUndoing() const;

    // Called with each new worker before it moves to its thread, where a test
    // adds the stages it needs.
    void setWorkerSetup(const std::function<void(Worker *)> &setup) { workerSetup = setup; }
    // Makes a run built elsewhere (a test's) the current one, as a started
    // run would be; the session takes it.
    void adoptRun(Run *run);

    // For tests.
    Worker *getWorker() const;
    QThread *getWorkerThread() { return &workerThread; }

public slots:
    // A new run from the source; the last run's threads are waited for.
    void start();
    // Stops the worker, the fixer after the file in hand, or the undo after
    // the entry in hand.
    void stop();
    void pause();
    void resume();
    // Writes the current run's accepted changes.
    void apply();
    // Takes back what the apply of the journal changed, holding the run lock
    // as an apply does. Nothing while a run works, applies or undoes.
    void undo(const QString &journalId);
    // Looks up the current run's tracks that were not identified again, with a
    // worker of their own on the same run, which is announced as a started
    // run is; checked() follows as at the end of a run. Nothing while a run
    // works or applies, or when every track was identified.
    void lookUpAgain();
    // The window is back at its start: another program may run now.
    void releaseLock();

signals:
    // The new run, before its worker starts: views take it in place of the
    // last one, which is deleted right after. Said again for the same run when
    // it is looked up again.
    void runStarted(Run *run);
    // The last run's threads still end; the new run starts after them.
    void waitingForLastRun();
    void stepsReady();
    // How much of the files' tags the current run has read.
    void readingProgress(int percent);
    void progress(int percent);
    void etaChanged(uint seconds);
    void message(const QString &text);
    void error(const QString &text);
    // A lookup failed for another track or album (Worker::notIdentified).
    void notIdentified(const QString &text);
    // The run cannot go on (the lock is taken, the services do not answer).
    void fatal(const QString &text);
    void noMusicFound();
    // Every stage has finished: the run is ready for review.
    void checked();
    // The worker's thread has ended, after checked() or a stop.
    void workerEnded();

    void applyProgress(int percent);
    void updatingLibrary();
    // The fixer's thread has ended, finished or stopped.
    void applied(const RunSession::ApplySummary &summary);

    void undoProgress(int percent);
    // The undo's thread has ended, finished or stopped.
    void undone(const RunSession::UndoSummary &summary);

private:
    void startWorker();
    // Connects the worker to the session and starts it on the worker thread;
    // announce is called once the session knows the worker.
    void launch(Worker *newWorker, const std::function<void()> &announce);
    // Makes the run current, announces it, then deletes the last one.
    void replaceRun(Run *next, std::unique_ptr<Steps> nextSteps);
    // Queued into the worker's thread; nothing when the worker is gone.
    void invokeOnWorker(void (Worker::*slot)());
    void workerThreadEnded();
    void fixerThreadEnded();
    void undoThreadEnded();
    void runOnce(QThread &thread, QObject *object, const std::function<void()> &work);
    ApplySummary summarize(bool stopped) const;

    RunLock lock;
    RunSource source;
    std::unique_ptr<Run> run;
    std::unique_ptr<Steps> steps;
    // Asked whether it has ended (wait(0)), which a const caller may do too.
    mutable QThread workerThread;
    // Deleted on its own thread when the run ends, at any moment: read and
    // used only under the lock, which its deletion takes too.
    mutable QMutex workerMutex;
    Worker *worker = nullptr;
    bool startPending = false;
    // The current worker was told to stop, or has said it finished.
    bool workerStopped = false;
    bool workerFinished = false;
    // workerEnded() has been said for the current worker.
    bool endTold = true;
    QVector<QMetaObject::Connection> forwards;
    std::function<void(Worker *)> workerSetup;
    QThread fixerThread;
    Fixer *fixer = nullptr;
    bool fixerFinished = false;
    QThread undoThread;
    Undo *undoer = nullptr;
    bool undoFinished = false;
    // The undo took the lock itself, with no run holding it, and lets go of
    // it when it ends.
    bool undoLocked = false;
};

Q_DECLARE_METATYPE(RunSession::ApplySummary)
Q_DECLARE_METATYPE(RunSession::UndoSummary)
