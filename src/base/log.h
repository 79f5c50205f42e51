#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class LogLevel;

// One entry of a run's log. Entries belong to the run's log list.
class Log : public QObject
{
    Q_OBJECT

public:
    Log(const QString &message, const LogLevel &level, QObject *object = nullptr);

    quint32 time = 0;
    // Not owned; the track, album or fix may be gone when the entry is shown.
    QPointer<QObject> object;
    QString message;
    const LogLevel *level = nullptr;
};

// Held by the log list, where the entries go with their run. Registered as
// "LogPointer".
using LogPointer = QPointer<Log>;
Q_DECLARE_METATYPE(LogPointer)
