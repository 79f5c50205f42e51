/*
 * Looks up lyrics for one fix at a time, trying up to three sources in turn: the local cache, the
 * shared cache's reply, then a call into the lyrics script. process fills the single Lookup with
 * the fix's simplified artist and title and a fresh id. Every later callback carries that id, and
 * isCurrent drops it once finish has cleared active or a newer lookup has begun. The script engine
 * is created when first needed and kept across fixes until a load failure or a timeout drops it.
 */
#include "services/enrichment/jslyricsqueue.h"

#include "base/configuration.h"
#include "base/datautils.h"
#include "http/httpreply.h"
#include "http/localcache.h"
#include "http/sharedcache.h"
#include "model/fix.h"
#include "model/tags.h"
#include "model/track.h"
#include "services/script/js.h"
#include "services/script/jsresult.h"

#include <QTimer>

namespace {

int jsLyricsQueueCounter = 0;

} // namespace

JSLyricsQueue::JSLyricsQueue(QObject *parent)
    : FixQueue(parent)
    , cache(LocalCache::instance("ly"))
{
    setQueueName(jsLyricsQueueCounter);
}

JSLyricsQueue::~JSLyricsQueue() = default;

QUrl JSLyricsQueue::builtInScriptUrl()
{
    return QUrl(QStringLiteral("qrc:/lyrics.js"));
}

QUrl JSLyricsQueue::scriptUrl()
{
    const QString configured = Configuration::getLyricsScriptUrl();
    return configured.isEmpty() ? builtInScriptUrl() : QUrl(configured);
}

QString JSLyricsQueue::lookupKey(const Fix *fix)
{
    return DataUtils::simplify(fix->getArtistString()) + QLatin1Char('|') +
           DataUtils::simplify(fix->title);
}

void JSLyricsQueue::process(Fix *fix)
{
    lookup = Lookup();
    // Ids only grow, so a callback captured for an earlier lookup never matches the current one.
    lookup.id = ++lookupCounter;
    active = true;
    lookup.fix = fix;
    lookup.item = fix;
    lookup.artist = DataUtils::simplify(fix->getArtistString());
    lookup.title = DataUtils::simplify(fix->title);
    lookup.key = lookupKey(fix);
    lookup.localKey = LocalCache::hash(lookup.key.toUtf8());
    lookup.sharedKey = SharedCache::hash(lookup.key);
    lookup.album = fix->getAlbumString();
    if (const Track *track = fix->getTrack()) {
        lookup.duration = track->getDuration();
        if (lookup.duration <= 0 && track->getTags())
            lookup.duration = track->getTags()->length;
    }
    // A length that is missing or negative on both the track and its tags becomes 0, the script's
    // sign for unknown.
    lookup.duration = qMax(0, lookup.duration);

    // An empty value is what a script that found nothing left: worth asking again.
    const QByteArray stored = cache->value(lookup.localKey);
    if (!stored.isEmpty()) {
        fix->lyrics = QString::fromUtf8(stored);
        finish();
        emit processed(fix);
        return;
    }

    // Created once and reused for every later fix.
    if (!sharedCache) {
        sharedCache = new SharedCache(this);
        sharedCache->setBaseUrl(Configuration::getProxyUrl());
        sharedCache->setGroup(QStringLiteral("ly"));
    }
    HttpReply *reply = sharedCache->value(lookup.sharedKey);
    // With no reply to wait for, the script is asked at once.
    if (!reply) {
        askScript();
        return;
    }
    const quint64 id = lookup.id;
    connect(reply, &HttpReply::finished, this, [this, id](const HttpReply &answer) {
        sharedValueFinished(id, answer);
    });
}

void JSLyricsQueue::sharedValueFinished(quint64 id, const HttpReply &reply)
{
    if (!isCurrent(id))
        return;
    if (!reply.isSuccessful()) {
        askScript();
        return;
    }
    const QByteArray body = reply.body();
    Fix *fix = lookup.fix;
    Fix *item = lookup.item;
    // Stored locally even when the fix has gone, so a later fix with the same key is served
    // without asking again.
    cache->insert(lookup.localKey, body);
    finish();
    if (!fix) {
        emit error(item, QString());
        return;
    }
    fix->lyrics = QString::fromUtf8(body);
    emit processed(fix);
}

void JSLyricsQueue::askScript()
{
    const quint64 id = lookup.id;
    if (!js) {
        js = new JS(this);
        // Retried every second by the engine while a call waits; here one failed
        // load fails the fix, so that a script that cannot be had costs each fix
        // one attempt, not the whole time limit.
        connect(js, &JS::initFailed, this, [this](const QString &message) {
            // The engine outlives single lookups, so the failure goes to whichever lookup is
            // current, if any.
            if (active)
                scriptFailed(lookup.id, message);
        });
        js->initialize(scriptUrl());
    }

    auto *result = new JSResult(this);
    lookup.result = result;
    connect(result, &JSResult::string, this, [this, id](const QString &lyrics) {
        scriptAnswered(id, lyrics);
    });
    connect(result, &JSResult::error, this, [this, id](const QString &message) {
        scriptFailed(id, message);
    });
    // The script holds the result and may throw it away unanswered.
    connect(result, &QObject::destroyed, this, [this, id] {
        if (isCurrent(id))
            scriptFailed(id, tr("The lyrics script dropped its answer"));
    });

    lookup.deadline = new QTimer(this);
    lookup.deadline->setSingleShot(true);
    connect(lookup.deadline, &QTimer::timeout, this, [this, id] { giveUp(id); });
    // Each lookup gets its own single-shot timer, and giveUp ends the lookup if neither an answer
    // nor an error arrives first.
    lookup.deadline->start(answerTimeout);

    js->callFunction(result,
                     QStringLiteral("lyrics"),
                     {QJSValue(lookup.artist),
                      QJSValue(lookup.title),
                      QJSValue(lookup.album),
                      QJSValue(lookup.duration),
                      QJSValue(Configuration::getLrclibUrl())});
}

void JSLyricsQueue::scriptAnswered(quint64 id, const QString &lyrics)
{
    if (!isCurrent(id))
        return;
    const QByteArray bytes = lyrics.toUtf8();
    Fix *fix = lookup.fix;
    Fix *item = lookup.item;
    // An empty answer leaves the fix's lyrics unchanged and is not shared, but it is stored
    // locally, where process counts it as nothing stored.
    if (!lyrics.isEmpty()) {
        if (fix)
            fix->lyrics = lyrics;
        sharedCache->insert(lookup.sharedKey, bytes, "text/plain");
    }
    cache->insert(lookup.localKey, bytes);
    finish();
    if (!fix) {
        emit error(item, QString());
        return;
    }
    emit processed(fix);
}

void JSLyricsQueue::scriptFailed(quint64 id, const QString &message)
{
    if (!isCurrent(id))
        return;
    Fix *fix = lookup.fix;
    Fix *item = lookup.item;
    finish();
    // A script that failed to load gets a fresh engine for the next fix.
    if (js && !js->isReady())
        dropScript();
    // When the fix has gone, the queue's item is reported with an empty message.
    emit error(fix ? fix : item, fix ? message : QString());
}

void JSLyricsQueue::giveUp(quint64 id)
{
    if (!isCurrent(id))
        return;
    Fix *fix = lookup.fix;
    Fix *item = lookup.item;
    finish();
    // Whatever the script still runs (timers, requests) goes with its engine.
    dropScript();
    // Rounded up to whole seconds for the message: 30000 gives 30, and 1500 gives 2.
    const int seconds = (answerTimeout + 999) / 1000;
    emit error(fix ? fix : item,
               fix ? tr("The lyrics script gave no answer within %n second(s)", nullptr, seconds)
                   : QString());
}

void JSLyricsQueue::dropScript()
{
    if (!js)
        return;
    // Disconnected first, so that no signal from the engine being deleted, such as a later
    // initFailed, reaches this queue; the next askScript builds a new engine.
    js->disconnect(this);
    js->deleteLater();
    js = nullptr;
}

void JSLyricsQueue::finish()
{
    // Cleared first, so that the destroyed signal of the result deleted below, and any answer
    // still queued, find the lookup no longer current.
    active = false;
    if (lookup.deadline) {
        lookup.deadline->stop();
        lookup.deadline->deleteLater();
        lookup.deadline = nullptr;
    }
    if (lookup.result)
        lookup.result->deleteLater();
}
