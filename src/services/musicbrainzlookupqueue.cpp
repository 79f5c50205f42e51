/*
 * Holds what the MusicBrainz lookup queues share. lookUp() sends a GET through the MusicBrainz
 * HTTP client and puts the guarded item on the reply as a property. parseResponse() or
 * requestError() later uses the subclass's itemOf() to find the item again from the reply, and
 * emits processed or error for it. A third handler, run when the reply finishes, emits an error if
 * neither data nor error arrived, so a reply that ends silently still lets the queue move on.
 */
#include "services/musicbrainzlookupqueue.h"

#include "http/http.h"
#include "http/httpreply.h"
#include "services/httputils.h"

#include <QDebug>
#include <QPointer>

#include <memory>

void MusicBrainzLookupQueue::lookUp(QObject *item,
                                    const QUrl &url,
                                    const char *property,
                                    const QVariant &guardedItem)
{
    HttpReply *reply = HttpUtils::musicBrainz().get(url);
    reply->setProperty(property, guardedItem);
    connect(reply, &HttpReply::data, this, &MusicBrainzLookupQueue::parseResponse);
    connect(reply, &HttpReply::error, this, &MusicBrainzLookupQueue::requestError);
    // A reply may end without either (dropped on the way down the stack); the
    // queue would then wait for this item forever.
    auto answered = std::make_shared<bool>(false);
    // The shared flag outlives this call; either answer sets it, and the finished handler reads
    // it.
    connect(reply, &HttpReply::data, this, [answered] { *answered = true; });
    connect(reply, &HttpReply::error, this, [answered] { *answered = true; });
    // Guarded, so an item deleted before the reply finishes is reported as null and not through a
    // dangling pointer.
    QPointer<QObject> guarded(item);
    connect(reply, &HttpReply::finished, this, [this, answered, guarded](const HttpReply &ended) {
        if (!*answered)
            emit error(guarded.data(),
                       tr("No answer from MusicBrainz for %1").arg(ended.url().toString()));
    });
}

void MusicBrainzLookupQueue::skip(QObject *object)
{
    // An empty message: the queue passes over the item with nothing to report.
    emit error(object, QString());
}

void MusicBrainzLookupQueue::skipWrongItem(const char *function, QObject *object)
{
    qWarning().noquote() << function << "Cannot cast" << (object ? object->objectName() : QString())
                         << "to" << (object ? object->metaObject()->className() : "null");
    skip(object);
}

void MusicBrainzLookupQueue::parseResponse(const QByteArray &bytes)
{
    // sender() is the reply only when the slot is reached through a signal; a direct call gives
    // null and ends the same way as a vanished item.
    QObject *item = sender() ? itemOf(sender()) : nullptr;
    if (!item) {
        // Gone with the run's caches; nothing to fill, but the queue moves on.
        emit error(nullptr, QString());
        return;
    }
    parseItem(item, bytes);
    emit processed(item);
}

void MusicBrainzLookupQueue::requestError(const QString &message)
{
    emit error(sender() ? itemOf(sender()) : nullptr, message);
}
