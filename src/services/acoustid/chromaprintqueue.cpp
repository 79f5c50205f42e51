#include "services/acoustid/chromaprintqueue.h"

#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "services/acoustid/acoustid.h"
#include "services/acoustid/fingerprintcache.h"

#include <QThread>

#include <atomic>

namespace {

// Queues may be made on several threads.
std::atomic<int> chromaprintQueueCounter{0};

} // namespace

ChromaprintQueue::ChromaprintQueue(QObject *parent)
    : TrackQueue(parent)
{
    int previous = chromaprintQueueCounter.fetch_add(1);
    setQueueName(previous);
    // Makes sure the store is set never to expire before anything reads it.
    FingerprintCache::cache();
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

    const Chromaprint made = AcoustID::instance()->chromaprint(path);
    // The run is being stopped: this track is no longer anybody's concern.
    if (QThread::currentThread()->isInterruptionRequested()) {
        emit error(track, QString());
        return;
    }
    if (made.duration < 1) {
        const QString message = tr("Cannot create Chromaprint");
        track->setMessage(message);
        track->setReason(tr("Its sound could not be fingerprinted, so no service could "
                            "identify it"));
        track->setStatus(TrackStatus::CannotFix);
        emit error(track, message);
        return;
    }
    if (made.fingerprint.trimmed().isEmpty()) {
        const QString message = tr("Empty Chromaprint");
        track->setMessage(message);
        track->setReason(tr("Its sound gave no fingerprint, so no service could identify it"));
        track->setStatus(TrackStatus::CannotFix);
        emit error(track, message);
        return;
    }
    track->setFingerprint(made.fingerprint);
    track->setDuration(made.duration);
    FingerprintCache::store(path, made);
    emit processed(track);
}
