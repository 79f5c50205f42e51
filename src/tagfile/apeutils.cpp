#include "tagfile/apeutils.h"

#include "tagfile/tagchanges.h"
#include "tagfile/tagkeys.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <QVector>

#include <taglib/apeitem.h>
#include <taglib/apetag.h>

namespace {

const char coverKey[] = "COVER ART (FRONT)";

bool isImage(const TagLib::ByteVector &data)
{
    return data.startsWith("\xFF\xD8") || TagLibUtils::isPng(data) || data.startsWith("GIF8") ||
           data.startsWith("BM");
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
                  const char *numberProperty,
                  const QString &text,
                  int newNumber,
                  const char *countProperty,
                  int total,
                  bool totalModified,
                  bool cleared)
{
    const TagKeys::Key *number = ApeUtils::keys().forProperty(numberProperty);
    const char *item = number->items[0];
    const char *otherItem = number->items[1];
    const char *const(&totalItems)[2] = ApeUtils::keys().forProperty(countProperty)->items;
    // An empty value would remove the item, which only a number taken away
    // does.
    if (!text.isEmpty())
        replaceItem(tag, item, TagLib::StringList(TagLibUtils::tlString(text)));
    else if (cleared)
        tag->removeItem(item);
    if (cleared)
        tag->removeItem(otherItem);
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

const TagKeys &ApeUtils::keys()
{
    // TagLib's names first, then those other programs write.
    static const TagKeys keys{
        {TagNames::TRACK_NUMBER, "TRACKNUMBER", {"TRACK", "TRACKNUMBER"}},
        {TagNames::TRACK_COUNT, nullptr, {"TRACKTOTAL", "TOTALTRACKS"}},
        {TagNames::DISK_NUMBER, "DISCNUMBER", {"DISC", "DISCNUMBER"}},
        {TagNames::DISK_COUNT, nullptr, {"DISCTOTAL", "TOTALDISCS"}},
        {TagNames::YEAR, "DATE", {"YEAR", "DATE"}},
        {TagNames::ALBUM_ARTIST, "ALBUMARTIST", {"ALBUM ARTIST", "ALBUMARTIST"}},
        {TagNames::ALBUM_ARTIST_SORT, "ALBUMARTISTSORT", {"ALBUMARTISTSORT"}},
        {TagNames::ARTIST_SORT, "ARTISTSORT", {"ARTISTSORT"}},
        {TagNames::COMPOSER, "COMPOSER", {"COMPOSER"}},
        {TagNames::COMPOSER_SORT, "COMPOSERSORT", {"COMPOSERSORT"}},
        {TagNames::LYRICS, "LYRICS", {"LYRICS"}},
        {TagNames::COMPILATION, "COMPILATION", {"COMPILATION"}},
    };
    return keys;
}

const TagLib::APE::Item *ApeUtils::findItem(const TagLib::APE::ItemListMap &items,
                                            const char *property)
{
    const TagKeys::Key *entry = keys().forProperty(property);
    if (!entry)
        return nullptr;
    for (const char *name : entry->items) {
        if (!name)
            continue;
        const auto it = items.find(name);
        if (it != items.end() && !TagLibUtils::joinValues(it->second.values()).isEmpty())
            return &it->second;
    }
    return nullptr;
}

QString ApeUtils::firstValue(const TagLib::APE::ItemListMap &items, const char *property)
{
    const TagLib::APE::Item *item = findItem(items, property);
    return item ? TagLibUtils::qString(item->values().front()).trimmed() : QString();
}

void ApeUtils::save(TagLib::APE::Tag *tag, const TagChanges &changes)
{
    if (changes.isTrackModified())
        setNumbering(tag,
                     TagNames::TRACK_NUMBER,
                     TagLibUtils::buildTrackString(changes),
                     changes.isModified(TagNames::TRACK_NUMBER)
                         ? changes.value(TagNames::TRACK_NUMBER).toInt()
                         : 0,
                     TagNames::TRACK_COUNT,
                     changes.writeValue(TagNames::TRACK_COUNT).toInt(),
                     changes.isModified(TagNames::TRACK_COUNT),
                     changes.isTrackCleared());
    if (changes.isDiskModified())
        setNumbering(tag,
                     TagNames::DISK_NUMBER,
                     TagLibUtils::buildDiskString(changes),
                     changes.isModified(TagNames::DISK_NUMBER)
                         ? changes.value(TagNames::DISK_NUMBER).toInt()
                         : 0,
                     TagNames::DISK_COUNT,
                     changes.writeValue(TagNames::DISK_COUNT).toInt(),
                     changes.isModified(TagNames::DISK_COUNT),
                     changes.isDiskCleared());
    if (changes.isModified(TagNames::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        if (data.isEmpty()) {
            tag->removeItem(coverKey);
        } else {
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
    if (TagKeys::isNumbering(key))
        return;
    // TagLib's item for the key first; another spelling the file has beside
    // it stays in step, or a reader taking that one would show the old value.
    QVector<TagLib::String> names{key};
    if (const TagKeys::Key *entry = keys().forKey(key)) {
        names = {entry->items[0]};
        if (entry->items[1])
            names << entry->items[1];
    }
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
