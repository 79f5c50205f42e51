#pragma once

#include <QJSValue>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

// The timers of scripts. One JSTimer, made with each script engine, is the object
// through which scripts reach setTimeout() and clearTimeout(); every call to
// setTimeout() makes another, single-shot, that calls back and then deletes itself.
//
// A script's timers are children of the engine's timer object, so they go with the
// engine: a timer left running by a script never calls into an engine that is gone.
// Each timer is known by its address in decimal, in a process-wide map; a script
// can only clear the timers its own engine made.
class JSTimer : public QTimer
{
    Q_OBJECT

public:
    // How a timer enters script code; by default a plain call.
    using Caller = std::function<QJSValue(const QJSValue &fn, const QJSValueList &args)>;

    explicit JSTimer(QObject *parent = nullptr);
    ~JSTimer() override;

    // Taken by every timer this one makes.
    void setCaller(const Caller &value) { caller = value; }

    const QString &getId() const { return id; }
    // The timer registered under the id, or null.
    static JSTimer *forId(const QString &id);

    // Returns the new timer's identifier as a script string.
    Q_INVOKABLE QJSValue setTimeout(QJSValue callback, QJSValue delayTime, QJSValue args);
    Q_INVOKABLE QJSValue clearTimeout(QJSValue id);

private:
    void fire();

    QString id;
    QJSValue callback;
    QJSValueList arguments;
    Caller caller;
};
