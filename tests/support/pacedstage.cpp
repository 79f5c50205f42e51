/*
 * Answers each track from a timer after delayMs, polling every 10 ms while held; releaseAll bumps
 * a shared counter that each stage compares with the value it saw at construction.
 */
#include "support/pacedstage.h"

#include "model/track.h"

#include <QPointer>
#include <QTimer>

namespace {
int stageCounter = 0;
QAtomicInt allReleased{0};
} // namespace

void PacedStage::releaseAll()
{
    allReleased.fetchAndAddOrdered(1);
}

PacedStage::PacedStage(int delayMs, QVector<TrackStatus::Code> statuses)
    : delayMs(delayMs)
    , statuses(std::move(statuses))
    , releases(allReleased.loadAcquire())
{
    setQueueName(stageCounter);
}

bool PacedStage::isHolding() const
{
    return waiting.loadAcquire() != 0;
}

void PacedStage::process(Track *track)
{
    QTimer::singleShot(delayMs, this, [this, track] { answerWhenFree(track); });
}

void PacedStage::answerWhenFree(Track *track)
{
    const int hold = holdCount.loadAcquire();
    // With holdAfter(2) the third track waits until release() or a later releaseAll().
    if (hold >= 0 && answered.loadAcquire() >= hold && allReleased.loadAcquire() == releases) {
        waiting.storeRelease(1);
        QTimer::singleShot(10, this, [this, track] { answerWhenFree(track); });
        return;
    }
    waiting.storeRelease(0);
    const int index = answered.fetchAndAddOrdered(1);
    if (!statuses.isEmpty())
        track->setStatus(statuses.at(index % statuses.size()));
    emit processed(track);
}
