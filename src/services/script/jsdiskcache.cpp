#include "services/script/jsdiskcache.h"

#include <QDateTime>

JSDiskCache::JSDiskCache(QObject *parent)
    : QNetworkDiskCache(parent)
{
}

QNetworkCacheMetaData JSDiskCache::fixMetaData(const QNetworkCacheMetaData &metaData)
{
    QNetworkCacheMetaData fixed = metaData;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Example: an expiry of yesterday becomes an hour from now; one a day ahead is left as it is.
    if (fixed.expirationDate() < now)
        fixed.setExpirationDate(now.addSecs(3600));
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto &header : metaData.rawHeaders()) {
        // Names are compared in lower case, since header names are case-insensitive.
        const QByteArray name = header.first.toLower();
        if (name != "cache-control" && name != "expires" && name != "pragma")
            headers.append(header);
    }
    fixed.setRawHeaders(headers);
    return fixed;
}

void JSDiskCache::updateMetaData(const QNetworkCacheMetaData &metaData)
{
    QNetworkDiskCache::updateMetaData(fixMetaData(metaData));
}

QIODevice *JSDiskCache::prepare(const QNetworkCacheMetaData &metaData)
{
    return QNetworkDiskCache::prepare(fixMetaData(metaData));
}
