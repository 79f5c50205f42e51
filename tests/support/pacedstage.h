#pragma once

#include "model/trackqueue.h"
#include "model/trackstatus.h"

#include <QAtomicInt>
#include <QVector>

// A lookup stage for window tests: answers each track after a short pause and
// gives it the next status of a fixed cycle, so a run has visible progress and
// a mix of statuses. It can hold the run part-way (holdAfter) until released,
// for a look at a run that is still working. Lives on the worker's thread;
// release() and the counters may be used from any thread.
class PacedStage : public TrackQueue
{
    Q_OBJECT

public:
    explicit PacedStage(int delayMs = 20,
                        QVector<TrackStatus::Code> statuses = {TrackStatus::AlreadyFixed,
                                                               TrackStatus::ReadyToFix,
                                                               TrackStatus::ReadyToFix,
                                                               TrackStatus::CannotFix});

    // Tracks after the first count wait until release(); -1 holds nothing.
    void holdAfter(int count) { holdCount.storeRelease(count); }
    void release() { holdCount.storeRelease(-1); }
    // Releases every stage holding now. A test that stopped the run uses it:
    // the stopped worker may delete its stage on its own thread at any
    // moment, so the stage itself is not touched again.
    static void releaseAll();
    int getAnswered() const { return answered.loadAcquire(); }
    bool isHolding() const;

    void process(Track *track) override;

private:
    void answerWhenFree(Track *track);

    int delayMs;
    QVector<TrackStatus::Code> statuses;
    QAtomicInt holdCount{-1};
    // The releaseAll() this stage was made after.
    int releases;
    QAtomicInt answered{0};
    QAtomicInt waiting{0};
};
