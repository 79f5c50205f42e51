#pragma once

#include "model/fixqueue.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

class Fix;
class HttpReply;
class JS;
class JSResult;
class LocalCache;
class QTimer;
class SharedCache;

// Fills in each fix's lyrics: from the local "ly" cache, else from the shared
// answer store, else from the lyrics script, whose answer is then kept in both.
//
// The script is the one configured (services/lyricsScriptUrl), or the built-in
// one, which asks LRCLIB. It is called as
//     lyrics(result, artist, title, album, duration, lrclibUrl)
// with the album title, the duration in seconds (0 when unknown) and the LRCLIB
// base address after the three a script needs. A script that cannot be loaded,
// or does not answer within the time limit, fails the fix; its engine is then
// replaced, timers and all, so that nothing it left running reaches the next fix.
class JSLyricsQueue : public FixQueue
{
    Q_OBJECT

public:
    explicit JSLyricsQueue(QObject *parent = nullptr);
    ~JSLyricsQueue() override;

    // The built-in script, in the application's resources.
    static QUrl builtInScriptUrl();
    // The script the queue runs: the configured one, else the built-in one.
    static QUrl scriptUrl();
    // The key of a fix's lyrics in both caches: simplified artist, "|", simplified title.
    static QString lookupKey(const Fix *fix);

    // Milliseconds a lookup may wait for the script's answer; 30000 unless changed.
    int getAnswerTimeout() const { return answerTimeout; }
    void setAnswerTimeout(int milliseconds) { answerTimeout = milliseconds; }

    void process(Fix *fix) override;

private:
    struct Lookup
    {
        QPointer<Fix> fix;
        // The queue's item, reported even when the fix has gone.
        Fix *item = nullptr;
        QString key;
        QByteArray localKey;
        QString sharedKey;
        QString artist;
        QString title;
        QString album;
        int duration = 0;
        QPointer<JSResult> result;
        QTimer *deadline = nullptr;
        // Counts lookups, so a late answer to an earlier one is ignored.
        quint64 id = 0;
    };

    void sharedValueFinished(quint64 id, const HttpReply &reply);
    void askScript();
    void scriptAnswered(quint64 id, const QString &lyrics);
    void scriptFailed(quint64 id, const QString &message);
    void giveUp(quint64 id);
    void dropScript();
    bool isCurrent(quint64 id) const { return active && lookup.id == id; }
    void finish();

    LocalCache *cache;
    SharedCache *sharedCache = nullptr;
    JS *js = nullptr;
    Lookup lookup;
    bool active = false;
    quint64 lookupCounter = 0;
    int answerTimeout = 30000;
};
