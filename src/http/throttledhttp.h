#pragma once

#include "http/http.h"

#include <QElapsedTimer>

// Keeps at least getMilliseconds() between the starts of two requests to the inner
// client. The clock belongs to this object, so the interval is per service. It starts
// when the client is built: a request made at once waits up to one interval.
class ThrottledHttp : public Http
{
public:
    explicit ThrottledHttp(Http &http);

    using Http::request;
    HttpReply *request(const HttpRequest &req) override;

    int getMilliseconds() const { return milliseconds; }
    void setMilliseconds(int value) { milliseconds = value; }

private:
    Http &http;
    int milliseconds = 1000;
    QElapsedTimer elapsedTimer;
};
