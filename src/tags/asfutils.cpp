/*
 * Covers what TagLib's generic view leaves out of Windows Media tags. load copies track and disc
 * strings, sort names, composer, album artist, lyrics and the compilation flag from ASF attributes
 * into Tags. save writes back only what the Fix marks as modified, and getCover picks an embedded
 * picture. The textAttributes table drives both directions, so a row added there is read and
 * written alike.
 */
#include "tags/asfutils.h"

#include "model/fix.h"
#include "model/tags.h"
#include "tags/taglibutils.h"

#include <taglib/asfattribute.h>
#include <taglib/asfpicture.h>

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
    {"WM/Lyrics", Tags::LYRICS},
};

} // namespace

QString AsfUtils::string(const TagLib::ASF::AttributeListMap &attributes, const char *name)
{
    const auto it = attributes.find(name);
    // Only the first value of an attribute counts; a missing name and an empty list both give an
    // empty string.
    if (it == attributes.end() || it->second.isEmpty())
        return QString();
    return TagLibUtils::qString(it->second.front().toString());
}

void AsfUtils::load(TagLib::ASF::Tag *tag, Tags *tags)
{
    const TagLib::ASF::AttributeListMap &attributes = tag->attributeListMap();
    // Numbers stored as integers are already known from the generic view.
    const auto track = attributes.find("WM/TrackNumber");
    // Only a Unicode track number is parsed here; an integer one is left alone.
    if (track != attributes.end() && !track->second.isEmpty() &&
        track->second.front().type() == TagLib::ASF::Attribute::UnicodeType)
        TagLibUtils::parseTrackString(string(attributes, "WM/TrackNumber"), tags);
    const auto disk = attributes.find("WM/PartOfSet");
    if (disk != attributes.end() && !disk->second.isEmpty()) {
        const TagLib::ASF::Attribute &attribute = disk->second.front();
        if (attribute.type() == TagLib::ASF::Attribute::UnicodeType) {
            TagLibUtils::parseDiskString(string(attributes, "WM/PartOfSet"), tags);
        } else {
            // An integer PartOfSet gives only the disc number; zero leaves diskNumber as it was.
            const unsigned int number = attribute.toUInt();
            if (number > 0)
                tags->diskNumber = static_cast<int>(number);
        }
    }
    // Each table property is set even when its attribute is absent, then with an empty string.
    for (const auto &text : textAttributes)
        tags->setProperty(text.property, string(attributes, text.name));
    const auto compilation = attributes.find("WM/IsCompilation");
    if (compilation != attributes.end() && !compilation->second.isEmpty())
        tags->setCompilation(compilation->second.front().toBool());
}

void AsfUtils::save(TagLib::ASF::Tag *tag, Fix *fix)
{
    const QString track = TagLibUtils::buildTrackString(fix);
    // An empty built string leaves the existing WM/TrackNumber as it is rather than clearing it.
    if (TagLibUtils::isTrackModified(fix) && !track.isEmpty())
        tag->setAttribute("WM/TrackNumber", TagLibUtils::tlString(track));
    const QString disk = TagLibUtils::buildDiskString(fix);
    if (TagLibUtils::isDiskModified(fix) && !disk.isEmpty())
        tag->setAttribute("WM/PartOfSet", TagLibUtils::tlString(disk));
    for (const auto &text : textAttributes) {
        if (!TagLibUtils::isModified(fix, text.property))
            continue;
        const QString value = TagLibUtils::getValue(fix, text.property).toString();
        // A cleared text property removes the attribute instead of storing an empty one.
        if (value.isEmpty())
            tag->removeItem(text.name);
        else
            tag->setAttribute(text.name, TagLibUtils::tlString(value));
    }
    if (TagLibUtils::isModified(fix, Tags::COMPILATION))
        tag->setAttribute(
            "WM/IsCompilation",
            TagLib::ASF::Attribute(TagLibUtils::getValue(fix, Tags::COMPILATION).toBool()));
    if (TagLibUtils::isModified(fix, Tags::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::imageData(fix);
        // An empty image leaves the existing pictures untouched.
        if (!data.isEmpty()) {
            TagLib::ASF::Picture picture;
            picture.setPicture(data);
            picture.setType(TagLib::ASF::Picture::FrontCover);
            picture.setMimeType(TagLibUtils::imageMimeType(data));
            picture.setDescription("Front Cover");
            TagLib::ASF::AttributeList pictures;
            // Pictures of other types keep their order and the new front cover goes last, so the
            // attribute ends with exactly one front cover.
            for (const TagLib::ASF::Attribute &old : tag->attribute("WM/Picture")) {
                if (old.toPicture().type() != TagLib::ASF::Picture::FrontCover)
                    pictures.append(old);
            }
            pictures.append(TagLib::ASF::Attribute(picture));
            tag->setAttribute("WM/Picture", pictures);
        }
    }
}

TagLib::ByteVector AsfUtils::getCover(TagLib::ASF::Tag *tag)
{
    const TagLib::ASF::AttributeList pictures = tag->attribute("WM/Picture");
    for (const TagLib::ASF::Attribute &attribute : pictures) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid() && picture.type() == TagLib::ASF::Picture::FrontCover)
            return picture.picture();
    }
    // This fallback returns the first picture's bytes whatever its type or validity.
    if (!pictures.isEmpty())
        return pictures.front().toPicture().picture();
    return TagLib::ByteVector();
}
