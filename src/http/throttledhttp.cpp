/*
 * Each request becomes a reply that polls claimStart, which under the mutex grants a start,
 * restarting the clock, only once the interval has passed.
 */
#include "http/throttledhttp.h"

#include "http/throttledhttpreply.h"

ThrottledHttp::ThrottledHttp(Http &http)
    : http(http)
{
    elapsedTimer.start();
}

HttpReply *ThrottledHttp::request(const HttpRequest &req)
{
    return new ThrottledHttpReply(*this, http, req);
}

int ThrottledHttp::claimStart()
{
    QMutexLocker locker(&mutex);
    const qint64 elapsed = elapsedTimer.elapsed();
    if (elapsed >= milliseconds) {
        elapsedTimer.restart();
        return 0;
    }
    return static_cast<int>(milliseconds - elapsed);
}
