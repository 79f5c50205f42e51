#include "tags/unreadablefile.h"

#include "tagfile/bytereader.h"
#include "tagfile/taglibutils.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <taglib/fileref.h>

namespace {

// Enough to tell any kind of file apart, and to see two ADTS frames in a row.
const qint64 probeSize = 64 * 1024;

QString notReadable(const QString &why)
{
    return QStringLiteral("not readable as music: ") + why;
}

QString notSupported(const char *kind)
{
    return QStringLiteral("not supported: ") + QLatin1String(kind);
}

QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        return {};
    return file.read(length);
}

// The size of the ID3v2 tag that starts the bytes, or -1 when none does.
qint64 id3v2Size(const QByteArray &head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return -1;
    const ByteReader r(head);
    const uchar *h = r.data + 6;
    if ((h[0] | h[1] | h[2] | h[3]) & 0x80)
        return -1;
    qint64 size = 10 + qint64(r.syncSafe(6));
    if (head.at(5) & 0x10)
        size += 10;
    return size;
}

// The length of the ADTS frame at offset: twelve bits of sync, the layer bits
// that MPEG audio never leaves at zero, a sampling rate that exists and a
// length that covers at least the header. 0 when no frame starts there.
int adtsFrameLength(const QByteArray &head, int offset)
{
    const ByteReader r(head);
    if (!r.has(offset, 7))
        return 0;
    const uchar *h = r.data + offset;
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || ((h[2] >> 2) & 0x0F) >= 13)
        return 0;
    const int length = ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5);
    return length >= 7 ? length : 0;
}

// One frame header is two bytes of chance in any binary file; the frame that
// follows it, or the end of the file right after it, makes it a stream.
bool isAdts(const QByteArray &head, bool wholeFile)
{
    const int length = adtsFrameLength(head, 0);
    if (length == 0)
        return false;
    if (length + 7 <= head.size())
        return adtsFrameLength(head, length) > 0;
    return wholeFile && length == head.size();
}

bool isWave(const QByteArray &head)
{
    return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// Audio that TagLib 1.13 has no reader for.
const char *unsupportedKind(const QByteArray &head, bool wholeFile)
{
    if (head.startsWith("DSD ") || (head.startsWith("FRM8") && head.mid(12, 4) == "DSD "))
        return "DSD audio";
    if (head.startsWith("RF64") && head.mid(8, 4) == "WAVE")
        return "RF64 WAVE";
    if (isAdts(head, wholeFile))
        return "raw AAC (ADTS) stream";
    return nullptr;
}

// Audio that TagLib reads when it is whole.
const char *audioKind(const QByteArray &head)
{
    if (head.startsWith("fLaC"))
        return "FLAC";
    if (head.startsWith("OggS"))
        return "Ogg";
    if (head.mid(4, 4) == "ftyp")
        return "MP4";
    if (ByteReader(head).matches(0, ByteReader::asfHeaderGuid, 16))
        return "Windows Media";
    if (head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC"))
        return "AIFF";
    if (head.startsWith("MAC "))
        return "Monkey's Audio";
    if (head.startsWith("wvpk"))
        return "WavPack";
    if (head.startsWith("MPCK") || head.startsWith("MP+"))
        return "Musepack";
    if (head.startsWith("TTA1"))
        return "TrueAudio";
    return nullptr;
}

bool isChunkName(const QByteArray &name)
{
    for (const char c : name) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// TagLib drops a WAVE file without a word when one of its chunks is empty,
// damaged or cut short, which is what an interrupted copy or a careless
// writer leaves; the chunks are walked again to say which.
QString waveDamage(QFile &file, qint64 start)
{
    const qint64 end = file.size();
    bool format = false;
    bool data = false;
    for (qint64 offset = start + 12; offset + 8 <= end;) {
        const QByteArray header = readAt(file, offset, 8);
        if (header.size() < 8)
            break;
        const QByteArray name = header.left(4);
        const qint64 size = qint64(ByteReader(header).le(4, 4));
        if (!isChunkName(name))
            return QStringLiteral("a chunk of its WAVE data is damaged");
        const QString shown = QString::fromLatin1(name).trimmed();
        if (offset + 8 + size > end)
            return QStringLiteral("it is cut short: its %1 chunk runs past the end").arg(shown);
        if (name == "fmt ") {
            if (size == 0)
                return QStringLiteral("its format chunk is empty");
            format = true;
        } else if (name == "data") {
            if (size == 0)
                return QStringLiteral("its audio data chunk is empty");
            data = true;
        }
        offset += 8 + size + (size & 1);
    }
    if (!format)
        return QStringLiteral("it has no format chunk");
    if (!data)
        return QStringLiteral("it has no audio data chunk");
    return QStringLiteral("its WAVE data is damaged");
}

// What a file named as music holds instead: most often a web page saved in
// place of a download, or a file renamed by mistake.
QString otherKind(const QByteArray &head)
{
    if (head.startsWith("%PDF"))
        return QStringLiteral("it is a PDF document");
    if (head.startsWith("PK\x03\x04") || head.startsWith("Rar!") ||
        head.startsWith("7z\xBC\xAF\x27\x1C"))
        return QStringLiteral("it is an archive");
    if (head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG") || head.startsWith("GIF8"))
        return QStringLiteral("it is an image");
    const QByteArray start = head.left(512).trimmed().toLower();
    if (start.startsWith("<!doctype html") || start.startsWith("<html") ||
        start.startsWith("\xEF\xBB\xBF<!doctype html") || start.startsWith("\xEF\xBB\xBF<html"))
        return QStringLiteral("it is a web page");
    bool text = !head.isEmpty();
    for (const char c : head) {
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            text = false;
    }
    if (text)
        return QStringLiteral("it is a text file");
    return QStringLiteral("no audio found in it");
}

} // namespace

bool UnreadableFile::hasMusicSuffix(const QString &path)
{
    static const QSet<QString> suffixes = [] {
        QSet<QString> set;
        for (const TagLib::String &suffix : TagLib::FileRef::defaultFileExtensions())
            set.insert(QString::fromLatin1(suffix.toCString()));
        for (const char *suffix : {"aac", "adts", "dsf", "dff", "mp2", "wave"})
            set.insert(QLatin1String(suffix));
        return set;
    }();
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

QString UnreadableFile::reason(const QString &path)
{
    const bool named = hasMusicSuffix(path);
    QFile file(QFile::decodeName(TagLibUtils::fileName(path)));
    if (!file.open(QIODevice::ReadOnly))
        return named
                   ? notReadable(QStringLiteral("it cannot be opened (%1)").arg(file.errorString()))
                   : QString();

    // The tags some writers put before any stream, even where the format
    // has no room for them.
    qint64 offset = 0;
    QByteArray head = readAt(file, 0, probeSize);
    bool tagged = false;
    for (qint64 size = id3v2Size(head); size > 0; size = id3v2Size(head)) {
        offset += size;
        tagged = true;
        head = readAt(file, offset, probeSize);
    }

    if (const char *kind = unsupportedKind(head, offset + head.size() >= file.size()))
        return notSupported(kind);
    if (isWave(head))
        return notReadable(waveDamage(file, offset));
    if (const char *kind = audioKind(head))
        return notReadable(QStringLiteral("its %1 data is damaged").arg(QLatin1String(kind)));
    if (tagged)
        return notReadable(QStringLiteral("no audio follows its ID3v2 tag"));
    return named ? notReadable(otherKind(head)) : QString();
}
