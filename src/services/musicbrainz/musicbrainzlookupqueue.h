#pragma once

#include "base/typedqueue.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "services/httputils.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

// What the MusicBrainz lookups share: one GET per item through the
// MusicBrainz client stack, the reply's connections carrying a guarded pointer
// to the item (it may go with its run before the answer comes), and exactly
// one answer per item whatever becomes of the reply. Items of another class
// are skipped by TypedQueue.
//
// A failed request is an error() that begins with what happened to the
// service in words (failureReason()), followed by the transport's details in
// brackets, for the log.
//
// No Q_OBJECT: moc does not handle templates. The lookup stages are thin
// subclasses that carry the meta-object; each declares the explicit
// instantiation for its item class and makes it in its own source.
template <typename T> class MusicBrainzLookupQueue : public TypedQueue<T>
{
public:
    using TypedQueue<T>::TypedQueue;

    // "MusicBrainz could not be reached" for a request that got no answer
    // (status 0), "MusicBrainz answered with an error" for one answered with
    // an error.
    static QString failureReason(int statusCode);
    // The reason of the last failed request; empty before any.
    const QString &getFailureReason() const { return lastFailureReason; }

protected:
    // Asks for url; the answer goes to parseItem(), then the item is processed.
    void lookUp(T *item, const QUrl &url);
    // An item the stage cannot look up: skipped without a report.
    void skip(T *item) { emit this->error(item, QString()); }
    // Fills the item from the answer.
    virtual void parseItem(T *item, const QByteArray &bytes) = 0;
    // MusicBrainz answered that it has no such item (404). A stage for which
    // that is an answer about the item, not a failure of the service, takes
    // it here and returns true: the item is then skipped without a report.
    virtual bool takeNotFound(T *item)
    {
        Q_UNUSED(item)
        return false;
    }

private:
    // The item is null when it has gone since it was asked for.
    void answer(T *item, const QByteArray &bytes);
    void fail(T *item, int statusCode, const QString &details);

    QString lastFailureReason;
};

template <typename T> QString MusicBrainzLookupQueue<T>::failureReason(int statusCode)
{
    return statusCode == 0 ? Queue::tr("MusicBrainz could not be reached")
                           : Queue::tr("MusicBrainz answered with an error");
}

template <typename T> void MusicBrainzLookupQueue<T>::lookUp(T *item, const QUrl &url)
{
    HttpReply *reply = HttpUtils::musicBrainz().get(url);
    const QPointer<T> guarded(item);
    // A reply may end without either (dropped on the way down the stack); the
    // queue would then wait for this item forever. A failure is told at the
    // end, whose exchange has the status that says which failure it was.
    auto answered = std::make_shared<bool>(false);
    auto details = std::make_shared<QString>();
    QObject::connect(
        reply, &HttpReply::data, this, [this, guarded, answered](const QByteArray &bytes) {
            *answered = true;
            answer(guarded.data(), bytes);
        });
    QObject::connect(
        reply, &HttpReply::error, this, [details](const QString &message) { *details = message; });
    QObject::connect(reply,
                     &HttpReply::finished,
                     this,
                     [this, guarded, answered, details](const HttpReply &ended) {
                         if (*answered)
                             return;
                         fail(guarded.data(),
                              ended.statusCode(),
                              details->isEmpty() ? ended.summary() : *details);
                     });
}

template <typename T>
void MusicBrainzLookupQueue<T>::fail(T *item, int statusCode, const QString &details)
{
    if (statusCode == 404 && item && takeNotFound(item)) {
        skip(item);
        return;
    }
    lastFailureReason = failureReason(statusCode);
    emit this->error(item, lastFailureReason + QStringLiteral(" (") + details + QLatin1Char(')'));
}

template <typename T> void MusicBrainzLookupQueue<T>::answer(T *item, const QByteArray &bytes)
{
    if (!item) {
        // Gone with the run's caches; nothing to fill, but the queue moves on.
        emit this->error(nullptr, QString());
        return;
    }
    parseItem(item, bytes);
    emit this->processed(item);
}
