#pragma once

#include <QByteArray>
#include <QString>

// Talks to the Music application by running AppleScript through the system's
// osascript tool, found on the PATH. The scripts themselves are resources
// (":/<name>.applescript").
//
// Every call blocks its thread for up to a minute, so none may come from the
// interface thread.
class AppleScriptUtils
{
public:
    static constexpr int TIMEOUT_MS = 60000;

    // Whether an osascript can be run here at all: where none is on the PATH
    // (any desktop but a Mac's) there is no Music application to talk to, and
    // the window offers nothing that would need one.
    static bool isAvailable();

    // The standard output of the resource script, as raw bytes (UTF-8 text).
    // When errorMessage is given it receives what went wrong, or nothing.
    static QByteArray runScriptWithName(const QString &name, QString *errorMessage = nullptr);
    static QByteArray runScriptFromFile(const QString &path, QString *errorMessage = nullptr);
    // The file's text up to its first NUL byte; empty when it cannot be read.
    static QString readScriptFromFile(const QString &path);
    static QByteArray runScript(const QString &source, QString *errorMessage = nullptr);

    AppleScriptUtils() = delete;
};
