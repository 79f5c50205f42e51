/*
 * Runs AppleScript through osascript and returns its standard output. A named script is read from
 * the resources, which are registered on first use, cut at its first NUL byte and passed whole as
 * a single -e argument. Each failure is logged and, when the caller passes errorMessage, described
 * there, and whatever output arrived is still returned.
 */
#include "platform/applescriptutils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// The scripts live in the core library's resources. A static library only
// brings its resource object into a program that references it, so reference
// it here, where the scripts are needed. Not in a namespace: the macro declares
// the resource function where it stands.
static void initResources()
{
    // The lambda runs only on the first call, under the language's thread-safe static
    // initialisation, so the resource is registered once however many threads call.
    static const bool done = [] {
        Q_INIT_RESOURCE(core);
        return true;
    }();
    Q_UNUSED(done)
}

bool AppleScriptUtils::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("osascript")).isEmpty();
}

QByteArray AppleScriptUtils::runScriptWithName(const QString &name, QString *errorMessage)
{
    // The resources must be registered before a ":/" path can be opened.
    initResources();
    // For example, the name "tracks" gives ":/tracks.applescript".
    return runScriptFromFile(QLatin1String(":/") + name + QLatin1String(".applescript"),
                             errorMessage);
}

QByteArray AppleScriptUtils::runScriptFromFile(const QString &path, QString *errorMessage)
{
    const QString source = readScriptFromFile(path);
    if (source.isEmpty()) {
        // Running nothing would only ask osascript to wait on its input.
        const QString message =
            QCoreApplication::translate("AppleScriptUtils", "The script %1 could not be read.")
                .arg(path);
        qWarning() << "Error running script:" << message;
        if (errorMessage)
            *errorMessage = message;
        return QByteArray();
    }
    return runScript(source, errorMessage);
}

QString AppleScriptUtils::readScriptFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // Text after a NUL byte is dropped, so a file padded with zeros yields only its script.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QByteArray AppleScriptUtils::runScript(const QString &source, QString *errorMessage)
{
    if (errorMessage)
        errorMessage->clear();

    QProcess process;
    process.start(
        QStringLiteral("osascript"), {QStringLiteral("-e"), source}, QIODevice::ReadWrite);
    // No script reads its input; an open pipe would only keep it waiting.
    process.closeWriteChannel();

    QString problem;
    // The checks follow the order in which things fail: starting, finishing in time, crashing,
    // then a non-zero exit code. Only the first that applies becomes the problem.
    if (!process.waitForStarted(TIMEOUT_MS)) {
        problem = QCoreApplication::translate(
                      "AppleScriptUtils",
                      "osascript could not be started (%1). Apple Music can only be reached "
                      "where osascript is on the PATH.")
                      .arg(process.errorString());
    } else if (!process.waitForFinished(TIMEOUT_MS)) {
        // With TIMEOUT_MS at 60000 this gives 60, which picks the plural form of the message.
        const int seconds = TIMEOUT_MS / 1000;
        problem = QCoreApplication::translate("AppleScriptUtils",
                                              "osascript did not finish within %n second(s) (%1).",
                                              nullptr,
                                              seconds)
                      .arg(process.errorString());
        // The hung process is killed and given five seconds to end, so QProcess is not destroyed
        // while it still runs.
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() != QProcess::NormalExit) {
        problem = QCoreApplication::translate("AppleScriptUtils", "osascript crashed (%1).")
                      .arg(process.errorString());
    } else if (process.exitCode() != 0) {
        problem = QCoreApplication::translate("AppleScriptUtils", "osascript failed with code %1.")
                      .arg(process.exitCode());
    }

    // Output is read even on failure, so the caller still gets whatever the script printed before
    // it failed.
    const QByteArray output = process.readAllStandardOutput();
    if (!problem.isEmpty()) {
        const QByteArray standardError = process.readAllStandardError().trimmed();
        qWarning() << "Error running script:" << problem << standardError;
        if (errorMessage) {
            *errorMessage = problem;
            // osascript's own error text, when there is any, follows the problem after a space.
            if (!standardError.isEmpty())
                *errorMessage += QLatin1Char(' ') + QString::fromLocal8Bit(standardError);
        }
    }
    return output;
}
