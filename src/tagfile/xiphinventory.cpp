/*
 * Lists the tagged parts of Xiph-family files as TagInventory items, each a family, a key, raw or
 * hashed bytes and the Tags properties it stands for. readOgg splits an Ogg file into pages and
 * then into each stream's packets. It turns the first stream with a known codec into header,
 * comment and block items, and reduces every other stream to a SHA-1 of its pages. readFlac walks
 * native FLAC metadata blocks; both readers hand Vorbis comments to readComment and pictures to
 * pictureItem. On malformed input each sets error, which must be non-null, and returns false,
 * keeping items already appended.
 */
#include "tagfile/xiphinventory.h"

#include "tagfile/bytereader.h"
#include "tagfile/tagnames.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>

namespace {

using Item = TagInventory::Item;

// A picture block, in a FLAC file or a comment field, by its type and
// description; a front cover is what a cover change replaces.
Item pictureItem(const QString &family, const QByteArray &block)
{
    Item item{family, QStringLiteral("PICTURE"), block, {}};
    if (block.size() >= 8) {
        const ByteReader r(block);
        // The block follows the FLAC picture layout: a 4-byte big-endian type, a 4-byte MIME
        // length, the MIME text, then a 4-byte description length and the description.
        const quint32 type = quint32(r.be(0, 4));
        const qint64 mimeLength = qint64(r.be(4, 4));
        // Checks there is room for the description length after the MIME text; a MIME length of 10
        // needs a block of at least 22 bytes.
        if (8 + mimeLength + 4 <= block.size()) {
            const qint64 descriptionLength = qint64(r.be(8 + mimeLength, 4));
            const QByteArray description =
                block.mid(int(12 + mimeLength), int(qMin<qint64>(descriptionLength, 1 << 20)));
            item.key += QLatin1Char(':') + QString::number(type) + QLatin1Char(':') +
                        QString::fromUtf8(description);
        }
        // Front covers, and a picture without a type's own place in the list.
        if (type == 3)
            item.properties = QStringList{QLatin1String(TagNames::COVER_ART)};
    }
    return item;
}

// One Ogg page: offset is where its "OggS" starts, length spans header, lacing table and payload,
// and data is the file offset of the first payload byte.
struct Page
{
    qint64 offset = 0;
    qint64 length = 0;
    quint32 serial = 0;
    QVector<int> segments;
    qint64 data = 0;
};

const char *codecOf(const QByteArray &packet)
{
    if (packet.startsWith("\x01vorbis"))
        return "Vorbis";
    if (packet.startsWith("OpusHead"))
        return "Opus";
    if (packet.startsWith("Speex   "))
        return "Speex";
    if (packet.startsWith("\x7f"
                          "FLAC"))
        return "FLAC";
    return nullptr;
}

} // namespace

bool XiphInventory::readComment(const QByteArray &comment,
                                QVector<TagInventory::Item> *items,
                                QString *error)
{
    const ByteReader r(comment);
    const qint64 size = comment.size();
    const QString family = QStringLiteral("Vorbis");
    if (size < 8) {
        *error = QStringLiteral("its Vorbis comment is cut short");
        return false;
    }
    const qint64 vendorLength = qint64(r.le(0, 4));
    // Leaves room for the 4-byte field count after the vendor, so reading the count stays inside
    // the comment.
    if (vendorLength > size - 8) {
        *error = QStringLiteral("its Vorbis comment is cut short");
        return false;
    }
    items->append({family, QStringLiteral("vendor"), comment.mid(4, int(vendorLength)), {}});
    qint64 offset = 4 + vendorLength;
    const quint32 count = quint32(r.le(offset, 4));
    offset += 4;
    // The count is not trusted: each field is checked against the bytes left, so a count of 5 with
    // 3 fields fails on the fourth; bytes after the last field are ignored.
    for (quint32 i = 0; i < count; ++i) {
        if (size - offset < 4 || qint64(r.le(offset, 4)) > size - offset - 4) {
            *error = QStringLiteral("a field of its Vorbis comment runs past its end");
            return false;
        }
        const qint64 length = qint64(r.le(offset, 4));
        const QByteArray field = comment.mid(int(offset + 4), int(length));
        offset += 4 + length;
        const int equals = field.indexOf('=');
        // The name is the upper-cased text before the first '=', so "Artist=X" and "ARTIST=X"
        // share a key; a field with no '=' gives an empty value, and repeated names each give an
        // item.
        const QString name = QString::fromLatin1(equals < 0 ? field : field.left(equals)).toUpper();
        const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
        if (name == QLatin1String("METADATA_BLOCK_PICTURE")) {
            Item item = pictureItem(family, QByteArray::fromBase64(value));
            // The field name goes in front, giving keys such as
            // METADATA_BLOCK_PICTURE:PICTURE:3:Front.
            item.key.prepend(name + QLatin1Char(':'));
            items->append(item);
        } else {
            items->append({family, name, value, TagInventory::fieldProperties(name)});
        }
    }
    return true;
}

bool XiphInventory::readFlac(
    const uchar *data, qint64 size, qint64 *end, QVector<TagInventory::Item> *items, QString *error)
{
    const QString family = QStringLiteral("FLAC");
    const ByteReader r(data, size);
    qint64 offset = 4;
    QHash<int, int> seen;
    // The loop stops after the block flagged last, so end lands just past it; running out of bytes
    // first is an error, and end is then left unset.
    for (bool last = false; !last;) {
        if (size - offset < 4) {
            *error = QStringLiteral("its metadata blocks run past the end");
            return false;
        }
        // The header byte holds the last-block flag in its top bit and the type in the low seven,
        // followed by a 3-byte big-endian length.
        last = data[offset] & 0x80;
        const int type = data[offset] & 0x7f;
        const qint64 length = qint64(r.be(offset + 1, 3));
        offset += 4;
        if (length > size - offset) {
            *error = QStringLiteral("a metadata block runs past the end");
            return false;
        }
        const QByteArray block(reinterpret_cast<const char *>(data + offset), int(length));
        offset += length;
        switch (type) {
        case 1: // padding
            break;
        case 4:
            if (!readComment(block, items, error))
                return false;
            break;
        case 6:
            items->append(pictureItem(family, block));
            break;
        default: {
            static const char *const names[] = {
                "STREAMINFO", "", "APPLICATION", "SEEKTABLE", "", "CUESHEET"};
            QString key =
                type < 6 ? QLatin1String(names[type]) : QStringLiteral("BLOCK %1").arg(type);
            // Repeats of a type are numbered: the first STREAMINFO keeps its name, the second
            // becomes STREAMINFO[1], the third STREAMINFO[2].
            if (seen[type]++ > 0)
                key += QStringLiteral("[%1]").arg(seen[type] - 1);
            items->append({family, key, block, {}});
        }
        }
    }
    *end = offset;
    return true;
}

bool XiphInventory::readOgg(const uchar *data,
                            qint64 size,
                            QVector<TagInventory::Item> *items,
                            QString *error)
{
    const ByteReader r(data, size);
    QVector<Page> pages;
    for (qint64 offset = 0; offset < size;) {
        if (size - offset < 27 || !r.matches(offset, "OggS", 4)) {
            *error = QStringLiteral("a page is cut short");
            return false;
        }
        Page page;
        page.offset = offset;
        page.serial = quint32(r.le(offset + 14, 4));
        const int count = data[offset + 26];
        if (size - offset - 27 < count) {
            *error = QStringLiteral("a page is cut short");
            return false;
        }
        qint64 length = 0;
        for (int i = 0; i < count; ++i) {
            page.segments.append(data[offset + 27 + i]);
            length += data[offset + 27 + i];
        }
        page.data = offset + 27 + count;
        if (length > size - page.data) {
            *error = QStringLiteral("a page runs past the end");
            return false;
        }
        // Example: lacing values 255, 255 and 10 give 520 payload bytes, data 30 bytes past the
        // page start and a page length of 550.
        page.length = page.data + length - offset;
        pages.append(page);
        offset += page.length;
    }

    // serials keeps streams in order of first appearance, which the QMap, sorted by serial, does
    // not.
    QVector<quint32> serials;
    QMap<quint32, QVector<int>> pagesOf;
    for (int i = 0; i < pages.size(); ++i) {
        if (!pagesOf.contains(pages.at(i).serial))
            serials.append(pages.at(i).serial);
        pagesOf[pages.at(i).serial].append(i);
    }

    // The first packets of each stream, joined across pages as laced.
    const auto packetsOf = [&](quint32 serial, int wanted) {
        QVector<QByteArray> packets;
        QByteArray packet;
        for (const int index : pagesOf.value(serial)) {
            const Page &page = pages.at(index);
            qint64 at = page.data;
            for (const int segment : page.segments) {
                packet.append(reinterpret_cast<const char *>(data + at), segment);
                at += segment;
                // A lacing value under 255 ends a packet, and packet carries over between pages,
                // so a 510-byte packet laced 255, 255, 0 may span two pages; one left open at the
                // end is dropped.
                if (segment < 255) {
                    packets.append(packet);
                    packet.clear();
                    if (packets.size() == wanted)
                        return packets;
                }
            }
        }
        return packets;
    };

    bool tagged = false;
    for (const quint32 serial : qAsConst(serials)) {
        const QVector<QByteArray> first = packetsOf(serial, 1);
        const char *codec = first.isEmpty() ? nullptr : codecOf(first.first());
        // Only the first stream with a known codec is read for tags; any later one, even Vorbis,
        // is hashed like the rest.
        if (!tagged && codec) {
            tagged = true;
            const QString family = QStringLiteral("Ogg");
            const QString name = QLatin1String(codec);
            // Vorbis reads three header packets, Opus and Speex two, and FLAC one plus the
            // big-endian count at bytes 7 and 8 of its first packet, so a count of 2 reads three.
            int headers = 2;
            if (name == QLatin1String("Vorbis"))
                headers = 3;
            else if (name == QLatin1String("FLAC") && first.first().size() >= 9)
                headers = 1 + int(ByteReader(first.first()).be(7, 2));
            const QVector<QByteArray> packets = packetsOf(serial, headers);
            if (packets.size() < 2) {
                *error = QStringLiteral("its %1 stream has no comment").arg(name);
                return false;
            }
            items->append({family, name + QStringLiteral(" header"), packets.at(0), {}});
            for (int i = 1; i < packets.size(); ++i) {
                const QByteArray &packet = packets.at(i);
                QByteArray comment;
                // The comment is what follows the codec's prefix: 7 bytes for Vorbis, 8 for
                // OpusTags, none for Speex; an empty result is not parsed as a comment.
                if (name == QLatin1String("Vorbis") && i == 1 && packet.startsWith("\x03vorbis"))
                    comment = packet.mid(7);
                else if (name == QLatin1String("Opus") && packet.startsWith("OpusTags"))
                    comment = packet.mid(8);
                else if (name == QLatin1String("Speex") && i == 1)
                    comment = packet;
                if (!comment.isEmpty()) {
                    if (!readComment(comment, items, error))
                        return false;
                } else if (name == QLatin1String("FLAC") && packet.size() >= 4) {
                    const int type = uchar(packet.at(0)) & 0x7f;
                    if (type == 4) {
                        if (!readComment(packet.mid(4), items, error))
                            return false;
                    } else if (type == 6) {
                        items->append(pictureItem(family, packet.mid(4)));
                    } else if (type != 1) {
                        items->append(
                            {family, name + QStringLiteral(" block %1").arg(type), packet, {}});
                    }
                } else {
                    // Numbered from one, so a Vorbis setup packet becomes "Vorbis header 3".
                    items->append(
                        {family, name + QStringLiteral(" header %1").arg(i + 1), packet, {}});
                }
            }
            continue;
        }
        // Any other stream must come through byte for byte, pages and all.
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const int index : pagesOf.value(serial))
            hash.addData(reinterpret_cast<const char *>(data + pages.at(index).offset),
                         int(pages.at(index).length));
        // Whole pages, headers included, are hashed, and the key holds the serial as eight hex
        // digits, so serial 0x1a2b gives stream 00001a2b.
        items->append({QStringLiteral("Ogg"),
                       QStringLiteral("stream %1").arg(serial, 8, 16, QLatin1Char('0')),
                       hash.result(),
                       {}});
    }
    // Streams with no known codec fail the read even though their hashes were already appended.
    if (!tagged) {
        *error = QStringLiteral("none of its streams carries a comment");
        return false;
    }
    return true;
}
