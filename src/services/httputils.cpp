/*
 * Hands out one client stack per service, each built by a function-local static on first call and
 * kept until the process ends. MusicBrainz, Discogs and the Cover Art Archive each get a bottom
 * client of their own that carries their headers, under a throttle, the shared store and a local
 * cache. Last.fm stacks the same layers on the default client. AcoustID gets only a throttle, its
 * answers kept in a separate local cache and shared store, and the script bundle gets only a local
 * cache.
 */
#include "services/httputils.h"

#include "base/configuration.h"
#include "base/constants.h"
#include "http/cachedhttp.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "http/localcache.h"
#include "http/sharedcache.h"
#include "http/sharedcachehttp.h"
#include "http/throttledhttp.h"

#include <QImage>

namespace {

// Thirty days in seconds: 30 × 24 × 3600 = 2592000, the age limit of every service cache and of
// the AcoustID local cache.
constexpr uint thirtyDays = 2592000;

// One service's layers over a bottom client it does not own.
struct ServiceStack
{
    // Members are built in declaration order, each wrapping the one declared before it, so moving
    // a member would hand a layer one not yet built; callers get cached, the outermost.
    ServiceStack(Http &bottom, int throttleMs, const char *group, const char *cacheName)
        : throttled(bottom)
        , shared(throttled)
        , cached(shared, cacheName)
    {
        throttled.setMilliseconds(throttleMs);
        shared.setBaseUrl(Configuration::getProxyUrl());
        shared.setGroup(QString::fromLatin1(group));
        cached.setMaxSeconds(thirtyDays);
        cached.setMaxSize(0);
    }

    ThrottledHttp throttled;
    SharedCacheHttp shared;
    CachedHttp cached;
};

} // namespace

QString HttpUtils::userAgent()
{
    return Configuration::getUserAgent();
}

Http &HttpUtils::musicBrainz()
{
    struct Stack
    {
        // Its terms ask every client to name itself and a way to reach its makers.
        Stack() { bottom.addRequestHeader("User-Agent", userAgent().toUtf8()); }
        // Declared before stack so it exists when the throttle wraps it; the constructor body then
        // adds the headers before any request can go.
        Http bottom;
        ServiceStack stack{bottom, 1000, "mb", "mb"};
    };
    static Stack s;
    return s.stack.cached;
}

Http &HttpUtils::discogs()
{
    struct Stack
    {
        Stack()
        {
            const QString authorization =
                QStringLiteral("Discogs key=%1, secret=%2")
                    .arg(Configuration::getDiscogsKey(), Configuration::getDiscogsSecret());
            bottom.addRequestHeader("Authorization", authorization.toUtf8());
            bottom.addRequestHeader("User-Agent", userAgent().toUtf8());
        }
        Http bottom;
        ServiceStack stack{bottom, 1000, "d", "d"};
    };
    static Stack s;
    return s.stack.cached;
}

Http &HttpUtils::lastFm()
{
    static ServiceStack stack(Http::instance(), 200, "lf", "lf");
    return stack.cached;
}

Http &HttpUtils::coverArtArchive()
{
    struct Stack
    {
        Stack()
        {
            bottom.addRequestHeader("User-Agent", userAgent().toUtf8());
            // A page served in place of a cover must not stand for it for a month.
            stack.cached.setValidator("*", [](const HttpReply &reply) {
                return !QImage::fromData(reply.body()).isNull();
            });
        }
        Http bottom;
        ServiceStack stack{bottom, 200, "caa", "caa"};
    };
    static Stack s;
    return s.stack.cached;
}

Http &HttpUtils::acoustId()
{
    struct Stack
    {
        // 333 ms between requests, about three a second.
        Stack() { throttled.setMilliseconds(333); }
        ThrottledHttp throttled{Http::instance()};
    };
    static Stack s;
    return s.throttled;
}

LocalCache *HttpUtils::acoustIdCache()
{
    // The immediately called lambda runs the setup once, with the static's initialization; every
    // later call returns the same pointer.
    static LocalCache *const cache = [] {
        LocalCache *made = LocalCache::instance("ai");
        made->setMaxSeconds(thirtyDays);
        made->setMaxSize(0);
        return made;
    }();
    return cache;
}

SharedCache &HttpUtils::acoustIdStore()
{
    static SharedCache *const store = [] {
        auto *made = new SharedCache();
        made->setBaseUrl(Configuration::getProxyUrl());
        made->setGroup(QStringLiteral("ai"));
        return made;
    }();
    return *store;
}

Http &HttpUtils::scriptBundle()
{
    struct Stack
    {
        Stack()
        {
            // An hour, 3600 seconds, rather than the thirty days of the service caches.
            cached.setMaxSeconds(3600);
            cached.setMaxSize(0);
            // An empty bundle would otherwise be kept for an hour in place of the script.
            cached.setValidator("application/javascript",
                                [](const HttpReply &reply) { return !reply.body().isEmpty(); });
        }
        CachedHttp cached{Http::instance(), "js"};
    };
    static Stack s;
    return s.cached;
}
