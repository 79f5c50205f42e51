/*
 * Keeps AcoustID's answers per fingerprint in two tiers, a cache on this computer and a shared
 * store. Both tiers are keyed from the single-fingerprint request that AcoustID::lookupRequest
 * builds, each hashed by its own tier's scheme. find tries the local tier before the store, and
 * insert writes both.
 */
#include "services/acoustid/acoustidanswercache.h"

#include "http/cachedhttp.h"
#include "http/httpreply.h"
#include "http/localcache.h"
#include "http/sharedcache.h"
#include "http/sharedcachehttp.h"
#include "services/acoustid/acoustid.h"
#include "services/httputils.h"

#include <QObject>

namespace {

// The key comes from the single-fingerprint request even when the answer arrived in a batch, so a
// later lookup finds it whichever way it asks.
QByteArray localKey(const Chromaprint &chromaprint)
{
    return LocalCache::hash(CachedHttp::requestKey(AcoustID::lookupRequest(chromaprint)));
}

QString storeKey(const Chromaprint &chromaprint)
{
    return SharedCache::hash(SharedCacheHttp::requestKey(AcoustID::lookupRequest(chromaprint)));
}

} // namespace

void AcoustIDAnswerCache::find(const Chromaprint &chromaprint,
                               QObject *context,
                               const std::function<void(const QByteArray &)> &done)
{
    const QByteArray kept = HttpUtils::acoustIdCache()->value(localKey(chromaprint));
    // The store is asked only when the local cache holds nothing, that is, when it returns a null
    // array.
    HttpReply *reply =
        kept.isNull() ? HttpUtils::acoustIdStore().value(storeKey(chromaprint)) : nullptr;
    // With no reply to wait for, done runs before find returns, passing the local answer or a null
    // array.
    if (!reply) {
        done(kept);
        return;
    }
    // A reply's end is handled where it is emitted: its reference lives no longer.
    QObject::connect(reply, &HttpReply::finished, context, [chromaprint, done](const HttpReply &r) {
        // Anything but an answer, the store being unreachable included, is a miss.
        const QByteArray answer = r.statusCode() == 200 ? r.body() : QByteArray();
        // A non-200 status or an empty body is passed on as a null array, and nothing is cached.
        if (answer.isEmpty()) {
            done(QByteArray());
            return;
        }
        // A store hit is copied into the local cache, so the next find for this fingerprint need
        // not ask the store.
        HttpUtils::acoustIdCache()->insert(localKey(chromaprint), answer);
        done(answer);
    });
}

QByteArray AcoustIDAnswerCache::findStale(const Chromaprint &chromaprint)
{
    return HttpUtils::acoustIdCache()->possiblyStaleValue(localKey(chromaprint));
}

void AcoustIDAnswerCache::insert(const Chromaprint &chromaprint, const QByteArray &answer)
{
    // An empty answer is never written to either tier.
    if (answer.isEmpty())
        return;
    HttpUtils::acoustIdCache()->insert(localKey(chromaprint), answer);
    HttpUtils::acoustIdStore().insert(
        storeKey(chromaprint), answer, QByteArrayLiteral("application/json"));
}
