/*
 * Builds log entries stamped with the current second, and registers LogPointer so queued signals
 * can carry entries.
 */
#include "base/log.h"

#include "base/loglevel.h"

#include <QDateTime>

namespace {

const int logPointerType = qRegisterMetaType<LogPointer>("LogPointer");

} // namespace

Log::Log(const QString &message, const LogLevel &level, QObject *object)
    : time(static_cast<quint32>(QDateTime::currentSecsSinceEpoch()))
    , object(object)
    , message(message)
    , level(&level)
{
}

QString Log::text() const
{
    const int times = getCount();
    // A message met once shows bare, without a count.
    if (times < 2)
        return message;
    return message + QLatin1Char(' ') + tr("(%n times)", nullptr, times);
}
