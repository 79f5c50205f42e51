#include "app/runsession.h"

#include "app/worker.h"
#include "base/constants.h"
#include "base/datautils.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/option.h"
#include "base/options.h"
#include "fix/fixer.h"
#include "fix/undo.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "scan/steps.h"
#include "tagfile/savejournal.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

const int summaryType = qRegisterMetaType<RunSession::ApplySummary>();
const int undoSummaryType = qRegisterMetaType<RunSession::UndoSummary>();

} // namespace

RunSession::RunSession(QObject *parent)
    : QObject(parent)
    , steps(std::make_unique<Steps>())
{
    workerThread.setObjectName(QStringLiteral("Worker thread"));
    // The worker goes after its thread's loop, and its stages' threads with
    // it: the run is over when the worker is gone, whichever comes last.
    connect(&workerThread, &QThread::finished, this, &RunSession::workerThreadEnded);
    fixerThread.setObjectName(QStringLiteral("Fixer thread"));
    connect(&fixerThread, &QThread::finished, this, &RunSession::fixerThreadEnded);
    undoThread.setObjectName(QStringLiteral("Undo thread"));
    connect(&undoThread, &QThread::finished, this, &RunSession::undoThreadEnded);
    // Cover art turned off during the review takes the covers out of what is
    // shown and what would be written, as it does for a run started after.
    if (Option *albumArt = Option::forKey(QStringLiteral("albumart"))) {
        connect(albumArt, &Option::valueChanged, this, [this] {
            if (run)
                run->setCoversProposed(Options::albumArt());
        });
    }
}

RunSession::~RunSession()
{
    // The application quits while a run works: the worker's stages let go of
    // their items, and the fixer finishes the file in hand, before the run
    // they work on goes.
    invokeOnWorker(&Worker::stop);
    workerThread.quit();
    workerThread.wait();
    if (fixer)
        fixer->stop();
    fixerThread.quit();
    fixerThread.wait();
    delete fixer;
    if (undoer)
        undoer->stop();
    undoThread.quit();
    undoThread.wait();
    delete undoer;
}

void RunSession::identifyApplication()
{
    QCoreApplication::setApplicationName(QLatin1String(Constants::NAME));
    QCoreApplication::setOrganizationName(QLatin1String(Constants::ORG_NAME));
    QCoreApplication::setOrganizationDomain(QLatin1String(Constants::ORG_DOMAIN));
    QCoreApplication::setApplicationVersion(QLatin1String(Constants::VERSION));
}

QStringList RunSession::recoverInterruptedSaves()
{
    return SaveJournal::recover();
}

void RunSession::setSource(const RunSource &value)
{
    source = value;
}

QVector<Queue *> RunSession::getStages() const
{
    QMutexLocker locker(&workerMutex);
    return worker ? worker->getQueues() : QVector<Queue *>();
}

bool RunSession::isUndoing() const
{
    return undoer != nullptr;
}

bool RunSession::isWorking() const
{
    return startPending || !workerThread.wait(0);
}

Worker *RunSession::getWorker() const
{
    QMutexLocker locker(&workerMutex);
    return worker;
}

void RunSession::invokeOnWorker(void (Worker::*slot)())
{
    QMutexLocker locker(&workerMutex);
    if (worker)
        QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection);
}

void RunSession::adoptRun(Run *adopted)
{
    source = adopted->getSource();
    replaceRun(adopted, std::make_unique<Steps>(source));
}

void RunSession::replaceRun(Run *next, std::unique_ptr<Steps> nextSteps)
{
    // Views take the new run before the last one goes.
    std::unique_ptr<Run> last = std::move(run);
    run.reset(next);
    steps = std::move(nextSteps);
    emit runStarted(next);
}

void RunSession::start()
{
    if (isApplying() || isUndoing())
        return;
    if (!workerThread.wait(0)) {
        // A run under way, neither stopped nor finished, is the run asked for.
        if (!workerStopped && !workerFinished)
            return;
        // A stopped run still ends; its worker no longer speaks for the session.
        startPending = true;
        emit waitingForLastRun();
        return;
    }
    startWorker();
}

void RunSession::startWorker()
{
    startPending = false;
    if (!lock.isLocked() && !lock.tryLock()) {
        workerStopped = false;
        workerFinished = false;
        endTold = false;
        emit fatal(lock.errorMessage());
        return;
    }
    auto *newRun = new Run(source);
    auto newSteps = std::make_unique<Steps>(source);
    auto *newWorker = new Worker(newRun, newSteps.get());
    Steps *stepsOfRun = newSteps.release();
    // Views take the new run, and its stages, before it starts.
    launch(newWorker,
           [this, newRun, stepsOfRun] { replaceRun(newRun, std::unique_ptr<Steps>(stepsOfRun)); });
}

void RunSession::lookUpAgain()
{
    if (!run || isWorking() || isApplying() || isUndoing())
        return;
    const QVector<Track *> tracks = run->getTracksWithStatus(TrackStatus::NotIdentified);
    if (tracks.isEmpty())
        return;
    if (!lock.isLocked() && !lock.tryLock()) {
        emit fatal(lock.errorMessage());
        return;
    }
    auto *newWorker = new Worker(run.get(), nullptr);
    newWorker->setTracksToLookUpAgain(tracks);
    // The lookup and the grouping make fixes for them on the worker's thread.
    run->moveTracksToThread(&workerThread);
    launch(newWorker, [this] { emit runStarted(run.get()); });
}

void RunSession::launch(Worker *newWorker, const std::function<void()> &announce)
{
    workerStopped = false;
    workerFinished = false;
    endTold = false;
    if (workerSetup)
        workerSetup(newWorker);
    newWorker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::started, newWorker, &Worker::start);
    connect(&workerThread, &QThread::finished, newWorker, &QObject::deleteLater);
    forwards = {connect(newWorker, &Worker::stepsReady, this, &RunSession::stepsReady),
                connect(newWorker, &Worker::readingProgress, this, &RunSession::readingProgress),
                connect(newWorker, &Worker::progress, this, &RunSession::progress),
                connect(newWorker, &Worker::etaChanged, this, &RunSession::etaChanged),
                connect(newWorker, &Worker::message, this, &RunSession::message),
                connect(newWorker, &Worker::error, this, &RunSession::error),
                connect(newWorker, &Worker::notIdentified, this, &RunSession::notIdentified),
                connect(newWorker, &Worker::fatal, this, &RunSession::fatal),
                connect(newWorker, &Worker::noMusicFound, this, &RunSession::noMusicFound),
                connect(newWorker, &Worker::finished, this, [this] {
                    workerFinished = true;
                    emit checked();
                })};
    // On the worker's thread, at once: nothing may reach it after this.
    connect(newWorker, &QObject::destroyed, [this, newWorker] {
        QMutexLocker locker(&workerMutex);
        if (worker == newWorker)
            worker = nullptr;
    });
    connect(
        newWorker, &QObject::destroyed, this, &RunSession::workerThreadEnded, Qt::QueuedConnection);
    {
        QMutexLocker locker(&workerMutex);
        worker = newWorker;
    }
    announce();
    workerThread.start(QThread::InheritPriority);
}

void RunSession::workerThreadEnded()
{
    // Told twice, by the thread's end and by the worker's; the stages end
    // with the worker.
    if (getWorker())
        return;
    // Past the worker's deletion, the thread only has its last moment left.
    workerThread.wait();
    if (endTold)
        return;
    endTold = true;
    emit workerEnded();
    if (startPending)
        startWorker();
}

void RunSession::stop()
{
    startPending = false;
    if (fixer) {
        // The file in hand is written whole; the rest is left as it is.
        fixer->stop();
        return;
    }
    if (undoer) {
        undoer->stop();
        return;
    }
    QMutexLocker locker(&workerMutex);
    if (!worker)
        return;
    // Whatever the run says on its way out is no longer news.
    for (const QMetaObject::Connection &forward : qAsConst(forwards))
        disconnect(forward);
    workerStopped = true;
    QMetaObject::invokeMethod(worker, &Worker::stop, Qt::QueuedConnection);
}

void RunSession::pause()
{
    invokeOnWorker(&Worker::pause);
}

void RunSession::resume()
{
    invokeOnWorker(&Worker::resume);
}

void RunSession::releaseLock()
{
    // A stopped worker touches the step state no more; a fixer closes the
    // step as its last act.
    if (!isApplying() && !isUndoing())
        lock.unlock();
}

void RunSession::apply()
{
    if (!run || isApplying() || isUndoing() || !workerThread.wait(0))
        return;
    fixerFinished = false;
    fixer = new Fixer(run.get(), steps.get());
    fixer->moveToThread(&fixerThread);
    connect(fixer, &Fixer::progress, this, &RunSession::applyProgress);
    connect(fixer, &Fixer::updatingITunes, this, &RunSession::updatingLibrary);
    connect(fixer, &Fixer::finished, this, [this] { fixerFinished = true; });
    runOnce(fixerThread, fixer, [started = fixer] { started->start(); });
}

void RunSession::runOnce(QThread &thread, QObject *object, const std::function<void()> &work)
{
    // The fixer and the undo run their whole list in one call, finished or
    // stopped; their thread ends with it.
    connect(&thread, &QThread::started, object, [work] {
        work();
        QThread::currentThread()->quit();
    });
    thread.start(QThread::InheritPriority);
}

void RunSession::fixerThreadEnded()
{
    fixerThread.wait();
    // Each apply gets a fixer of its own, whose stop cannot carry over.
    disconnect(&fixerThread, &QThread::started, nullptr, nullptr);
    ApplySummary summary = summarize(!fixerFinished);
    summary.journal = fixer->journalId();
    delete fixer;
    fixer = nullptr;
    emit applied(summary);
}

void RunSession::undo(const QString &journalId)
{
    if (isApplying() || isUndoing() || isWorking())
        return;
    // Taking an apply back writes the same files a run would read.
    undoLocked = !lock.isLocked();
    if (undoLocked && !lock.tryLock()) {
        undoLocked = false;
        emit fatal(lock.errorMessage());
        return;
    }
    undoFinished = false;
    undoer = new Undo(journalId);
    undoer->moveToThread(&undoThread);
    connect(undoer, &Undo::progress, this, &RunSession::undoProgress);
    connect(undoer, &Undo::finished, this, [this] { undoFinished = true; });
    runOnce(undoThread, undoer, [started = undoer] { started->start(); });
}

void RunSession::undoThreadEnded()
{
    undoThread.wait();
    // Each undo gets an object of its own, whose stop cannot carry over.
    disconnect(&undoThread, &QThread::started, nullptr, nullptr);
    UndoSummary summary;
    summary.stopped = !undoFinished;
    summary.restored = undoer->restoredCount();
    summary.movedBack = undoer->movedBackCount();
    const QString folder = undoer->musicFolder();
    for (const auto &failure : undoer->failures()) {
        const QString &path = failure.first;
        summary.failures.append({DataUtils::relativePath(folder, path), failure.second});
        if (run)
            run->addLog(
                new Log(tr("Cannot undo %1: %2").arg(path, failure.second), LogLevel::Error));
    }
    delete undoer;
    undoer = nullptr;
    if (undoLocked) {
        undoLocked = false;
        lock.unlock();
    }
    emit undone(summary);
}

RunSession::ApplySummary RunSession::summarize(bool stopped) const
{
    ApplySummary summary;
    summary.stopped = stopped;
    if (!run)
        return summary;
    summary.fixed = run->countTracksWithStatus(TrackStatus::Fixed);
    summary.removed = run->countTracksWithStatus(TrackStatus::Removed);
    for (Track *track : run->getTracksWithStatus(TrackStatus::ErrorFixing))
        summary.failures.append({run->relativePath(track->getPath()), track->getMessage()});
    if (steps->getTotal() >= 2) {
        summary.step = steps->getCurrent();
        summary.steps = steps->getTotal();
    }
    return summary;
}
