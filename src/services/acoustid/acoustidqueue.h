#pragma once

#include "model/trackqueue.h"

#include <QByteArray>
#include <QString>

class HttpReply;
class Run;
class Track;

// The lookup stage: asks AcoustID which recordings sound like each track and
// turns every match scoring at least minimumScore into candidate fixes, one
// per recording and release group, each naming the shared album of its
// release group and, through it, the shared releases that hold the recording.
//
// A track ends "ready to fix" when it got a fix, "cannot fix" otherwise, with
// the reason as its message, and is then handed on through processed(); only
// a failed request is an error(). An empty answer is asked again later, at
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

    void process(Track *track) override;

    // "AcoustID could not be reached" for a request that got no answer (status
    // 0), "AcoustID answered with an error" for one answered with an error.
    static QString failureReason(int statusCode);

    // One answer, for the track it was asked for: read by AcoustIDAnswer,
    // made into fixes by FixBuilder.
    void parseAnswer(Track *track, const QByteArray &bytes);

private slots:
    // The reply that sent it carries the track.
    void parseJson(const QByteArray &bytes);
    // Kept for the end of the exchange, which tells how it went.
    void requestError(const QString &message);
    // A reply that ends with an error, or with neither an answer nor an error
    // (a status the network layer lets through), fails the track; either way
    // the stage goes on. The reply that held the exchange has its status.
    void requestFinished(const HttpReply &exchange);

private:
    Track *trackOf(QObject *reply) const;
    // Tells the track why it was not identified; the error goes to the log.
    void fail(QObject *reply, int statusCode, const QString &details);
    QByteArray retryCountProperty() const;

    Run *run;
};
