#pragma once

#include "http/httpreply.h"
#include "http/httprequest.h"

#include <QNetworkReply>

class Http;
class QTimer;

// The reply of the bottom client: one exchange with the network, including the
// redirects it follows and the repeats after a time-out or a server error.
//
// It lives as a child of the current QNetworkReply and moves to the new one on
// every redirect or retry, so it is deleted together with the last one after
// finished(). While it waits out a "Retry-After" it has no parent and owns itself.
class NetworkHttpReply : public HttpReply
{
    Q_OBJECT

public:
    NetworkHttpReply(const HttpRequest &req, Http &http);

    QUrl url() const override;
    int statusCode() const override;
    QString reasonPhrase() const override;
    QList<QNetworkReply::RawHeaderPair> headers() const override;
    QByteArray header(const QByteArray &headerName) const override;
    QByteArray body() const override;

private slots:
    void replyFinished();
    void replyError(QNetworkReply::NetworkError code);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void firstBytesArrived();
    void readTimeout();
    void startRequest();

private:
    bool isRetryable() const;
    int retryDelay() const;
    void dropNetworkReply(bool abort);
    void reportError(const QString &reason);
    void unknownOperation();

    Http &http;
    HttpRequest req;
    QNetworkReply *networkReply = nullptr;
    QTimer *readTimer = nullptr;
    int retryCount = 0;
    int redirectCount = 0;
    QByteArray bytes;
};
