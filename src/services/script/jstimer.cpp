#include "services/script/jstimer.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Engines live on the threads of their owners, one per lyrics stage; the map is
// shared by all of them.
struct TimerMap
{
    QMutex mutex;
    QHash<QString, JSTimer *> timers;
};

TimerMap &timerMap()
{
    static TimerMap map;
    return map;
}

} // namespace

JSTimer::JSTimer(QObject *parent)
    : QTimer(parent)
    , id(QString::number(reinterpret_cast<quintptr>(this)))
{
    setSingleShot(true);
    {
        TimerMap &map = timerMap();
        QMutexLocker locker(&map.mutex);
        map.timers.insert(id, this);
    }
    connect(this, &QTimer::timeout, this, &JSTimer::fire);
}

JSTimer::~JSTimer()
{
    TimerMap &map = timerMap();
    QMutexLocker locker(&map.mutex);
    map.timers.remove(id);
}

JSTimer *JSTimer::forId(const QString &id)
{
    TimerMap &map = timerMap();
    QMutexLocker locker(&map.mutex);
    return map.timers.value(id);
}

QJSValue JSTimer::setTimeout(QJSValue callback, QJSValue delayTime, QJSValue args)
{
    auto *timer = new JSTimer(this);
    if (args.isArray()) {
        const int length = args.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i)
            timer->arguments.append(args.property(static_cast<quint32>(i)));
    }
    timer->callback = callback;
    timer->caller = caller;
    timer->setInterval(delayTime.toInt());
    timer->start();
    return QJSValue(timer->id);
}

QJSValue JSTimer::clearTimeout(QJSValue id)
{
    JSTimer *timer = nullptr;
    {
        TimerMap &map = timerMap();
        QMutexLocker locker(&map.mutex);
        timer = map.timers.value(id.toString());
        // Another engine's timer, or this object itself, is out of reach.
        if (!timer || timer->parent() != this)
            return QJSValue();
        map.timers.remove(timer->id);
    }
    timer->stop();
    timer->deleteLater();
    return QJSValue();
}

void JSTimer::fire()
{
    if (callback.isCallable()) {
        const QJSValue result = caller ? caller(callback, arguments) : callback.call(arguments);
        if (result.isError())
            qWarning() << "Error" << result.toString();
    }
    // The values belong to the engine: let them go now, not whenever this is deleted.
    callback = QJSValue();
    arguments.clear();
    deleteLater();
}
