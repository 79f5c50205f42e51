#pragma once

#include <QString>
#include <QStringList>

// Music made up by ffmpeg from one of its signal sources ("sine=...",
// "anoisesrc=..."), encoded in the format the path's suffix names: real
// files for corpora whose files differ only in their tags.
class SignalEncoder
{
public:
    // Six seconds of a 440 Hz sine, the plainest music there is.
    static QString sine();
    // False when ffmpeg is missing or fails. The options go before the path
    // ("-ac 2" for stereo).
    static bool encode(const QString &signal, const QString &path, const QStringList &options = {});

    SignalEncoder() = delete;
};
