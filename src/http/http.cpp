/*
 * Holds a client's settings (default headers, read time-out, retries, redirects) and turns an
 * HttpRequest into a QNetworkReply. The convenience methods build an HttpRequest and pass it
 * through the virtual request(), so a layer that overrides it sees every call. The base request()
 * only wraps the request in a NetworkHttpReply given this client. networkReply() merges the
 * headers, adds a Range for a resumed download, turns off Qt's own redirect following and starts
 * the operation on a manager kept per thread.
 */
#include "http/http.h"

#include "base/configuration.h"
#include "http/networkhttpreply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QtDebug>

namespace {

const QByteArray contentTypeHeader = QByteArrayLiteral("Content-Type");
// Sent by the form post(), and by post() or put() when the content type given is empty.
const QByteArray formContentType = QByteArrayLiteral("application/x-www-form-urlencoded");

} // namespace

Http &Http::instance()
{
    // Named before anyone can use it: its headers are not changed once requests may be
    // under way on other threads.
    static Http *const http = [] {
        auto *client = new Http();
        client->addRequestHeader(QByteArrayLiteral("User-Agent"),
                                 Configuration::getUserAgent().toUtf8());
        return client;
    }();
    return *http;
}

// Every client, layers included, starts with these two, until setRequestHeaders() replaces the
// whole set.
Http::Http()
{
    requestHeaders.insert(QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("utf-8"));
    requestHeaders.insert(QByteArrayLiteral("Connection"), QByteArrayLiteral("Keep-Alive"));
}

Http::~Http() = default;

Http::Headers &Http::getRequestHeaders()
{
    return requestHeaders;
}

const Http::Headers &Http::getRequestHeaders() const
{
    return requestHeaders;
}

void Http::setRequestHeaders(const Headers &headers)
{
    requestHeaders = headers;
}

void Http::addRequestHeader(const QByteArray &name, const QByteArray &value)
{
    requestHeaders.insert(name, value);
}

int Http::getReadTimeout() const
{
    return readTimeout;
}

void Http::setReadTimeout(int milliseconds)
{
    readTimeout = milliseconds;
}

int Http::getMaxRetries() const
{
    return maxRetries;
}

void Http::setMaxRetries(int value)
{
    maxRetries = value;
}

int Http::getMaxRedirects() const
{
    return maxRedirects;
}

void Http::setMaxRedirects(int value)
{
    maxRedirects = value;
}

HttpReply *Http::request(const HttpRequest &req)
{
    return new NetworkHttpReply(req, *this);
}

// Sets no headers, so a POST made through here carries no Content-Type unless the client's own
// headers hold one.
HttpReply *Http::request(const QUrl &url,
                         QNetworkAccessManager::Operation operation,
                         const QByteArray &body,
                         quint32 offset)
{
    HttpRequest req;
    req.url = url;
    req.operation = operation;
    req.body = body;
    req.offset = offset;
    return request(req);
}

HttpReply *Http::get(const QUrl &url)
{
    return request(url, QNetworkAccessManager::GetOperation);
}

HttpReply *Http::head(const QUrl &url)
{
    return request(url, QNetworkAccessManager::HeadOperation);
}

HttpReply *Http::post(const QUrl &url, const QMap<QString, QString> &params)
{
    return requestWithBody(
        url, QNetworkAccessManager::PostOperation, formBody(params), formContentType);
}

// Each field is followed by '&', the last one included: {a: "1", b: "x y"} gives "a=1&b=x%20y&",
// and an empty map gives an empty body. QMap iterates in key order.
QByteArray Http::formBody(const QMap<QString, QString> &params)
{
    QByteArray body;
    for (auto i = params.constBegin(); i != params.constEnd(); ++i) {
        body += QUrl::toPercentEncoding(i.key());
        body += '=';
        body += QUrl::toPercentEncoding(i.value());
        body += '&';
    }
    return body;
}

HttpReply *Http::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType)
{
    return requestWithBody(url, QNetworkAccessManager::PostOperation, body, contentType);
}

HttpReply *Http::put(const QUrl &url, const QByteArray &body, const QByteArray &contentType)
{
    return requestWithBody(url, QNetworkAccessManager::PutOperation, body, contentType);
}

HttpReply *Http::deleteResource(const QUrl &url)
{
    return request(url, QNetworkAccessManager::DeleteOperation);
}

HttpReply *Http::requestWithBody(const QUrl &url,
                                 QNetworkAccessManager::Operation operation,
                                 const QByteArray &body,
                                 const QByteArray &contentType)
{
    HttpRequest req;
    req.url = url;
    req.operation = operation;
    req.body = body;
    // An empty content type falls back to a form, so a body made here always goes out with a
    // Content-Type.
    req.headers.insert(contentTypeHeader, contentType.isEmpty() ? formContentType : contentType);
    return request(req);
}

QNetworkReply *Http::networkReply(const HttpRequest &req)
{
    QNetworkRequest request(req.url);

    // This is the bottom client of the stack, so its headers (agent, credentials)
    // go with every request, whichever layer the request was made on.
    Headers headers = requestHeaders;
    // Per-request headers are inserted last, so one with the same name as a client header wins; a
    // request's own Content-Type replaces any Content-Type the client holds.
    for (auto i = req.headers.constBegin(); i != req.headers.constEnd(); ++i)
        headers.insert(i.key(), i.value());
    for (auto i = headers.constBegin(); i != headers.constEnd(); ++i)
        request.setRawHeader(i.key(), i.value());

    // Offset 0 asks for the whole body and sends no Range; offset 500 sends "bytes=500-",
    // everything from byte 500 on.
    if (req.offset > 0)
        request.setRawHeader(QByteArrayLiteral("Range"),
                             QByteArrayLiteral("bytes=") + QByteArray::number(req.offset) + '-');

    // Redirects are followed by NetworkHttpReply itself, which keeps the operation,
    // body and offset and bounds the chain.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkAccessManager *manager = networkAccessManager();
    switch (req.operation) {
    case QNetworkAccessManager::HeadOperation:
        return manager->head(request);
    case QNetworkAccessManager::GetOperation:
        return manager->get(request);
    case QNetworkAccessManager::PutOperation:
        return manager->put(request, req.body);
    case QNetworkAccessManager::PostOperation:
        return manager->post(request, req.body);
    case QNetworkAccessManager::DeleteOperation:
        return manager->deleteResource(request);
    // Any other operation, such as a custom verb, starts nothing, and the caller gets null.
    default:
        qWarning() << "Unknown operation:" << int(req.operation);
        return nullptr;
    }
}

QNetworkAccessManager *Http::networkAccessManager()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    // QNetworkAccessManager is used from the thread that made it, so each calling thread lazily
    // gets one of its own here rather than sharing one.
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager());
    return managers.localData();
}
