#pragma once

#include "model/trackqueue.h"

class Track;

// The fingerprint stage: gives every track its fingerprint and duration, from
// the fingerprint store when the file is unchanged since it was last
// fingerprinted (our own tag saves keep it so, through
// FingerprintCache::refresh()), else by running fpcalc. fpcalc blocks, so the stage runs on a
// thread of its own; when that thread is asked to end, fpcalc is killed and
// the track is let go without a word.
//
// A file fpcalc cannot fingerprint (Musepack, a damaged file, no fpcalc at
// all) ends as "cannot fix" with the reason as its message, reported through
// error(); the run goes on with the next one.
class ChromaprintQueue : public TrackQueue
{
    Q_OBJECT

public:
    explicit ChromaprintQueue(QObject *parent = nullptr);

    bool needsOwnThread() override { return true; }
    void process(Track *track) override;
};
