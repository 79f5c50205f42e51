/*
 * Fills a Tags record from a file's format-specific tags, covering what TagLib's generic view
 * leaves out: track and disk numbers with their counts, composer and album-artist credits with
 * their sort names, lyrics and the compilation flag. The file's family supplies its tags through
 * tagsToLoad, and load sends each one to a reader chosen by its dynamic type. Readers mostly set a
 * field only when the tag holds a usable value. As a result, a later tag overrides an earlier one
 * only where it has something, and an empty field leaves what an earlier tag or the generic copy
 * put there.
 */
#include "tags/tagreader.h"

#include "model/tags.h"
#include "tagfile/apeutils.h"
#include "tagfile/asfutils.h"
#include "tagfile/id3utils.h"
#include "tagfile/mp4utils.h"
#include "tagfile/tagfamily.h"
#include "tagfile/tagkeys.h"
#include "tagfile/taglibutils.h"
#include "tagfile/vorbisutils.h"

#include <QVector>

#include <iterator>

#include <taglib/apetag.h>
#include <taglib/asftag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

namespace {

// What every family's own tag holds as plain text beyond TagLib's generic
// view, each under the name its key table gives.
const char *const credits[] = {Tags::COMPOSER,
                               Tags::COMPOSER_SORT,
                               Tags::ALBUM_ARTIST,
                               Tags::ALBUM_ARTIST_SORT,
                               Tags::ARTIST_SORT};

// Tags that keep each count in an item of its own, where it wins over a
// count written after the number; value gives a property's first value.
template <class Value> void readNumbering(Value value, Tags *tags)
{
    // The number string is parsed first, so that a separate total read next replaces any count
    // after its slash. "3/10" with a total of 12 leaves number 3 and count 12.
    TagReader::parseTrackString(value(Tags::TRACK_NUMBER), tags);
    const int trackTotal = value(Tags::TRACK_COUNT).toInt();
    // A missing or non-numeric total reads as zero and keeps the count already set.
    if (trackTotal > 0)
        tags->setTrackCount(trackTotal);
    TagReader::parseDiskString(value(Tags::DISK_NUMBER), tags);
    const int discTotal = value(Tags::DISK_COUNT).toInt();
    if (discTotal > 0)
        tags->setDiskCount(discTotal);
}

void loadId3(TagLib::ID3v2::Tag *tag, Tags *tags)
{
    const TagKeys &keys = Id3Utils::keys();
    const TagLib::ID3v2::FrameListMap &frames = tag->frameListMap();
    const char *track = keys.item(Tags::TRACK_NUMBER);
    // Only an existing frame is parsed, so a file without one keeps the numbers that earlier tags
    // gave.
    if (frames.contains(track))
        TagReader::parseTrackString(Id3Utils::firstFrameValue(tag, track), tags);
    const char *disk = keys.item(Tags::DISK_NUMBER);
    if (frames.contains(disk))
        TagReader::parseDiskString(Id3Utils::firstFrameValue(tag, disk), tags);
    for (const char *property : credits) {
        // An empty frame leaves what a tag behind this one has.
        const QString text = Id3Utils::allFrameValues(tag, keys.item(property));
        if (!text.isEmpty())
            tags->setProperty(property, text);
    }
    const char *compilation = keys.item(Tags::COMPILATION);
    // A frame whose text reads as a non-zero integer marks a compilation: "1" does, while "0" or
    // non-numeric text clears the flag.
    if (frames.contains(compilation))
        tags->setCompilation(Id3Utils::firstFrameValue(tag, compilation).toInt() != 0);
    // Lyrics keep their lines as written, the white space around them too.
    if (TagLib::ID3v2::UnsynchronizedLyricsFrame *lyrics = Id3Utils::lyricsToRead(tag)) {
        const QString text = TagLibUtils::qString(lyrics->text());
        if (!text.isEmpty())
            tags->lyrics = text;
    }
}

void loadApe(TagLib::APE::Tag *tag, Tags *tags)
{
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    readNumbering([&](const char *property) { return ApeUtils::firstValue(items, property); },
                  tags);
    for (const char *property : credits) {
        // An item that exists is copied, with all of its values joined.
        if (const TagLib::APE::Item *item = ApeUtils::findItem(items, property))
            tags->setProperty(property, TagLibUtils::joinValues(item->values()));
    }
    // Lyrics keep their lines as written, the white space around them too.
    if (const TagLib::APE::Item *item = ApeUtils::findItem(items, Tags::LYRICS))
        tags->lyrics = TagLibUtils::qString(item->values().toString("\n"));
    const QString compilation = ApeUtils::firstValue(items, Tags::COMPILATION);
    // Any non-empty value other than the literal "0" counts as a compilation, so "yes" and "1"
    // both do.
    if (!compilation.isEmpty())
        tags->setCompilation(compilation != QLatin1String("0"));
}

void loadMp4(TagLib::MP4::Tag *tag, Tags *tags)
{
    const TagKeys &keys = Mp4Utils::keys();
    const TagLib::String track = Mp4Utils::atom(keys.item(Tags::TRACK_NUMBER));
    if (tag->contains(track)) {
        // The item holds number and count as a pair, such as (3, 12). A zero or negative side
        // leaves that field untouched.
        const TagLib::MP4::Item::IntPair pair = tag->item(track).toIntPair();
        if (pair.first > 0)
            tags->trackNumber = pair.first;
        if (pair.second > 0)
            tags->setTrackCount(pair.second);
    }
    const TagLib::String disk = Mp4Utils::atom(keys.item(Tags::DISK_NUMBER));
    if (tag->contains(disk)) {
        const TagLib::MP4::Item::IntPair pair = tag->item(disk).toIntPair();
        if (pair.first > 0)
            tags->diskNumber = pair.first;
        if (pair.second > 0)
            tags->setDiskCount(pair.second);
    }
    for (const char *property : credits) {
        const TagLib::String name = Mp4Utils::atom(keys.item(property));
        if (!tag->contains(name))
            continue;
        // All strings of the item are joined, and an item holding only empty text sets nothing.
        const QString value = TagLibUtils::joinValues(tag->item(name).toStringList());
        if (!value.isEmpty())
            tags->setProperty(property, value);
    }
    // Lyrics keep their lines as written, the white space around them too.
    const TagLib::String lyricsAtom = Mp4Utils::atom(keys.item(Tags::LYRICS));
    if (tag->contains(lyricsAtom)) {
        const QString lyrics =
            TagLibUtils::qString(tag->item(lyricsAtom).toStringList().toString("\n"));
        if (!lyrics.isEmpty())
            tags->lyrics = lyrics;
    }
    const TagLib::String compilation = Mp4Utils::atom(keys.item(Tags::COMPILATION));
    // The item's own boolean decides, so a stored false clears a flag that an earlier tag set.
    if (tag->contains(compilation))
        tags->setCompilation(tag->item(compilation).toBool());
}

void loadAsf(TagLib::ASF::Tag *tag, Tags *tags)
{
    const TagKeys &keys = AsfUtils::keys();
    const TagLib::ASF::AttributeListMap &attributes = tag->attributeListMap();
    // Numbers stored as integers are already known from the generic view.
    const auto track = attributes.find(keys.item(Tags::TRACK_NUMBER));
    // Only the first attribute counts, and only when it is text. Its white space is trimmed before
    // parsing, so " 3/12 " gives 3 and 12.
    if (track != attributes.end() && !track->second.isEmpty() &&
        track->second.front().type() == TagLib::ASF::Attribute::UnicodeType)
        TagReader::parseTrackString(
            TagLibUtils::qString(track->second.front().toString()).trimmed(), tags);
    const auto disk = attributes.find(keys.item(Tags::DISK_NUMBER));
    if (disk != attributes.end() && !disk->second.isEmpty()) {
        const TagLib::ASF::Attribute &attribute = disk->second.front();
        if (attribute.type() == TagLib::ASF::Attribute::UnicodeType) {
            TagReader::parseDiskString(TagLibUtils::qString(attribute.toString()).trimmed(), tags);
        } else {
            // A numeric disk attribute carries only the number; zero is ignored and no count is
            // set.
            const unsigned int number = attribute.toUInt();
            if (number > 0)
                tags->diskNumber = static_cast<int>(number);
        }
    }
    for (const char *property : credits) {
        const QString value = AsfUtils::string(attributes, keys.item(property));
        if (!value.isEmpty())
            tags->setProperty(property, value);
    }
    // Lyrics keep their lines as written, the white space around them too.
    const auto lyrics = attributes.find(keys.item(Tags::LYRICS));
    // Only the first lyrics attribute is read.
    if (lyrics != attributes.end() && !lyrics->second.isEmpty())
        tags->lyrics = TagLibUtils::qString(lyrics->second.front().toString());
    const auto compilation = attributes.find(keys.item(Tags::COMPILATION));
    // The first attribute's boolean decides, so a stored false clears a flag that an earlier tag
    // set.
    if (compilation != attributes.end() && !compilation->second.isEmpty())
        tags->setCompilation(compilation->second.front().toBool());
}

void loadVorbis(TagLib::Ogg::XiphComment *tag, Tags *tags)
{
    const TagLib::Ogg::FieldListMap &fields = tag->fieldListMap();
    // Numbering goes through readNumbering, so a separate total field overrides a count written
    // after the slash.
    readNumbering([&](const char *property) { return VorbisUtils::firstValue(fields, property); },
                  tags);
    const QString compilation = VorbisUtils::firstValue(fields, Tags::COMPILATION);
    // Integer parsing means "1" marks a compilation, while non-empty text such as "yes" reads as
    // zero and clears the flag.
    if (!compilation.isEmpty())
        tags->setCompilation(compilation.toInt() != 0);

    // Composer and lyrics are written by this program too, so they must read
    // back: otherwise an existing composer or lyrics would look absent and be
    // "added" again on every run.
    QVector<const char *> texts(std::begin(credits), std::end(credits));
    texts << Tags::LYRICS;
    for (const char *property : texts) {
        // Each property may be stored under several field names. They are tried in the key table's
        // order, and null entries are skipped.
        for (const char *name : VorbisUtils::keys().forProperty(property)->items) {
            const auto field = name ? fields.find(name) : fields.end();
            if (field == fields.end())
                continue;
            // Lyrics keep their lines as written, the white space around
            // them too.
            const QString value = QLatin1String(property) == QLatin1String(Tags::LYRICS)
                                      ? TagLibUtils::qString(field->second.toString("\n"))
                                      : TagLibUtils::joinValues(field->second);
            if (!value.isEmpty()) {
                tags->setProperty(property, value);
                // The first field with a non-empty value wins, and later names for the same
                // property are not consulted.
                break;
            }
        }
    }
}

} // namespace

void TagReader::load(TagLib::File *file, const TagFamily &family, Tags *tags)
{
    // Tags are read in the family's order, so each one's usable fields override those of the tags
    // before it.
    for (TagLib::Tag *tag : family.tagsToLoad(file))
        load(tag, tags);
}

void TagReader::load(TagLib::Tag *tag, Tags *tags)
{
    // Dispatch is by dynamic type, and a tag matching none of these five types is passed over
    // without effect.
    if (auto *id3v2 = dynamic_cast<TagLib::ID3v2::Tag *>(tag))
        loadId3(id3v2, tags);
    else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(tag))
        loadVorbis(xiph, tags);
    else if (auto *ape = dynamic_cast<TagLib::APE::Tag *>(tag))
        loadApe(ape, tags);
    else if (auto *mp4 = dynamic_cast<TagLib::MP4::Tag *>(tag))
        loadMp4(mp4, tags);
    else if (auto *asf = dynamic_cast<TagLib::ASF::Tag *>(tag))
        loadAsf(asf, tags);
}

void TagReader::parseTrackString(const QString &text, Tags *tags)
{
    int number = 0;
    int count = 0;
    // parseNumbering splits the text into number and count, and a zero from either leaves that
    // field unchanged.
    TagLibUtils::parseNumbering(text, &number, &count);
    if (number != 0)
        tags->trackNumber = number;
    if (count != 0)
        tags->setTrackCount(count);
}

void TagReader::parseDiskString(const QString &text, Tags *tags)
{
    int number = 0;
    int count = 0;
    TagLibUtils::parseNumbering(text, &number, &count);
    if (number != 0)
        tags->diskNumber = number;
    // Only a non-zero count is set; unlike TagLibUtils::parseDiskString, no count of one is
    // assumed when the text gives none.
    if (count != 0)
        tags->setDiskCount(count);
}
