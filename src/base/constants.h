#pragma once

// Process-wide read-only values. The web-site address, the service addresses and
// the keys below are only defaults: the settings store and the environment may
// override each of them at run time (see the configuration class).
class Constants
{
public:
    static constexpr const char *NAME = "Sorvanel";
    static constexpr const char *UNIX_NAME = "sorvanel";
    static constexpr const char *VERSION = "2.2.1";
    static constexpr const char *ORG_NAME = "Sorvanel";
    static constexpr const char *ORG_DOMAIN = "sorvanel.org";
    static constexpr const char *WEBSITE = "https://sorvanel.org";
    // The agent text with the default web site. What is sent is
    // HttpUtils::userAgent(), which names the configured site instead.
    static constexpr const char *USER_AGENT = "Sorvanel/2.2.1 ( https://sorvanel.org )";

    static constexpr const char *LASTFM_API_KEY = "3c7a0f5e9b1d4286ae0b7c2f6d81e953";
    static constexpr const char *ACOUSTID_API_KEY = "QxTr7mPa";
    static constexpr const char *DISCOGS_CONSUMER_KEY = "KwPzRtLmNbQsVxYcHdGf";
    static constexpr const char *DISCOGS_CONSUMER_SECRET = "HbRqLzWmTkPvNsXcJdYfGtUaQeKoMiBr";

    Constants() = delete;
};
