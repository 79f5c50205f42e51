#include "http/throttledhttp.h"

#include "http/throttledhttpreply.h"

ThrottledHttp::ThrottledHttp(Http &http)
    : http(http)
{
    elapsedTimer.start();
}

HttpReply *ThrottledHttp::request(const HttpRequest &req)
{
    return new ThrottledHttpReply(http, req, milliseconds, elapsedTimer);
}
