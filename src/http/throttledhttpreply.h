#pragma once

#include "http/httpreply.h"
#include "http/httprequest.h"

class Http;
class QTimer;
class ThrottledHttp;

// Holds a request back until the client's interval has passed since the last start,
// then issues it and forwards the inner reply's signals. Until then it owns itself;
// afterwards it is a child of the inner reply.
class ThrottledHttpReply : public HttpReply
{
    Q_OBJECT

public:
    ThrottledHttpReply(ThrottledHttp &throttle, Http &http, const HttpRequest &req);

    QUrl url() const override { return req.url; }
    int statusCode() const override { return 200; }
    QByteArray body() const override { return QByteArray(); }

private slots:
    void checkElapsed();

private:
    ThrottledHttp &throttle;
    Http &http;
    const HttpRequest req;
    QTimer *timer = nullptr;
};
