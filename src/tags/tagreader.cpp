#include "tags/tagreader.h"

#include "model/tags.h"
#include "tagfile/apeutils.h"
#include "tagfile/asfutils.h"
#include "tagfile/id3utils.h"
#include "tagfile/mp4utils.h"
#include "tagfile/tagfamily.h"
#include "tagfile/taglibutils.h"
#include "tagfile/vorbisutils.h"

#include <taglib/apetag.h>
#include <taglib/asftag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

namespace {

const struct
{
    const char *name;
    const char *property;
} textAttributes[] = {
    {"WM/ArtistSortOrder", Tags::ARTIST_SORT},
    {"WM/AlbumArtist", Tags::ALBUM_ARTIST},
    {"WM/AlbumArtistSortOrder", Tags::ALBUM_ARTIST_SORT},
    {"WM/Composer", Tags::COMPOSER},
    {"WM/ComposerSortOrder", Tags::COMPOSER_SORT},
};

void loadId3(TagLib::ID3v2::Tag *tag, Tags *tags)
{
    const TagLib::ID3v2::FrameListMap &frames = tag->frameListMap();
    if (frames.contains("TRCK"))
        TagReader::parseTrackString(Id3Utils::firstFrameValue(tag, "TRCK"), tags);
    if (frames.contains("TPOS"))
        TagReader::parseDiskString(Id3Utils::firstFrameValue(tag, "TPOS"), tags);
    for (const Id3Utils::FrameProperty &entry : Id3Utils::initId3v2FrameMap()) {
        // An empty frame leaves what a tag behind this one has.
        const QString text = Id3Utils::allFrameValues(tag, entry.frameId);
        if (!text.isEmpty())
            tags->setProperty(entry.property, text);
    }
    if (frames.contains("TCMP"))
        tags->setCompilation(Id3Utils::firstFrameValue(tag, "TCMP").toInt() != 0);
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
    // TagLib's names first, then those other programs write.
    TagReader::parseTrackString(ApeUtils::firstValue(items, {"TRACK", "TRACKNUMBER"}), tags);
    const int trackTotal = ApeUtils::firstValue(items, {"TRACKTOTAL", "TOTALTRACKS"}).toInt();
    if (trackTotal > 0)
        tags->setTrackCount(trackTotal);
    TagReader::parseDiskString(ApeUtils::firstValue(items, {"DISC", "DISCNUMBER"}), tags);
    const int discTotal = ApeUtils::firstValue(items, {"DISCTOTAL", "TOTALDISCS"}).toInt();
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
        if (const TagLib::APE::Item *item = ApeUtils::findItem(items, single.names))
            tags->setProperty(single.property, TagLibUtils::joinValues(item->values()));
    }
    // Lyrics keep their lines as written, the white space around them too.
    if (const TagLib::APE::Item *item = ApeUtils::findItem(items, {"LYRICS"}))
        tags->lyrics = TagLibUtils::qString(item->values().toString("\n"));
    const QString compilation = ApeUtils::firstValue(items, {"COMPILATION"});
    if (!compilation.isEmpty())
        tags->setCompilation(compilation != QLatin1String("0"));
}

void loadMp4(TagLib::MP4::Tag *tag, Tags *tags)
{
    if (tag->contains("trkn")) {
        const TagLib::MP4::Item::IntPair pair = tag->item("trkn").toIntPair();
        if (pair.first > 0)
            tags->trackNumber = pair.first;
        if (pair.second > 0)
            tags->setTrackCount(pair.second);
    }
    if (tag->contains("disk")) {
        const TagLib::MP4::Item::IntPair pair = tag->item("disk").toIntPair();
        if (pair.first > 0)
            tags->diskNumber = pair.first;
        if (pair.second > 0)
            tags->setDiskCount(pair.second);
    }

    const struct
    {
        const char *atom;
        const char *property;
    } texts[] = {
        {"\xA9wrt", Tags::COMPOSER},
        {"soco", Tags::COMPOSER_SORT},
        {"aART", Tags::ALBUM_ARTIST},
        {"soaa", Tags::ALBUM_ARTIST_SORT},
        {"soar", Tags::ARTIST_SORT},
    };
    for (const auto &text : texts) {
        const TagLib::String name = Mp4Utils::atom(text.atom);
        if (!tag->contains(name))
            continue;
        const QString value = TagLibUtils::joinValues(tag->item(name).toStringList());
        if (!value.isEmpty())
            tags->setProperty(text.property, value);
    }
    // Lyrics keep their lines as written, the white space around them too.
    if (tag->contains(Mp4Utils::atom("\xA9lyr"))) {
        const QString lyrics = TagLibUtils::qString(
            tag->item(Mp4Utils::atom("\xA9lyr")).toStringList().toString("\n"));
        if (!lyrics.isEmpty())
            tags->lyrics = lyrics;
    }
    if (tag->contains("cpil"))
        tags->setCompilation(tag->item("cpil").toBool());
}

void loadAsf(TagLib::ASF::Tag *tag, Tags *tags)
{
    const TagLib::ASF::AttributeListMap &attributes = tag->attributeListMap();
    // Numbers stored as integers are already known from the generic view.
    const auto track = attributes.find("WM/TrackNumber");
    if (track != attributes.end() && !track->second.isEmpty() &&
        track->second.front().type() == TagLib::ASF::Attribute::UnicodeType)
        TagReader::parseTrackString(
            TagLibUtils::qString(track->second.front().toString()).trimmed(), tags);
    const auto disk = attributes.find("WM/PartOfSet");
    if (disk != attributes.end() && !disk->second.isEmpty()) {
        const TagLib::ASF::Attribute &attribute = disk->second.front();
        if (attribute.type() == TagLib::ASF::Attribute::UnicodeType) {
            TagReader::parseDiskString(TagLibUtils::qString(attribute.toString()).trimmed(), tags);
        } else {
            const unsigned int number = attribute.toUInt();
            if (number > 0)
                tags->diskNumber = static_cast<int>(number);
        }
    }
    for (const auto &text : textAttributes) {
        const QString value = AsfUtils::string(attributes, text.name);
        if (!value.isEmpty())
            tags->setProperty(text.property, value);
    }
    // Lyrics keep their lines as written, the white space around them too.
    const auto lyrics = attributes.find("WM/Lyrics");
    if (lyrics != attributes.end() && !lyrics->second.isEmpty())
        tags->lyrics = TagLibUtils::qString(lyrics->second.front().toString());
    const auto compilation = attributes.find("WM/IsCompilation");
    if (compilation != attributes.end() && !compilation->second.isEmpty())
        tags->setCompilation(compilation->second.front().toBool());
}

void loadVorbis(TagLib::Ogg::XiphComment *tag, Tags *tags)
{
    const TagLib::Ogg::FieldListMap &fields = tag->fieldListMap();
    TagReader::parseTrackString(VorbisUtils::firstValue(fields, "TRACKNUMBER"), tags);
    const int trackTotal = VorbisUtils::firstValue(fields, {"TRACKTOTAL", "TOTALTRACKS"}).toInt();
    if (trackTotal > 0)
        tags->setTrackCount(trackTotal);
    TagReader::parseDiskString(VorbisUtils::firstValue(fields, "DISCNUMBER"), tags);
    const int discTotal = VorbisUtils::firstValue(fields, {"DISCTOTAL", "TOTALDISCS"}).toInt();
    if (discTotal > 0)
        tags->setDiskCount(discTotal);
    const QString compilation = VorbisUtils::firstValue(fields, "COMPILATION");
    if (!compilation.isEmpty())
        tags->setCompilation(compilation.toInt() != 0);

    const QMap<QString, QStringList> &readMap = VorbisUtils::initReadVorbisMap();
    for (auto it = readMap.begin(); it != readMap.end(); ++it) {
        const QByteArray property = it.key().toLatin1();
        for (const QString &name : it.value()) {
            const auto field = fields.find(TagLibUtils::tlString(name));
            if (field == fields.end())
                continue;
            // Lyrics keep their lines as written, the white space around
            // them too.
            const QString value = it.key() == QLatin1String(Tags::LYRICS)
                                      ? TagLibUtils::qString(field->second.toString("\n"))
                                      : TagLibUtils::joinValues(field->second);
            if (!value.isEmpty()) {
                tags->setProperty(property.constData(), value);
                break;
            }
        }
    }
}

} // namespace

void TagReader::load(TagLib::File *file, const TagFamily &family, Tags *tags)
{
    for (TagLib::Tag *tag : family.tagsToLoad(file))
        load(tag, tags);
}

void TagReader::load(TagLib::Tag *tag, Tags *tags)
{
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
    if (count != 0)
        tags->setDiskCount(count);
}
