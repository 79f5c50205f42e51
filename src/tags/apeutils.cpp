#include "tags/apeutils.h"

#include "model/tags.h"
#include "tags/tagchanges.h"
#include "tags/taglibutils.h"

#include <QVector>

#include <taglib/apeitem.h>
#include <taglib/apetag.h>

#include <initializer_list>

namespace {

const char coverKey[] = "COVER ART (FRONT)";

bool isImage(const TagLib::ByteVector &data)
{
    return data.startsWith("\xFF\xD8") || TagLibUtils::isPng(data) || data.startsWith("GIF8") ||
           data.startsWith("BM");
}

// The item of the first of the names the tag has with text in it.
const TagLib::APE::Item *findItem(const TagLib::APE::ItemListMap &items,
                                  std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const auto it = items.find(name);
        if (it != items.end() && !TagLibUtils::joinValues(it->second.values()).isEmpty())
            return &it->second;
    }
    return nullptr;
}

QString firstValue(const TagLib::APE::ItemListMap &items, std::initializer_list<const char *> names)
{
    const TagLib::APE::Item *item = findItem(items, names);
    return item ? TagLibUtils::qString(item->values().front()).trimmed() : QString();
}

// Writes the values under the name the item already has, keeping the
// spelling the file used ("Album Artist"); an empty list removes it.
void replaceItem(TagLib::APE::Tag *tag,
                 const TagLib::String &name,
                 const TagLib::StringList &values)
{
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    const auto it = items.find(name.upper());
    const TagLib::String key = it != items.end() ? it->second.key() : name;
    tag->removeItem(key);
    for (const TagLib::String &value : values)
        tag->addValue(key, value, false);
}

// TagLib writes a number with its count in one item; the spellings other
// programs use beside it (a number item of another name, the count in an
// item of its own) stay in step where the file has them and what they hold
// changes. newNumber is 0 when the number does not change.
void setNumbering(TagLib::APE::Tag *tag,
                  const char *item,
                  const QString &text,
                  const char *otherItem,
                  int newNumber,
                  const char *const (&totalItems)[2],
                  int total,
                  bool totalModified)
{
    // An empty value would remove the item.
    if (!text.isEmpty())
        replaceItem(tag, item, TagLib::StringList(TagLibUtils::tlString(text)));
    if (newNumber != 0 && tag->itemListMap().contains(otherItem))
        replaceItem(tag, otherItem, TagLib::StringList(TagLib::String::number(newNumber)));
    if (!totalModified)
        return;
    for (const char *totalItem : totalItems) {
        if (!tag->itemListMap().contains(totalItem))
            continue;
        if (total != 0)
            replaceItem(tag, totalItem, TagLib::StringList(TagLib::String::number(total)));
        else
            tag->removeItem(totalItem);
    }
}

} // namespace

void ApeUtils::load(TagLib::APE::Tag *tag, Tags *tags)
{
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    // TagLib's names first, then those other programs write.
    TagLibUtils::parseTrackString(firstValue(items, {"TRACK", "TRACKNUMBER"}), tags);
    const int trackTotal = firstValue(items, {"TRACKTOTAL", "TOTALTRACKS"}).toInt();
    if (trackTotal > 0)
        tags->setTrackCount(trackTotal);
    TagLibUtils::parseDiskString(firstValue(items, {"DISC", "DISCNUMBER"}), tags);
    const int discTotal = firstValue(items, {"DISCTOTAL", "TOTALDISCS"}).toInt();
    if (discTotal > 0)
        tags->setDiskCount(discTotal);

    const struct
    {
        std::initializer_list<const char *> names;
        const char *property;
    } singles[] = {
        {{"COMPOSER"}, Tags::COMPOSER},
        {{"COMPOSERSORT"}, Tags::COMPOSER_SORT},
        {{"ALBUM ARTIST", "ALBUMARTIST"}, Tags::ALBUM_ARTIST},
        {{"ALBUMARTISTSORT"}, Tags::ALBUM_ARTIST_SORT},
        {{"ARTISTSORT"}, Tags::ARTIST_SORT},
    };
    for (const auto &single : singles) {
        if (const TagLib::APE::Item *item = findItem(items, single.names))
            tags->setProperty(single.property, TagLibUtils::joinValues(item->values()));
    }
    // Lyrics keep their lines as written, the white space around them too.
    if (const TagLib::APE::Item *item = findItem(items, {"LYRICS"}))
        tags->lyrics = TagLibUtils::qString(item->values().toString("\n"));
    const QString compilation = firstValue(items, {"COMPILATION"});
    if (!compilation.isEmpty())
        tags->setCompilation(compilation != QLatin1String("0"));
}

void ApeUtils::save(TagLib::APE::Tag *tag, const TagChanges &changes)
{
    if (changes.isTrackModified())
        setNumbering(
            tag,
            "TRACK",
            TagLibUtils::buildTrackString(changes),
            "TRACKNUMBER",
            changes.isModified(Tags::TRACK_NUMBER) ? changes.value(Tags::TRACK_NUMBER).toInt() : 0,
            {"TRACKTOTAL", "TOTALTRACKS"},
            changes.writeValue(Tags::TRACK_COUNT).toInt(),
            changes.isModified(Tags::TRACK_COUNT));
    if (changes.isDiskModified())
        setNumbering(
            tag,
            "DISC",
            TagLibUtils::buildDiskString(changes),
            "DISCNUMBER",
            changes.isModified(Tags::DISK_NUMBER) ? changes.value(Tags::DISK_NUMBER).toInt() : 0,
            {"DISCTOTAL", "TOTALDISCS"},
            changes.writeValue(Tags::DISK_COUNT).toInt(),
            changes.isModified(Tags::DISK_COUNT));
    if (changes.isModified(Tags::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        if (!data.isEmpty()) {
            // The name before the image is what other players look for.
            TagLib::ByteVector item(TagLibUtils::isPng(data) ? "Cover Art (Front).png"
                                                             : "Cover Art (Front).jpg");
            item.append('\0');
            item.append(data);
            tag->setItem(coverKey, TagLib::APE::Item(coverKey, item, true));
        }
    }
}

void ApeUtils::setProperty(TagLib::APE::Tag *tag,
                           const TagLib::String &key,
                           const TagLib::StringList &values)
{
    if (key == "TRACKNUMBER" || key == "DISCNUMBER")
        return;
    // TagLib's item for the key first; another spelling the file has beside
    // it stays in step, or a reader taking that one would show the old value.
    QVector<TagLib::String> names{key};
    if (key == "DATE")
        names = {"YEAR", "DATE"};
    else if (key == "ALBUMARTIST")
        names = {"ALBUM ARTIST", "ALBUMARTIST"};
    for (const TagLib::String &name : names) {
        if (name == names.front() || tag->itemListMap().contains(name))
            replaceItem(tag, name, values);
    }
}

TagLib::ByteVector ApeUtils::getCover(TagLib::APE::Tag *tag)
{
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    if (!items.contains(coverKey))
        return TagLib::ByteVector();
    return pictureData(items[coverKey].binaryData());
}

TagLib::ByteVector ApeUtils::pictureData(const TagLib::ByteVector &item)
{
    if (isImage(item))
        return item;
    const int end = item.find('\0');
    if (end < 0)
        return item;
    return item.mid(static_cast<unsigned int>(end) + 1);
}
