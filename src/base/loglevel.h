#pragma once

#include <QString>

// The level of a log entry. Exactly five instances exist and they are compared
// by identity; the name doubles as the icon key in the log view.
class LogLevel
{
public:
    static const LogLevel Debug;
    static const LogLevel Info;
    static const LogLevel Warning;
    static const LogLevel Error;
    static const LogLevel Fatal;

    const QString &getName() const { return name; }

    LogLevel(const LogLevel &) = delete;
    LogLevel &operator=(const LogLevel &) = delete;

private:
    explicit LogLevel(const char *name)
        : name(QString::fromLatin1(name))
    {
    }

    const QString name;
};
