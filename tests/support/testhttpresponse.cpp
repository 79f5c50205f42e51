/*
 * Factories and chainable setters for one scripted answer. Each setter returns the same object, so
 * calls can be chained onto a factory's result, and TestHttpServer reads the fields when it writes
 * the answer.
 */
#include "support/testhttpresponse.h"

TestHttpResponse TestHttpResponse::ok(const QByteArray &body, const QByteArray &contentType)
{
    return withStatus(200, body, contentType);
}

TestHttpResponse
TestHttpResponse::withStatus(int statusCode, const QByteArray &body, const QByteArray &contentType)
{
    TestHttpResponse response;
    response.statusCode = statusCode;
    response.body = body;
    // An empty contentType adds no Content-Type header at all.
    if (!contentType.isEmpty())
        response.header("Content-Type", contentType);
    return response;
}

TestHttpResponse TestHttpResponse::redirect(int statusCode, const QByteArray &location)
{
    // The body is empty, but the default content type of withStatus still adds a text/plain
    // Content-Type header.
    return withStatus(statusCode).header("Location", location);
}

TestHttpResponse TestHttpResponse::dropConnection()
{
    TestHttpResponse response;
    // A limit of 0 bytes closes the connection before any byte of the answer is written.
    response.dropAfter = 0;
    return response;
}

TestHttpResponse &TestHttpResponse::header(const QByteArray &name, const QByteArray &value)
{
    // Appends without replacing: the same name given twice is sent twice, and headerValue returns
    // the first one.
    headers.append(qMakePair(name, value));
    return *this;
}

TestHttpResponse &TestHttpResponse::delayFirstByte(int milliseconds)
{
    firstByteDelay = milliseconds;
    return *this;
}

TestHttpResponse &TestHttpResponse::delayMidBody(int milliseconds, int splitAt)
{
    midBodyDelay = milliseconds;
    midBodySplit = splitAt;
    return *this;
}

TestHttpResponse &TestHttpResponse::dropAfterBytes(int bytes)
{
    dropAfter = bytes;
    return *this;
}

QByteArray TestHttpResponse::headerValue(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

// Only the listed codes get their usual phrase; any other code is sent with "Status", so exact
// text for such a code needs reasonPhrase.
QByteArray TestHttpResponse::standardReasonPhrase() const
{
    switch (statusCode) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}
