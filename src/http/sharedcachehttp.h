#pragma once

#include "http/http.h"
#include "http/sharedcache.h"

// Looks an answer up in the shared answer store first; on a miss asks the inner
// client and posts its successful, non-empty answer to the store.
class SharedCacheHttp : public Http
{
public:
    explicit SharedCacheHttp(Http &http);

    using Http::request;
    HttpReply *request(const HttpRequest &req) override;

    const QString &getBaseUrl() const { return baseUrl; }
    void setBaseUrl(const QString &value);
    const QString &getGroup() const { return group; }
    void setGroup(const QString &value);
    SharedCache &getSharedCache() { return sharedCache; }

    // The text the store key is the hash of.
    static QString requestKey(const HttpRequest &req);

private:
    Http &http;
    SharedCache sharedCache;
    QString baseUrl;
    QString group;
};
