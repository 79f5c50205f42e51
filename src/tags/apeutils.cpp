#include "tags/apeutils.h"

#include "model/fix.h"
#include "model/tags.h"
#include "tags/taglibutils.h"

#include <taglib/apeitem.h>
#include <taglib/apetag.h>

namespace {

const char coverKey[] = "COVER ART (FRONT)";

bool isImage(const TagLib::ByteVector &data)
{
    return data.startsWith("\xFF\xD8") || TagLibUtils::isPng(data) || data.startsWith("GIF8") ||
           data.startsWith("BM");
}

} // namespace

void ApeUtils::load(TagLib::APE::Tag *tag, Tags *tags)
{
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    auto text = [&](const char *key) {
        return TagLibUtils::qString(items[key].toString());
    };
    if (items.contains("TRACK"))
        TagLibUtils::parseTrackString(text("TRACK"), tags);
    if (items.contains("DISC"))
        TagLibUtils::parseDiskString(text("DISC"), tags);

    const struct
    {
        const char *key;
        const char *property;
    } singles[] = {
        {"COMPOSER", Tags::COMPOSER},
        {"COMPOSERSORT", Tags::COMPOSER_SORT},
        {"ALBUM ARTIST", Tags::ALBUM_ARTIST},
        {"ALBUMARTISTSORT", Tags::ALBUM_ARTIST_SORT},
        {"ARTISTSORT", Tags::ARTIST_SORT},
        {"LYRICS", Tags::LYRICS},
    };
    for (const auto &single : singles) {
        if (items.contains(single.key))
            tags->setProperty(single.property, text(single.key));
    }
    if (items.contains("COMPILATION"))
        tags->setCompilation(text("COMPILATION") != QLatin1String("0"));
}

void ApeUtils::save(TagLib::APE::Tag *tag, Fix *fix)
{
    // An empty value would remove the item.
    const QString track = TagLibUtils::buildTrackString(fix);
    if (TagLibUtils::isTrackModified(fix) && !track.isEmpty())
        tag->addValue("TRACK", TagLibUtils::tlString(track), true);
    const QString disk = TagLibUtils::buildDiskString(fix);
    if (TagLibUtils::isDiskModified(fix) && !disk.isEmpty())
        tag->addValue("DISC", TagLibUtils::tlString(disk), true);

    const struct
    {
        const char *key;
        const char *property;
    } texts[] = {
        {"ARTISTSORT", Tags::ARTIST_SORT},
        {"ALBUM ARTIST", Tags::ALBUM_ARTIST},
        {"ALBUMARTISTSORT", Tags::ALBUM_ARTIST_SORT},
        {"COMPOSER", Tags::COMPOSER},
        {"COMPOSERSORT", Tags::COMPOSER_SORT},
        {"LYRICS", Tags::LYRICS},
    };
    for (const auto &text : texts) {
        // An empty value removes the item.
        if (TagLibUtils::isModified(fix, text.property))
            tag->addValue(
                text.key,
                TagLibUtils::tlString(TagLibUtils::getValue(fix, text.property).toString()),
                true);
    }
    if (TagLibUtils::isModified(fix, Tags::COMPILATION)) {
        const bool compilation = TagLibUtils::getValue(fix, Tags::COMPILATION).toBool();
        tag->addValue("COMPILATION", compilation ? "1" : "0", true);
    }
    if (TagLibUtils::isModified(fix, Tags::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::imageData(fix);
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
