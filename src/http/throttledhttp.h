#pragma once

#include "http/http.h"

#include <QElapsedTimer>
#include <QMutex>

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

    // When the interval is over, takes the next start for the caller (the clock
    // starts again) and returns 0; otherwise returns the milliseconds still to wait.
    // The replies of one client wait on several threads at once, and only one of
    // them may have each start.
    int claimStart();

private:
    Http &http;
    int milliseconds = 1000;
    QMutex mutex;
    QElapsedTimer elapsedTimer;
};
