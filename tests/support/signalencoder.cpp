/*
 * Runs ffmpeg with a lavfi signal as input and writes one file per call; sine supplies the default
 * signal.
 */
#include "support/signalencoder.h"

#include <QProcess>

QString SignalEncoder::sine()
{
    return QStringLiteral("sine=frequency=440:duration=6");
}

bool SignalEncoder::encode(const QString &signal, const QString &path, const QStringList &options)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-nostdin"),
                             QStringLiteral("-y"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             signal}
                     << options << path);
    // A failed start, a timeout after two minutes, a crash or a nonzero exit code all yield false.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}
