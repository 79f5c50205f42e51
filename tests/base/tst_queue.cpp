#include "base/queue.h"
#include "model/album.h"
#include "model/albumqueue.h"
#include "model/fix.h"
#include "model/fixqueue.h"
#include "model/track.h"
#include "model/trackqueue.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A stage that answers every item at once, or holds it until told to answer.
class TestQueue : public Queue
{
    Q_OBJECT

public:
    explicit TestQueue(bool holdItems = false)
        : hold(holdItems)
    {
        setQueueName(counter);
    }

    void processObject(QObject *object) override
    {
        seen.append(object);
        threads.append(QThread::currentThread());
        if (hold) {
            held = object;
            heldItems.append(object);
            return;
        }
        if (onProcess)
            onProcess(object);
        emit processed(object);
    }

    void retry(QObject *object) { requeue(object); }

    void answerHeld()
    {
        QObject *object = held;
        held = nullptr;
        heldItems.removeAll(object);
        emit processed(object);
    }

    void answer(QObject *object)
    {
        heldItems.removeAll(object);
        emit processed(object);
    }

    void noMoreItems() override
    {
        ++noMoreItemsCalls;
        heldWhenNoMore = heldItems;
    }

    static int counter;
    bool hold = false;
    QObject *held = nullptr;
    // Everything held and not answered yet, oldest first.
    QVector<QObject *> heldItems;
    QVector<QObject *> seen;
    QVector<QThread *> threads;
    std::function<void(QObject *)> onProcess;
    int noMoreItemsCalls = 0;
    QVector<QObject *> heldWhenNoMore;
};

int TestQueue::counter = 0;

// The typed bases hand on what they can cast and skip the rest.
template <typename Base, typename Item> class Typed : public Base
{
public:
    void process(Item *item) override
    {
        items.append(item);
        emit this->processed(item);
    }

    QVector<QObject *> items;
};

// Every hand-over in a queue is a queued call on the queue's thread. A second
// queue, given an item now, goes through the same hand-overs: once it has
// processed its item, whatever the queue under test had set off before has
// had its turns too, so a count taken then is final.
void waitForLaterTurns()
{
    TestQueue marker;
    QObject item;
    marker.enqueue(&item);
    QTRY_COMPARE(marker.seen.size(), 1);
    QTRY_VERIFY(!marker.isBusy());
}

QList<int> progressValues(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values.append(args.at(0).toInt());
    return values;
}

} // namespace

class TestQueueBehaviour : public QObject
{
    Q_OBJECT

private slots:
    void progressSequence_data();
    void progressSequence();
    void finishedEnqueuingOnEmptyQueue();
    void pauseBeforeEnqueue();
    void stopIdle();
    void stopBusy();
    void severalInHand();
    void finishedOnce_data();
    void finishedOnce();
    void retryAfterTheLastItem();
    void noMoreItemsOnceHandedOver();
    void sameItemTwice();
    void errorMovesOn();
    void stageEnqueuesIntoItsOwnQueue();
    void enqueueFromAnotherThread();
    void typedQueueSkipsWrongClass_data();
    void typedQueueSkipsWrongClass();
    void queueNames();
};

void TestQueueBehaviour::progressSequence_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("refill");
    QTest::addColumn<QList<int>>("expected");

    // The first item taken says 0: the stage has started.
    QTest::addRow("ten items") << 10 << 0 << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    QTest::addRow("one item") << 1 << 0 << QList<int>{0, 100};
    QTest::addRow("three items") << 3 << 0 << QList<int>{0, 33, 66, 100};
    // Three more items after ten are done: ten of thirteen are done, not seven of ten.
    QTest::addRow("refill counts the work already done")
        << 10 << 3 << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 76, 84, 92, 100};
}

void TestQueueBehaviour::progressSequence()
{
    QFETCH(int, first);
    QFETCH(int, refill);
    QFETCH(QList<int>, expected);

    std::vector<std::unique_ptr<QObject>> items;
    TestQueue queue;
    QSignalSpy progress(&queue, &Queue::progress);

    for (int i = 0; i < first; ++i) {
        items.push_back(std::make_unique<QObject>());
        queue.enqueue(items.back().get());
    }
    QTRY_COMPARE(queue.seen.size(), first);
    QTRY_VERIFY(!queue.isBusy());

    for (int i = 0; i < refill; ++i) {
        items.push_back(std::make_unique<QObject>());
        queue.enqueue(items.back().get());
    }
    QTRY_COMPARE(queue.seen.size(), first + refill);
    QTRY_VERIFY(!queue.isBusy());

    QCOMPARE(progressValues(progress), expected);
    QCOMPARE(queue.getTotal(), first + refill);
    QCOMPARE(queue.getPercent(), 100);
}

void TestQueueBehaviour::finishedEnqueuingOnEmptyQueue()
{
    TestQueue queue;
    QSignalSpy finished(&queue, &Queue::finished);
    QVERIFY(!queue.isFinished());
    queue.finishedEnqueuing();
    QCOMPARE(finished.count(), 1);
    QVERIFY(queue.isFinished());

    QObject item;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Enqueueing is disabled!"));
    queue.enqueue(&item);
    waitForLaterTurns();
    QVERIFY(queue.seen.isEmpty());
    QCOMPARE(finished.count(), 1);
}

void TestQueueBehaviour::pauseBeforeEnqueue()
{
    TestQueue queue;
    QSignalSpy finished(&queue, &Queue::finished);
    QObject a, b, c;
    queue.pause();
    queue.enqueue(&a);
    queue.enqueue(&b);
    queue.enqueue(&c);
    queue.finishedEnqueuing();
    waitForLaterTurns();
    QVERIFY(queue.seen.isEmpty());
    QCOMPARE(queue.countPending(), 3);

    queue.resume();
    QTRY_COMPARE(queue.seen, (QVector<QObject *>{&a, &b, &c}));
    QTRY_COMPARE(finished.count(), 1);
}

void TestQueueBehaviour::stopIdle()
{
    TestQueue queue;
    QSignalSpy finished(&queue, &Queue::finished);
    queue.stop();
    // From the next turn, not from inside stop().
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE(finished.count(), 1);
    waitForLaterTurns();
    QCOMPARE(finished.count(), 1);
}

void TestQueueBehaviour::stopBusy()
{
    TestQueue queue(true);
    QSignalSpy finished(&queue, &Queue::finished);
    QObject a, b, c;
    queue.enqueue(&a);
    queue.enqueue(&b);
    queue.enqueue(&c);
    QTRY_COMPARE(queue.held, &a);

    queue.stop();
    waitForLaterTurns();
    QCOMPARE(finished.count(), 0);

    queue.answerHeld();
    QTRY_COMPARE(finished.count(), 1);
    waitForLaterTurns();
    // The items still waiting are dropped, and a stopped queue stays stopped.
    QCOMPARE(queue.seen, QVector<QObject *>{&a});
    queue.enqueue(&a);
    waitForLaterTurns();
    QCOMPARE(queue.seen, QVector<QObject *>{&a});
    QCOMPARE(finished.count(), 1);
}

void TestQueueBehaviour::severalInHand()
{
    TestQueue queue(true);
    queue.setCapacity(3);
    QSignalSpy finished(&queue, &Queue::finished);
    QSignalSpy progress(&queue, &Queue::progress);
    QObject items[6];
    for (int i = 0; i < 5; ++i)
        queue.enqueue(&items[i]);

    // As many as it may hold, in order, and no more until one is answered.
    QTRY_COMPARE(queue.heldItems.size(), 3);
    waitForLaterTurns();
    QCOMPARE(queue.seen, (QVector<QObject *>{&items[0], &items[1], &items[2]}));
    // Items held are not done: a stage that holds many at once shows how many
    // it has answered, not how many it was handed.
    QCOMPARE(progressValues(progress), QList<int>{0});

    queue.answer(&items[1]);
    QTRY_COMPARE(queue.seen.size(), 4);
    QCOMPARE(queue.seen.last(), &items[3]);
    QCOMPARE(progressValues(progress), (QList<int>{0, 20}));
    waitForLaterTurns();
    QCOMPARE(queue.heldItems.size(), 3);

    // Room for one more: an item that comes now is taken at once, without
    // waiting for an answer.
    queue.answer(&items[0]);
    QTRY_COMPARE(queue.seen.size(), 5);
    queue.answer(&items[2]);
    QTRY_COMPARE(queue.heldItems.size(), 2);
    queue.enqueue(&items[5]);
    QTRY_COMPARE(queue.seen.size(), 6);

    // Closed, it finishes once the last item held is answered, not before.
    queue.finishedEnqueuing();
    queue.answer(&items[3]);
    queue.answer(&items[4]);
    waitForLaterTurns();
    QCOMPARE(finished.count(), 0);
    queue.answer(&items[5]);
    QTRY_COMPARE(finished.count(), 1);

    // A stop waits for every item held.
    TestQueue stopped(true);
    stopped.setCapacity(2);
    QSignalSpy stoppedFinished(&stopped, &Queue::finished);
    QObject a, b, c;
    stopped.enqueue(&a);
    stopped.enqueue(&b);
    stopped.enqueue(&c);
    QTRY_COMPARE(stopped.heldItems.size(), 2);
    stopped.stop();
    stopped.answer(&a);
    waitForLaterTurns();
    QCOMPARE(stoppedFinished.count(), 0);
    stopped.answer(&b);
    QTRY_COMPARE(stoppedFinished.count(), 1);
    waitForLaterTurns();
    QCOMPARE(stopped.seen, (QVector<QObject *>{&a, &b}));
}

void TestQueueBehaviour::retryAfterTheLastItem()
{
    // The stage tries its item again after the queue was told no more would
    // come: the second try is made, and only then is the queue finished.
    TestQueue queue;
    QSignalSpy finished(&queue, &Queue::finished);
    QObject a;
    queue.onProcess = [&queue](QObject *object) {
        if (queue.seen.size() == 1)
            queue.retry(object);
    };
    queue.enqueue(&a);
    queue.finishedEnqueuing();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(queue.seen, (QVector<QObject *>{&a, &a}));
    QVERIFY(queue.isFinished());
}

void TestQueueBehaviour::noMoreItemsOnceHandedOver()
{
    // A stage that gathers items hears that no more will come once it holds
    // those enqueued before, though they are handed over in a later turn.
    TestQueue queue(true);
    queue.setCapacity(3);
    QObject items[2];
    queue.enqueue(&items[0]);
    queue.enqueue(&items[1]);
    queue.finishedEnqueuing();
    QTRY_COMPARE(queue.noMoreItemsCalls, 1);
    QCOMPARE(queue.heldWhenNoMore, (QVector<QObject *>{&items[0], &items[1]}));

    // Said once: answering the items and finishing do not say it again.
    queue.answer(&items[0]);
    queue.answer(&items[1]);
    QTRY_VERIFY(queue.isFinished());
    QCOMPARE(queue.noMoreItemsCalls, 1);
}

void TestQueueBehaviour::finishedOnce_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addRow("closed while the last item is in process") << QStringLiteral("close");
    QTest::addRow("stopped while an item is in process, after a resume")
        << QStringLiteral("resume and stop");
    QTest::addRow("stopped after draining closed") << QStringLiteral("close, then stop");
}

// Whoever waits for finished() takes the queue for done with: it comes once,
// and never while a stage still holds an item.
void TestQueueBehaviour::finishedOnce()
{
    QFETCH(QString, ending);
    TestQueue queue(true);
    QSignalSpy finished(&queue, &Queue::finished);
    QObject a, b;
    queue.enqueue(&a);
    QTRY_COMPARE(queue.held, &a);

    if (ending == QLatin1String("resume and stop")) {
        queue.enqueue(&b);
        queue.pause();
        queue.resume();
        queue.stop();
    } else {
        queue.finishedEnqueuing();
    }
    waitForLaterTurns();
    QCOMPARE(finished.count(), 0);

    queue.answerHeld();
    QTRY_COMPARE(finished.count(), 1);
    if (ending == QLatin1String("close, then stop"))
        queue.stop();
    waitForLaterTurns();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(queue.seen, QVector<QObject *>{&a});
}

void TestQueueBehaviour::sameItemTwice()
{
    TestQueue queue(true);
    QObject a, b;
    queue.enqueue(&a);
    QTRY_COMPARE(queue.held, &a);
    queue.enqueue(&b);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Object already queued"));
    queue.enqueue(&b);
    queue.answerHeld();
    QTRY_COMPARE(queue.held, &b);
    queue.answerHeld();
    QTRY_VERIFY(!queue.isBusy());
    QCOMPARE(queue.seen, (QVector<QObject *>{&a, &b}));
}

void TestQueueBehaviour::errorMovesOn()
{
    TestQueue queue(true);
    QSignalSpy errors(&queue, &Queue::error);
    QObject a, b;
    queue.enqueue(&a);
    queue.enqueue(&b);
    QTRY_COMPARE(queue.held, &a);
    emit queue.error(&a, QStringLiteral("no answer"));
    QTRY_COMPARE(queue.held, &b);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("no answer"));
}

void TestQueueBehaviour::stageEnqueuesIntoItsOwnQueue()
{
    TestQueue queue;
    QObject first, second;
    queue.onProcess = [&](QObject *object) {
        if (object == &first)
            queue.enqueue(&second);
    };
    queue.enqueue(&first);
    QTRY_COMPARE(queue.seen, (QVector<QObject *>{&first, &second}));
}

void TestQueueBehaviour::enqueueFromAnotherThread()
{
    QThread thread;
    auto *queue = new TestQueue;
    queue->moveToThread(&thread);
    connect(&thread, &QThread::finished, queue, &QObject::deleteLater);
    thread.start();

    // Counted on this thread: a spy would append from the queue's thread.
    int finished = 0;
    connect(queue, &Queue::finished, this, [&finished] { ++finished; });
    std::vector<std::unique_ptr<QObject>> items;
    for (int i = 0; i < 200; ++i) {
        items.push_back(std::make_unique<QObject>());
        queue->enqueue(items.back().get());
    }
    QMetaObject::invokeMethod(queue, [queue] { queue->finishedEnqueuing(); });
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 10000);

    QCOMPARE(queue->seen.size(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(queue->seen.at(i), items.at(i).get());
    for (QThread *used : qAsConst(queue->threads))
        QCOMPARE(used, &thread);

    thread.quit();
    QVERIFY(thread.wait(5000));
}

void TestQueueBehaviour::typedQueueSkipsWrongClass_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("track queue") << QStringLiteral("track");
    QTest::addRow("album queue") << QStringLiteral("album");
    QTest::addRow("fix queue") << QStringLiteral("fix");
}

void TestQueueBehaviour::typedQueueSkipsWrongClass()
{
    QFETCH(QString, kind);

    Track track;
    Album album;
    Fix *fix = new Fix(&track); // owned by the track
    std::unique_ptr<Queue> queue;
    QObject *right = nullptr;
    QVector<QObject *> *handled = nullptr;
    if (kind == QLatin1String("track")) {
        auto *typed = new Typed<TrackQueue, Track>;
        queue.reset(typed);
        right = &track;
        handled = &typed->items;
    } else if (kind == QLatin1String("album")) {
        auto *typed = new Typed<AlbumQueue, Album>;
        queue.reset(typed);
        right = &album;
        handled = &typed->items;
    } else {
        auto *typed = new Typed<FixQueue, Fix>;
        queue.reset(typed);
        right = fix;
        handled = &typed->items;
    }

    QObject stranger;
    stranger.setObjectName(QStringLiteral("stranger"));
    QSignalSpy errors(queue.get(), &Queue::error);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot cast.*stranger"));
    queue->enqueue(&stranger);
    queue->enqueue(right);
    QTRY_COMPARE(*handled, QVector<QObject *>{right});
    // Skipped without a message, so nobody is told about it.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QString());
}

void TestQueueBehaviour::queueNames()
{
    TestQueue::counter = 0;
    TestQueue one;
    TestQueue two;
    QCOMPARE(one.objectName(), QStringLiteral("TestQueue1"));
    QCOMPARE(two.objectName(), QStringLiteral("TestQueue2"));
}

QTEST_GUILESS_MAIN(TestQueueBehaviour)
#include "tst_queue.moc"
