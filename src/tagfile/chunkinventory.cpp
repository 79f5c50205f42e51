#include "tagfile/chunkinventory.h"

#include "tagfile/bytereader.h"
#include "tagfile/id3inventory.h"
#include "tagfile/tagnames.h"

#include <QHash>

namespace {

using Item = TagInventory::Item;

// RIFF sizes are little-endian, AIFF ones big-endian.
quint64 number(const ByteReader &r, bool bigEndian, qint64 offset, int bytes)
{
    return bigEndian ? r.be(offset, bytes) : r.le(offset, bytes);
}

struct Chunk
{
    QByteArray id;
    qint64 payload = 0;
    qint64 length = 0;
};

// Chunks are padded to an even length; the pad byte of the last one may be
// missing.
bool chunks(const ByteReader &r,
            bool bigEndian,
            qint64 offset,
            qint64 end,
            QVector<Chunk> *list,
            QString *error)
{
    while (end - offset >= 8) {
        const QByteArray id = r.bytes(offset, 4);
        quint64 length = number(r, bigEndian, offset + 4, 4);
        // An RF64 file's data size does not fit the chunk's field, which says
        // so; its real size is in the ds64 chunk that comes first.
        if (length == 0xFFFFFFFFu && id == "data" && r.matches(0, "RF64", 4) && !list->isEmpty() &&
            list->first().id == "ds64" && list->first().length >= 16)
            length = quint64(number(r, bigEndian, list->first().payload + 8, 4)) |
                     (quint64(number(r, bigEndian, list->first().payload + 12, 4)) << 32);
        if (length > quint64(end - offset - 8)) {
            *error =
                QStringLiteral("its \"%1\" chunk runs past the end").arg(QString::fromLatin1(id));
            return false;
        }
        list->append({id, offset + 8, qint64(length)});
        offset += 8 + qint64(length) + qint64(length & 1);
    }
    return true;
}

bool isSkipped(const QByteArray &id, const char *audio)
{
    return id == audio || id == "JUNK" || id == "junk" || id == "PAD " || id == "FLLR";
}

QStringList infoPropertiesOf(const QByteArray &id)
{
    // TagLib writes a track number with its count ("3/12") into the field.
    static const QHash<QByteArray, QStringList> properties = {
        {"INAM", {QLatin1String(TagNames::TITLE)}},
        {"IART", {QLatin1String(TagNames::ARTIST_STRING)}},
        {"IPRD", {QLatin1String(TagNames::ALBUM_STRING)}},
        {"ICRD", {QLatin1String(TagNames::YEAR)}},
        {"IGNR", {QLatin1String(TagNames::GENRE)}},
        {"ICMT", {QLatin1String(TagNames::COMMENT)}},
        {"ITRK", {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {"IPRT", {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
    };
    return properties.value(id);
}

// One item per field of an INFO list, its text without the closing zeros
// writers add in different numbers.
bool info(const ByteReader &r,
          bool bigEndian,
          const Chunk &list,
          const QString &family,
          QVector<Item> *items)
{
    QVector<Chunk> fields;
    QString ignored;
    if (!chunks(r, bigEndian, list.payload + 4, list.payload + list.length, &fields, &ignored))
        return false;
    for (const Chunk &field : qAsConst(fields)) {
        QByteArray text = r.bytes(field.payload, field.length);
        while (text.endsWith('\0'))
            text.chop(1);
        items->append({family,
                       QStringLiteral("LIST/INFO/") + QString::fromLatin1(field.id),
                       text,
                       infoPropertiesOf(field.id)});
    }
    return true;
}

bool read(const ByteReader &r,
          bool bigEndian,
          const QString &family,
          const char *audio,
          QVector<Item> *items,
          QString *error)
{
    QVector<Chunk> list;
    if (!chunks(r, bigEndian, 12, r.size, &list, error))
        return false;

    // A chunk is named by its id (a list by its type too), numbered from 1
    // where several share a name. TagLib moves the tag chunks to the end, so
    // only chunks of the same name count for the number.
    QStringList names;
    for (const Chunk &chunk : qAsConst(list)) {
        QString name = QString::fromLatin1(chunk.id);
        if (chunk.id == "LIST" && chunk.length >= 4)
            name += QLatin1Char('/') + QString::fromLatin1(r.bytes(chunk.payload, 4));
        names << name;
    }
    QHash<QString, int> count;
    for (const QString &name : qAsConst(names))
        ++count[name];
    QHash<QString, int> seen;

    QVector<Item> found;
    for (int i = 0; i < list.size(); ++i) {
        const Chunk &chunk = list.at(i);
        const QString &name = names.at(i);
        if (isSkipped(chunk.id, audio))
            continue;
        if (chunk.id == "ID3 " || chunk.id == "id3 ") {
            QString why;
            if (!Id3Inventory::readId3v2(r.data + chunk.payload, chunk.length, &found, &why)) {
                *error = QStringLiteral("its ID3v2 chunk cannot be followed: %1").arg(why);
                return false;
            }
            continue;
        }
        if (name == QLatin1String("LIST/INFO")) {
            if (!info(r, bigEndian, chunk, family, &found)) {
                *error = QStringLiteral("a field runs past the end of its INFO list");
                return false;
            }
            continue;
        }
        Item item;
        item.family = family;
        item.key =
            count.value(name) > 1 ? QStringLiteral("%1[%2]").arg(name).arg(++seen[name]) : name;
        item.content = r.bytes(chunk.payload, chunk.length);
        // The size of the whole file, which a tag changes, leads the RF64
        // sizes.
        if (chunk.id == "ds64")
            item.content.remove(0, 8);
        found.append(item);
    }
    *items += found;
    return true;
}

} // namespace

bool ChunkInventory::readRiff(const uchar *data,
                              qint64 size,
                              QVector<TagInventory::Item> *items,
                              QString *error)
{
    const ByteReader r(data, size);
    if (!(r.matches(0, "RIFF", 4) || r.matches(0, "RF64", 4)) || !r.matches(8, "WAVE", 4)) {
        *error = QStringLiteral("it is not a RIFF WAVE file");
        return false;
    }
    return read(r, false, QStringLiteral("RIFF"), "data", items, error);
}

bool ChunkInventory::readAiff(const uchar *data,
                              qint64 size,
                              QVector<TagInventory::Item> *items,
                              QString *error)
{
    const ByteReader r(data, size);
    if (!r.matches(0, "FORM", 4) || !(r.matches(8, "AIFF", 4) || r.matches(8, "AIFC", 4))) {
        *error = QStringLiteral("it is not an AIFF file");
        return false;
    }
    return read(r, true, QStringLiteral("AIFF"), "SSND", items, error);
}
