#pragma once

#include "model/trackqueue.h"

#include <QByteArray>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class HttpReply;
class QTimer;
class Run;
class Track;

// The lookup stage: asks AcoustID which recordings sound like each track and
// turns every match scoring at least minimumScore into candidate fixes, one
// per recording and release group, each naming the shared album of its
// release group and, through it, the shared releases that hold the recording.
//
// The tracks go in batches of up to AcoustID::maxBatch fingerprints, one
// request each: a batch leaves when it is full, when no track has come for
// the gather wait, or at once when no more tracks will come. Several batches
// are on their way at once, so the throttle of the service's stack sets the
// pace. A track whose answer is kept (AcoustIDAnswerCache) is answered from
// there and never joins a batch. A batch the service refuses as too large
// goes again in halves.
//
// A track ends "ready to fix" when it got a fix, "cannot fix" otherwise, with
// the reason as its message, and is then handed on through processed(); only
// a failed request is an error(), for each track of its batch. An empty
// answer, or none for a track in its batch's answer, is asked again later, at
// most three times.
//
// A track whose request failed keeps its status and gets, as its message,
// what happened to the service in words (failureReason()); the error()
// carries that and the transport's own details, for the log.
class AcoustIDQueue : public TrackQueue
{
    Q_OBJECT

public:
    // The albums, releases and artists of the answers are kept in the run.
    explicit AcoustIDQueue(Run *run, QObject *parent = nullptr);

    static constexpr double minimumScore = 0.75;
    static const int maxEmptyRetries = 3;
    // Batches on their way at once.
    static const int batchesInFlight = 5;

    void process(Track *track) override;

    // "AcoustID could not be reached" for a request that got no answer (status
    // 0), "AcoustID answered with an error" for one answered with an error.
    static QString failureReason(int statusCode);

    // One answer, for the track it was asked for: read by AcoustIDAnswer,
    // made into fixes by FixBuilder.
    void parseAnswer(Track *track, const QByteArray &bytes);

    // How long a batch that is not full waits for another track; 500 ms
    // unless told.
    int getGatherWait() const { return gatherWait; }
    void setGatherWait(int milliseconds) { gatherWait = milliseconds; }
    // Requests that failed, each for all the tracks it held; a refusal as too
    // large does not count, its halves go again.
    int getFailedRequests() const { return failedRequests; }

protected:
    void noMoreItems() override;

private:
    struct Batch;

    // Sends the tracks gathered when they fill a batch, else once the gather
    // wait passes with no other track coming.
    void scheduleSend();
    void sendGathered();
    void send(const std::shared_ptr<Batch> &batch);
    void batchFinished(const std::shared_ptr<Batch> &batch, const HttpReply &exchange);
    void answerBatch(const Batch &batch, const QVector<QByteArray> &answers);
    // Tells each track why it was not identified; the error goes to the log.
    void failBatch(const Batch &batch, int statusCode, const QString &details);
    QByteArray retryCountProperty() const;

    Run *run;
    // The tracks of the next batch, each with the place it was handed over
    // in: a batch asks in that order, whichever answer the caches gave first,
    // so its answers are read in the order the tracks came.
    QVector<QPair<int, QPointer<Track>>> gathering;
    int handedOver = 0;
    QTimer *gatherTimer;
    int gatherWait = 500;
    // Tracks whose answer is being looked for in the caches: each may join
    // the next batch yet.
    int lookingUpKept = 0;
    int failedRequests = 0;
};
