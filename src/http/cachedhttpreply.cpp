/*
 * Stands in for a network reply on a cache hit, carrying the stored body; with Async it emits
 * data() and then finished() once from the event loop.
 */
#include "http/cachedhttpreply.h"

#include <QTimer>

CachedHttpReply::CachedHttpReply(const QByteArray &body,
                                 const QUrl &url,
                                 Delivery delivery,
                                 QObject *parent)
    : HttpReply(parent)
    , bytes(body)
    , requestUrl(url)
{
    if (delivery == Delivery::Async)
        QTimer::singleShot(0, this, &CachedHttpReply::emitSignals);
}

void CachedHttpReply::emitSignals()
{
    emit data(bytes);
    emit finished(*this);
    deleteLater();
}
