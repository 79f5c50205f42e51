#pragma once

#include "services/acoustid/chromaprint.h"

#include <QByteArray>

#include <functional>

class QObject;

// What AcoustID answered about each fingerprint, whichever request asked:
// one entry per fingerprint and duration, shaped as the answer to a lookup of
// it alone, on this computer (the cache "ai", 30 days) and in the shared
// answer store (group "ai"). A request asks about up to twenty tracks, which
// rarely come together the same way twice, so a whole request's answer would
// seldom serve again; a track's own answer serves whenever the track does.
class AcoustIDAnswerCache
{
public:
    // Calls done with the answer kept on this computer, else with the shared
    // store's (kept on this computer from then on), else with a null array:
    // before returning unless the store is asked. context ends the wait
    // when it goes.
    static void find(const Chromaprint &chromaprint,
                     QObject *context,
                     const std::function<void(const QByteArray &)> &done);
    // Any answer kept on this computer, however old: better than none when
    // the service fails. Null when there is none.
    static QByteArray findStale(const Chromaprint &chromaprint);
    // An empty answer is never kept: the lookup asks again, in this run and
    // the next.
    static void insert(const Chromaprint &chromaprint, const QByteArray &answer);

    AcoustIDAnswerCache() = delete;
};
