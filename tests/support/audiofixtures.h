#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

// Tiny but real music files of every family TagLib reads: a few seconds of a
// changing two-tone chord (enough for fpcalc to fingerprint; fpcalc gives no
// fingerprint for Musepack files, not even long ones), encoded with
// ffmpeg and the format tools, Monkey's Audio by our own encoder. Each kind of
// audio is encoded once and cached in the build folder; make() copies it and
// writes the tags asked for through TagLib's own generic interface, so tests
// of our tag code never read files that our tag code wrote.
class AudioFixtures
{
    Q_GADGET

public:
    enum Format {
        Mp3Id3v23,
        Mp3Id3v24,
        Mp3NoTag,
        Flac,
        FlacId3v2, // FLAC with an ID3v2 tag and no Vorbis comment at all
        OggVorbis,
        Opus,
        M4a,
        Wma,
        WavPack,
        Musepack,
        TrueAudio,
        MonkeysAudio,
        Wav,
        Aiff,
    };
    Q_ENUM(Format)

    // An embedded picture; the type is the ID3v2/FLAC one (3 front, 4 back).
    struct Picture
    {
        int type = 3;
        QByteArray data;
    };

    static const int durationSeconds = 6;

    static QVector<Format> getFormats();
    // For a data-driven test over every format: the column "fixture" and a
    // row for each format, named after it.
    static void addFormatRows();
    // The enum name, for test rows and messages.
    static QString getName(Format format);
    static QString getSuffix(Format format);

    // Creates dir/name (the suffix is added when the name has none) and
    // returns its path, or an empty string after a warning when a tool
    // failed. Tag values are keyed by Tags property names ("title",
    // "trackNumber", "compilation", ...), spread over the format's fields the
    // way common taggers do; keys in upper case go into TagLib's property map
    // as they are. Mp3NoTag writes no tag whatever is asked. Files of another
    // variant carry different audio, hence a different fingerprint.
    static QString make(Format format,
                        const QString &dir,
                        const QString &name,
                        const QVariantMap &tags = {},
                        const QVector<Picture> &pictures = {},
                        int variant = 0);

    // Every picture embedded in the file, read with TagLib alone, in the
    // order of the tag. MP4 covers have no type: the first counts as the
    // front cover, the others as back covers.
    static QVector<Picture> getPictures(const QString &path);

    // The file's tags as TagLib's property map has them, as sorted
    // "NAME=value" lines, one per value; empty when TagLib cannot open it.
    static QStringList getProperties(const QString &path);

    // SHA-1 of the decoded audio (16-bit PCM as ffmpeg decodes it), which tag
    // writes must never change; empty when the file does not decode.
    static QByteArray getAudioHash(const QString &path);
    // An image file of one colour, for cover art.
    static QByteArray
    makeImage(int width, int height, const QColor &color, const char *format = "JPG");

    AudioFixtures() = delete;
};

Q_DECLARE_METATYPE(AudioFixtures::Picture)
