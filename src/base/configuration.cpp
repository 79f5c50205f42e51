/*
 * Resolves each service address and key at call time: an environment variable wins, then the
 * settings store under "services/", then the built-in default. Address getters go through baseUrl,
 * which also strips trailing slashes; keys and the lyrics script address go through value alone
 * and are kept as found.
 */
#include "base/configuration.h"

#include "base/constants.h"

#include <QSettings>

namespace {

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

QString Configuration::value(const char *envName, const char *settingsKey, const QString &fallback)
{
    // Trimmed first, so a variable holding only spaces counts as unset and the settings store is
    // consulted.
    const QString env = qEnvironmentVariable(envName).trimmed();
    if (!env.isEmpty())
        return env;
    // A default-built QSettings reads the store named by the application's organisation and
    // application names.
    const QSettings settings;
    const QString key = QStringLiteral("services/") + QLatin1String(settingsKey);
    const QString stored = settings.value(key).toString().trimmed();
    return stored.isEmpty() ? fallback : stored;
}

QString
Configuration::baseUrl(const char *envName, const char *settingsKey, const QString &fallback)
{
    // Slashes are stripped after the fallback is chosen, so a setting of "///" ends up empty here
    // and is replaced by the default below.
    const QString url = withoutTrailingSlashes(value(envName, settingsKey, fallback));
    // An empty setting would make every request relative to nothing; the default is
    // the only sensible reading of "not configured".
    return url.isEmpty() ? fallback : url;
}

QString Configuration::getAcoustIdUrl()
{
    return baseUrl(
        "SORVANEL_ACOUSTID_URL", "acoustidUrl", QStringLiteral("https://api.acoustid.org"));
}

QString Configuration::getMusicBrainzUrl()
{
    return baseUrl(
        "SORVANEL_MUSICBRAINZ_URL", "musicbrainzUrl", QStringLiteral("https://musicbrainz.org"));
}

QString Configuration::getLastFmUrl()
{
    return baseUrl(
        "SORVANEL_LASTFM_URL", "lastfmUrl", QStringLiteral("https://ws.audioscrobbler.com"));
}

QString Configuration::getDiscogsUrl()
{
    return baseUrl("SORVANEL_DISCOGS_URL", "discogsUrl", QStringLiteral("https://api.discogs.com"));
}

QString Configuration::getProxyUrl()
{
    // Off unless configured: with no store every shared read is a miss and nothing
    // is posted.
    const QString url = withoutTrailingSlashes(value("SORVANEL_PROXY_URL", "proxyUrl", QString()));
    return url.isEmpty() ? QString() : url + QLatin1Char('/');
}

QString Configuration::getWebsiteUrl()
{
    return baseUrl("SORVANEL_WEBSITE_URL", "websiteUrl", QLatin1String(Constants::WEBSITE));
}

QString Configuration::getLyricsScriptUrl()
{
    return value("SORVANEL_LYRICS_SCRIPT_URL", "lyricsScriptUrl", QString());
}

QString Configuration::getLrclibUrl()
{
    return baseUrl("SORVANEL_LRCLIB_URL", "lrclibUrl", QStringLiteral("https://lrclib.net"));
}

QString Configuration::getCoverArtArchiveUrl()
{
    return baseUrl("SORVANEL_COVERARTARCHIVE_URL",
                   "coverArtArchiveUrl",
                   QStringLiteral("https://coverartarchive.org"));
}

QString Configuration::getAcoustIdKey()
{
    return value(
        "SORVANEL_ACOUSTID_KEY", "acoustidKey", QLatin1String(Constants::ACOUSTID_API_KEY));
}

QString Configuration::getLastFmKey()
{
    return value("SORVANEL_LASTFM_KEY", "lastfmKey", QLatin1String(Constants::LASTFM_API_KEY));
}

QString Configuration::getDiscogsKey()
{
    return value(
        "SORVANEL_DISCOGS_KEY", "discogsKey", QLatin1String(Constants::DISCOGS_CONSUMER_KEY));
}

QString Configuration::getDiscogsSecret()
{
    return value("SORVANEL_DISCOGS_SECRET",
                 "discogsSecret",
                 QLatin1String(Constants::DISCOGS_CONSUMER_SECRET));
}

QString Configuration::getUserAgent()
{
    // The web site comes from getWebsiteUrl, so an overridden site is named instead of the
    // built-in one.
    return QLatin1String(Constants::NAME) + QLatin1Char('/') + QLatin1String(Constants::VERSION) +
           QStringLiteral(" ( ") + getWebsiteUrl() + QStringLiteral(" )");
}
