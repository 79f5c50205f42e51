#pragma once

#include <QByteArray>

#include <cstring>

// A music file's bytes, or a part of them, as our own parsers read them. A
// size or an offset read from a damaged file may point anywhere, so has and
// matches check the bounds; the numbers are read where has already said the
// bytes are there.
class ByteReader
{
public:
    ByteReader(const uchar *data, qint64 size)
        : data(data)
        , size(size)
    {
    }
    // The bytes stay the array's: it must outlive the reader, unchanged.
    explicit ByteReader(const QByteArray &bytes)
        : ByteReader(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size())
    {
    }

    bool has(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
    }
    bool matches(qint64 offset, const char *text, int length) const
    {
        return has(offset, length) && std::memcmp(data + offset, text, size_t(length)) == 0;
    }
    quint64 le(qint64 offset, int bytes) const
    {
        quint64 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | data[offset + i];
        return value;
    }
    quint64 be(qint64 offset, int bytes) const
    {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data[offset + i];
        return value;
    }
    // An ID3v2 size, seven bits a byte. A top bit set is damage: it is left
    // out here, and a reader that must refuse such a size checks it first.
    quint32 syncSafe(qint64 offset) const
    {
        return (quint32(data[offset] & 0x7f) << 21) | (quint32(data[offset + 1] & 0x7f) << 14) |
               (quint32(data[offset + 2] & 0x7f) << 7) | quint32(data[offset + 3] & 0x7f);
    }
    // The bytes as an item's content; content larger than any tag holds is
    // compared by its hash.
    QByteArray bytes(qint64 offset, qint64 length) const;

    // What an ASF file starts with, which every reader that tells the
    // containers apart looks for.
    static constexpr char asfHeaderGuid[] =
        "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";

    const uchar *const data;
    const qint64 size;
};
