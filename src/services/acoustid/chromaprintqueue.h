#pragma once

#include "model/trackqueue.h"

#include <functional>

struct Chromaprint;
class Track;

// The fingerprint stage: gives every track its fingerprint and duration, from
// the fingerprint store when the file is unchanged since it was last
// fingerprinted (our own tag saves keep it so, through
// FingerprintCache::refresh()), else by running fpcalc. fpcalc spends most of
// a short file's time starting, on one core, so the stage runs as many at once
// as the machine has cores (its capacity), each an FpcalcRun that blocks
// nothing and answers for its own track whenever it ends. It still runs on a
// thread of its own, which starts the processes and keeps the store's writes
// on one thread. When that thread ends, or the stage is deleted, every fpcalc
// still running is killed and waited for; a run that ends while its thread is
// asked to end lets its track go without a word.
//
// A file fpcalc cannot fingerprint (Musepack, a damaged file, no fpcalc at
// all, one stuck past AcoustID::fpcalcTimeoutMs) ends as "cannot fix" with
// the reason as its message, reported through error(); the run goes on with
// the next one. A track identified already, which only the duplicate search
// wants fingerprinted, keeps its status and message: its failure is only
// reported.
class ChromaprintQueue : public TrackQueue
{
    Q_OBJECT

public:
    explicit ChromaprintQueue(QObject *parent = nullptr);

    bool needsOwnThread() override { return true; }
    void process(Track *track) override;

    // The longest fpcalc may take over one file: AcoustID::fpcalcTimeoutMs
    // unless a test asks for less.
    int getTimeoutMs() const { return timeoutMs; }
    void setTimeoutMs(int ms) { timeoutMs = ms; }
    // Asked on the stage's thread, once, about a track fpcalc failed for:
    // whether it is identified already. Without one, none is. Before the
    // stage moves to its thread.
    void setIdentifiedCheck(std::function<bool(QObject *)> check)
    {
        isIdentified = std::move(check);
    }

private:
    void answer(Track *track, const QString &path, const Chromaprint &made);

    int timeoutMs;
    std::function<bool(QObject *)> isIdentified;
};
