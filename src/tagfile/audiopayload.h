#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The bytes of a music file that hold its audio, found by reading the
// container itself rather than through TagLib: a save checks with it that a
// tag write left the audio alone, so it must not share TagLib's mistakes.
class AudioPayload
{
public:
    // SHA-1 of the audio payload: the MPEG, APE, WavPack, Musepack or
    // TrueAudio stream between its tags (for MPEG, with whatever lies
    // between the ID3v2 tag and the first frame), the FLAC frames after the
    // metadata blocks, the MP4 mdat payload, the ASF data object, the Ogg
    // pages' packet data after the header pages, the RIFF data or AIFF SSND
    // chunk. Empty, with the reason in error, for anything it cannot follow.
    static QByteArray hash(const QString &path, QString *error = nullptr);

    // A run of bytes of a file, from begin up to end.
    struct Span
    {
        qint64 begin = 0;
        qint64 end = 0;
    };
    // The same payload in a file's bytes, as the runs that hold it in order;
    // false, with the reason in error, for anything it cannot follow.
    static bool locate(const uchar *data, qint64 size, QVector<Span> *spans, QString *error);
    // Whether two files' payloads, each located in its own bytes, are the
    // same bytes.
    static bool equal(const uchar *first,
                      const QVector<Span> &firstSpans,
                      const uchar *second,
                      const QVector<Span> &secondSpans);

    AudioPayload() = delete;
};
