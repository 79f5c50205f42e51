#include "services/acoustid/acoustidqueue.h"

#include "base/options.h"
#include "http/httpreply.h"
#include "model/fixbuilder.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "services/acoustid/acoustid.h"
#include "services/acoustid/acoustidanswer.h"
#include "services/acoustid/chromaprint.h"

#include <QDebug>
#include <QPointer>
#include <QVariant>

#include <atomic>

namespace {

std::atomic<int> acoustIdQueueCounter{0};

const char *const trackProperty = "track";
// Set on a reply once it has been dealt with, so its end is not taken for a
// silent failure.
const char *const answeredProperty = "answered";
// What the network layer said of a failed exchange, until it ends.
const char *const errorProperty = "errorDetails";

} // namespace

AcoustIDQueue::AcoustIDQueue(Run *run, QObject *parent)
    : TrackQueue(parent)
    , run(run)
{
    int previous = acoustIdQueueCounter.fetch_add(1);
    setQueueName(previous);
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
    HttpReply *reply =
        AcoustID::instance()->lookup({track->getFingerprint(), track->getDuration()});
    reply->setProperty(trackProperty, QVariant::fromValue(TrackPointer(track)));
    connect(
        reply, &HttpReply::data, this, qOverload<const QByteArray &>(&AcoustIDQueue::parseJson));
    connect(reply, &HttpReply::error, this, &AcoustIDQueue::requestError);
    connect(reply, &HttpReply::finished, this, &AcoustIDQueue::requestFinished);
}

Track *AcoustIDQueue::trackOf(QObject *reply) const
{
    return reply ? reply->property(trackProperty).value<TrackPointer>().data() : nullptr;
}

QByteArray AcoustIDQueue::retryCountProperty() const
{
    return objectName().toUtf8() + "-retryCount";
}

void AcoustIDQueue::parseJson(const QByteArray &bytes)
{
    QObject *reply = sender();
    if (reply)
        reply->setProperty(answeredProperty, true);
    Track *track = trackOf(reply);
    if (!track) {
        // Gone with its run: nothing to report, but the stage must go on.
        emit error(nullptr, QString());
        return;
    }
    parseAnswer(track, bytes);
}

QString AcoustIDQueue::failureReason(int statusCode)
{
    return statusCode == 0 ? tr("AcoustID could not be reached")
                           : tr("AcoustID answered with an error");
}

void AcoustIDQueue::fail(QObject *reply, int statusCode, const QString &details)
{
    reply->setProperty(answeredProperty, true);
    Track *track = trackOf(reply);
    if (!track) {
        // Gone with its run: nothing to report, but the stage must go on.
        emit error(nullptr, QString());
        return;
    }
    const QString reason = failureReason(statusCode);
    track->setMessage(reason);
    emit error(track, reason + QStringLiteral(" (") + details + QLatin1Char(')'));
}

void AcoustIDQueue::requestError(const QString &message)
{
    if (QObject *reply = sender())
        reply->setProperty(errorProperty, message);
}

void AcoustIDQueue::requestFinished(const HttpReply &exchange)
{
    QObject *reply = sender();
    if (!reply || reply->property(answeredProperty).toBool())
        return;
    QString details = reply->property(errorProperty).toString();
    if (details.isEmpty())
        details = QStringLiteral("%1 %2 %3")
                      .arg(exchange.url().toString())
                      .arg(exchange.statusCode())
                      .arg(exchange.reasonPhrase());
    fail(reply, exchange.statusCode(), details);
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
