/*
 * Answers GET requests, and POST requests once setCachePostRequests(true) is called, from a named
 * LocalCache before the inner client is asked; every other operation goes straight through. A hit
 * becomes a self-emitting CachedHttpReply, and a miss becomes a WrappedHttpReply holding the
 * cache, the key and the inner reply.
 */
#include "http/cachedhttp.h"

#include "http/cachedhttpreply.h"
#include "http/localcache.h"
#include "http/wrappedhttpreply.h"

CachedHttp::CachedHttp(Http &http, const char *cacheName)
    : http(http)
    , cache(LocalCache::instance(cacheName))
{
}

void CachedHttp::setMaxSeconds(uint seconds)
{
    cache->setMaxSeconds(seconds);
}

void CachedHttp::setMaxSize(qint64 bytes)
{
    cache->setMaxSize(bytes);
}

void CachedHttp::setValidator(const QByteArray &contentType, const Validator &validator)
{
    validators.insert(contentType, validator);
}

bool CachedHttp::isValid(const HttpReply &reply) const
{
    if (validators.isEmpty())
        return true;
    // The header is matched byte for byte, so "text/html; charset=utf-8" does not find a validator
    // set for "text/html" and falls to "*".
    auto i = validators.constFind(reply.header(QByteArrayLiteral("Content-Type")));
    if (i == validators.constEnd())
        i = validators.constFind(QByteArrayLiteral("*"));
    if (i == validators.constEnd())
        return true;
    return i.value()(reply);
}

QByteArray CachedHttp::requestKey(const HttpRequest &req)
{
    QByteArray key = req.url.toEncoded() + '|' + req.body + '|' + QByteArray::number(req.offset);
    if (req.operation == QNetworkAccessManager::PostOperation)
        key += QByteArrayLiteral("|POST");
    return key;
}

HttpReply *CachedHttp::request(const HttpRequest &req)
{
    const bool isPost = req.operation == QNetworkAccessManager::PostOperation;
    if (req.operation != QNetworkAccessManager::GetOperation && !(isPost && cachePostRequests))
        return http.request(req);

    const QByteArray key = LocalCache::hash(requestKey(req));

    const QByteArray value = cache->value(key);
    // Only a null array counts as a miss, so a stored empty body is still served.
    if (!value.isNull())
        return new CachedHttpReply(value, req.url);

    return new WrappedHttpReply(*this, cache, key, http.request(req));
}
