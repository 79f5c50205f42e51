#pragma once

#include "services/script/jsnamfactory.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

class JSResult;
class QJSEngine;
class QTimer;

// Runs a script bundle in an engine of its own and calls its functions.
//
// The bundle is loaded from an http(s) address through the "js" local cache, or
// from the application's resources (a "qrc:" address). A script sees the standard
// objects, setTimeout()/clearTimeout(), an XMLHttpRequest limited to http and https,
// console and nothing else of the application: it answers each call through the
// JSResult it is handed. No script can hold the thread: a single run of script
// code (evaluating the bundle, a call, a timer, a network callback) that goes on
// beyond the time limit is interrupted and ends as an error.
//
// A call made before the bundle is ready waits and is retried every second until
// it is; the caller bounds how long it waits for an answer.
class JS : public QObject, public JSNAMFactory
{
    Q_OBJECT

public:
    explicit JS(QObject *parent = nullptr);
    ~JS() override;

    void initialize(const QUrl &url);
    void initialize();

    bool isReady() const { return ready; }
    bool isInitializing() const { return initializing; }
    const QUrl &getUrl() const { return url; }

    // Milliseconds one run of script code may take; 5000 unless changed.
    int getTimeLimit() const { return timeLimit; }
    void setTimeLimit(int milliseconds) { timeLimit = milliseconds; }

    // Calls the global function name with the result followed by args; returns result.
    JSResult *callFunction(JSResult *result, const QString &name, const QList<QJSValue> &args);

    // Calls fn under the time limit. Every entry into script code goes through here.
    QJSValue guardedCall(const QJSValue &fn, const QList<QJSValue> &args);

signals:
    void initialized();
    void initFailed(const QString &message);

private:
    struct Watchdog;
    struct PendingCall
    {
        QPointer<JSResult> result;
        QString name;
        QList<QJSValue> args;
    };

    void retryPendingCalls();
    void runPendingCalls();

    QJSValue guardedEvaluate(const QString &program);
    void setUpEngine();
    void dropEngine();
    void evaluateBundle(const QByteArray &body);
    // Logs an error value as the engine reports it; true when value is one.
    static bool checkError(const QJSValue &value);

    QJSEngine *engine = nullptr;
    // Owns what holds the engine's values (timers, network callbacks); goes first.
    QObject *sandbox = nullptr;
    bool initializing = false;
    bool ready = false;
    QUrl url;
    int timeLimit = 5000;
    // Counts engines, so a bundle that arrives for a replaced engine is dropped.
    quint64 generation = 0;
    std::unique_ptr<Watchdog> watchdog;
    // Calls made before the bundle was ready: made as soon as it is; meanwhile
    // the loading is retried every second.
    QVector<PendingCall> pendingCalls;
    QTimer *retryTimer = nullptr;
};
