#pragma once

#include "http/httpreply.h"

class CachedHttp;
class LocalCache;

// Stands for the inner client's reply inside CachedHttp: stores a successful answer
// in the local cache, or replaces a failure by a stale copy when there is one. It is
// a child of the inner reply and goes with it.
class WrappedHttpReply : public HttpReply
{
    Q_OBJECT

public:
    WrappedHttpReply(CachedHttp &cachedHttp,
                     LocalCache *cache,
                     const QByteArray &key,
                     HttpReply *httpReply);

    QUrl url() const override;
    int statusCode() const override;
    QString reasonPhrase() const override;
    QList<QNetworkReply::RawHeaderPair> headers() const override;
    QByteArray header(const QByteArray &headerName) const override;
    QByteArray body() const override;

private slots:
    void originFinished(const HttpReply &reply);

private:
    CachedHttp &cachedHttp;
    LocalCache *cache = nullptr;
    const QByteArray key;
    HttpReply *httpReply = nullptr;
    QString originError;
};
