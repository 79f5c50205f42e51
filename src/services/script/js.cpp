/*
 * Hosts a script bundle in a QJSEngine. initialize() drops any previous engine, builds a fresh one
 * with timers and a restricted XMLHttpRequest, then gets the bundle from resources or over HTTP
 * and evaluates it. guardedCall() and guardedEvaluate() arm a watchdog thread, which interrupts
 * the engine once the time limit has passed. Calls made before the bundle is ready are queued and
 * replayed once it has been evaluated without error; meanwhile a one-second timer retries the
 * loading. A generation counter, raised each time the engine is dropped, makes load callbacks
 * meant for an older engine return without effect.
 */
#include "services/script/js.h"

#include "http/http.h"
#include "http/httpreply.h"
#include "services/httputils.h"
#include "services/script/jsnetwork.h"
#include "services/script/jsresult.h"
#include "services/script/jstimer.h"

#include <QDebug>
#include <QFile>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

// The built-in scripts live in a static library's resources, which the linker
// would otherwise leave out.
static void initServicesResources()
{
    Q_INIT_RESOURCE(services);
}

namespace {

// Collects any arguments after the delay into an array and hands them, with the callback, to the
// native setTimeoutQt.
const char *const setTimeoutDefinition =
    "function setTimeout(cb, delay) {const args = Array.prototype.slice.call(arguments, "
    "2);return setTimeoutQt(cb, delay, args);}";

// XMLHttpRequest for scripts, over the engine's one native request function. Only
// what lookups use: asynchronous requests, request and response headers, the
// ready-state, load and error callbacks.
const char *const xmlHttpRequestDefinition = R"JS(
(function (send) {
    function XMLHttpRequest() {
        this.readyState = 0;
        this.status = 0;
        this.statusText = '';
        this.responseText = '';
        this.onreadystatechange = null;
        this.onload = null;
        this.onerror = null;
        this._requestHeaders = {};
        this._responseHeaders = {};
    }
    XMLHttpRequest.UNSENT = 0;
    XMLHttpRequest.OPENED = 1;
    XMLHttpRequest.HEADERS_RECEIVED = 2;
    XMLHttpRequest.LOADING = 3;
    XMLHttpRequest.DONE = 4;
    XMLHttpRequest.prototype._changed = function () {
        if (typeof this.onreadystatechange === 'function')
            this.onreadystatechange.call(this);
    };
    XMLHttpRequest.prototype.open = function (method, url) {
        this._method = String(method);
        this._url = String(url);
        this._requestHeaders = {};
        this.readyState = 1;
        this._changed();
    };
    XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
        this._requestHeaders[String(name)] = String(value);
    };
    XMLHttpRequest.prototype.getResponseHeader = function (name) {
        var value = this._responseHeaders[String(name).toLowerCase()];
        return value === undefined ? null : value;
    };
    XMLHttpRequest.prototype.getAllResponseHeaders = function () {
        var text = '';
        for (var name in this._responseHeaders)
            text += name + ': ' + this._responseHeaders[name] + '\r\n';
        return text;
    };
    XMLHttpRequest.prototype.abort = function () {
        this._aborted = true;
    };
    XMLHttpRequest.prototype.send = function (body) {
        if (this.readyState !== 1)
            throw new Error('XMLHttpRequest: send() before open()');
        var xhr = this;
        send(this._method, this._url, this._requestHeaders,
             body === undefined || body === null ? '' : String(body),
             function (status, statusText, text, headers, failed) {
                 if (xhr._aborted)
                     return;
                 xhr.status = status;
                 xhr.statusText = statusText;
                 xhr.responseText = text;
                 xhr._responseHeaders = headers;
                 xhr.readyState = 4;
                 xhr._changed();
                 var handler = failed ? xhr.onerror : xhr.onload;
                 if (typeof handler === 'function')
                     handler.call(xhr);
             });
    };
    Object.defineProperty(XMLHttpRequest.prototype, 'response', {
        get: function () { return this.responseText; }
    });
    return XMLHttpRequest;
})
)JS";

} // namespace

// Interrupts script code that runs past its time. Script code runs on the engine's
// thread and holds it, so the clock has to run on a thread of its own.
struct JS::Watchdog
{
    Watchdog()
        : thread([this] { run(); })
    {
    }

    // quit is set under the lock before the notify, so run() cannot miss the wakeup between
    // checking quit and waiting; join waits for the loop to leave.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Each call replaces the engine and deadline of the one before; the notify makes a waiting
    // run() take up the new deadline. Example: arming at time t with 5000 sets the deadline to t +
    // 5 s.
    void arm(QJSEngine *target, int milliseconds)
    {
        std::lock_guard<std::mutex> lock(mutex);
        engine = target;
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        armed = true;
        wake.notify_all();
    }

    // Only clears the flag; run() sees it on its next wakeup and goes back to waiting with no
    // deadline.
    void disarm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            if (!armed) {
                wake.wait(lock);
                continue;
            }
            // The deadline is copied so that a re-arm during the wait shows up. The check below
            // fires only if the same deadline is still set and has passed, which also covers early
            // or spurious wakeups.
            const auto until = deadline;
            wake.wait_until(lock, until);
            if (armed && deadline == until && std::chrono::steady_clock::now() >= until) {
                // Called from the watchdog thread; setInterrupted is the engine's way to stop
                // running script code from another thread.
                engine->setInterrupted(true);
                armed = false;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    bool armed = false;
    QJSEngine *engine = nullptr;
    std::chrono::steady_clock::time_point deadline;
    // Last: started once everything above is set.
    std::thread thread;
};

JS::JS(QObject *parent)
    : QObject(parent)
    , watchdog(std::make_unique<Watchdog>())
{
    initServicesResources();
    retryTimer = new QTimer(this);
    retryTimer->setInterval(1000);
    connect(retryTimer, &QTimer::timeout, this, &JS::retryPendingCalls);
}

JS::~JS()
{
    // Engine and sandbox are children of this object as well, but deleting them here makes the
    // sandbox go before the engine.
    dropEngine();
}

void JS::dropEngine()
{
    // Whatever holds script values must go while their engine is still there.
    delete sandbox;
    sandbox = nullptr;
    delete engine;
    engine = nullptr;
    ready = false;
    // Load callbacks still waiting compare against this count, so a bundle asked for by the
    // dropped engine is ignored.
    ++generation;
}

bool JS::checkError(const QJSValue &value)
{
    if (!value.isError())
        return false;
    qWarning() << "Error" << value.toString();
    return true;
}

QJSValue JS::guardedCall(const QJSValue &fn, const QList<QJSValue> &args)
{
    // With no engine, the call returns an undefined value and runs nothing.
    if (!engine)
        return QJSValue();
    QJSValue function = fn;
    watchdog->arm(engine, timeLimit);
    const QJSValue result = function.call(args);
    watchdog->disarm();
    // Cleared after every run: an interrupt that fires just after the call returns would otherwise
    // abort the next run.
    engine->setInterrupted(false);
    return result;
}

QJSValue JS::guardedEvaluate(const QString &program)
{
    watchdog->arm(engine, timeLimit);
    const QJSValue result = engine->evaluate(program, QString(), 1);
    watchdog->disarm();
    engine->setInterrupted(false);
    return result;
}

void JS::initialize(const QUrl &value)
{
    url = value;
    initialize();
}

void JS::initialize()
{
    // A load in progress is not restarted, so the retry timer's calls during a slow download do
    // nothing.
    if (url.isEmpty() || initializing)
        return;
    initializing = true;
    // Each load starts on a fresh engine, so nothing a previous bundle left in the engine carries
    // over.
    dropEngine();
    setUpEngine();

    // If the engine is replaced before the load completes, the callbacks below see a newer
    // generation and return.
    const quint64 loading = generation;
    if (url.scheme() == QLatin1String("qrc")) {
        // Example: "qrc:/scripts/a.js" becomes the resource path ":/scripts/a.js". A file that
        // cannot be opened yields an empty body.
        QFile file(QLatin1Char(':') + url.path());
        const QByteArray body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Answered from the event loop, as a download would be.
        QTimer::singleShot(0, this, [this, loading, body] {
            if (loading != generation)
                return;
            // An empty file fails the same way as one that cannot be read.
            if (body.isEmpty()) {
                initializing = false;
                emit initFailed(tr("Cannot load JS"));
                return;
            }
            evaluateBundle(body);
        });
        return;
    }

    HttpReply *reply = HttpUtils::scriptBundle().get(url);
    connect(reply, &HttpReply::finished, this, [this, loading](const HttpReply &answer) {
        if (loading != generation)
            return;
        // Any unsuccessful reply, whatever its cause, fails the initialization the same way.
        if (!answer.isSuccessful()) {
            initializing = false;
            emit initFailed(tr("Cannot load JS"));
            return;
        }
        evaluateBundle(answer.body());
    });
}

void JS::setUpEngine()
{
    // Both are children of this object, so they stay until dropEngine() deletes them.
    engine = new QJSEngine(this);
    engine->installExtensions(QJSEngine::ConsoleExtension);
    sandbox = new QObject(this);
    // Timer and network callbacks re-enter script code through this caller, so they are bound by
    // the time limit too.
    const JSTimer::Caller caller = [this](const QJSValue &fn, const QJSValueList &args) {
        return guardedCall(fn, args);
    };

    QJSValue global = engine->globalObject();
    // Makes the global object reachable under the name "global" as well.
    global.setProperty(QStringLiteral("global"), global);

    auto *timer = new JSTimer(sandbox);
    timer->setCaller(caller);
    // The timer has a parent, so newQObject leaves it in C++ ownership; it goes with the sandbox.
    const QJSValue timerObject = engine->newQObject(timer);
    // The native function is bound under its own name; the wrapper evaluated next defines
    // setTimeout on top of it.
    global.setProperty(QStringLiteral("setTimeoutQt"),
                       timerObject.property(QStringLiteral("setTimeout")));
    checkError(engine->evaluate(QLatin1String(setTimeoutDefinition)));
    global.setProperty(QStringLiteral("clearTimeout"),
                       timerObject.property(QStringLiteral("clearTimeout")));

    // The manager comes from the JSNAMFactory base.
    QNetworkAccessManager *manager = create(sandbox);
    auto *network = new JSNetwork(engine, manager, caller, sandbox);
    // The definition evaluates to a function; calling it with the native send returns the
    // XMLHttpRequest constructor, and send stays reachable only inside its closure.
    QJSValue makeRequestClass =
        engine->evaluate(QLatin1String(xmlHttpRequestDefinition), QStringLiteral("xhr"), 1);
    // If the definition does not evaluate, the error is logged and scripts have no XMLHttpRequest.
    if (!checkError(makeRequestClass))
        global.setProperty(
            QStringLiteral("XMLHttpRequest"),
            makeRequestClass.call({engine->newQObject(network).property(QStringLiteral("send"))}));
}

void JS::evaluateBundle(const QByteArray &body)
{
    // Evaluated under the time limit: a bundle that loops at top level is interrupted and comes
    // back as an error value.
    const QJSValue value = guardedEvaluate(QString::fromUtf8(body));
    // Cleared before the outcome is checked, so a later initialize() can run after success or
    // failure alike.
    initializing = false;
    // On failure ready stays false: queued calls stay queued, and while the retry timer runs it
    // calls initialize(), which builds a fresh engine and loads again.
    if (checkError(value)) {
        // Waiting callers are told, as for a bundle that cannot be had.
        emit initFailed(tr("Cannot evaluate JS: %1").arg(value.toString()));
        return;
    }
    ready = true;
    emit initialized();
    runPendingCalls();
}

void JS::retryPendingCalls()
{
    // Fired every second while calls wait: with a ready engine they run; otherwise loading is
    // tried again, which does nothing while a load is already in progress.
    if (ready)
        runPendingCalls();
    else
        initialize();
}

void JS::runPendingCalls()
{
    retryTimer->stop();
    // The list is swapped out first, so a call that finds the engine not ready again re-queues
    // itself into the new list, not the one being walked.
    const QVector<PendingCall> calls = std::exchange(pendingCalls, {});
    for (const PendingCall &call : calls) {
        // A result deleted while its call waited is null here, and that call is dropped.
        if (call.result)
            callFunction(call.result, call.name, call.args);
    }
}

JSResult *JS::callFunction(JSResult *result, const QString &name, const QList<QJSValue> &args)
{
    if (!ready) {
        pendingCalls.append({result, name, args});
        if (!retryTimer->isActive())
            retryTimer->start();
        // The result is returned at once; the answer comes later through it.
        initialize();
        return result;
    }

    // The name is evaluated as an expression, so a dotted path also resolves; an unknown name
    // yields an error value, which is not callable.
    const QJSValue function = guardedEvaluate(name);
    QString failure;
    if (function.isCallable()) {
        // Ours to delete, whatever the script does with it.
        QQmlEngine::setObjectOwnership(result, QQmlEngine::CppOwnership);
        QJSValueList callArgs{engine->newQObject(result)};
        callArgs.append(args);
        const QJSValue value = guardedCall(function, callArgs);
        // A call that returns without an error answers later through the result; only a thrown
        // error or an interrupt is reported here.
        if (!checkError(value))
            return result;
        failure = value.toString();
    } else {
        qWarning() << function.toString() << " is not callable";
        failure = function.toString() + QStringLiteral(" is not callable");
    }
    // Told from the event loop, as an answer from the script would be; as text, since
    // the engine may be gone by then.
    QTimer::singleShot(0, result, [result, failure] { result->setError(QJSValue(failure)); });
    return result;
}
