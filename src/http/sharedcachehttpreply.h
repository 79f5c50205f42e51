#pragma once

#include "http/httpreply.h"
#include "http/httprequest.h"

class Http;
class SharedCache;

// Asks the shared answer store, then the inner client on a miss. The store's or the
// inner client's reply is what finished() carries; this object only forwards.
class SharedCacheHttpReply : public HttpReply
{
    Q_OBJECT

public:
    SharedCacheHttpReply(SharedCache &sharedCache, Http &http, const HttpRequest &req);

    QUrl url() const override { return QUrl(); }
    int statusCode() const override { return -1; }
    QByteArray body() const override { return QByteArray(); }

private slots:
    void storeFinished(const HttpReply &reply);
    void innerFinished(const HttpReply &reply);

private:
    void requestInner();

    SharedCache &sharedCache;
    Http &http;
    const HttpRequest req;
    const QString key;
    QString innerError;
};
