/*
 * Relays an inner reply's answer, storing a successful body in the local cache under the key and,
 * on failure, serving a stale cached copy when one exists. The constructor keeps the inner reply's
 * error text and routes its finished signal to originFinished, which emits data and finished, or
 * error and finished, on this object. The header and body accessors read straight through to the
 * inner reply.
 */
#include "http/wrappedhttpreply.h"

#include "http/cachedhttp.h"
#include "http/cachedhttpreply.h"
#include "http/localcache.h"

WrappedHttpReply::WrappedHttpReply(CachedHttp &cachedHttp,
                                   LocalCache *cache,
                                   const QByteArray &key,
                                   HttpReply *httpReply)
    : HttpReply(httpReply)
    , cachedHttp(cachedHttp)
    , cache(cache)
    , key(key)
    , httpReply(httpReply)
{
    // Kept so the consumer learns which address failed and how, not just a reason
    // phrase that may be empty.
    connect(httpReply, &HttpReply::error, this, [this](const QString &message) {
        originError = message;
    });
    connect(httpReply, &HttpReply::finished, this, &WrappedHttpReply::originFinished);
}

QUrl WrappedHttpReply::url() const
{
    return httpReply->url();
}

int WrappedHttpReply::statusCode() const
{
    return httpReply->statusCode();
}

QString WrappedHttpReply::reasonPhrase() const
{
    return httpReply->reasonPhrase();
}

QList<QNetworkReply::RawHeaderPair> WrappedHttpReply::headers() const
{
    return httpReply->headers();
}

QByteArray WrappedHttpReply::header(const QByteArray &headerName) const
{
    return httpReply->header(headerName);
}

QByteArray WrappedHttpReply::body() const
{
    return httpReply->body();
}

void WrappedHttpReply::originFinished(const HttpReply &reply)
{
    if (!reply.isSuccessful()) {
        // A null array means no stale entry; an empty but non-null one is still served as a
        // success.
        const QByteArray stale = cache->possiblyStaleValue(key);
        if (!stale.isNull()) {
            emit data(stale);
            // The stale bytes reach listeners of finished through a reply that carries them with
            // the origin's URL; it is deleted later, after the emit returns.
            CachedHttpReply *staleReply =
                new CachedHttpReply(stale, reply.url(), CachedHttpReply::Delivery::Manual);
            emit finished(*staleReply);
            staleReply->deleteLater();
            return;
        }
        emit error(originError.isEmpty() ? reply.reasonPhrase() : originError);
        emit finished(reply);
        return;
    }

    const QByteArray bytes = reply.body();
    // Only replies the client judges valid go into the cache; the body is emitted either way.
    if (cachedHttp.isValid(reply))
        cache->insert(key, bytes);
    emit data(bytes);
    emit finished(reply);
}
