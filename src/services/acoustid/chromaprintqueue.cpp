#include "services/acoustid/chromaprintqueue.h"

#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "services/acoustid/acoustid.h"
#include "services/acoustid/fingerprintcache.h"
#include "services/acoustid/fpcalcrun.h"

#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

// Queues may be made on several threads.
std::atomic<int> chromaprintQueueCounter{0};

} // namespace

ChromaprintQueue::ChromaprintQueue(QObject *parent)
    : TrackQueue(parent)
    , timeoutMs(AcoustID::fpcalcTimeoutMs)
{
    int previous = chromaprintQueueCounter.fetch_add(1);
    setQueueName(previous);
    // Makes sure the store is set never to expire before anything reads it.
    FingerprintCache::cache();
    // One fpcalc per core: each is a single-threaded decoder, and most of a
    // short file's time is fpcalc starting.
    setCapacity(QThread::idealThreadCount());
}

void ChromaprintQueue::process(Track *track)
{
    const QString path = track->getPath();
    const Chromaprint cached = FingerprintCache::lookup(path);
    if (!cached.fingerprint.isEmpty()) {
        track->setFingerprint(cached.fingerprint);
        const Tags *tags = track->getTags();
        track->setDuration(cached.duration > 0 ? cached.duration : (tags ? tags->length : 0));
        emit processed(track);
        return;
    }

    // A child of the stage: deleting the stage kills whatever still runs.
    auto *run = new FpcalcRun(path, this);
    const QPointer<Track> guarded(track);
    connect(run, &FpcalcRun::finished, this, [this, run, guarded](const Chromaprint &made) {
        run->deleteLater();
        answer(guarded, run->getPath(), made);
    });
    run->start(timeoutMs);
}

void ChromaprintQueue::answer(Track *track, const QString &path, const Chromaprint &made)
{
    // The run is being stopped, or the track went with it: no longer anybody's concern.
    if (!track || QThread::currentThread()->isInterruptionRequested()) {
        emit error(track, QString());
        return;
    }
    const bool noDuration = made.duration < 1;
    if (noDuration || made.fingerprint.trimmed().isEmpty()) {
        const QString message =
            noDuration ? tr("Cannot create Chromaprint") : tr("Empty Chromaprint");
        if (!isIdentified || !isIdentified(track)) {
            track->setMessage(message);
            track->setReason(noDuration ? tr("Its sound could not be fingerprinted, so no "
                                             "service could identify it")
                                        : tr("Its sound gave no fingerprint, so no service "
                                             "could identify it"));
            track->setStatus(TrackStatus::CannotFix);
        }
        emit error(track, message);
        return;
    }
    track->setFingerprint(made.fingerprint);
    track->setDuration(made.duration);
    FingerprintCache::store(path, made);
    emit processed(track);
}
