#pragma once

#include <QAtomicInt>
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

    // The message, and how many times it was met when more than once: a
    // service that fails for every track fills one line, not hundreds.
    QString text() const;
    int getCount() const { return count.loadAcquire(); }
    // Counted on the thread that met it again while the window reads.
    void countAgain() { count.fetchAndAddOrdered(1); }

    quint32 time = 0;
    // Not owned; the track, album or fix may be gone when the entry is shown.
    QPointer<QObject> object;
    QString message;
    const LogLevel *level = nullptr;

private:
    QAtomicInt count{1};
};

// Held by the log list, where the entries go with their run. Registered as
// "LogPointer".
using LogPointer = QPointer<Log>;
Q_DECLARE_METATYPE(LogPointer)
