#pragma once

#include "http/httprequest.h"

#include <QMap>
#include <QNetworkAccessManager>

class HttpReply;
class QNetworkReply;

// The bottom of every client stack: issues requests on the calling thread's network
// access manager and returns a NetworkHttpReply. The layers (cache, shared cache,
// throttle) derive from it and override request().
//
// A client is configured once, before its first request, and not changed afterwards:
// requests may be issued from several threads (each on its own manager).
class Http
{
public:
    using Headers = QMap<QByteArray, QByteArray>;

    // The process-wide default client, made on first use with the application's agent.
    static Http &instance();

    Http();
    virtual ~Http();

    Headers &getRequestHeaders();
    const Headers &getRequestHeaders() const;
    void setRequestHeaders(const Headers &headers);
    void addRequestHeader(const QByteArray &name, const QByteArray &value);

    // Bounds the wait for the first byte of a reply, not the whole download.
    int getReadTimeout() const;
    void setReadTimeout(int milliseconds);

    // Repeats of a GET or HEAD after a time-out, a 5xx or a 429.
    int getMaxRetries() const;
    void setMaxRetries(int maxRetries);

    // Redirects one reply follows before it ends in an error.
    int getMaxRedirects() const;
    void setMaxRedirects(int maxRedirects);

    virtual HttpReply *request(const HttpRequest &req);
    HttpReply *
    request(const QUrl &url,
            QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation,
            const QByteArray &body = QByteArray(),
            quint32 offset = 0);

    HttpReply *get(const QUrl &url);
    HttpReply *head(const QUrl &url);
    // A form: the fields in key order, percent-encoded, as formBody() writes them.
    HttpReply *post(const QUrl &url, const QMap<QString, QString> &params);
    HttpReply *post(const QUrl &url, const QByteArray &body, const QByteArray &contentType);
    HttpReply *put(const QUrl &url, const QByteArray &body, const QByteArray &contentType);
    HttpReply *deleteResource(const QUrl &url);

    static QByteArray formBody(const QMap<QString, QString> &params);

    // Starts the request on the calling thread's manager; null for an unknown operation.
    QNetworkReply *networkReply(const HttpRequest &req);

    // The calling thread's manager: made on the first request from a thread, without
    // parent, and deleted when the thread ends.
    static QNetworkAccessManager *networkAccessManager();

private:
    Q_DISABLE_COPY(Http)

    HttpReply *requestWithBody(const QUrl &url,
                               QNetworkAccessManager::Operation operation,
                               const QByteArray &body,
                               const QByteArray &contentType);

    Headers requestHeaders;
    // A reply that receives nothing for this long fails.
    int readTimeout = 10000;
    int maxRetries = 3;
    // Enough for any chain of canonical-host and https hops a service uses; a loop
    // stops here instead of running forever.
    int maxRedirects = 10;
};
