/*
 * Tests JSLyricsQueue against a local HTTP server. Environment variables point LRCLIB, the lyrics
 * script and the shared store at that server. Each test enqueues one Fix through run() and reads
 * back the message of the first processed or error signal. init gives every test a new Run, empty
 * "ly" and "js" local caches, no script or proxy override, and default answers of a 404 for
 * /api/get and an empty list for /api/search. The cache tests fix the order of the lookups: local
 * cache, then shared store, then script. The script tests use unrulyScript to show that a bad
 * script ends one fix with an error while the queue goes on.
 */
#include "http/localcache.h"
#include "http/sharedcache.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/track.h"
#include "services/enrichment/jslyricsqueue.h"
#include "services/httputils.h"
#include "support/modelbuilder.h"
#include "support/testhttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The run of the test under way.
Run *testRun = nullptr;

} // namespace

namespace {

// The paths the built-in script asks. Their request counts show whether, and how often, the
// network was used.
const QString getPath = QStringLiteral("/api/get");
const QString searchPath = QStringLiteral("/api/search");

// One LRCLIB record, as /api/get answers it and /api/search lists it.
QJsonObject record(const QString &artist,
                   const QString &title,
                   const QJsonValue &plain,
                   const QJsonValue &synced = QJsonValue::Null,
                   bool instrumental = false)
{
    // The album name and the duration of 201 seconds match what makeFix gives by default. plain
    // and synced are JSON values so that rows can pass Null for lyrics that are absent.
    return QJsonObject{{"id", 3396226},
                       {"name", title},
                       {"trackName", title},
                       {"artistName", artist},
                       {"albumName", "Cold Rivers"},
                       {"duration", 201.0},
                       {"instrumental", instrumental},
                       {"plainLyrics", plain},
                       {"syncedLyrics", synced}};
}

// QJsonDocument holds only an array or an object, so arrays are serialised as arrays and any other
// value as an object. A scalar would turn into an empty object here.
TestHttpResponse json(const QJsonValue &value, int status = 200)
{
    const QByteArray body = value.isArray()
                                ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return TestHttpResponse::withStatus(status, body, "application/json");
}

// A 404 with an LRCLIB-style error body. It makes the exact lookup miss, so the built-in script
// goes on to search.
TestHttpResponse notFound()
{
    return json(QJsonObject{{"code", 404},
                            {"name", "TrackNotFound"},
                            {"message", "Failed to find specified track"}},
                404);
}

// A script of the tests' own, misbehaving on request.
const QByteArray unrulyScript = R"JS(
function lyrics(result, artist, title, album, duration, base) {
    if (title === 'Silent')
        return;
    if (title === 'Throws')
        throw new Error('thrown by the script');
    if (title === 'Drops') {
        result.deleteLater();
        return;
    }
    if (title === 'Spins') {
        (function spin() {
            var xhr = new XMLHttpRequest();
            xhr.open('GET', base + '/spin?' + Math.random());
            xhr.send();
            setTimeout(spin, 20);
        })();
        return;
    }
    result.setData('words of ' + title);
}
)JS";

} // namespace

// The lyrics stage: its caches, the built-in script against LRCLIB-shaped answers,
// and scripts that misbehave.
class TestJSLyricsQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builtInScript_data();
    void builtInScript();
    void exactRequestNamesTheTrack();
    void localHitMakesNoRequest();
    void sharedStoreHitIsKeptLocally();
    void scriptAnswerIsShared_data();
    void scriptAnswerIsShared();
    void emptyAnswerIsAskedAgain();
    void sameNamesShareOneEntry();
    void misbehavingScripts_data();
    void misbehavingScripts();
    void spinningScriptStopsWithItsEngine();
    void unloadableScriptFailsAtOnce();

private:
    // Builds a track at "/music/<title>.mp3" with the given duration, an album "Cold Rivers" by
    // the artist, and a fix on them. The track is kept in tracks, and cleanup deletes it.
    Fix *makeFix(const QString &artist, const QString &title, int duration = 201);
    // The error message, or empty when the fix came out processed.
    QString run(JSLyricsQueue &queue, Fix *fix, int timeout = 15000);
    // Serves the script at a new path and points SORVANEL_LYRICS_SCRIPT_URL at it. The queue must
    // be built after this call.
    void useScript(const QByteArray &script);

    TestHttpServer server;
    // The tracks made by makeFix. They are deleted in cleanup, before the Run.
    QVector<Track *> tracks;
    // Counts up so that each useScript call gets its own path: /script1.js, then /script2.js, and
    // so on.
    int scriptCounter = 0;
};

void TestJSLyricsQueue::initTestCase()
{
    QVERIFY(server.isListening());
    // Set once for the whole suite, so every request the built-in script makes to LRCLIB reaches
    // the server.
    qputenv("SORVANEL_LRCLIB_URL", server.baseUrl().toUtf8());
}

void TestJSLyricsQueue::init()
{
    // makeFix reads testRun for its albums and artists, so it must exist before any fix is built.
    testRun = new Run();
    // Only tests that set these variables themselves get a script override or a shared store.
    qunsetenv("SORVANEL_LYRICS_SCRIPT_URL");
    qunsetenv("SORVANEL_PROXY_URL");
    // An answer stored by an earlier test would otherwise answer this test's fix without any
    // request.
    LocalCache::instance("ly")->clear();
    LocalCache::instance("js")->clear();
    server.clearRequests();
    // Drops any handler, so the default answers set next are what these paths return.
    server.setHandler(getPath, nullptr);
    server.setHandler(searchPath, nullptr);
    server.setDefaultResponse(getPath, notFound());
    server.setDefaultResponse(searchPath, json(QJsonArray{}));
}

void TestJSLyricsQueue::cleanup()
{
    qDeleteAll(tracks);
    tracks.clear();
    delete testRun;
    testRun = nullptr;
}

// The title also names the track's file, so fixes with different titles get different files.
Fix *TestJSLyricsQueue::makeFix(const QString &artist, const QString &title, int duration)
{
    Track *track = ModelBuilder::makeTrack(QStringLiteral("/music/%1.mp3").arg(title));
    track->setDuration(duration);
    tracks.append(track);
    Album *album = ModelBuilder::makeAlbum(
        testRun, QStringLiteral("cold-rivers"), QStringLiteral("Cold Rivers"), artist);
    // Artists and title are set on the fix itself, and the lookup key and the request names come
    // from them.
    Fix *fix = ModelBuilder::addFix(track, album, 1);
    fix->setArtists({testRun->artistNamed(artist)});
    fix->title = title;
    return fix;
}

QString TestJSLyricsQueue::run(JSLyricsQueue &queue, Fix *fix, int timeout)
{
    // The spies exist before enqueue, so a signal sent during enqueue itself, such as on a cache
    // hit, is still caught.
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(fix);
    // Waits until either signal arrives. Past the timeout the result is "no answer", which never
    // matches an expected error.
    if (!QTest::qWaitFor([&] { return processed.count() + failed.count() > 0; }, timeout))
        return QStringLiteral("no answer");
    // The second argument of the error signal is its message.
    if (!failed.isEmpty())
        return failed.first().at(1).toString();
    // Success means the first processed signal carries this very fix. Another object gives
    // "another object".
    return processed.first().at(0).value<QObject *>() == fix ? QString()
                                                             : QStringLiteral("another object");
}

void TestJSLyricsQueue::useScript(const QByteArray &script)
{
    // The counter makes each call's URL new within the process, for example "/script1.js".
    const QString path = QStringLiteral("/script%1.js").arg(++scriptCounter);
    server.setDefaultResponse(path, TestHttpResponse::ok(script, "application/javascript"));
    qputenv("SORVANEL_LYRICS_SCRIPT_URL", server.url(path).toEncoded());
}

// The columns are the answers of /api/get and /api/search, the lyrics the fix should end with, how
// many searches are expected, and a substring of the expected error (empty for none).
void TestJSLyricsQueue::builtInScript_data()
{
    QTest::addColumn<TestHttpResponse>("exact");
    QTest::addColumn<TestHttpResponse>("search");
    QTest::addColumn<QString>("lyrics");
    QTest::addColumn<int>("searches");
    QTest::addColumn<QString>("error");

    const QString words = QStringLiteral("First light on the water\nCold rivers run");
    // Plain lyrics from the exact lookup are taken as they are, and no search is made.
    QTest::addRow("exact hit") << json(record("Nadia Brel", "First Light", words))
                               << json(QJsonArray{}) << words << 0 << QString();
    // With no plain lyrics, the synced ones are used with their time tags removed: "[00:12.40]
    // First light on the water" becomes "First light on the water".
    QTest::addRow("exact hit, synchronised lyrics only")
        << json(record("Nadia Brel",
                       "First Light",
                       QJsonValue::Null,
                       "[00:12.40] First light on the water\n[00:17.05] Cold rivers run"))
        << json(QJsonArray{}) << words << 0 << QString();
    // An instrumental track comes out processed, with no lyrics and no search.
    QTest::addRow("instrumental")
        << json(record("Nadia Brel", "First Light", QJsonValue::Null, QJsonValue::Null, true))
        << json(QJsonArray{}) << QString() << 0 << QString();
    // Of the three search entries, the second wins even though the third matches exactly. So the
    // first fitting entry in the list is taken, and fitting ignores the case of the artist and the
    // "!" after the title.
    QTest::addRow("not found, then found by search")
        << notFound()
        << json(QJsonArray{record("Other Band", "First Light", "not these"),
                           record("NADIA BREL", "First Light!", words),
                           record("Nadia Brel", "First Light", "nor these")})
        << words << 1 << QString();
    // When no entry fits both artist and title, the fix ends with no lyrics and no error.
    QTest::addRow("search with no fitting entry")
        << notFound()
        << json(QJsonArray{record("Other Band", "First Light", "not these"),
                           record("Nadia Brel", "Last Light", "nor these")})
        << QString() << 1 << QString();
    // A server failure on the exact lookup ends the fix with an error that contains the status. No
    // search follows it.
    QTest::addRow("service failing") << TestHttpResponse::withStatus(500) << json(QJsonArray{})
                                     << QString() << 0 << "LRCLIB: 500";
}

void TestJSLyricsQueue::builtInScript()
{
    QFETCH(TestHttpResponse, exact);
    QFETCH(TestHttpResponse, search);
    QFETCH(QString, lyrics);
    QFETCH(int, searches);
    QFETCH(QString, error);

    server.setDefaultResponse(getPath, exact);
    server.setDefaultResponse(searchPath, search);
    Fix *fix = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("First Light"));

    JSLyricsQueue queue;
    const QString outcome = run(queue, fix);
    // When a row expects no error, the fix must come out processed. Otherwise only a substring of
    // the message is checked.
    if (error.isEmpty())
        QCOMPARE(outcome, QString());
    else
        QVERIFY2(outcome.contains(error), qPrintable(outcome));
    QCOMPARE(fix->lyrics, lyrics);
    // Every row makes exactly one exact lookup, whether it hits, misses or fails.
    QCOMPARE(server.requestCount(getPath), 1);
    QCOMPARE(server.requestCount(searchPath), searches);
    // The search is asked by the fix's own title and artist, decoded from the query.
    if (searches) {
        const QUrlQuery query = server.requests(searchPath).first().query;
        QCOMPARE(query.queryItemValue("track_name", QUrl::FullyDecoded),
                 QStringLiteral("First Light"));
        QCOMPARE(query.queryItemValue("artist_name", QUrl::FullyDecoded),
                 QStringLiteral("Nadia Brel"));
    }
}

void TestJSLyricsQueue::exactRequestNamesTheTrack()
{
    server.setDefaultResponse(getPath, json(record("Nadia Brel", "Don't Go", "Stay")));
    // The title has a typographic apostrophe and an "&", and the duration differs from the default
    // 201.
    Fix *fix = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Don’t Go & Stay"), 187);
    JSLyricsQueue queue;
    QCOMPARE(run(queue, fix), QString());

    const TestHttpRequest request = server.requests(getPath).value(0);
    QCOMPARE(request.query.queryItemValue("artist_name", QUrl::FullyDecoded),
             QStringLiteral("Nadia Brel"));
    // Typographic apostrophes become plain ones, as in every lookup.
    QCOMPARE(request.query.queryItemValue("track_name", QUrl::FullyDecoded),
             QStringLiteral("Don't Go & Stay"));
    QCOMPARE(request.query.queryItemValue("album_name", QUrl::FullyDecoded),
             QStringLiteral("Cold Rivers"));
    // The duration is sent in whole seconds: 187.
    QCOMPARE(request.query.queryItemValue("duration"), QStringLiteral("187"));
    // The script's request carries the same User-Agent as the rest of the program's HTTP requests.
    QCOMPARE(request.header("User-Agent"), HttpUtils::userAgent().toUtf8());
}

void TestJSLyricsQueue::localHitMakesNoRequest()
{
    Fix *fix = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("First Light"));
    // The local entry is keyed by LocalCache::hash of the UTF-8 lookup key. Filling it in advance
    // stands for an earlier run.
    LocalCache::instance("ly")->insert(LocalCache::hash(JSLyricsQueue::lookupKey(fix).toUtf8()),
                                       "Kept words");
    JSLyricsQueue queue;
    QCOMPARE(run(queue, fix), QString());
    QCOMPARE(fix->lyrics, QStringLiteral("Kept words"));
    // No request on any path: neither the script, nor LRCLIB, nor a store. The proxy stays unset
    // here.
    QCOMPARE(server.requestCount(), 0);
}

void TestJSLyricsQueue::sharedStoreHitIsKeptLocally()
{
    // With a proxy URL set, the queue asks the shared store below "/store" before it runs the
    // script.
    qputenv("SORVANEL_PROXY_URL", server.baseUrl().toUtf8() + "/store");
    Fix *fix = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("First Light"));
    const QString key = JSLyricsQueue::lookupKey(fix);
    // This SharedCache only works out the path the queue will fetch: the base, group "ly" and the
    // hashed lookup key.
    SharedCache store;
    store.setBaseUrl(server.baseUrl() + "/store/");
    store.setGroup("ly");
    const QString storedPath = store.valueUrl(SharedCache::hash(key)).path();
    server.setDefaultResponse(storedPath, TestHttpResponse::ok("Shared words"));

    JSLyricsQueue queue;
    QCOMPARE(run(queue, fix), QString());
    QCOMPARE(fix->lyrics, QStringLiteral("Shared words"));
    // One fetch from the store, no LRCLIB lookup, and the shared words copied into the local cache
    // under the local hash of the same key.
    QCOMPARE(server.requestCount(storedPath), 1);
    QCOMPARE(server.requestCount(getPath), 0);
    QCOMPARE(LocalCache::instance("ly")->value(LocalCache::hash(key.toUtf8())),
             QByteArray("Shared words"));
}

void TestJSLyricsQueue::scriptAnswerIsShared_data()
{
    QTest::addColumn<TestHttpResponse>("exact");
    // The number of POSTs to the store that are expected.
    QTest::addColumn<int>("posts");
    QTest::addRow("lyrics found") << json(record("Nadia Brel", "Second Wind", "Words")) << 1;
    QTest::addRow("nothing found") << notFound() << 0;
}

void TestJSLyricsQueue::scriptAnswerIsShared()
{
    QFETCH(TestHttpResponse, exact);
    QFETCH(int, posts);
    qputenv("SORVANEL_PROXY_URL", server.baseUrl().toUtf8() + "/store");
    server.setDefaultResponse(getPath, exact);
    // Answers the store's POST, and would answer any GET for an unknown value.
    server.setDefaultResponse("/store/", TestHttpResponse::ok("stored"));
    Fix *fix = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Second Wind"));

    JSLyricsQueue queue;
    QCOMPARE(run(queue, fix), QString());
    if (posts) {
        // The POST may arrive after processed, so the count is polled.
        QTRY_COMPARE(server.requestCount("/store/"), 1);
        const TestHttpRequest post = server.requests("/store/").first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.body, QByteArray("Words"));
        // The stored value is addressed by group "ly" and the shared hash of the lookup key, and
        // the lyrics go as a text/plain body.
        QCOMPARE(post.query.queryItemValue("g"), QStringLiteral("ly"));
        QCOMPARE(post.query.queryItemValue("h"), SharedCache::hash(JSLyricsQueue::lookupKey(fix)));
        QCOMPARE(post.header("Content-Type"), QByteArray("text/plain"));
    } else {
        // A later request shows the stage is done with the network.
        JSLyricsQueue other;
        LocalCache::instance("ly")->clear();
        // A whole later run with a fresh queue gives a late POST time to arrive before the count
        // is checked.
        QCOMPARE(run(other, makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Other"))),
                 QString());
        QCOMPARE(server.requestCount("/store/"), 0);
    }
}

void TestJSLyricsQueue::emptyAnswerIsAskedAgain()
{
    // With the default 404 and the empty search, this fix ends with no lyrics.
    Fix *fix = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Unknown Song"));
    JSLyricsQueue queue;
    QCOMPARE(run(queue, fix), QString());
    QVERIFY(fix->lyrics.isEmpty());
    LocalCache *cache = LocalCache::instance("ly");
    const QByteArray localKey = LocalCache::hash(JSLyricsQueue::lookupKey(fix).toUtf8());
    // Stored, and empty.
    QVERIFY(QFileInfo::exists(cache->cachePath(localKey)));
    QVERIFY(cache->possiblyStaleValue(localKey).isEmpty());

    // The next run treats it as a miss.
    JSLyricsQueue next;
    // A new queue asks /api/get again, so both runs together make two requests. The empty entry
    // counts as a miss.
    QCOMPARE(run(next, fix), QString());
    QCOMPARE(server.requestCount(getPath), 2);
}

void TestJSLyricsQueue::sameNamesShareOneEntry()
{
    server.setDefaultResponse(getPath, json(record("Nadia Brel", "Don't Go", "Stay with me")));
    Fix *typographic = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Don’t Go"));
    Fix *plain = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Don't Go"));
    // The typographic and the plain apostrophe give the same lookup key, so both titles share one
    // cache entry.
    QCOMPARE(JSLyricsQueue::lookupKey(typographic), JSLyricsQueue::lookupKey(plain));

    JSLyricsQueue queue;
    QCOMPARE(run(queue, typographic), QString());
    QCOMPARE(run(queue, plain), QString());
    QCOMPARE(plain->lyrics, QStringLiteral("Stay with me"));
    // The second fix is answered from the entry the first one stored, with no second request.
    QCOMPARE(server.requestCount(getPath), 1);
}

void TestJSLyricsQueue::misbehavingScripts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("error");
    // Each title takes its own branch of unrulyScript. "Silent" returns without answering, so the
    // error names the 1000 ms timeout set in the test, given as 1 second.
    QTest::addRow("never answers") << "Silent"
                                   << "gave no answer within 1 second";
    // The exception's message reaches the error signal.
    QTest::addRow("throws") << "Throws"
                            << "thrown by the script";
    // The result offers nothing beyond its two answers.
    QTest::addRow("tries to throw its result away") << "Drops"
                                                    << "deleteLater";
}

void TestJSLyricsQueue::misbehavingScripts()
{
    QFETCH(QString, title);
    QFETCH(QString, error);
    useScript(unrulyScript);
    JSLyricsQueue queue;
    // A 1 second timeout lets "Silent" fail well within run()'s wait of 15 seconds.
    queue.setAnswerTimeout(1000);

    const QString outcome = run(queue, makeFix(QStringLiteral("Nadia Brel"), title));
    QVERIFY2(outcome.contains(error), qPrintable(outcome));
    // The run goes on: the next fix is answered.
    Fix *next = makeFix(QStringLiteral("Nadia Brel"), QStringLiteral("Fine"));
    QCOMPARE(run(queue, next), QString());
    QCOMPARE(next->lyrics, QStringLiteral("words of Fine"));
}

void TestJSLyricsQueue::spinningScriptStopsWithItsEngine()
{
    useScript(unrulyScript);
    JSLyricsQueue queue;
    queue.setAnswerTimeout(1000);
    // "Spins" never answers, and it keeps sending a request to /spin every 20 ms until it is
    // stopped.
    const QString outcome = run(queue, makeFix(QStringLiteral("Nadia Brel"), "Spins"));
    QVERIFY2(outcome.contains("gave no answer"), qPrintable(outcome));
    QVERIFY(server.requestCount("/spin") > 1);

    // The count is taken only after one later fix, and a second fix must leave it unchanged. So
    // nothing from the spinning script is still running.
    QCOMPARE(run(queue, makeFix(QStringLiteral("Nadia Brel"), "Fine")), QString());
    const int spins = server.requestCount("/spin");
    QCOMPARE(run(queue, makeFix(QStringLiteral("Nadia Brel"), "Fine Again")), QString());
    QCOMPARE(server.requestCount("/spin"), spins);
}

void TestJSLyricsQueue::unloadableScriptFailsAtOnce()
{
    // A path the server has no answer set for, so the script cannot be loaded.
    qputenv("SORVANEL_LYRICS_SCRIPT_URL", server.url("/missing.js").toEncoded());
    JSLyricsQueue queue;
    // Far beyond what the test waits: the failure to load ends the fix.
    queue.setAnswerTimeout(60000);
    // run() waits 10 seconds while the answer timeout is 60, so the exact message can only come
    // from the failure to load.
    QCOMPARE(run(queue, makeFix(QStringLiteral("Nadia Brel"), "First Light"), 10000),
             QStringLiteral("Cannot load JS"));
}

QTEST_GUILESS_MAIN(TestJSLyricsQueue)
#include "tst_jslyricsqueue.moc"
