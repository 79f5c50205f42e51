/*
 * Writes to a TagLib MP4 tag what its property map cannot, one atom at a time, so that atoms no
 * property touches are left as they are. keys() pairs each record property with TagLib's key and
 * its atom name. Both save() and setProperty() look atoms up in that table, and atom() turns the
 * table's byte names into TagLib strings. save() handles the track and disc pairs and the cover.
 * setProperty() handles everything else: it checks IdentifierKeys first for the freeform
 * identifier atoms, and only then this table.
 */
#include "tagfile/mp4utils.h"

#include "tagfile/identifierkeys.h"
#include "tagfile/tagchanges.h"
#include "tagfile/tagkeys.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <taglib/mp4tag.h>

namespace {

// A pair of numbers in one atom; nothing when both are unknown, rather than
// a pair of zeros, and no atom when the number is taken away.
void setPair(TagLib::MP4::Tag *tag, const char *name, int number, int count, bool cleared)
{
    // Clearing wins over any number passed in. Track 3 of 12 is written as Item(3, 12) and track 0
    // of 5 as Item(0, 5). With 0 and 0 and no clearing, nothing is written, so an existing atom
    // stays as it was.
    if (cleared)
        tag->removeItem(name);
    else if (number != 0 || count != 0)
        tag->setItem(name, TagLib::MP4::Item(number, count));
}

} // namespace

const TagKeys &Mp4Utils::keys()
{
    // Only the number keys have rows here; their counts share the same atom, so save() reads both
    // numbers and writes them through that one atom name.
    static const TagKeys keys{
        {TagNames::TITLE, "TITLE", {"\xA9nam"}},
        {TagNames::ARTIST_STRING,
         "ARTIST",
         {"\xA9"
          "ART"}},
        {TagNames::ARTIST_SORT, "ARTISTSORT", {"soar"}},
        {TagNames::ALBUM_STRING,
         "ALBUM",
         {"\xA9"
          "alb"}},
        {TagNames::ALBUM_ARTIST, "ALBUMARTIST", {"aART"}},
        {TagNames::ALBUM_ARTIST_SORT, "ALBUMARTISTSORT", {"soaa"}},
        {TagNames::COMPOSER, "COMPOSER", {"\xA9wrt"}},
        {TagNames::COMPOSER_SORT, "COMPOSERSORT", {"soco"}},
        {TagNames::GENRE, "GENRE", {"\xA9gen"}},
        {TagNames::LYRICS, "LYRICS", {"\xA9lyr"}},
        {TagNames::YEAR,
         "DATE",
         {"\xA9"
          "day"}},
        {TagNames::COMPILATION, "COMPILATION", {"cpil"}},
        {TagNames::COMMENT,
         "COMMENT",
         {"\xA9"
          "cmt"}},
        // A number and its count share one atom.
        {TagNames::TRACK_NUMBER, "TRACKNUMBER", {"trkn"}},
        {TagNames::DISK_NUMBER, "DISCNUMBER", {"disk"}},
    };
    return keys;
}

TagLib::String Mp4Utils::atom(const char *name)
{
    return TagLib::String(name, TagLib::String::Latin1);
}

void Mp4Utils::save(TagLib::MP4::Tag *tag, const TagChanges &changes)
{
    // A write value that is empty or not a number converts to 0, and setPair() treats 0 as
    // unknown.
    if (changes.isTrackModified())
        setPair(tag,
                keys().item(TagNames::TRACK_NUMBER),
                changes.writeValue(TagNames::TRACK_NUMBER).toInt(),
                changes.writeValue(TagNames::TRACK_COUNT).toInt(),
                changes.isTrackCleared());
    if (changes.isDiskModified())
        setPair(tag,
                keys().item(TagNames::DISK_NUMBER),
                changes.writeValue(TagNames::DISK_NUMBER).toInt(),
                changes.writeValue(TagNames::DISK_COUNT).toInt(),
                changes.isDiskCleared());
    if (changes.isModified(TagNames::COVER_ART)) {
        // Empty data means the front cover is taken away.
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        // MP4 covers have no picture type; by convention the first is the
        // front one, and any further ones (a back cover) are kept.
        TagLib::MP4::CoverArtList covers;
        if (!data.isEmpty())
            covers.append(TagLib::MP4::CoverArt(
                TagLibUtils::isPng(data) ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG,
                data));
        // For example, if the old list is front then back and the new bytes are X, the result is X
        // then back: only the old first picture is dropped.
        if (tag->contains("covr")) {
            const TagLib::MP4::CoverArtList old = tag->item("covr").toCoverArtList();
            for (auto it = old.begin(); it != old.end(); ++it) {
                if (it != old.begin())
                    covers.append(*it);
            }
        }
        // With no pictures left, the atom is removed rather than written as an empty list.
        if (covers.isEmpty())
            tag->removeItem("covr");
        else
            tag->setItem("covr", TagLib::MP4::Item(covers));
    }
}

void Mp4Utils::setProperty(TagLib::MP4::Tag *tag,
                           const TagLib::String &key,
                           const TagLib::StringList &values)
{
    // Identifier keys have no row in keys(), so they are checked first. Each is written to its
    // freeform atom, such as "----:com.apple.iTunes:Acoustid Id", with all of its values.
    if (const IdentifierKeys::Key *identifier = IdentifierKeys::forKey(key)) {
        const TagLib::String name = atom(identifier->mp4Atom);
        if (values.isEmpty())
            tag->removeItem(name);
        else
            tag->setItem(name, TagLib::MP4::Item(values));
        return;
    }
    const TagKeys::Key *entry = keys().forKey(key);
    // Keys with no row here are ignored, and so are the numbering keys, which save() writes.
    if (!entry || TagKeys::isNumbering(key))
        return;
    // When a row lists several atoms, only the first is written.
    const TagLib::String name = atom(entry->items[0]);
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
}

TagLib::ByteVector Mp4Utils::getCover(TagLib::MP4::Tag *tag)
{
    if (!tag->contains("covr"))
        return TagLib::ByteVector();
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return TagLib::ByteVector();
    // The first picture is returned whatever its type, which matches save()'s convention that the
    // first picture is the front cover.
    return covers.front().data();
}
