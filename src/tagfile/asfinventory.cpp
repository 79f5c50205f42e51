/*
 * Lists an ASF file's metadata as TagInventory items by walking its top-level header objects. The
 * header's object count drives objects(), which bounds each object by its declared size, and a
 * data object must follow the last one. Content description fields, extended content description
 * attributes and the attributes of metadata objects inside the header extension become one item
 * each, their values normalized by value(); padding is skipped and every other object is kept as
 * raw bytes under its name. Items reach the caller only once the whole header has parsed.
 */
#include "tagfile/asfinventory.h"

#include "tagfile/bytereader.h"
#include "tagfile/identifierkeys.h"
#include "tagfile/tagnames.h"

#include <QHash>

namespace {

using Item = TagInventory::Item;

const QString family = QStringLiteral("ASF");

// Written in the upper-case form guidAt() produces, so they compare directly with its result.
const char dataGuid[] = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
const char filePropertiesGuid[] = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char headerExtensionGuid[] = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
const char contentDescriptionGuid[] = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
const char extendedContentDescriptionGuid[] = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
const char metadataGuid[] = "C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA";
const char metadataLibraryGuid[] = "44231C94-9498-49D1-A141-1D134E457054";
const char paddingGuid[] = "1806D474-CADF-4509-A4BA-9AABCB96AAE8";

// Header objects are named in messages; any other goes by its GUID.
QString objectName(const QString &guid)
{
    // Keys are in guidAt()'s upper-case form.
    static const QHash<QString, QString> names = {
        {QLatin1String(filePropertiesGuid), QStringLiteral("File Properties")},
        {QStringLiteral("B7DC0791-A9B7-11CF-8EE6-00C00C205365"),
         QStringLiteral("Stream Properties")},
        {QStringLiteral("86D15240-311D-11D0-A3A4-00A0C90348F6"), QStringLiteral("Codec List")},
        {QStringLiteral("1EFB1A30-0B62-11D0-A39B-00A0C90348F6"), QStringLiteral("Script Command")},
        {QStringLiteral("F487CD01-A951-11CF-8EE6-00C00C205365"), QStringLiteral("Marker")},
        {QStringLiteral("D6E229DC-35DA-11D1-9034-00A0C90349BE"),
         QStringLiteral("Bitrate Mutual Exclusion")},
        {QStringLiteral("75B22635-668E-11CF-A6D9-00AA0062CE6C"),
         QStringLiteral("Error Correction")},
        {QStringLiteral("2211B3FA-BD23-11D2-B4B7-00A0C955FC6E"),
         QStringLiteral("Content Branding")},
        {QStringLiteral("7BF875CE-468D-11D1-8D82-006097C9A2B2"),
         QStringLiteral("Stream Bitrate Properties")},
        {QStringLiteral("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E"),
         QStringLiteral("Content Encryption")},
        {QStringLiteral("298AE614-2622-4C17-B935-DAE07EE9289C"),
         QStringLiteral("Extended Content Encryption")},
        {QStringLiteral("2211B3FC-BD23-11D2-B4B7-00A0C955FC6E"),
         QStringLiteral("Digital Signature")},
        {QStringLiteral("14E6A5CB-C672-4332-8399-A96952065B5A"),
         QStringLiteral("Extended Stream Properties")},
        {QStringLiteral("A08649CF-4775-4670-8A16-6E35357566CD"),
         QStringLiteral("Advanced Mutual Exclusion")},
        {QStringLiteral("D1465A40-5A79-4338-B71B-E36B8FD6C249"),
         QStringLiteral("Group Mutual Exclusion")},
        {QStringLiteral("D4FED15B-88D3-454F-81F0-ED5C45999E24"),
         QStringLiteral("Stream Prioritization")},
        {QStringLiteral("A69609E6-517B-11D2-B6AF-00C04FD908E9"),
         QStringLiteral("Bandwidth Sharing")},
        {QStringLiteral("7C4346A9-EFE0-4BFC-B229-393EDE415C85"), QStringLiteral("Language List")},
        {QStringLiteral("D6E229DF-35DA-11D1-9034-00A0C90349BE"),
         QStringLiteral("Index Parameters")},
        {QStringLiteral("26F18B5D-4584-47EC-9F5F-0E651F0452C9"), QStringLiteral("Compatibility")},
        {QStringLiteral("43058533-6981-49E6-9B74-AD12CB86D58C"),
         QStringLiteral("Advanced Content Encryption")},
    };
    // An unknown GUID names itself.
    return names.value(guid, guid);
}

// The properties an attribute name stands for: identifier attributes from IdentifierKeys are tried
// first, then the table; an unknown name gives an empty list.
QStringList propertiesOf(const QString &name)
{
    static const QHash<QString, QStringList> properties = {
        {QStringLiteral("WM/AlbumTitle"), {QLatin1String(TagNames::ALBUM_STRING)}},
        {QStringLiteral("WM/AlbumArtist"), {QLatin1String(TagNames::ALBUM_ARTIST)}},
        {QStringLiteral("WM/Genre"), {QLatin1String(TagNames::GENRE)}},
        {QStringLiteral("WM/Year"), {QLatin1String(TagNames::YEAR)}},
        {QStringLiteral("WM/TrackNumber"),
         {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {QStringLiteral("WM/Track"),
         {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {QStringLiteral("WM/PartOfSet"),
         {QLatin1String(TagNames::DISK_NUMBER), QLatin1String(TagNames::DISK_COUNT)}},
        {QStringLiteral("WM/Composer"), {QLatin1String(TagNames::COMPOSER)}},
        {QStringLiteral("WM/ComposerSortOrder"), {QLatin1String(TagNames::COMPOSER_SORT)}},
        {QStringLiteral("WM/ArtistSortOrder"), {QLatin1String(TagNames::ARTIST_SORT)}},
        {QStringLiteral("WM/AlbumArtistSortOrder"), {QLatin1String(TagNames::ALBUM_ARTIST_SORT)}},
        {QStringLiteral("WM/Lyrics"), {QLatin1String(TagNames::LYRICS)}},
        {QStringLiteral("WM/IsCompilation"), {QLatin1String(TagNames::COMPILATION)}},
        {QStringLiteral("WM/Picture"), {QLatin1String(TagNames::COVER_ART)}},
    };
    for (const IdentifierKeys::Key &identifier : IdentifierKeys::all()) {
        if (name == QLatin1String(identifier.asfAttribute))
            return {QLatin1String(identifier.property)};
    }
    return properties.value(name);
}

// GUIDs are stored with their first three groups little-endian.
QString guidAt(const ByteReader &r, qint64 offset)
{
    // The first three groups are 4-, 2- and 2-byte little-endian fields padded to 8, 4 and 4 hex
    // digits; bytes 01 02 03 04 give "04030201".
    QString text = QStringLiteral("%1-%2-%3-")
                       .arg(r.le(offset, 4), 8, 16, QLatin1Char('0'))
                       .arg(r.le(offset + 4, 2), 4, 16, QLatin1Char('0'))
                       .arg(r.le(offset + 6, 2), 4, 16, QLatin1Char('0'));
    // The last eight bytes go in stored order, with a dash after the second of them.
    for (int i = 8; i < 16; ++i) {
        if (i == 10)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(r.data[offset + i], 2, 16, QLatin1Char('0'));
    }
    return text.toUpper();
}

// Text is UTF-16LE, mostly with a closing zero that some writers leave
// out; decoded, the same text compares equal however it was written.
QString textAt(const ByteReader &r, qint64 offset, qint64 length)
{
    QString result;
    result.reserve(int(length / 2));
    // An odd last byte is ignored: length 5 reads two characters.
    for (qint64 i = 0; i + 1 < length; i += 2)
        result += QChar(ushort(r.le(offset + i, 2)));
    // Every trailing zero goes, so "ab" with or without its closing zero gives "ab".
    while (result.endsWith(QChar(0)))
        result.chop(1);
    return result;
}

// One header object: begin is where its GUID starts, payload follows the 24-byte GUID and size,
// and end is begin plus the declared size.
struct Object
{
    QString guid;
    qint64 begin = 0;
    qint64 payload = 0;
    qint64 end = 0;
};

// The objects from offset on: count of them, or (count -1) as many as there
// are up to end.
bool objects(const ByteReader &r, qint64 offset, qint64 end, qint64 count, QVector<Object> *list)
{
    // With count -1 the walk goes on while offset is below end; otherwise exactly count objects
    // must fit.
    for (qint64 i = 0; count < 0 ? offset < end : i < count; ++i) {
        // Each object's 24-byte prefix must lie in the buffer and before the limit.
        if (!r.has(offset, 24) || offset + 24 > end)
            return false;
        const quint64 size = r.le(offset + 16, 8);
        // A size under 24 would overlap the object's own prefix, and 0 would not move offset at
        // all; either fails the whole list.
        if (size < 24 || size > quint64(end - offset))
            return false;
        list->append({guidAt(r, offset), offset, offset + 24, offset + qint64(size)});
        offset += qint64(size);
    }
    return true;
}

// The names of the objects, numbered from 1 where several share one.
QStringList namesOf(const QVector<Object> &list)
{
    // Two passes: the first counts each GUID, the second numbers repeats, so three markers become
    // Marker[1], Marker[2] and Marker[3] while a lone one stays Marker.
    QHash<QString, int> count;
    for (const Object &object : list)
        ++count[object.guid];
    QHash<QString, int> seen;
    QStringList names;
    for (const Object &object : list) {
        const QString name = objectName(object.guid);
        names << (count.value(object.guid) > 1
                      ? QStringLiteral("%1[%2]").arg(name).arg(++seen[object.guid])
                      : name);
    }
    return names;
}

// An attribute's value as what it says. TagLib writes back what it reads as
// text (a track number kept as a number becomes a string), and keeps a
// yes/no in four bytes in one object and two in the others, so the numeric
// and text types are all compared as text; bytes and GUIDs as they are.
QByteArray value(const ByteReader &r, int type, qint64 offset, qint64 length)
{
    // The first byte of the result tells how the rest compares: 't' for text, otherwise '0' plus
    // the type, capped at 9, before the raw bytes.
    switch (type) {
    case 0:
        return 't' + textAt(r, offset, length).toUtf8();
    case 2:
        // Type 2 becomes "t0" when every byte is zero and "t1" otherwise, whatever its length.
        return 't' + QByteArray(r.bytes(offset, length).count('\0') == length ? "0" : "1");
    case 3:
    case 4:
    case 5:
        // Types 3, 4 and 5 are read as 4-, 8- and 2-byte little-endian numbers; one of another
        // length falls through to its raw bytes.
        if (length == (type == 3 ? 4 : type == 4 ? 8 : 2))
            return 't' + QByteArray::number(r.le(offset, int(length)));
        break;
    default:
        break;
    }
    // Type 1 with bytes AB gives '1' followed by AB.
    return char('0' + qMin(type, 9)) + r.bytes(offset, length);
}

// Name X in stream 2 and language 1 gets the key "X (stream 2, language 1)"; the properties come
// from the name alone.
Item attribute(const QString &name, int stream, int language, QByteArray content)
{
    Item item;
    item.family = family;
    // Where an attribute of the file as a whole, in no language, is kept
    // (the extended content description, or either metadata object, by its
    // size and type) is TagLib's choice on every save; only a stream's or a
    // language's attributes are told apart by them.
    item.key =
        stream == 0 && language == 0
            ? name
            : QStringLiteral("%1 (stream %2, language %3)").arg(name).arg(stream).arg(language);
    item.content = std::move(content);
    item.properties = propertiesOf(name);
    return item;
}

// The payload opens with five 2-byte lengths, then the five strings in the same order, each right
// after the one before.
bool contentDescription(const ByteReader &r, const Object &object, QVector<Item> *items)
{
    static const char *const fields[] = {"Title", "Author", "Copyright", "Description", "Rating"};
    const QStringList properties[] = {{QLatin1String(TagNames::TITLE)},
                                      {QLatin1String(TagNames::ARTIST_STRING)},
                                      {},
                                      {QLatin1String(TagNames::COMMENT)},
                                      {}};
    // Fewer than 10 bytes cannot hold the five lengths.
    if (object.end - object.payload < 10)
        return false;
    qint64 offset = object.payload + 10;
    for (int i = 0; i < 5; ++i) {
        const qint64 length = qint64(r.le(object.payload + 2 * i, 2));
        // Each length is checked against what is left of the object before it is read.
        if (length > object.end - offset)
            return false;
        const QString text = textAt(r, offset, length);
        offset += length;
        // An empty field is no field: writers differ in whether they write one.
        if (text.isEmpty())
            continue;
        items->append({family, QLatin1String(fields[i]), text.toUtf8(), properties[i]});
    }
    return true;
}

// A 2-byte count, then per attribute a 2-byte name length, the name, a 2-byte type, a 2-byte value
// length and the value.
bool extendedContentDescription(const ByteReader &r, const Object &object, QVector<Item> *items)
{
    if (object.end - object.payload < 2)
        return false;
    const quint64 count = r.le(object.payload, 2);
    qint64 offset = object.payload + 2;
    for (quint64 i = 0; i < count; ++i) {
        if (object.end - offset < 2)
            return false;
        const qint64 nameLength = qint64(r.le(offset, 2));
        // Room is needed for the name and the four bytes of type and length after it.
        if (object.end - offset - 2 < nameLength + 4)
            return false;
        const QString name = textAt(r, offset + 2, nameLength);
        offset += 2 + nameLength;
        const int type = int(r.le(offset, 2));
        const qint64 length = qint64(r.le(offset + 2, 2));
        offset += 4;
        if (object.end - offset < length)
            return false;
        // These attributes have no stream or language, so their key is the bare name.
        items->append(attribute(name, 0, 0, value(r, type, offset, length)));
        offset += length;
    }
    return true;
}

// The metadata and metadata library objects share one layout; the first
// word, reserved in the former, is the language in the latter.
bool metadata(const ByteReader &r, const Object &object, bool library, QVector<Item> *items)
{
    if (object.end - object.payload < 2)
        return false;
    const quint64 count = r.le(object.payload, 2);
    qint64 offset = object.payload + 2;
    for (quint64 i = 0; i < count; ++i) {
        // Twelve bytes precede each name: the language or reserved word, stream, name length, type
        // and a 4-byte value length.
        if (object.end - offset < 12)
            return false;
        const int language = library ? int(r.le(offset, 2)) : 0;
        const int stream = int(r.le(offset + 2, 2));
        const qint64 nameLength = qint64(r.le(offset + 4, 2));
        const int type = int(r.le(offset + 6, 2));
        const qint64 length = qint64(r.le(offset + 8, 4));
        offset += 12;
        // The name and value are checked against what remains in two steps rather than as one sum.
        if (object.end - offset < nameLength || object.end - offset - nameLength < length)
            return false;
        const QString name = textAt(r, offset, nameLength);
        offset += nameLength;
        items->append(attribute(name, stream, language, value(r, type, offset, length)));
        offset += length;
    }
    return true;
}

// Any object kept whole as its payload bytes.
Item raw(const ByteReader &r, const QString &key, const Object &object)
{
    Item item;
    item.family = family;
    item.key = key;
    item.content = r.bytes(object.payload, object.end - object.payload);
    // The file's size changes with the header's; the rest of its properties
    // must not.
    if (object.guid == QLatin1String(filePropertiesGuid) && item.content.size() >= 24)
        item.content.remove(16, 8);
    return item;
}

bool headerExtension(const ByteReader &r,
                     const Object &object,
                     QVector<Item> *items,
                     QString *error)
{
    // A reserved GUID and word, then the size of the objects that follow.
    const qint64 begin = object.payload + 22;
    // An object too short for the 22-byte prefix gets length -1, which fails below.
    const qint64 length = object.end - begin >= 0 ? qint64(r.le(object.payload + 18, 4)) : -1;
    QVector<Object> list;
    // The children are walked with count -1 up to the declared size.
    if (length < 0 || length > object.end - begin ||
        !objects(r, begin, begin + length, -1, &list)) {
        *error = QStringLiteral("its header extension's objects run past their end");
        return false;
    }
    // Repeats are numbered among the extension's children only, apart from the top-level list.
    const QStringList names = namesOf(list);
    for (int i = 0; i < list.size(); ++i) {
        const Object &child = list.at(i);
        // Metadata objects yield attribute items; other children except padding are kept raw under
        // "Header Extension/" and their name.
        if (child.guid == QLatin1String(metadataGuid) ||
            child.guid == QLatin1String(metadataLibraryGuid)) {
            if (!metadata(r, child, child.guid == QLatin1String(metadataLibraryGuid), items)) {
                *error = QStringLiteral("an attribute runs past its %1 object").arg(names.at(i));
                return false;
            }
        } else if (child.guid != QLatin1String(paddingGuid)) {
            items->append(raw(r, QStringLiteral("Header Extension/") + names.at(i), child));
        }
    }
    return true;
}

} // namespace

bool AsfInventory::read(const uchar *data,
                        qint64 size,
                        QVector<TagInventory::Item> *items,
                        QString *error)
{
    const ByteReader r(data, size);
    // The header GUID is checked first so that a non-ASF buffer gets its own message.
    if (!r.matches(0, ByteReader::asfHeaderGuid, 16)) {
        *error = QStringLiteral("it is not an ASF file");
        return false;
    }
    // The header's object count is read at offset 24, and the objects start at 30.
    if (!r.has(0, 30)) {
        *error = QStringLiteral("its header is cut short");
        return false;
    }
    // The header's own size field is what broken writers get wrong; its
    // objects, counted, say where it really ends.
    QVector<Object> list;
    if (!objects(r, 30, size, qint64(r.le(24, 4)), &list)) {
        *error = QStringLiteral("its header objects run past the end");
        return false;
    }
    // With no objects, the header ends at its 30-byte prefix.
    const qint64 end = list.isEmpty() ? 30 : list.last().end;
    // The data object needs at least 50 bytes in the buffer and a declared size of at least 50
    // that fits before size.
    if (!r.has(end, 50) || guidAt(r, end) != QLatin1String(dataGuid)) {
        *error = QStringLiteral("no data object follows its header");
        return false;
    }
    const quint64 dataSize = r.le(end + 16, 8);
    if (dataSize < 50 || dataSize > quint64(size - end)) {
        *error = QStringLiteral("its data object runs past the end");
        return false;
    }

    QVector<Item> found;
    // Repeated top-level objects are numbered across this list.
    const QStringList names = namesOf(list);
    for (int i = 0; i < list.size(); ++i) {
        const Object &object = list.at(i);
        if (object.guid == QLatin1String(contentDescriptionGuid)) {
            if (!contentDescription(r, object, &found)) {
                *error = QStringLiteral("its content description runs past its object");
                return false;
            }
        } else if (object.guid == QLatin1String(extendedContentDescriptionGuid)) {
            if (!extendedContentDescription(r, object, &found)) {
                *error = QStringLiteral("an attribute runs past its extended content description");
                return false;
            }
        } else if (object.guid == QLatin1String(headerExtensionGuid)) {
            // headerExtension() writes its own message.
            if (!headerExtension(r, object, &found, error))
                return false;
        } else if (object.guid != QLatin1String(paddingGuid)) {
            found.append(raw(r, names.at(i), object));
        }
    }
    *items += found;
    return true;
}
