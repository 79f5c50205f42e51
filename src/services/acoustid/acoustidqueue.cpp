#include "services/acoustid/acoustidqueue.h"

#include "base/options.h"
#include "http/httpreply.h"
#include "model/fixbuilder.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "services/acoustid/acoustid.h"
#include "services/acoustid/acoustidanswer.h"
#include "services/acoustid/acoustidanswercache.h"
#include "services/acoustid/chromaprint.h"

#include <QDebug>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> acoustIdQueueCounter{0};

Chromaprint chromaprintOf(const Track *track)
{
    return {track->getFingerprint(), track->getDuration()};
}

} // namespace

// One request: its tracks, and what they were asked with, in the order asked.
struct AcoustIDQueue::Batch
{
    QVector<TrackPointer> tracks;
    QVector<Chromaprint> chromaprints;
    // The answer, or what the network layer said of a failed exchange, until
    // the exchange ends.
    QByteArray body;
    bool answered = false;
    QString errorDetails;
};

AcoustIDQueue::AcoustIDQueue(Run *run, QObject *parent)
    : TrackQueue(parent)
    , run(run)
    , gatherTimer(new QTimer(this))
{
    int previous = acoustIdQueueCounter.fetch_add(1);
    setQueueName(previous);
    setCapacity(AcoustID::maxBatch * batchesInFlight);
    gatherTimer->setSingleShot(true);
    connect(gatherTimer, &QTimer::timeout, this, &AcoustIDQueue::sendGathered);
}

void AcoustIDQueue::process(Track *track)
{
    if (track->getFingerprint().isEmpty() || track->getDuration() <= 0) {
        track->setMessage(tr("Cannot create Chromaprint"));
        track->setReason(tr("Its sound could not be fingerprinted, so no service could "
                            "identify it"));
        track->setStatus(TrackStatus::CannotFix);
        emit processed(track);
        return;
    }
    const TrackPointer guarded(track);
    const int place = handedOver++;
    ++lookingUpKept;
    auto found = [this, guarded, place](const QByteArray &kept) {
        --lookingUpKept;
        if (!guarded)
            emit error(nullptr, QString());
        else if (kept.isNull())
            gathering.append({place, guarded});
        else
            parseAnswer(guarded, kept);
        scheduleSend();
    };
    AcoustIDAnswerCache::find(chromaprintOf(track), this, found);
}

void AcoustIDQueue::noMoreItems()
{
    scheduleSend();
}

void AcoustIDQueue::scheduleSend()
{
    if (gathering.size() >= AcoustID::maxBatch) {
        sendGathered();
        return;
    }
    if (gathering.isEmpty())
        return;
    // Restarted by every track that comes: a steady flow fills whole batches.
    // Once no more will come, the tracks at hand go in the next turn, with
    // those still looked for in the caches.
    const bool moreToCome = isAccepting() || lookingUpKept > 0;
    gatherTimer->start(moreToCome ? gatherWait : 0);
}

void AcoustIDQueue::sendGathered()
{
    gatherTimer->stop();
    if (gathering.isEmpty())
        return;
    std::sort(gathering.begin(), gathering.end(), [](const auto &a, const auto &b) {
        return a.first < b.first;
    });
    auto batch = std::make_shared<Batch>();
    for (const auto &gathered : qAsConst(gathering)) {
        Track *track = gathered.second;
        if (!track) {
            // Gone with its run: nothing to report, but the stage must go on.
            emit error(nullptr, QString());
            continue;
        }
        batch->tracks.append(track);
        batch->chromaprints.append(chromaprintOf(track));
    }
    gathering.clear();
    if (!batch->tracks.isEmpty())
        send(batch);
}

void AcoustIDQueue::send(const std::shared_ptr<Batch> &batch)
{
    HttpReply *reply = AcoustID::instance()->lookup(batch->chromaprints);
    connect(reply, &HttpReply::data, this, [batch](const QByteArray &bytes) {
        batch->body = bytes;
        batch->answered = true;
    });
    connect(reply, &HttpReply::error, this, [batch](const QString &message) {
        batch->errorDetails = message;
    });
    // A reply that ends with an error, or with neither an answer nor an error
    // (a status the network layer lets through), fails the batch. The reply
    // that held the exchange has its status.
    connect(reply, &HttpReply::finished, this, [this, batch](const HttpReply &exchange) {
        batchFinished(batch, exchange);
    });
}

void AcoustIDQueue::batchFinished(const std::shared_ptr<Batch> &batch, const HttpReply &exchange)
{
    const int count = batch->tracks.size();
    const int code = batch->answered ? AcoustIDAnswer::errorCode(batch->body) : 0;
    const bool tooLarge = exchange.statusCode() == 413 || code == AcoustID::tooLargeErrorCode;
    if (tooLarge && count > 1) {
        const auto part = [&batch](int from, int length) {
            auto half = std::make_shared<Batch>();
            half->tracks = batch->tracks.mid(from, length);
            half->chromaprints = batch->chromaprints.mid(from, length);
            return half;
        };
        send(part(0, count / 2));
        send(part(count / 2, -1));
        return;
    }
    if (!batch->answered || code != 0) {
        failBatch(*batch,
                  exchange.statusCode(),
                  batch->errorDetails.isEmpty() ? exchange.summary() : batch->errorDetails);
        return;
    }
    QVector<QByteArray> answers = AcoustIDAnswer::split(batch->body, count);
    if (answers.isEmpty()) {
        // Not cut by track (nothing at all, or not the service's JSON): each
        // track reads it as it would have read it alone, and nothing is kept.
        answers.fill(batch->body, count);
    } else {
        for (int i = 0; i < count; ++i)
            AcoustIDAnswerCache::insert(batch->chromaprints.at(i), answers.at(i));
    }
    answerBatch(*batch, answers);
}

void AcoustIDQueue::answerBatch(const Batch &batch, const QVector<QByteArray> &answers)
{
    for (int i = 0; i < batch.tracks.size(); ++i) {
        if (Track *track = batch.tracks.at(i))
            parseAnswer(track, answers.at(i));
        else
            emit error(nullptr, QString());
    }
}

QString AcoustIDQueue::failureReason(int statusCode)
{
    return statusCode == 0 ? tr("AcoustID could not be reached")
                           : tr("AcoustID answered with an error");
}

void AcoustIDQueue::failBatch(const Batch &batch, int statusCode, const QString &details)
{
    ++failedRequests;
    const QString reason = failureReason(statusCode);
    for (int i = 0; i < batch.tracks.size(); ++i) {
        Track *track = batch.tracks.at(i);
        if (!track) {
            // Gone with its run: nothing to report, but the stage must go on.
            emit error(nullptr, QString());
            continue;
        }
        // An older answer is better than none, as it was for a lookup alone.
        const QByteArray stale = AcoustIDAnswerCache::findStale(batch.chromaprints.at(i));
        if (!stale.isNull()) {
            parseAnswer(track, stale);
            continue;
        }
        track->setMessage(reason);
        emit error(track, reason + QStringLiteral(" (") + details + QLatin1Char(')'));
    }
}

QByteArray AcoustIDQueue::retryCountProperty() const
{
    return objectName().toUtf8() + "-retryCount";
}

void AcoustIDQueue::parseAnswer(Track *track, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        const QByteArray property = retryCountProperty();
        const int retries = track->property(property.constData()).toInt();
        if (retries < maxEmptyRetries) {
            track->setProperty(property.constData(), retries + 1);
            requeue(track);
        } else {
            qWarning() << "AcoustId empty response: giving up";
            track->setMessage(tr("AcoustId empty response"));
            track->setReason(tr("AcoustID sent no answer for it"));
            track->setStatus(TrackStatus::CannotFix);
        }
        emit processed(track);
        return;
    }

    const int fixCount =
        FixBuilder(run, Options::clearComments()).addFixes(track, AcoustIDAnswer::parse(bytes));
    if (fixCount == 0) {
        track->setMessage(tr("AcoustId has no good matches"));
        track->setReason(tr("AcoustID knows no recording that sounds like it"));
        track->setStatus(TrackStatus::CannotFix);
    } else {
        track->setStatus(TrackStatus::ReadyToFix);
    }
    emit processed(track);
}
