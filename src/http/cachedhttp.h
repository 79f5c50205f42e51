#pragma once

#include "http/http.h"

#include <QByteArray>
#include <QMap>

#include <functional>

class HttpReply;
class LocalCache;

// Answers GET requests (and POST requests when asked to) from a named local cache,
// asks the inner client otherwise and stores its successful answers. When the inner
// client fails, a stale copy is served rather than an error.
class CachedHttp : public Http
{
public:
    using Validator = std::function<bool(const HttpReply &reply)>;

    CachedHttp(Http &http, const char *cacheName);

    using Http::request;
    HttpReply *request(const HttpRequest &req) override;

    // The text whose hash (LocalCache::hash) the request's answer is kept under.
    static QByteArray requestKey(const HttpRequest &req);

    LocalCache *getLocalCache() const { return cache; }
    void setMaxSeconds(uint seconds);
    void setMaxSize(qint64 bytes);
    void setCachePostRequests(bool value) { cachePostRequests = value; }
    bool getCachePostRequests() const { return cachePostRequests; }

    // Decides, per "Content-Type" of the answer, whether it is worth storing. The
    // content type "*" stands for any other. With no validator at all everything
    // successful is stored.
    void setValidator(const QByteArray &contentType, const Validator &validator);
    bool isValid(const HttpReply &reply) const;

private:
    Http &http;
    LocalCache *cache = nullptr;
    bool cachePostRequests = false;
    QMap<QByteArray, Validator> validators;
};
