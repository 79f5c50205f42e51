/*
 * Wraps an inner client so that HEAD, GET and POST go through a SharedCacheHttpReply, which tries
 * the store before the inner client; every other operation goes straight to the inner client. The
 * base address and group are kept here and mirrored into the owned SharedCache.
 */
#include "http/sharedcachehttp.h"

#include "http/sharedcachehttpreply.h"

#include <QtDebug>

SharedCacheHttp::SharedCacheHttp(Http &http)
    : http(http)
{
}

void SharedCacheHttp::setBaseUrl(const QString &value)
{
    baseUrl = value;
    // Kept in both places so the getter answers without asking the store.
    sharedCache.setBaseUrl(value);
}

void SharedCacheHttp::setGroup(const QString &value)
{
    group = value;
    sharedCache.setGroup(value);
}

QString SharedCacheHttp::requestKey(const HttpRequest &req)
{
    // E.g. a POST to <url> with body "q=1" and offset 0 gives "POST|<url>|q=1"; an offset of 100
    // would add "|100". An unknown operation gets no prefix, only a warning.
    QString key;
    switch (req.operation) {
    case QNetworkAccessManager::HeadOperation:
        key = QStringLiteral("HEAD");
        break;
    case QNetworkAccessManager::GetOperation:
        key = QStringLiteral("GET");
        break;
    case QNetworkAccessManager::PostOperation:
        key = QStringLiteral("POST");
        break;
    default:
        qWarning() << "Unknown operation:" << int(req.operation);
        break;
    }
    key += QLatin1Char('|') + req.url.toString();
    if (!req.body.isEmpty())
        key += QLatin1Char('|') + QString::fromUtf8(req.body);
    if (req.offset > 0)
        key += QLatin1Char('|') + QString::number(req.offset);
    return key;
}

HttpReply *SharedCacheHttp::request(const HttpRequest &req)
{
    // The store keeps answers to questions. A change (PUT, DELETE) must reach
    // the service every time, and a stored answer must never stand in for it.
    switch (req.operation) {
    case QNetworkAccessManager::HeadOperation:
    case QNetworkAccessManager::GetOperation:
    case QNetworkAccessManager::PostOperation:
        return new SharedCacheHttpReply(sharedCache, http, req);
    default:
        return http.request(req);
    }
}
