#include "tagfile/mp4utils.h"

#include "tagfile/tagchanges.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <taglib/mp4tag.h>

namespace {

// The atoms of the property-map keys this program writes.
const struct
{
    const char *key;
    const char *atom;
} atoms[] = {
    {"TITLE", "\xA9nam"},
    {"ARTIST",
     "\xA9"
     "ART"},
    {"ARTISTSORT", "soar"},
    {"ALBUM",
     "\xA9"
     "alb"},
    {"ALBUMARTIST", "aART"},
    {"ALBUMARTISTSORT", "soaa"},
    {"COMPOSER", "\xA9wrt"},
    {"COMPOSERSORT", "soco"},
    {"GENRE", "\xA9gen"},
    {"LYRICS", "\xA9lyr"},
    {"DATE",
     "\xA9"
     "day"},
    {"COMPILATION", "cpil"},
    {"COMMENT",
     "\xA9"
     "cmt"},
};

// A pair of numbers in one atom; nothing when both are unknown, rather than
// a pair of zeros.
void setPair(TagLib::MP4::Tag *tag, const char *name, int number, int count)
{
    if (number != 0 || count != 0)
        tag->setItem(name, TagLib::MP4::Item(number, count));
}

} // namespace

TagLib::String Mp4Utils::atom(const char *name)
{
    return TagLib::String(name, TagLib::String::Latin1);
}

void Mp4Utils::save(TagLib::MP4::Tag *tag, const TagChanges &changes)
{
    if (changes.isTrackModified())
        setPair(tag,
                "trkn",
                changes.writeValue(TagNames::TRACK_NUMBER).toInt(),
                changes.writeValue(TagNames::TRACK_COUNT).toInt());
    if (changes.isDiskModified())
        setPair(tag,
                "disk",
                changes.writeValue(TagNames::DISK_NUMBER).toInt(),
                changes.writeValue(TagNames::DISK_COUNT).toInt());
    if (changes.isModified(TagNames::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        if (!data.isEmpty()) {
            const auto format =
                TagLibUtils::isPng(data) ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
            // MP4 covers have no picture type; by convention the first is the
            // front one, and any further ones (a back cover) are kept.
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(format, data));
            if (tag->contains("covr")) {
                const TagLib::MP4::CoverArtList old = tag->item("covr").toCoverArtList();
                for (auto it = old.begin(); it != old.end(); ++it) {
                    if (it != old.begin())
                        covers.append(*it);
                }
            }
            tag->setItem("covr", TagLib::MP4::Item(covers));
        }
    }
}

void Mp4Utils::setProperty(TagLib::MP4::Tag *tag,
                           const TagLib::String &key,
                           const TagLib::StringList &values)
{
    for (const auto &entry : atoms) {
        if (key != entry.key)
            continue;
        const TagLib::String name = Mp4Utils::atom(entry.atom);
        if (values.isEmpty())
            tag->removeItem(name);
        else if (key == "COMPILATION")
            tag->setItem(name, TagLib::MP4::Item(values.front().toInt() != 0));
        else
            tag->setItem(name, TagLib::MP4::Item(values));
        // An old numbered genre would go on naming the old one for readers
        // that prefer it.
        if (key == "GENRE")
            tag->removeItem("gnre");
        return;
    }
}

TagLib::ByteVector Mp4Utils::getCover(TagLib::MP4::Tag *tag)
{
    if (!tag->contains("covr"))
        return TagLib::ByteVector();
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return TagLib::ByteVector();
    return covers.front().data();
}
