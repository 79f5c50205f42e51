#pragma once

#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>

// The disk cache of scripts' requests. What a script fetches is kept for at least
// an hour whatever the server says: the header fields that would forbid or shorten
// that are dropped, and an expiry in the past becomes an hour from now.
class JSDiskCache : public QNetworkDiskCache
{
    Q_OBJECT

public:
    explicit JSDiskCache(QObject *parent = nullptr);

    static QNetworkCacheMetaData fixMetaData(const QNetworkCacheMetaData &metaData);

    void updateMetaData(const QNetworkCacheMetaData &metaData) override;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;
};
