#include "http/throttledhttpreply.h"

#include "http/http.h"

#include <QElapsedTimer>
#include <QTimer>

ThrottledHttpReply::ThrottledHttpReply(Http &http,
                                       const HttpRequest &req,
                                       int milliseconds,
                                       QElapsedTimer &elapsedTimer)
    : http(http)
    , req(req)
    , milliseconds(milliseconds)
    , elapsedTimer(elapsedTimer)
{
    checkElapsed();
}

void ThrottledHttpReply::checkElapsed()
{
    const qint64 elapsed = elapsedTimer.elapsed();
    if (elapsed >= milliseconds) {
        // Requests waiting together are released one by one: the first to get here
        // restarts the clock and the others wait again.
        elapsedTimer.restart();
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
    timer->setInterval(static_cast<int>(milliseconds - elapsed));
    timer->start();
}
