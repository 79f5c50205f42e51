#include "base/queue.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>

Queue::Queue(QObject *parent)
    : QObject(parent)
{
    // Queued, so that the next item is taken from a fresh event-loop turn and a
    // stage that answers at once does not recurse through the whole list.
    connect(this, &Queue::processed, this, &Queue::itemDone, Qt::QueuedConnection);
    connect(this, &Queue::error, this, &Queue::itemDone, Qt::QueuedConnection);
}

Queue::~Queue()
{
    // A queue on a thread of its own is deleted there when the thread ends,
    // while its items were enqueued from the worker's thread: taking the lock
    // makes those last writes visible before the list is freed.
    QMutexLocker locker(&mutex);
    pending.clear();
}

void Queue::finishedEnqueuing()
{
    bool drained = false;
    {
        QMutexLocker locker(&mutex);
        accepting = false;
        // While busy, a dequeue is on its way or a stage holds an item: the
        // dequeue that finds the list empty says finished() then.
        drained = pending.isEmpty() && !busy && !finishReported;
        if (drained)
            finishReported = true;
    }
    // Queued behind the dequeue the last enqueue scheduled, so the stage has
    // been handed those items by then.
    QMetaObject::invokeMethod(
        this, [this] { noMoreItems(); }, Qt::QueuedConnection);
    if (drained)
        emit finished();
}

void Queue::setQueueName(int &counter)
{
    ++counter;
    setObjectName(QString::fromLatin1(metaObject()->className()) + QString::number(counter));
}

QString Queue::getTitle() const
{
    return title.isEmpty() ? objectName() : title;
}

void Queue::setTitle(const QString &value)
{
    title = value;
}

int Queue::getCapacity() const
{
    QMutexLocker locker(&mutex);
    return capacity;
}

void Queue::setCapacity(int value)
{
    QMutexLocker locker(&mutex);
    capacity = qMax(1, value);
}

int Queue::getTotal() const
{
    QMutexLocker locker(&mutex);
    return total;
}

int Queue::getPercent() const
{
    QMutexLocker locker(&mutex);
    return percent;
}

int Queue::countPending() const
{
    QMutexLocker locker(&mutex);
    return pending.size();
}

bool Queue::isBusy() const
{
    QMutexLocker locker(&mutex);
    return busy;
}

bool Queue::isPaused() const
{
    QMutexLocker locker(&mutex);
    return paused;
}

bool Queue::isAccepting() const
{
    QMutexLocker locker(&mutex);
    return accepting;
}

bool Queue::isFinished() const
{
    QMutexLocker locker(&mutex);
    return finishReported;
}

void Queue::enqueue(QObject *object)
{
    QMutexLocker locker(&mutex);
    if (!accepting) {
        qWarning() << objectName() << "Enqueueing is disabled!";
        return;
    }
    add(object);
}

void Queue::requeue(QObject *object)
{
    QMutexLocker locker(&mutex);
    add(object);
}

void Queue::add(QObject *object)
{
    if (!object) {
        qWarning() << objectName() << "Enqueued object is null";
    } else if (pending.contains(object)) {
        qWarning() << objectName() << "Object already queued" << object;
    } else {
        pending.append(object);
        // Every item ever accepted counts, so a queue refilled after it drained
        // shows the share of all its work that is done, not a restart.
        ++total;
    }
    // A stage with room for more takes the item now, not when it next
    // answers one of those it holds.
    if (!busy || inHand < capacity) {
        busy = true;
        scheduleDequeue();
    }
}

void Queue::stop()
{
    QMutexLocker locker(&mutex);
    stopping = true;
    // While a stage holds items, the turn that follows the last answer reports
    // the stop; otherwise nothing else will come along to do it.
    if (inHand == 0)
        scheduleStop();
}

void Queue::pause()
{
    QMutexLocker locker(&mutex);
    paused = true;
}

void Queue::resume()
{
    QMutexLocker locker(&mutex);
    paused = false;
    scheduleDequeue();
}

void Queue::itemDone()
{
    {
        QMutexLocker locker(&mutex);
        if (inHand > 0)
            --inHand;
    }
    dequeue();
}

void Queue::dequeue()
{
    QMutexLocker locker(&mutex);
    if (stopping) {
        if (inHand > 0)
            return;
        locker.unlock();
        reallyStop();
        return;
    }
    if (paused)
        return;

    if (pending.isEmpty() && inHand == 0) {
        if (!busy)
            return;
        busy = false;
        percent = 100;
        const bool closed = !accepting && !finishReported;
        if (closed)
            finishReported = true;
        locker.unlock();
        emit progress(100);
        if (closed)
            emit finished();
        return;
    }

    // As many as the stage may hold, in the order they came: a stage that
    // gathers items sees all that are waiting in one turn.
    QVector<QObject *> taken;
    while (!pending.isEmpty() && inHand < capacity) {
        taken.append(pending.takeFirst());
        ++inHand;
    }
    // Done is what the stage has answered: an item it holds, one of a batch
    // still on its way, is not done yet.
    const int p = (total - pending.size() - inHand) * 100 / total;
    // The first item taken is news too: the stage has started.
    const bool report = (p != percent || (!started && !taken.isEmpty())) && p <= 99;
    if (!taken.isEmpty())
        started = true;
    percent = p;
    busy = true;
    // Signals and the stage run without the lock: a stage may well enqueue
    // into its own queue.
    locker.unlock();
    if (report)
        emit progress(p);
    for (QObject *object : qAsConst(taken))
        processObject(object);
}

void Queue::reallyStop()
{
    {
        QMutexLocker locker(&mutex);
        if (finishReported)
            return;
        finishReported = true;
    }
    emit finished();
}

void Queue::scheduleDequeue()
{
    QMetaObject::invokeMethod(this, &Queue::dequeue, Qt::QueuedConnection);
}

void Queue::scheduleStop()
{
    QMetaObject::invokeMethod(this, &Queue::reallyStop, Qt::QueuedConnection);
}
