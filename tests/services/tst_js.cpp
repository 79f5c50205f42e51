/*
 * Tests the JS script engine against bundles served by TestHttpServer. A test loads a bundle,
 * calls one of its functions with a JSResult, and checks the string, error or JSON signals that
 * come back. init gives every test a fresh bundle address and empties the "js" cache, so an
 * earlier test's bundle is never reused. readyEngine waits for initialized before handing out an
 * engine. call waits up to ten seconds for the first string or error, and one Answer per call
 * records everything the result emitted. The tests cover results, timers, loading failures and
 * retries, the hour-long caching of bundles and fetched pages, interrupting looping code, the URL
 * schemes XMLHttpRequest accepts, and what a script can see of the application.
 */
#include "http/http.h"
#include "http/localcache.h"
#include "services/httputils.h"
#include "services/script/js.h"
#include "services/script/jsdiskcache.h"
#include "services/script/jsresult.h"
#include "support/testhttpserver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// What one call's result said.
struct Answer : QObject
{
    // Collects what the result emits: every string and error, and JSON documents only when
    // wantJson is set. The lambdas use this as their context, so they are disconnected once the
    // Answer is deleted.
    explicit Answer(JSResult *result, bool wantJson = false)
    {
        connect(result, &JSResult::string, this, [this](const QString &text) { strings << text; });
        connect(result, &JSResult::error, this, [this](const QString &text) { errors << text; });
        if (wantJson)
            connect(
                result, &JSResult::json, this, [this](const QJsonDocument &doc) { docs << doc; });
    }

    // Leaves docs out, so a wait on count() ends at the first string or error, never at a json
    // signal alone.
    int count() const { return strings.size() + errors.size(); }

    QStringList strings;
    QStringList errors;
    QList<QJsonDocument> docs;
};

// Formats a time as an HTTP date with English names whatever the system locale; 1 Jan 1970 00:00
// UTC gives "Thu, 01 Jan 1970 00:00:00 GMT".
QString httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

// Scripts of the tests' own, served as bundles.
const QByteArray testScript = R"JS(
function echo(result, text) { result.setData(text); }
function answerUndefined(result) { result.setData(undefined); }
function answerObject(result) { result.setData({artist: 'Nadia Brel', tracks: [1, 2]}); }
function answerDate(result) { result.setData(new Date(0)); }
function fail(result) { result.setError('no lyrics here'); }
function throws(result) { throw new Error('thrown on purpose'); }
function hang(result) { while (true) {} }
function later(result) {
    var started = Date.now();
    setTimeout(function (a, b) { result.setData((a + b) + ' after ' + (Date.now() - started)); },
               100, 1, 2);
}
function cleared(result) {
    var first = setTimeout(function () { result.setData('first'); }, 100);
    setTimeout(function () { result.setData('second'); }, 300);
    clearTimeout(first);
}
function fetch(result, url) {
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
        if (xhr.readyState === 4)
            result.setData(JSON.stringify({status: xhr.status, text: xhr.responseText,
                                           agent: xhr.getResponseHeader('x-agent')}));
    };
    xhr.open('GET', url);
    xhr.send();
}
function arm(result) {
    global.fired = false;
    result.setData(setTimeout(function () { global.fired = true; }, 300));
}
function disarm(result, id) { clearTimeout(id); result.setData('tried'); }
function check(result) { setTimeout(function () { result.setData(String(global.fired)); }, 500); }
function reach(result) {
    result.setData(JSON.stringify({
        names: Object.getOwnPropertyNames(global),
        qt: typeof Qt,
        resultKeys: Object.keys(result).filter(function (k) { return typeof result[k] !== 'function'; }),
        resultParent: typeof result.parent
    }));
}
var notAFunction = 1;
)JS";

} // namespace

// The script engine against scripts served by a local server.
class TestJS : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void answers_data();
    void answers();
    void jsonAnswers();
    void timers();
    void clearedTimerNeverFires();
    void callBeforeTheBundleIsReady();
    void failedLoadIsRetried();
    void bundleIsCachedForAnHour_data();
    void bundleIsCachedForAnHour();
    void builtInScriptLoadsFromResources();
    void throwingBundleIsNotReady();
    void loopingCodeIsInterrupted();
    void onlyHttpAndHttps_data();
    void onlyHttpAndHttps();
    void requestsCarryTheAgentAndAreCached();
    void nothingOfTheApplicationIsReachable();
    void anotherEngineCannotClearATimer();
    void diskCacheKeepsWhatExpiredAnHour();

private:
    // A ready engine running the test script.
    std::unique_ptr<JS> readyEngine();
    // Calls name on js with args and waits for the answer.
    std::unique_ptr<Answer>
    call(JS &js, const QString &name, const QList<QJSValue> &args = {}, bool wantJson = false);

    TestHttpServer server;
    // Numbers each test's bundle path, /bundle1.js, /bundle2.js and so on, and gives later tests
    // their own /agentN and /expiredN paths.
    int bundleCounter = 0;
    QUrl bundleUrl;
};

void TestJS::initTestCase()
{
    QVERIFY(server.isListening());
    qunsetenv("SORVANEL_PROXY_URL");
    // With retries off, the second request in failedLoadIsRetried comes from the engine itself and
    // not from Http repeating the first.
    Http::instance().setMaxRetries(0);
}

void TestJS::init()
{
    // Emptied so a bundle kept by an earlier test cannot lower this test's request counts.
    LocalCache::instance("js")->clear();
    server.clearRequests();
    // A fresh address each time: the engines' disk cache outlives the tests.
    bundleUrl = server.url(QStringLiteral("/bundle%1.js").arg(++bundleCounter));
    server.setDefaultResponse(bundleUrl.path(),
                              TestHttpResponse::ok(testScript, "application/javascript"));
}

// Returns null when initialized does not come within five seconds, which callers catch with
// QVERIFY. The spy is attached before initialize() so an early emission is not lost.
std::unique_ptr<JS> TestJS::readyEngine()
{
    auto js = std::make_unique<JS>();
    QSignalSpy initialized(js.get(), &JS::initialized);
    js->initialize(bundleUrl);
    if (!initialized.wait(5000))
        return nullptr;
    return js;
}

std::unique_ptr<Answer>
TestJS::call(JS &js, const QString &name, const QList<QJSValue> &args, bool wantJson)
{
    // The engine is passed as the result's parent.
    auto *result = new JSResult(&js);
    auto answer = std::make_unique<Answer>(result, wantJson);
    // callFunction must hand back the very result it was given; anything else is recorded as an
    // error.
    if (js.callFunction(result, name, args) != result)
        answer->errors << QStringLiteral("callFunction returned another result");
    // A missing answer also becomes an error, so the test fails on its comparisons instead of
    // hanging.
    if (!QTest::qWaitFor([&] { return answer->count() > 0; }, 10000))
        answer->errors << QStringLiteral("no answer");
    return answer;
}

// Every row passes "words" as the only argument. undefined arrives as one empty string rather than
// nothing. Errors are matched by substring, so "is not callable" and "nowhere" only need to appear
// somewhere in the engine's message.
void TestJS::answers_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QString>("error");

    QTest::addRow("text") << "echo" << QStringList{"words"} << QString();
    QTest::addRow("undefined is an empty text")
        << "answerUndefined" << QStringList{""} << QString();
    QTest::addRow("an error") << "fail" << QStringList() << "no lyrics here";
    QTest::addRow("a throwing function") << "throws" << QStringList() << "thrown on purpose";
    QTest::addRow("a name that is no function")
        << "notAFunction" << QStringList() << "is not callable";
    QTest::addRow("an unknown name") << "nowhere" << QStringList() << "nowhere";
}

void TestJS::answers()
{
    QFETCH(QString, function);
    QFETCH(QStringList, strings);
    QFETCH(QString, error);

    auto js = readyEngine();
    QVERIFY(js);
    const auto answer = call(*js, function, {QJSValue(QStringLiteral("words"))});
    QCOMPARE(answer->strings, strings);
    if (error.isEmpty()) {
        QVERIFY(answer->errors.isEmpty());
    } else {
        QCOMPARE(answer->errors.size(), 1);
        QVERIFY2(answer->errors.first().contains(error), qPrintable(answer->errors.first()));
    }
}

// answerObject sets a plain object, which arrives as one JSON document with the artist text and a
// two-element tracks array.
void TestJS::jsonAnswers()
{
    auto js = readyEngine();
    QVERIFY(js);
    const auto object = call(*js, QStringLiteral("answerObject"), {}, true);
    QCOMPARE(object->docs.size(), 1);
    QCOMPARE(object->docs.first().object().value("artist").toString(),
             QStringLiteral("Nadia Brel"));
    QCOMPARE(object->docs.first().object().value("tracks").toArray().size(), 2);

    // A date is an object, but no JSON document.
    const auto empty = call(*js, QStringLiteral("answerDate"), {}, true);
    QVERIFY(empty->docs.isEmpty());
    QCOMPARE(empty->errors, QStringList{"Cannot parse JSON"});
}

// later arms a 100 ms timer with extra arguments 1 and 2 and reports their sum and the elapsed
// milliseconds, e.g. "3 after 101". Split on spaces, that gives 3, after and 101; the elapsed part
// must be at least 90.
void TestJS::timers()
{
    auto js = readyEngine();
    QVERIFY(js);
    const auto answer = call(*js, QStringLiteral("later"));
    QCOMPARE(answer->strings.size(), 1);
    // f(1, 2), a tenth of a second later.
    const QStringList parts = answer->strings.first().split(' ');
    QCOMPARE(parts.value(0), QStringLiteral("3"));
    QVERIFY2(parts.value(2).toInt() >= 90, qPrintable(answer->strings.first()));
}

// cleared arms timers at 100 and 300 ms and clears the first. Since call returns on the first
// answer, a result of only "second" shows the first never fired.
void TestJS::clearedTimerNeverFires()
{
    auto js = readyEngine();
    QVERIFY(js);
    const auto answer = call(*js, QStringLiteral("cleared"));
    QCOMPARE(answer->strings, QStringList{"second"});
}

void TestJS::callBeforeTheBundleIsReady()
{
    // The bundle's first byte is held back for 1500 ms, so echo is called while loading is still
    // under way.
    server.setDefaultResponse(
        bundleUrl.path(),
        TestHttpResponse::ok(testScript, "application/javascript").delayFirstByte(1500));
    JS js;
    js.initialize(bundleUrl);
    // Called at once: the answer comes once the bundle is there, unasked again.
    const auto answer = call(js, QStringLiteral("echo"), {QJSValue(QStringLiteral("patience"))});
    QCOMPARE(answer->strings, QStringList{"patience"});
    QCOMPARE(server.requestCount(bundleUrl.path()), 1);
}

void TestJS::failedLoadIsRetried()
{
    // Only the first request is answered with 503; after that the default answer, the test script,
    // applies again.
    server.enqueue(bundleUrl.path(), TestHttpResponse::withStatus(503));
    JS js;
    QSignalSpy failed(&js, &JS::initFailed);
    js.initialize(bundleUrl);
    const auto answer = call(js, QStringLiteral("echo"), {QJSValue(QStringLiteral("again"))});
    // initFailed comes once with "Cannot load JS", and the pending echo is still answered after
    // the engine loads the bundle a second time.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Cannot load JS"));
    QCOMPARE(answer->strings, QStringList{"again"});
    QCOMPARE(server.requestCount(bundleUrl.path()), 2);
}

void TestJS::bundleIsCachedForAnHour_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("requests");
    QTest::addRow("a script is kept") << testScript << 1;
    QTest::addRow("an empty answer is not") << QByteArray() << 2;
}

// Two engines in turn initialize from the same address. A script body is kept in the "js" cache,
// so the second engine makes no request. An empty body is not kept, so both engines ask. The spies
// count initialized and initFailed together, so the loop ends whichever comes.
void TestJS::bundleIsCachedForAnHour()
{
    QFETCH(QByteArray, body);
    QFETCH(int, requests);
    server.setDefaultResponse(bundleUrl.path(),
                              TestHttpResponse::ok(body, "application/javascript"));
    for (int i = 0; i < 2; ++i) {
        JS js;
        QSignalSpy initialized(&js, &JS::initialized);
        QSignalSpy failed(&js, &JS::initFailed);
        js.initialize(bundleUrl);
        QTRY_COMPARE(initialized.count() + failed.count(), 1);
    }
    QCOMPARE(server.requestCount(bundleUrl.path()), requests);
    QCOMPARE(LocalCache::instance("js")->getMaxSeconds(), 3600u);
}

// A qrc: address is read from the application's resources, so the engine becomes ready without any
// server request.
void TestJS::builtInScriptLoadsFromResources()
{
    JS js;
    QSignalSpy initialized(&js, &JS::initialized);
    js.initialize(QUrl(QStringLiteral("qrc:/lyrics.js")));
    QVERIFY(initialized.wait(5000));
    QVERIFY(js.isReady());
    QCOMPARE(server.requestCount(), 0);
}

// Top-level code that throws fails initialization with the thrown message, and the engine stays
// not ready even though ok was defined before the throw. The warning it logs is expected.
void TestJS::throwingBundleIsNotReady()
{
    server.setDefaultResponse(bundleUrl.path(),
                              TestHttpResponse::ok("function ok() {}\nthrow new Error('broken');",
                                                   "application/javascript"));
    JS js;
    QSignalSpy failed(&js, &JS::initFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error.*broken"));
    js.initialize(bundleUrl);
    QVERIFY(failed.wait(5000));
    QVERIFY(failed.first().first().toString().contains("broken"));
    QVERIFY(!js.isReady());
}

// With a 300 ms limit, the endless loop in hang must end as one error well within five seconds.
void TestJS::loopingCodeIsInterrupted()
{
    auto js = readyEngine();
    QVERIFY(js);
    js->setTimeLimit(300);
    QElapsedTimer clock;
    clock.start();
    const auto hung = call(*js, QStringLiteral("hang"));
    QCOMPARE(hung->errors.size(), 1);
    QVERIFY(clock.elapsed() < 5000);
    // The engine goes on serving.
    const auto after = call(*js, QStringLiteral("echo"), {QJSValue(QStringLiteral("still here"))});
    QCOMPARE(after->strings, QStringList{"still here"});
}

// Each address uses a scheme other than http or https.
void TestJS::onlyHttpAndHttps_data()
{
    QTest::addColumn<QString>("url");
    QTest::addRow("a local file") << "file:///etc/hostname";
    QTest::addRow("a resource") << "qrc:/lyrics.js";
    QTest::addRow("inline data") << "data:text/plain,secret";
    QTest::addRow("ftp") << "ftp://127.0.0.1/";
}

void TestJS::onlyHttpAndHttps()
{
    QFETCH(QString, url);
    auto js = readyEngine();
    QVERIFY(js);
    // For every one of them fetch must see status 0 and empty text, so nothing at these addresses
    // reaches the script.
    const auto answer = call(*js, QStringLiteral("fetch"), {QJSValue(url)});
    QCOMPARE(answer->strings.size(), 1);
    const QJsonObject reply = QJsonDocument::fromJson(answer->strings.first().toUtf8()).object();
    QCOMPARE(reply.value("status").toInt(), 0);
    QCOMPARE(reply.value("text").toString(), QString());
}

void TestJS::requestsCarryTheAgentAndAreCached()
{
    const QString path = QStringLiteral("/agent%1").arg(bundleCounter);
    // Sends the request's User-Agent back as X-Agent, which fetch reads with getResponseHeader.
    // The script can therefore report the agent its own request carried.
    server.setHandler(path, [](const TestHttpRequest &request) {
        return TestHttpResponse::ok("seen").header("X-Agent", request.header("User-Agent"));
    });
    auto js = readyEngine();
    QVERIFY(js);
    for (int i = 0; i < 2; ++i) {
        const auto answer =
            call(*js, QStringLiteral("fetch"), {QJSValue(server.url(path).toString())});
        const QJsonObject reply =
            QJsonDocument::fromJson(answer->strings.value(0).toUtf8()).object();
        QCOMPARE(reply.value("status").toInt(), 200);
        QCOMPARE(reply.value("text").toString(), QStringLiteral("seen"));
        QCOMPARE(reply.value("agent").toString(), HttpUtils::userAgent());
    }
    // The second answer came from the engine's disk cache.
    QCOMPARE(server.requestCount(path), 1);
}

// reach reports the global object's own names, typeof Qt, the keys of result that aren't
// functions, and typeof result.parent. The names a bare QJSEngine already has and the script's own
// top-level names are removed; the rest, sorted, must be exactly these seven.
void TestJS::nothingOfTheApplicationIsReachable()
{
    auto js = readyEngine();
    QVERIFY(js);
    const auto answer = call(*js, QStringLiteral("reach"));
    const QJsonObject seen = QJsonDocument::fromJson(answer->strings.value(0).toUtf8()).object();
    QCOMPARE(seen.value("qt").toString(), QStringLiteral("undefined"));
    // Beyond the language's own objects and the script's: the timers, the request
    // object, console.
    QJSEngine plain;
    const QStringList standard =
        plain.evaluate("Object.getOwnPropertyNames(this)").toVariant().toStringList();
    const QStringList own{"arm",
                          "disarm",
                          "check",
                          "answerDate",
                          "answerObject",
                          "answerUndefined",
                          "cleared",
                          "echo",
                          "fail",
                          "fetch",
                          "hang",
                          "later",
                          "notAFunction",
                          "reach",
                          "throws"};
    QStringList extra;
    for (const QJsonValue &name : seen.value("names").toArray()) {
        if (!standard.contains(name.toString()) && !own.contains(name.toString()))
            extra << name.toString();
    }
    extra.sort();
    QCOMPARE(extra,
             (QStringList{"XMLHttpRequest",
                          "clearTimeout",
                          "console",
                          "global",
                          "print",
                          "setTimeout",
                          "setTimeoutQt"}));
    // The result shows no data of its owner, and no way to it.
    QCOMPARE(seen.value("resultParent").toString(), QStringLiteral("undefined"));
    // objectName, the one non-function key left, is QObject's own property.
    QCOMPARE(seen.value("resultKeys").toArray(), QJsonArray{"objectName"});
}

// The id from setTimeout in the first engine is handed as text to the second engine's
// clearTimeout. check in the first engine, 500 ms later, must still see the 300 ms timer as fired.
void TestJS::anotherEngineCannotClearATimer()
{
    auto first = readyEngine();
    auto second = readyEngine();
    QVERIFY(first && second);
    const auto armed = call(*first, QStringLiteral("arm"));
    QCOMPARE(armed->strings.size(), 1);
    const auto tried = call(*second, QStringLiteral("disarm"), {QJSValue(armed->strings.first())});
    QCOMPARE(tried->strings, QStringList{"tried"});
    const auto fired = call(*first, QStringLiteral("check"));
    QCOMPARE(fired->strings, QStringList{"true"});
}

void TestJS::diskCacheKeepsWhatExpiredAnHour()
{
    QNetworkCacheMetaData metaData;
    metaData.setUrl(QUrl("http://example.org/x"));
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-1);
    metaData.setExpirationDate(past);
    metaData.setRawHeaders({{"Cache-Control", "no-cache"},
                            {"Expires", httpDate(past).toLatin1()},
                            {"Pragma", "no-cache"},
                            {"Content-Type", "text/plain"}});
    const QNetworkCacheMetaData fixed = JSDiskCache::fixMetaData(metaData);
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(fixed.expirationDate());
    QVERIFY2(left > 3590 && left <= 3600, qPrintable(QString::number(left)));
    QCOMPARE(fixed.rawHeaders(),
             (QNetworkCacheMetaData::RawHeaderList{{"Content-Type", "text/plain"}}));

    // Through a script: an answer that says it expired yesterday is asked for once.
    const QString path = QStringLiteral("/expired%1").arg(bundleCounter);
    server.setDefaultResponse(
        path, TestHttpResponse::ok("stale").header("Expires", httpDate(past).toLatin1()));
    auto js = readyEngine();
    QVERIFY(js);
    for (int i = 0; i < 2; ++i) {
        const auto answer =
            call(*js, QStringLiteral("fetch"), {QJSValue(server.url(path).toString())});
        QVERIFY(answer->strings.value(0).contains("stale"));
    }
    QCOMPARE(server.requestCount(path), 1);
}

QTEST_GUILESS_MAIN(TestJS)
#include "tst_js.moc"
