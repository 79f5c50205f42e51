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
// No Q_OBJECT: moc does not handle templates. The lookup stages are thin
// subclasses that carry the meta-object; each declares the explicit
// instantiation for its item class and makes it in its own source.
template <typename T> class MusicBrainzLookupQueue : public TypedQueue<T>
{
public:
    using TypedQueue<T>::TypedQueue;

protected:
    // Asks for url; the answer goes to parseItem(), then the item is processed.
    void lookUp(T *item, const QUrl &url);
    // An item the stage cannot look up: skipped without a report.
    void skip(T *item) { emit this->error(item, QString()); }
    // Fills the item from the answer.
    virtual void parseItem(T *item, const QByteArray &bytes) = 0;

private:
    // The item is null when it has gone since it was asked for.
    void answer(T *item, const QByteArray &bytes);
};

template <typename T> void MusicBrainzLookupQueue<T>::lookUp(T *item, const QUrl &url)
{
    HttpReply *reply = HttpUtils::musicBrainz().get(url);
    const QPointer<T> guarded(item);
    // A reply may end without either (dropped on the way down the stack); the
    // queue would then wait for this item forever.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(
        reply, &HttpReply::data, this, [this, guarded, answered](const QByteArray &bytes) {
            *answered = true;
            answer(guarded.data(), bytes);
        });
    QObject::connect(
        reply, &HttpReply::error, this, [this, guarded, answered](const QString &message) {
            *answered = true;
            emit this->error(guarded.data(), message);
        });
    QObject::connect(
        reply, &HttpReply::finished, this, [this, guarded, answered](const HttpReply &ended) {
            if (!*answered)
                emit this->error(
                    guarded.data(),
                    Queue::tr("No answer from MusicBrainz for %1").arg(ended.url().toString()));
        });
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
