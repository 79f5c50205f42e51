#include "tagfile/audiopayload.h"

#include "tagfile/bytereader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QVector>

#include <cstring>

namespace {

using Range = AudioPayload::Span;

// A size read from the file that does not fit what is left of it.
bool fits(const ByteReader &reader, qint64 offset, quint64 length)
{
    return length <= static_cast<quint64>(reader.size) && reader.has(offset, qint64(length));
}

qint64 id3v2End(const ByteReader &r, qint64 offset)
{
    if (!r.matches(offset, "ID3", 3) || !r.has(offset, 10))
        return offset;
    const uchar *h = r.data + offset + 6;
    if ((h[0] | h[1] | h[2] | h[3]) & 0x80)
        return -1;
    qint64 size = r.syncSafe(offset + 6);
    size += 10;
    if (r.data[offset + 5] & 0x10)
        size += 10;
    return r.has(offset, size) ? offset + size : -1;
}

// The end of the stream once the tags that may follow it are taken off: an
// ID3v1 tag and an APE tag, in either order as writers leave them.
qint64 streamEnd(const ByteReader &r, qint64 begin)
{
    qint64 end = r.size;
    for (bool changed = true; changed;) {
        changed = false;
        if (end - begin >= 128 && r.matches(end - 128, "TAG", 3)) {
            end -= 128;
            changed = true;
        }
        if (end - begin >= 32 && r.matches(end - 32, "APETAGEX", 8)) {
            qint64 size = qint64(r.le(end - 32 + 12, 4));
            if (r.le(end - 32 + 20, 4) & 0x80000000u)
                size += 32;
            if (size < 32 || size > end - begin)
                return -1;
            end -= size;
            changed = true;
        }
    }
    return end;
}

bool tagged(const ByteReader &r, Range *range, QString *error)
{
    const qint64 begin = id3v2End(r, 0);
    if (begin < 0) {
        *error = QStringLiteral("its ID3v2 tag runs past the end");
        return false;
    }
    const qint64 end = streamEnd(r, begin);
    if (end < 0) {
        *error = QStringLiteral("its APE tag runs past the start");
        return false;
    }
    *range = {begin, end};
    return true;
}

// How far past its tags an MPEG stream may start; what writers leave there
// (tag padding they did not count in the tag's size, a frame cut in two) is
// far shorter.
const qint64 maximumLeadIn = 64 * 1024;

// The length of the MPEG audio frame whose header is at offset; 0 where no
// valid header is, or one of a free bitrate, whose length its header does
// not tell.
qint64 mpegFrameLength(const ByteReader &r, qint64 offset)
{
    if (!r.has(offset, 4))
        return 0;
    const uchar *h = r.data + offset;
    const int version = (h[1] >> 3) & 3;     // 0: 2.5, 1: none, 2: 2, 3: 1
    const int layer = 3 - ((h[1] >> 1) & 3); // 0: I, 1: II, 2: III, 3: none
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 3 || bitrateIndex == 0 ||
        bitrateIndex == 15 || rateIndex == 3 || (h[3] & 3) == 2)
        return 0;
    // In kbit/s, for MPEG-1 and then MPEG-2 and 2.5, by layer.
    static const int bitrates[2][3][14] = {
        {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const qint64 rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const qint64 rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const qint64 bitrate = 1000 * qint64(bitrates[mpeg1 ? 0 : 1][layer][bitrateIndex - 1]);
    const int padding = (h[2] >> 1) & 1;
    if (layer == 0)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 2 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// Eleven bits of sync and a few valid fields turn up by chance in any data;
// the next frame of the same stream right after it, or the end of the stream,
// makes a frame header the start of a stream.
bool startsMpegStream(const ByteReader &r, qint64 offset, qint64 end)
{
    const qint64 length = mpegFrameLength(r, offset);
    if (length < 4)
        return false;
    const qint64 next = offset + length;
    if (next == end)
        return true;
    return next < end && mpegFrameLength(r, next) > 0 &&
           (r.data[next + 1] & 0xFE) == (r.data[offset + 1] & 0xFE) &&
           (r.data[next + 2] & 0x0C) == (r.data[offset + 2] & 0x0C);
}

// An MPEG stream whose first frame does not follow its ID3v2 tag right away.
// A second ID3v2 tag there is refused: a save rewrites only the first, and
// players that read the second would go on showing the old tags. Anything
// else is taken when an MPEG stream starts within reach, and is counted as
// part of the payload: the check of a save then proves those bytes unchanged
// along with the audio, whatever they are.
bool leadIn(const ByteReader &r, qint64 begin, Range *range, QString *error)
{
    if (r.matches(begin, "ID3", 3)) {
        *error = QStringLiteral("two ID3v2 tags");
        return false;
    }
    const qint64 end = streamEnd(r, begin);
    if (end < 0)
        return tagged(r, range, error);
    const qint64 limit = qMin(end, begin + maximumLeadIn);
    for (qint64 offset = begin; offset < limit; ++offset) {
        // TagLib takes a tag found before the first frame for the file's own
        // and rewrites it in place, in what is counted as the payload here.
        if (id3v2End(r, offset) != offset) {
            *error = begin > 0 ? QStringLiteral("two ID3v2 tags")
                               : QStringLiteral("data before its ID3v2 tag");
            return false;
        }
        if (r.data[offset] == 0xFF && startsMpegStream(r, offset, end))
            return tagged(r, range, error);
    }
    *error = begin > 0
                 ? QStringLiteral("no MPEG frame follows its ID3v2 tag within 64 KiB")
                 : QStringLiteral("no known stream starts it, nor an MPEG frame within 64 KiB");
    return false;
}

bool flac(const ByteReader &r, qint64 offset, Range *range, QString *error)
{
    offset += 4;
    for (bool last = false; !last;) {
        if (!r.has(offset, 4)) {
            *error = QStringLiteral("its metadata blocks run past the end");
            return false;
        }
        last = r.data[offset] & 0x80;
        const qint64 length = qint64(r.be(offset + 1, 3));
        offset += 4;
        if (!r.has(offset, length)) {
            *error = QStringLiteral("a metadata block runs past the end");
            return false;
        }
        offset += length;
    }
    const qint64 end = streamEnd(r, offset);
    if (end < 0) {
        *error = QStringLiteral("its trailing tag runs past the start");
        return false;
    }
    *range = {offset, end};
    return true;
}

bool mp4(const ByteReader &r, Range *range, QString *error)
{
    bool found = false;
    for (qint64 offset = 0; offset < r.size;) {
        if (!r.has(offset, 8)) {
            *error = QStringLiteral("an atom is cut short");
            return false;
        }
        quint64 size = r.be(offset, 4);
        qint64 header = 8;
        if (size == 1) {
            if (!r.has(offset, 16)) {
                *error = QStringLiteral("an atom is cut short");
                return false;
            }
            size = r.be(offset + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(r.size - offset);
        }
        if (size < quint64(header) || !fits(r, offset, size)) {
            *error = QStringLiteral("an atom's size runs past the end");
            return false;
        }
        if (r.matches(offset + 4, "mdat", 4)) {
            if (found) {
                *error = QStringLiteral("it holds more than one media data atom");
                return false;
            }
            *range = {offset + header, offset + qint64(size)};
            found = true;
        }
        offset += qint64(size);
    }
    if (!found)
        *error = QStringLiteral("it holds no media data atom");
    return found;
}

const char asfDataGuid[] = "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";

// The header's own size field is what broken writers get wrong; its objects,
// counted, say where it really ends.
bool asf(const ByteReader &r, Range *range, QString *error)
{
    if (!r.has(0, 30)) {
        *error = QStringLiteral("its header is cut short");
        return false;
    }
    const quint64 count = r.le(24, 4);
    qint64 offset = 30;
    for (quint64 i = 0; i < count; ++i) {
        if (!r.has(offset, 24)) {
            *error = QStringLiteral("a header object is cut short");
            return false;
        }
        const quint64 size = r.le(offset + 16, 8);
        if (size < 24 || !fits(r, offset, size)) {
            *error = QStringLiteral("a header object's size runs past the end");
            return false;
        }
        offset += qint64(size);
    }
    if (!r.matches(offset, asfDataGuid, 16) || !r.has(offset, 50)) {
        *error = QStringLiteral("no data object follows the header");
        return false;
    }
    const quint64 size = r.le(offset + 16, 8);
    if (size < 50 || !fits(r, offset, size)) {
        *error = QStringLiteral("the data object's size runs past the end");
        return false;
    }
    *range = {offset, offset + qint64(size)};
    return true;
}

// RIFF sizes are little-endian, AIFF ones big-endian; chunks are padded to
// an even length in both.
bool chunks(const ByteReader &r, bool bigEndian, const char *wanted, Range *range, QString *error)
{
    for (qint64 offset = 12; r.has(offset, 8);) {
        const quint64 size = bigEndian ? r.be(offset + 4, 4) : r.le(offset + 4, 4);
        if (!fits(r, offset + 8, size)) {
            *error = QStringLiteral("a chunk's size runs past the end");
            return false;
        }
        if (r.matches(offset, wanted, 4)) {
            *range = {offset + 8, offset + 8 + qint64(size)};
            return true;
        }
        offset += 8 + qint64(size) + qint64(size & 1);
    }
    *error = QStringLiteral("it holds no %1 chunk").arg(QLatin1String(wanted));
    return false;
}

// Tag writes rewrite the header pages and may renumber every later page, so
// only the packet data of the pages after the headers counts. The header
// packets end on pages of granule position 0, which no audio page has.
bool ogg(const ByteReader &r, QVector<Range> *spans, QString *error)
{
    struct Page
    {
        qint64 data;
        qint64 length;
        qint64 granule;
    };
    QVector<Page> pages;
    for (qint64 offset = 0; offset < r.size;) {
        if (!r.matches(offset, "OggS", 4) || !r.has(offset, 27)) {
            *error = QStringLiteral("a page is cut short");
            return false;
        }
        const int segments = r.data[offset + 26];
        if (!r.has(offset + 27, segments)) {
            *error = QStringLiteral("a page is cut short");
            return false;
        }
        qint64 length = 0;
        for (int i = 0; i < segments; ++i)
            length += r.data[offset + 27 + i];
        const qint64 data = offset + 27 + segments;
        if (!r.has(data, length)) {
            *error = QStringLiteral("a page runs past the end");
            return false;
        }
        pages.append({data, length, qint64(r.le(offset + 6, 8))});
        offset = data + length;
    }
    int first = 0;
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).granule == 0)
            first = i + 1;
    }
    if (first == 0 || first >= pages.size()) {
        *error = QStringLiteral("it holds no audio pages");
        return false;
    }
    for (int i = first; i < pages.size(); ++i)
        spans->append({pages.at(i).data, pages.at(i).data + pages.at(i).length});
    return true;
}

void addData(QCryptographicHash *hash, const uchar *data, const Range &range)
{
    // addData takes an int length; a payload may be larger.
    const qint64 step = 1 << 30;
    for (qint64 offset = range.begin; offset < range.end; offset += step)
        hash->addData(reinterpret_cast<const char *>(data + offset),
                      int(qMin(step, range.end - offset)));
}

} // namespace

bool AudioPayload::locate(const uchar *data, qint64 size, QVector<Span> *spans, QString *error)
{
    spans->clear();
    QString reason;
    const ByteReader r(data, size);
    Range range;
    bool ok = false;
    const qint64 afterId3 = id3v2End(r, 0);
    if (r.matches(0, "OggS", 4)) {
        ok = ogg(r, spans, &reason);
    } else if (afterId3 >= 0 && r.matches(afterId3, "fLaC", 4)) {
        ok = flac(r, afterId3, &range, &reason);
    } else if (r.matches(4, "ftyp", 4)) {
        ok = mp4(r, &range, &reason);
    } else if (r.matches(0, ByteReader::asfHeaderGuid, 16)) {
        ok = asf(r, &range, &reason);
    } else if ((r.matches(0, "RIFF", 4) || r.matches(0, "RF64", 4)) && r.matches(8, "WAVE", 4)) {
        ok = chunks(r, false, "data", &range, &reason);
    } else if (r.matches(0, "FORM", 4) && (r.matches(8, "AIFF", 4) || r.matches(8, "AIFC", 4))) {
        ok = chunks(r, true, "SSND", &range, &reason);
    } else if (afterId3 >= 0) {
        // MPEG, Monkey's Audio, WavPack, Musepack and TrueAudio streams keep
        // their tags only before and after the stream.
        const bool known = r.matches(afterId3, "MAC ", 4) || r.matches(afterId3, "wvpk", 4) ||
                           r.matches(afterId3, "MPCK", 4) || r.matches(afterId3, "MP+", 3) ||
                           r.matches(afterId3, "TTA1", 4) ||
                           (r.has(afterId3, 2) && r.data[afterId3] == 0xFF &&
                            (r.data[afterId3 + 1] & 0xE0) == 0xE0);
        ok = known ? tagged(r, &range, &reason) : leadIn(r, afterId3, &range, &reason);
    } else {
        reason = QStringLiteral("its ID3v2 tag runs past the end");
    }
    if (ok && range.end > range.begin)
        spans->append(range);
    if (!ok) {
        spans->clear();
        if (error)
            *error = reason;
    }
    return ok;
}

bool AudioPayload::equal(const uchar *first,
                         const QVector<Span> &firstSpans,
                         const uchar *second,
                         const QVector<Span> &secondSpans)
{
    // The spans of the two files may be cut differently (Ogg pages renumbered
    // and split anew), so the bytes are compared as two streams.
    int i = 0;
    int j = 0;
    qint64 a = firstSpans.isEmpty() ? 0 : firstSpans.first().begin;
    qint64 b = secondSpans.isEmpty() ? 0 : secondSpans.first().begin;
    while (true) {
        while (i < firstSpans.size() && a >= firstSpans.at(i).end)
            a = ++i < firstSpans.size() ? firstSpans.at(i).begin : 0;
        while (j < secondSpans.size() && b >= secondSpans.at(j).end)
            b = ++j < secondSpans.size() ? secondSpans.at(j).begin : 0;
        if (i == firstSpans.size() || j == secondSpans.size())
            return i == firstSpans.size() && j == secondSpans.size();
        const qint64 length = qMin(firstSpans.at(i).end - a, secondSpans.at(j).end - b);
        if (std::memcmp(first + a, second + b, size_t(length)) != 0)
            return false;
        a += length;
        b += length;
    }
}

QByteArray AudioPayload::hash(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    const qint64 size = file.size();
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (!data) {
        if (error)
            *error = QStringLiteral("it cannot be read");
        return {};
    }
    QVector<Span> spans;
    if (!locate(data, size, &spans, error))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const Span &span : qAsConst(spans))
        addData(&hash, data, span);
    return hash.result();
}
