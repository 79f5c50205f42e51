#pragma once

#include <QByteArray>
#include <QVector>

// Writes Monkey's Audio files, for which Debian has no encoder: version 3.99,
// the "fast" level, 16-bit mono. The output is a real compressed stream that
// decoders play back sample for sample, so tests can prove that tag writes
// leave the audio alone.
class ApeEncoder
{
public:
    static QByteArray encode(const QVector<qint16> &samples, int sampleRate);

    ApeEncoder() = delete;
};
