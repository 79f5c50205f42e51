/*
 * Maps the MP4 items that TagLib's generic property map does not carry onto Tags and back: track
 * and disc pairs, composer, sort names, album artist, lyrics, the compilation flag and the cover
 * list. load reads an item only when it is present, so absent items leave Tags unchanged. save
 * touches only the properties the Fix marks modified. Atom names containing the 0xA9 byte go
 * through atom(), which builds them as Latin-1 strings.
 */
#include "tags/mp4utils.h"

#include "model/fix.h"
#include "model/tags.h"
#include "tags/taglibutils.h"

#include <QStringList>

#include <taglib/mp4tag.h>

namespace {

// Atom names are four bytes; the copyright sign is its Latin-1 byte 0xA9.
TagLib::String atom(const char *name)
{
    return TagLib::String(name, TagLib::String::Latin1);
}

QStringList texts(const TagLib::MP4::Item &item)
{
    QStringList result;
    // Every string of a multi-valued item is kept; callers then join them or take the first.
    for (const TagLib::String &text : item.toStringList())
        result << TagLibUtils::qString(text);
    return result;
}

} // namespace

void Mp4Utils::load(TagLib::MP4::Tag *tag, Tags *tags)
{
    if (tag->contains("trkn")) {
        // trkn holds number and count as one pair; an item of (3, 12) gives track 3 with a count
        // of 12.
        const TagLib::MP4::Item::IntPair pair = tag->item("trkn").toIntPair();
        tags->trackNumber = pair.first;
        tags->setTrackCount(pair.second);
    }
    if (tag->contains("disk")) {
        const TagLib::MP4::Item::IntPair pair = tag->item("disk").toIntPair();
        tags->diskNumber = pair.first;
        tags->setDiskCount(pair.second);
    }
    if (tag->contains(atom("\xA9wrt")))
        tags->composer = texts(tag->item(atom("\xA9wrt"))).join(QStringLiteral(", "));
    if (tag->contains("soco"))
        tags->composerSort = texts(tag->item("soco")).join(QStringLiteral(", "));

    const struct
    {
        const char *atom;
        const char *property;
    } singles[] = {
        {"aART", Tags::ALBUM_ARTIST},
        {"soaa", Tags::ALBUM_ARTIST_SORT},
        {"soar", Tags::ARTIST_SORT},
        {"\xA9lyr", Tags::LYRICS},
    };
    // These atoms are read as their first string only; any further strings are dropped.
    for (const auto &single : singles) {
        const TagLib::String name = atom(single.atom);
        if (!tag->contains(name))
            continue;
        const QStringList values = texts(tag->item(name));
        if (!values.isEmpty())
            tags->setProperty(single.property, values.first());
    }
    if (tag->contains("cpil"))
        tags->setCompilation(tag->item("cpil").toBool());
}

void Mp4Utils::save(TagLib::MP4::Tag *tag, Fix *fix)
{
    if (TagLibUtils::isTrackModified(fix))
        tag->setItem("trkn",
                     TagLib::MP4::Item(TagLibUtils::getWriteValue(fix, Tags::TRACK_NUMBER).toInt(),
                                       TagLibUtils::getWriteValue(fix, Tags::TRACK_COUNT).toInt()));
    if (TagLibUtils::isDiskModified(fix))
        tag->setItem("disk",
                     TagLib::MP4::Item(TagLibUtils::getWriteValue(fix, Tags::DISK_NUMBER).toInt(),
                                       TagLibUtils::getDiskCountToWrite(fix)));

    const struct
    {
        const char *atom;
        const char *property;
    } texts[] = {
        {"soar", Tags::ARTIST_SORT},
        {"aART", Tags::ALBUM_ARTIST},
        {"soaa", Tags::ALBUM_ARTIST_SORT},
        {"\xA9wrt", Tags::COMPOSER},
        {"soco", Tags::COMPOSER_SORT},
        {"\xA9lyr", Tags::LYRICS},
    };
    for (const auto &text : texts) {
        if (!TagLibUtils::isModified(fix, text.property))
            continue;
        const QString value = TagLibUtils::getValue(fix, text.property).toString();
        // An emptied property removes its atom instead of leaving an empty one.
        if (value.isEmpty())
            tag->removeItem(atom(text.atom));
        else
            tag->setItem(atom(text.atom),
                         TagLib::MP4::Item(TagLib::StringList(TagLibUtils::tlString(value))));
    }
    if (TagLibUtils::isModified(fix, Tags::COMPILATION))
        tag->setItem("cpil",
                     TagLib::MP4::Item(TagLibUtils::getValue(fix, Tags::COMPILATION).toBool()));
    if (TagLibUtils::isModified(fix, Tags::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::imageData(fix);
        if (!data.isEmpty()) {
            // Anything not recognised as PNG is labelled JPEG.
            const auto format =
                TagLibUtils::isPng(data) ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
            // MP4 covers have no picture type; by convention the first is the
            // front one, and any further ones (a back cover) are kept.
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(format, data));
            if (tag->contains("covr")) {
                const TagLib::MP4::CoverArtList old = tag->item("covr").toCoverArtList();
                // The old first cover is dropped, since it is the one being replaced; old [A, B]
                // with new N gives [N, B].
                for (auto it = old.begin(); it != old.end(); ++it) {
                    if (it != old.begin())
                        covers.append(*it);
                }
            }
            tag->setItem("covr", TagLib::MP4::Item(covers));
        }
    }
}

TagLib::ByteVector Mp4Utils::getCover(TagLib::MP4::Tag *tag)
{
    if (!tag->contains("covr"))
        return TagLib::ByteVector();
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return TagLib::ByteVector();
    // Only the bytes are returned; the cover's format is not.
    return covers.front().data();
}
