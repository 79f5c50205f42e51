#pragma once

#include <QString>

class Http;
class LocalCache;
class SharedCache;

// The agents and the client stack of each service. A stack is built on its first
// use, from the configuration of that moment, and kept for the life of the process;
// from the outside in: local cache, shared answer store, throttle, bottom client.
class HttpUtils
{
public:
    // "<name>/<version> ( <web site> )", the site as configured. Every stack and the
    // default client send it.
    static QString userAgent();

    static Http &musicBrainz();
    static Http &discogs();
    static Http &lastFm();
    // Answers are the covers themselves, reached through a redirect that the bottom
    // client follows: what is kept under a cover's address is the image.
    static Http &coverArtArchive();
    // AcoustID's lookups ask about up to twenty fingerprints at once, so its
    // stack is the throttle alone: the answers are kept per fingerprint
    // (AcoustIDAnswerCache), in the local cache and the shared store group
    // "ai" below, not per request.
    static Http &acoustId();
    static LocalCache *acoustIdCache();
    static SharedCache &acoustIdStore();
    // The lyrics script bundle: a local cache over the default client, nothing else.
    static Http &scriptBundle();

    HttpUtils() = delete;
};
