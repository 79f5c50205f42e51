#include "http/throttledhttpreply.h"

#include "http/http.h"
#include "http/throttledhttp.h"

#include <QTimer>

ThrottledHttpReply::ThrottledHttpReply(ThrottledHttp &throttle, Http &http, const HttpRequest &req)
    : throttle(throttle)
    , http(http)
    , req(req)
{
    checkElapsed();
}

void ThrottledHttpReply::checkElapsed()
{
    // Requests waiting together are released one by one: the first to get here
    // restarts the clock and the others wait again.
    const int wait = throttle.claimStart();
    if (wait == 0) {
        HttpReply *reply = http.request(req);
        connect(reply, &HttpReply::data, this, &HttpReply::data);
        connect(reply, &HttpReply::error, this, &HttpReply::error);
        connect(reply, &HttpReply::finished, this, &HttpReply::finished);
        setParent(reply);
        return;
    }

    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &ThrottledHttpReply::checkElapsed);
    }
    timer->setInterval(wait);
    timer->start();
}
