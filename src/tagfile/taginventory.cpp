/*
 * Lists the tag items that a file's bytes hold, and compares two such lists to say what a save
 * would drop or alter. read recognises the container by its opening bytes and hands Ogg, MP4, ASF,
 * RIFF and AIFF files to their own readers. Anything else is read as an optional ID3v2 tag, then
 * optional FLAC metadata after it, then ID3v1 and APE tags peeled from the end. compare groups
 * items by family and key, passes over the keys whose properties the save modifies, and reports
 * the rest that no longer match.
 */
#include "tagfile/taginventory.h"

#include "tagfile/identifierkeys.h"
#include "tagfile/tagnames.h"

#include "tagfile/apeinventory.h"
#include "tagfile/asfinventory.h"
#include "tagfile/bytereader.h"
#include "tagfile/chunkinventory.h"
#include "tagfile/id3inventory.h"
#include "tagfile/mp4inventory.h"
#include "tagfile/xiphinventory.h"

#include <QHash>
#include <QMap>

namespace {

// The ID3v2 header holds the body's size in syncsafe form at offset 6, and the 10-byte header is
// added to it; bit 0x10 of flags byte 5 marks a 10-byte footer as well. A body of 1000 bytes thus
// gives 1010, or 1020 with a footer, and a file with no tag gives 0.
qint64 id3v2Size(const ByteReader &r)
{
    if (!r.matches(0, "ID3", 3) || r.size < 10)
        return 0;
    qint64 length = r.syncSafe(6);
    length += r.data[5] & 0x10 ? 20 : 10;
    return length;
}

// The tags a stream keeps after its end: ID3v1 and APE, in either order.
bool readTrailingTags(
    const uchar *data, qint64 begin, qint64 end, QVector<TagInventory::Item> *items, QString *error)
{
    const ByteReader r(data, end);
    // Each pass peels at most one ID3v1 tag and one APE tag off the end and repeats until a pass
    // finds neither, so the two are found in either order; begin keeps the peeling off the
    // stream's own start.
    for (bool found = true; found;) {
        found = false;
        if (end - begin >= 128 && r.matches(end - 128, "TAG", 3)) {
            Id3Inventory::readId3v1(data + end - 128, items);
            end -= 128;
            found = true;
        }
        // ApeInventory::read reports in start where the whole APE tag begins, and that becomes the
        // new end for the next look.
        if (end - begin >= 32 && r.matches(end - 32, "APETAGEX", 8)) {
            qint64 start = 0;
            if (!ApeInventory::read(data, end, &start, items, error))
                return false;
            // begin lies past the ID3v2 tag and any FLAC metadata, so an APE tag that reaches
            // before it would overlap them.
            if (start < begin) {
                *error = QStringLiteral("its APE tag runs past the start");
                return false;
            }
            end = start;
            found = true;
        }
    }
    return true;
}

} // namespace

bool TagInventory::read(const uchar *data, qint64 size, QVector<Item> *items, QString *error)
{
    items->clear();
    const ByteReader r(data, size);
    if (r.matches(0, "OggS", 4)) {
        return XiphInventory::readOgg(data, size, items, error);
    }
    if (r.matches(4, "ftyp", 4))
        return Mp4Inventory::read(data, size, items, error);
    if (r.matches(0, ByteReader::asfHeaderGuid, 16))
        return AsfInventory::read(data, size, items, error);
    if ((r.matches(0, "RIFF", 4) || r.matches(0, "RF64", 4)) && r.matches(8, "WAVE", 4))
        return ChunkInventory::readRiff(data, size, items, error);
    if (r.matches(0, "FORM", 4) && (r.matches(8, "AIFF", 4) || r.matches(8, "AIFC", 4)))
        return ChunkInventory::readAiff(data, size, items, error);

    // begin becomes the offset just past any ID3v2 tag, and 0 when there is none, so the checks
    // below start at the right byte.
    qint64 begin = id3v2Size(r);
    if (begin > size) {
        *error = QStringLiteral("its ID3v2 tag runs past the end");
        return false;
    }
    if (begin > 0 && !Id3Inventory::readId3v2(data, size, items, error))
        return false;
    // fLaC may follow the ID3v2 tag or open the file. readFlac works on the bytes from there and
    // reports in end how far its metadata reaches, so begin moves past it and trailing tags are
    // looked for only after it.
    if (r.matches(begin, "fLaC", 4)) {
        qint64 end = 0;
        if (!XiphInventory::readFlac(data + begin, size - begin, &end, items, error))
            return false;
        begin += end;
    }
    return readTrailingTags(data, begin, size, items, error);
}

QString TagInventory::compare(const QVector<Item> &before,
                              const QVector<Item> &after,
                              const QSet<QString> &modified)
{
    using Key = QPair<QString, QString>;
    QMap<Key, QVector<const Item *>> was;
    QHash<Key, QVector<const Item *>> is;
    for (const Item &item : before)
        was[{item.family, item.key}].append(&item);
    for (const Item &item : after)
        is[{item.family, item.key}].append(&item);

    QMap<QString, QStringList> dropped;
    QMap<QString, QStringList> altered;
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        const Item *first = it.value().first();
        // A key is passed over when the first item under it maps to any property the save
        // modifies, since a change there is expected.
        bool free = false;
        for (const QString &property : first->properties)
            free = free || modified.contains(property);
        if (free)
            continue;
        // Each item before is matched to at most one item after with equal content, which is then
        // taken out, so two equal items before need two after.
        QVector<const Item *> left = is.value(it.key());
        int missing = 0;
        for (const Item *item : it.value()) {
            const auto same = std::find_if(left.begin(), left.end(), [&](const Item *other) {
                return other->content == item->content;
            });
            if (same != left.end())
                left.erase(same);
            else
                ++missing;
        }
        if (missing == 0)
            continue;
        // As many as are missing beyond what the copy still has under that
        // name were dropped; the rest were altered.
        const int gone = qMax(0, it.value().size() - is.value(it.key()).size());
        // Example: before holds A, B and C under one key, and after holds A and B'. A matches,
        // while B and C find no equal content, so missing is 2; gone is 3 − 2 = 1, so one is
        // reported dropped and one altered.
        for (int i = 0; i < gone; ++i)
            dropped[first->family] << first->key;
        for (int i = gone; i < missing; ++i)
            altered[first->family] << first->key;
    }
    // Each family gives one part: the count, the family, the noun and the keys, comma-joined, with
    // a key listed once for each item missing under it.
    const auto describe = [](const QString &verb, const QMap<QString, QStringList> &items) {
        QStringList parts;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            parts << QStringLiteral("%1 %2 %3: %4")
                         .arg(it.value().size())
                         .arg(it.key(),
                              itemNoun(it.key(), it.value().size()),
                              it.value().join(QStringLiteral(", ")));
        return QStringLiteral("the save would %1 %2").arg(verb, parts.join(QStringLiteral("; ")));
    };
    // Drops outrank alterations, so a message names only one kind; an empty string means nothing
    // outside the modified properties was lost or changed.
    if (!dropped.isEmpty())
        return describe(QStringLiteral("drop"), dropped);
    if (!altered.isEmpty())
        return describe(QStringLiteral("alter"), altered);
    return {};
}

QStringList TagInventory::fieldProperties(const QString &name)
{
    // Names match exactly, in capitals. A track or disc field maps to number and count together,
    // since such a field may hold a number with its count; the total fields map to the count
    // alone.
    static const QHash<QString, QStringList> properties = {
        {QStringLiteral("ALBUM"), {QLatin1String(TagNames::ALBUM_STRING)}},
        {QStringLiteral("ALBUM ARTIST"), {QLatin1String(TagNames::ALBUM_ARTIST)}},
        {QStringLiteral("ALBUMARTIST"), {QLatin1String(TagNames::ALBUM_ARTIST)}},
        {QStringLiteral("ALBUMARTISTSORT"), {QLatin1String(TagNames::ALBUM_ARTIST_SORT)}},
        {QStringLiteral("ARTIST"), {QLatin1String(TagNames::ARTIST_STRING)}},
        {QStringLiteral("ARTISTSORT"), {QLatin1String(TagNames::ARTIST_SORT)}},
        {QStringLiteral("COMMENT"), {QLatin1String(TagNames::COMMENT)}},
        {QStringLiteral("COMPILATION"), {QLatin1String(TagNames::COMPILATION)}},
        {QStringLiteral("COMPOSER"), {QLatin1String(TagNames::COMPOSER)}},
        {QStringLiteral("COMPOSERSORT"), {QLatin1String(TagNames::COMPOSER_SORT)}},
        {QStringLiteral("COVER ART (FRONT)"), {QLatin1String(TagNames::COVER_ART)}},
        {QStringLiteral("COVERART"), {QLatin1String(TagNames::COVER_ART)}},
        {QStringLiteral("DATE"), {QLatin1String(TagNames::YEAR)}},
        {QStringLiteral("DESCRIPTION"), {QLatin1String(TagNames::COMMENT)}},
        {QStringLiteral("DISC"),
         {QLatin1String(TagNames::DISK_NUMBER), QLatin1String(TagNames::DISK_COUNT)}},
        {QStringLiteral("DISCNUMBER"),
         {QLatin1String(TagNames::DISK_NUMBER), QLatin1String(TagNames::DISK_COUNT)}},
        {QStringLiteral("DISCTOTAL"), {QLatin1String(TagNames::DISK_COUNT)}},
        {QStringLiteral("GENRE"), {QLatin1String(TagNames::GENRE)}},
        {QStringLiteral("LYRICS"), {QLatin1String(TagNames::LYRICS)}},
        {QStringLiteral("TITLE"), {QLatin1String(TagNames::TITLE)}},
        {QStringLiteral("TOTALDISCS"), {QLatin1String(TagNames::DISK_COUNT)}},
        {QStringLiteral("TOTALTRACKS"), {QLatin1String(TagNames::TRACK_COUNT)}},
        {QStringLiteral("TRACK"),
         {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {QStringLiteral("TRACKNUMBER"),
         {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {QStringLiteral("TRACKTOTAL"), {QLatin1String(TagNames::TRACK_COUNT)}},
        {QStringLiteral("YEAR"), {QLatin1String(TagNames::YEAR)}},
    };
    // Identifier keys are checked first, so one sharing a name with the table would win; a name in
    // neither gives an empty list.
    for (const IdentifierKeys::Key &identifier : IdentifierKeys::all()) {
        if (name == QLatin1String(identifier.key))
            return {QLatin1String(identifier.property)};
    }
    return properties.value(name);
}

QString TagInventory::itemNoun(const QString &family, int count)
{
    static const QHash<QString, QString> nouns = {
        {QStringLiteral("ID3v2"), QStringLiteral("frame")},
        {QStringLiteral("ID3v1"), QStringLiteral("field")},
        {QStringLiteral("APE"), QStringLiteral("item")},
        {QStringLiteral("Vorbis"), QStringLiteral("field")},
        {QStringLiteral("FLAC"), QStringLiteral("block")},
        {QStringLiteral("Ogg"), QStringLiteral("stream part")},
        {QStringLiteral("MP4"), QStringLiteral("atom")},
        {QStringLiteral("ASF"), QStringLiteral("attribute")},
        {QStringLiteral("RIFF"), QStringLiteral("chunk")},
        {QStringLiteral("AIFF"), QStringLiteral("chunk")},
    };
    // A family with no noun of its own says item. Any count but 1, zero included, takes a plural
    // s, so Ogg gives stream parts.
    const QString noun = nouns.value(family, QStringLiteral("item"));
    return count == 1 ? noun : noun + QLatin1Char('s');
}
