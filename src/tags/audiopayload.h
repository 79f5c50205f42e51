#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a music file that hold its audio, found by reading the
// container itself rather than through TagLib: a save checks with it that a
// tag write left the audio alone, so it must not share TagLib's mistakes.
class AudioPayload
{
public:
    // SHA-1 of the audio payload: the MPEG, APE, WavPack, Musepack or
    // TrueAudio stream between its tags, the FLAC frames after the metadata
    // blocks, the MP4 mdat payload, the ASF data object, the Ogg pages' packet
    // data after the header pages, the RIFF data or AIFF SSND chunk. Empty,
    // with the reason in error, for anything it cannot follow.
    static QByteArray hash(const QString &path, QString *error = nullptr);

    AudioPayload() = delete;
};
