#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

// A processing stage: takes work items, reports each as processed or failed,
// and reports how far it has got.
//
// A stage emits exactly one of processed(item) or error(item, message) for each
// item it is given, now or later (when a network reply or a process answers).
// It holds at most getCapacity() items at once, one unless it asks for more:
// a further item is taken only once one of those has been answered, from a
// later event-loop turn. An error with an empty message skips the item
// without telling the user.
//
// enqueue(), pause(), resume() and stop() may be called from any thread: the
// waiting list and the flags are guarded by the queue's own mutex, and the
// actual work always runs on the queue's own thread.
class Queue : public QObject
{
    Q_OBJECT

public:
    explicit Queue(QObject *parent = nullptr);
    ~Queue() override;

    // No more items will come; a queue that drains afterwards says finished().
    void finishedEnqueuing();

    // Names the queue after its class and a running number (ChromaprintQueue1);
    // the name shows up in warnings and in the name of the queue's thread.
    void setQueueName(int &counter);
    // What the stage does, in words a person understands ("Fingerprinting"),
    // for progress shown to the user; the queue's name until one is given.
    QString getTitle() const;
    void setTitle(const QString &title);
    // The options leave the stage out of this run: progress shown to the
    // user says it is off rather than waiting.
    bool isSwitchedOff() const { return switchedOff; }
    void setSwitchedOff(bool off) { switchedOff = off; }

    // How many items the stage may hold unanswered at once: one for a stage
    // that does one thing at a time, more for one that runs several
    // processes at once or gathers items into one request. Set it before
    // the first item comes.
    int getCapacity() const;
    void setCapacity(int capacity);

    // Counters the worker folds into the overall progress.
    int getTotal() const;
    int getPercent() const;
    int countPending() const;
    bool isBusy() const;
    bool isPaused() const;
    bool isAccepting() const;
    // Whether the queue has said finished(), or is saying it now: whoever
    // listens too late for the signal asks this instead.
    bool isFinished() const;

public slots:
    // Only the fingerprint queue runs on a thread of its own.
    virtual bool needsOwnThread() { return false; }
    virtual void processObject(QObject *object) = 0;

    void enqueue(QObject *object);
    void stop();
    void pause();
    void resume();

protected:
    // Gives an item back to this queue for another try, even once no more items
    // will come from outside: the queue does not finish while the item waits.
    void requeue(QObject *object);
    // No more items will come from outside: a stage that gathers items sends
    // what it has now instead of waiting for more. Called on the queue's own
    // thread, after the stage was handed the items enqueued before (those it
    // has room for).
    virtual void noMoreItems() {}

signals:
    void progress(int percent);
    void finished();
    void error(QObject *object, const QString &message);
    void processed(QObject *object);

private slots:
    void itemDone();
    void dequeue();
    void reallyStop();

private:
    QString title;
    bool switchedOff = false;
    // Called with the lock held.
    void add(QObject *object);
    void scheduleDequeue();
    void scheduleStop();

    bool accepting = true;
    bool busy = false;
    QVector<QObject *> pending;
    // Items accepted since the queue was made.
    int total = 0;
    int capacity = 1;
    int percent = 0;
    bool started = false;
    bool paused = false;
    bool stopping = false;
    // Items the stage holds and has not answered yet; a stop waits for them.
    int inHand = 0;
    // A queue says finished() once, whether it drained closed or was stopped,
    // however its last turns go.
    bool finishReported = false;
    mutable QMutex mutex;
};
