#pragma once

#include <QString>

// Where the product talks to the outside world, and with which keys.
//
// Every value comes from, in order of precedence:
//   1. an environment variable, when set and not empty,
//   2. the settings store, key "services/<name>", when not empty,
//   3. the built-in default.
//
// Base addresses carry no path and no trailing slash ("http://127.0.0.1:8080"); the
// callers append the service paths ("/v2/lookup", "/2.0/", ...). The shared answer
// store is the exception: its base address always ends in "/" because the group
// paths are appended to it directly, and an empty value turns the store off.
//
// | Getter                | Environment variable      | Settings key            |
// |-----------------------|---------------------------|-------------------------|
// | getAcoustIdUrl()      | SORVANEL_ACOUSTID_URL     | services/acoustidUrl    |
// | getMusicBrainzUrl()   | SORVANEL_MUSICBRAINZ_URL  | services/musicbrainzUrl |
// | getLastFmUrl()        | SORVANEL_LASTFM_URL       | services/lastfmUrl      |
// | getDiscogsUrl()       | SORVANEL_DISCOGS_URL      | services/discogsUrl     |
// | getProxyUrl()         | SORVANEL_PROXY_URL        | services/proxyUrl       |
// | getWebsiteUrl()       | SORVANEL_WEBSITE_URL      | services/websiteUrl     |
// | getLyricsScriptUrl()  | SORVANEL_LYRICS_SCRIPT_URL| services/lyricsScriptUrl|
// | getLrclibUrl()        | SORVANEL_LRCLIB_URL       | services/lrclibUrl      |
// | getCoverArtArchiveUrl() | SORVANEL_COVERARTARCHIVE_URL | services/coverArtArchiveUrl |
// | getAcoustIdKey()      | SORVANEL_ACOUSTID_KEY     | services/acoustidKey    |
// | getLastFmKey()        | SORVANEL_LASTFM_KEY       | services/lastfmKey      |
// | getDiscogsKey()       | SORVANEL_DISCOGS_KEY      | services/discogsKey     |
// | getDiscogsSecret()    | SORVANEL_DISCOGS_SECRET   | services/discogsSecret  |
//
// Values are read on every call; the HTTP stacks read them once, when they are built.
class Configuration
{
public:
    static QString getAcoustIdUrl();
    static QString getMusicBrainzUrl();
    static QString getLastFmUrl();
    static QString getDiscogsUrl();
    static QString getProxyUrl();
    static QString getWebsiteUrl();
    // The full address of a lyrics script to run instead of the built-in one; empty
    // (the default) runs the built-in script. Kept as given: it names a file, not a base.
    static QString getLyricsScriptUrl();
    // The lyrics database the built-in script asks.
    static QString getLrclibUrl();
    // The front covers of MusicBrainz releases and release groups.
    static QString getCoverArtArchiveUrl();

    static QString getAcoustIdKey();
    static QString getLastFmKey();
    static QString getDiscogsKey();
    static QString getDiscogsSecret();

    // How the application names itself to every service: "Sorvanel/<version> ( <web site> )".
    static QString getUserAgent();

    Configuration() = delete;

private:
    static QString value(const char *envName, const char *settingsKey, const QString &fallback);
    static QString baseUrl(const char *envName, const char *settingsKey, const QString &fallback);
};
