/*
 * Runs one lookup: the constructor asks the store, storeFinished() forwards a 200 answer or falls
 * back to requestInner(), and innerFinished() forwards the inner answer, then posts a successful
 * non-empty body to the store. The object then deletes itself, or becomes a child of the post's
 * reply and goes with it.
 */
#include "http/sharedcachehttpreply.h"

#include "http/http.h"
#include "http/sharedcache.h"
#include "http/sharedcachehttp.h"

#include <QtDebug>

SharedCacheHttpReply::SharedCacheHttpReply(SharedCache &sharedCache,
                                           Http &http,
                                           const HttpRequest &req)
    : sharedCache(sharedCache)
    , http(http)
    , req(req)
    , key(SharedCache::hash(SharedCacheHttp::requestKey(req)))
{
    // Null while the store is off: go straight to the inner client.
    HttpReply *reply = sharedCache.value(key);
    if (!reply) {
        requestInner();
        return;
    }
    connect(reply, &HttpReply::finished, this, &SharedCacheHttpReply::storeFinished);
}

void SharedCacheHttpReply::storeFinished(const HttpReply &reply)
{
    // Only 200 is a hit; any other status is a miss.
    if (reply.statusCode() == 200) {
        emit data(reply.body());
        emit finished(reply);
        deleteLater();
        return;
    }
    // Anything else, the store being unreachable included, is just a miss.
    requestInner();
}

void SharedCacheHttpReply::requestInner()
{
    HttpReply *reply = http.request(req);
    connect(
        reply, &HttpReply::error, this, [this](const QString &message) { innerError = message; });
    connect(reply, &HttpReply::finished, this, &SharedCacheHttpReply::innerFinished);
}

void SharedCacheHttpReply::innerFinished(const HttpReply &reply)
{
    if (!reply.isSuccessful()) {
        emit error(innerError.isEmpty() ? reply.reasonPhrase() : innerError);
        emit finished(reply);
        deleteLater();
        return;
    }

    const QByteArray bytes = reply.body();
    // The caller gets its answer before the post starts, so storing never delays it.
    emit data(bytes);
    emit finished(reply);

    if (bytes.isEmpty()) {
        qDebug() << "Not caching empty response for" << reply.url();
        deleteLater();
        return;
    }
    HttpReply *insertReply =
        sharedCache.insert(key, bytes, reply.header(QByteArrayLiteral("Content-Type")));
    if (insertReply)
        setParent(insertReply);
    else
        deleteLater();
}
