#include "tagfile/apeutils.h"

#include "tagfile/tagchanges.h"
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

const TagLib::APE::Item *ApeUtils::findItem(const TagLib::APE::ItemListMap &items,
                                            std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const auto it = items.find(name);
        if (it != items.end() && !TagLibUtils::joinValues(it->second.values()).isEmpty())
            return &it->second;
    }
    return nullptr;
}

QString ApeUtils::firstValue(const TagLib::APE::ItemListMap &items,
                             std::initializer_list<const char *> names)
{
    const TagLib::APE::Item *item = findItem(items, names);
    return item ? TagLibUtils::qString(item->values().front()).trimmed() : QString();
}

void ApeUtils::save(TagLib::APE::Tag *tag, const TagChanges &changes)
{
    if (changes.isTrackModified())
        setNumbering(tag,
                     "TRACK",
                     TagLibUtils::buildTrackString(changes),
                     "TRACKNUMBER",
                     changes.isModified(TagNames::TRACK_NUMBER)
                         ? changes.value(TagNames::TRACK_NUMBER).toInt()
                         : 0,
                     {"TRACKTOTAL", "TOTALTRACKS"},
                     changes.writeValue(TagNames::TRACK_COUNT).toInt(),
                     changes.isModified(TagNames::TRACK_COUNT));
    if (changes.isDiskModified())
        setNumbering(tag,
                     "DISC",
                     TagLibUtils::buildDiskString(changes),
                     "DISCNUMBER",
                     changes.isModified(TagNames::DISK_NUMBER)
                         ? changes.value(TagNames::DISK_NUMBER).toInt()
                         : 0,
                     {"DISCTOTAL", "TOTALDISCS"},
                     changes.writeValue(TagNames::DISK_COUNT).toInt(),
                     changes.isModified(TagNames::DISK_COUNT));
    if (changes.isModified(TagNames::COVER_ART)) {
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
