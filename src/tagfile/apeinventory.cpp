/*
 * Lists the items of an APE tag by reading back from its 32-byte footer that ends at end. The
 * footer gives the tag size, which counts the items and the footer, the item count and a flag for
 * a 32-byte header before the items. Each item is a 4-byte little-endian value length, 4-byte
 * flags, a zero-ended key and the value.
 */
#include "tagfile/apeinventory.h"

#include "tagfile/bytereader.h"

#include <cstring>

bool ApeInventory::read(const uchar *data,
                        qint64 end,
                        qint64 *begin,
                        QVector<TagInventory::Item> *items,
                        QString *error)
{
    const ByteReader r(data, end);
    if (end < 32 || !r.matches(end - 32, "APETAGEX", 8)) {
        *error = QStringLiteral("no APE tag");
        return false;
    }
    const qint64 footer = end - 32;
    const qint64 size = qint64(r.le(footer + 12, 4));
    const quint32 count = quint32(r.le(footer + 16, 4));
    const bool hasHeader = r.le(footer + 20, 4) & 0x80000000u;
    // size counts the footer, so it must be at least 32; with a header, size 100 and end 120 fail
    // because 132 exceeds 120.
    if (size < 32 || size + (hasHeader ? 32 : 0) > end) {
        *error = QStringLiteral("its APE tag runs past the start");
        return false;
    }
    const qint64 first = end - size;
    *begin = first - (hasHeader ? 32 : 0);
    qint64 offset = first;
    const qint64 last = end - 32;
    // The walk ends at the footer even when count promises more items.
    for (quint32 i = 0; i < count && offset < last; ++i) {
        // Nine bytes is the smallest item: length, flags and the zero after an empty key.
        if (last - offset < 9) {
            *error = QStringLiteral("an APE item runs past its tag");
            return false;
        }
        const qint64 length = qint64(r.le(offset, 4));
        const quint32 flags = quint32(r.le(offset + 4, 4));
        const uchar *keyStart = data + offset + 8;
        const auto *keyEnd =
            static_cast<const uchar *>(std::memchr(keyStart, 0, size_t(last - offset - 8)));
        // memchr stops at the footer, so a key without its zero fails, and the value must also end
        // before the footer.
        if (!keyEnd || length > last - (keyEnd + 1 - data)) {
            *error = QStringLiteral("an APE item runs past its tag");
            return false;
        }
        const QString key =
            QString::fromLatin1(reinterpret_cast<const char *>(keyStart), int(keyEnd - keyStart))
                .toUpper();
        // The item's kind (text, binary, link) belongs to what it says.
        QByteArray content(1, char((flags >> 1) & 3));
        content.append(reinterpret_cast<const char *>(keyEnd + 1), int(length));
        items->append({QStringLiteral("APE"), key, content, TagInventory::fieldProperties(key)});
        // The next item starts right after this value.
        offset = keyEnd + 1 - data + length;
    }
    return true;
}
