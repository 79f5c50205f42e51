/*
 * Checks how Configuration resolves each service address and key: a non-empty environment variable
 * beats a non-empty value in the default QSettings store, which beats the built-in default. The
 * tests set and clear variables with qputenv and qunsetenv and write the store through
 * QSettings(), whose location comes from the names set in initTestCase, so that slot must run
 * first. A data table pairs each getter with its variable, settings key and built-in value, and
 * separate checks cover trailing slashes, the proxy address and where the settings file lives.
 */
#include "base/configuration.h"
#include "base/constants.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

using Getter = QString (*)();
// Registers the function-pointer type so that it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Getter)

// Where each address and key comes from: the environment wins over the settings
// store, which wins over the built-in default.
class TestConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void precedence_data();
    void precedence();
    void baseAddressesLoseTrailingSlashes();
    void sharedStoreIsOffByDefault_data();
    void sharedStoreIsOffByDefault();
    void settingsFileLocation();
};

// A default-constructed QSettings picks its file from these names, so every slot below writes to
// the store the getters are expected to read.
void TestConfiguration::initTestCase()
{
    QCoreApplication::setOrganizationName(Constants::ORG_NAME);
    QCoreApplication::setApplicationName(Constants::NAME);
}

void TestConfiguration::precedence_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("settingsKey");
    // The value each getter must return when neither source is set; the lyrics script row has an
    // empty one, so it has no fallback at all.
    QTest::addColumn<QString>("builtIn");

    QTest::addRow("AcoustID address")
        << &Configuration::getAcoustIdUrl << QByteArray("SORVANEL_ACOUSTID_URL")
        << "services/acoustidUrl"
        << "https://api.acoustid.org";
    QTest::addRow("MusicBrainz address")
        << &Configuration::getMusicBrainzUrl << QByteArray("SORVANEL_MUSICBRAINZ_URL")
        << "services/musicbrainzUrl"
        << "https://musicbrainz.org";
    QTest::addRow("Last.fm address")
        << &Configuration::getLastFmUrl << QByteArray("SORVANEL_LASTFM_URL") << "services/lastfmUrl"
        << "https://ws.audioscrobbler.com";
    QTest::addRow("Discogs address") << &Configuration::getDiscogsUrl
                                     << QByteArray("SORVANEL_DISCOGS_URL") << "services/discogsUrl"
                                     << "https://api.discogs.com";
    QTest::addRow("web site") << &Configuration::getWebsiteUrl << QByteArray("SORVANEL_WEBSITE_URL")
                              << "services/websiteUrl" << QString(Constants::WEBSITE);
    QTest::addRow("lyrics script")
        << &Configuration::getLyricsScriptUrl << QByteArray("SORVANEL_LYRICS_SCRIPT_URL")
        << "services/lyricsScriptUrl" << QString();
    QTest::addRow("LRCLIB address")
        << &Configuration::getLrclibUrl << QByteArray("SORVANEL_LRCLIB_URL") << "services/lrclibUrl"
        << "https://lrclib.net";
    QTest::addRow("Cover Art Archive address")
        << &Configuration::getCoverArtArchiveUrl << QByteArray("SORVANEL_COVERARTARCHIVE_URL")
        << "services/coverArtArchiveUrl"
        << "https://coverartarchive.org";
    QTest::addRow("AcoustID key") << &Configuration::getAcoustIdKey
                                  << QByteArray("SORVANEL_ACOUSTID_KEY") << "services/acoustidKey"
                                  << QString(Constants::ACOUSTID_API_KEY);
    QTest::addRow("Last.fm key") << &Configuration::getLastFmKey
                                 << QByteArray("SORVANEL_LASTFM_KEY") << "services/lastfmKey"
                                 << QString(Constants::LASTFM_API_KEY);
    QTest::addRow("Discogs key") << &Configuration::getDiscogsKey
                                 << QByteArray("SORVANEL_DISCOGS_KEY") << "services/discogsKey"
                                 << QString(Constants::DISCOGS_CONSUMER_KEY);
    QTest::addRow("Discogs secret")
        << &Configuration::getDiscogsSecret << QByteArray("SORVANEL_DISCOGS_SECRET")
        << "services/discogsSecret" << QString(Constants::DISCOGS_CONSUMER_SECRET);
}

void TestConfiguration::precedence()
{
    QFETCH(Getter, getter);
    QFETCH(QByteArray, variable);
    QFETCH(QString, settingsKey);
    QFETCH(QString, builtIn);

    // Starts with neither source set, then adds the store, then the environment, checking after
    // each step that the higher source wins.
    qunsetenv(variable.constData());
    QSettings().remove(settingsKey);
    QCOMPARE(getter(), builtIn);

    QSettings().setValue(settingsKey, "http://from-settings");
    QCOMPARE(getter(), QString("http://from-settings"));

    qputenv(variable.constData(), "http://127.0.0.1:8080");
    QCOMPARE(getter(), QString("http://127.0.0.1:8080"));

    // An empty value anywhere means "not set here".
    qputenv(variable.constData(), "");
    // With the variable present but empty, resolution falls through to the stored value; once that
    // is emptied too, the built-in value comes back.
    QCOMPARE(getter(), QString("http://from-settings"));
    QSettings().setValue(settingsKey, "");
    QCOMPARE(getter(), builtIn);

    // Clears both sources so that later rows and slots see the built-in values again.
    qunsetenv(variable.constData());
    QSettings().remove(settingsKey);
}

void TestConfiguration::baseAddressesLoseTrailingSlashes()
{
    qputenv("SORVANEL_LASTFM_URL", "http://127.0.0.1:8080/");
    QCOMPARE(Configuration::getLastFmUrl(), QString("http://127.0.0.1:8080"));
    qunsetenv("SORVANEL_LASTFM_URL");
}

// Unlike the base addresses, the proxy address has no built-in value and gains a trailing slash
// when it comes from the environment, while a stored value that already ends in a slash is
// returned unchanged.
void TestConfiguration::sharedStoreIsOffByDefault_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    QTest::addRow("not configured") << QByteArray() << QString() << QString();
    QTest::addRow("from the environment, slash added")
        << QByteArray("http://127.0.0.1:9000") << QString() << "http://127.0.0.1:9000/";
    QTest::addRow("from the settings, slash kept") << QByteArray() << "http://store.example/cache/"
                                                   << "http://store.example/cache/";
}

void TestConfiguration::sharedStoreIsOffByDefault()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, settings);
    QFETCH(QString, expected);

    // An empty QByteArray or QString in a row counts as unset, so the "not configured" row has
    // both sources empty.
    qputenv("SORVANEL_PROXY_URL", environment);
    QSettings().setValue("services/proxyUrl", settings);
    QCOMPARE(Configuration::getProxyUrl(), expected);
    qunsetenv("SORVANEL_PROXY_URL");
    QSettings().remove("services/proxyUrl");
}

// The expected path is built from XDG_CONFIG_HOME plus folder and file names matching the names
// set in initTestCase, so the check depends on that variable being set when the test runs.
void TestConfiguration::settingsFileLocation()
{
    // What the README tells users to edit.
    QCOMPARE(QSettings().fileName(),
             qEnvironmentVariable("XDG_CONFIG_HOME") + "/Sorvanel/Sorvanel.conf");
}

// Creates a QCoreApplication without a GUI and runs the private slots in order, initTestCase
// first, each _data slot filling the rows of its test.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
