#include "tagfile/asfutils.h"

#include "tagfile/tagchanges.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <taglib/asfattribute.h>
#include <taglib/asfpicture.h>

namespace {

// The attributes of the property-map keys this program writes; title,
// artist and comment are fields of their own.
const struct
{
    const char *key;
    const char *name;
} attributes[] = {
    {"ARTISTSORT", "WM/ArtistSortOrder"},
    {"ALBUM", "WM/AlbumTitle"},
    {"ALBUMARTIST", "WM/AlbumArtist"},
    {"ALBUMARTISTSORT", "WM/AlbumArtistSortOrder"},
    {"COMPOSER", "WM/Composer"},
    {"COMPOSERSORT", "WM/ComposerSortOrder"},
    {"GENRE", "WM/Genre"},
    {"LYRICS", "WM/Lyrics"},
    {"DATE", "WM/Year"},
    {"COMPILATION", "WM/IsCompilation"},
};

} // namespace

QString AsfUtils::string(const TagLib::ASF::AttributeListMap &attributes, const char *name)
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return QString();
    TagLib::StringList values;
    for (const TagLib::ASF::Attribute &attribute : it->second)
        values.append(attribute.toString());
    return TagLibUtils::joinValues(values);
}

void AsfUtils::save(TagLib::ASF::Tag *tag, const TagChanges &changes)
{
    const QString track = TagLibUtils::buildTrackString(changes);
    if (changes.isTrackModified() && !track.isEmpty())
        tag->setAttribute("WM/TrackNumber", TagLibUtils::tlString(track));
    const QString disk = TagLibUtils::buildDiskString(changes);
    if (changes.isDiskModified() && !disk.isEmpty())
        tag->setAttribute("WM/PartOfSet", TagLibUtils::tlString(disk));
    if (changes.isModified(TagNames::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        if (!data.isEmpty()) {
            TagLib::ASF::Picture picture;
            picture.setPicture(data);
            picture.setType(TagLib::ASF::Picture::FrontCover);
            picture.setMimeType(TagLibUtils::imageMimeType(data));
            picture.setDescription("Front Cover");
            TagLib::ASF::AttributeList pictures;
            for (const TagLib::ASF::Attribute &old : tag->attribute("WM/Picture")) {
                if (old.toPicture().type() != TagLib::ASF::Picture::FrontCover)
                    pictures.append(old);
            }
            pictures.append(TagLib::ASF::Attribute(picture));
            tag->setAttribute("WM/Picture", pictures);
        }
    }
}

void AsfUtils::setProperty(TagLib::ASF::Tag *tag,
                           const TagLib::String &key,
                           const TagLib::StringList &values)
{
    const TagLib::String text = values.toString("; ");
    if (key == "TITLE") {
        tag->setTitle(text);
        return;
    }
    if (key == "ARTIST") {
        tag->setArtist(text);
        return;
    }
    if (key == "COMMENT") {
        tag->setComment(text);
        return;
    }
    for (const auto &attribute : attributes) {
        if (key != attribute.key)
            continue;
        tag->removeItem(attribute.name);
        if (key == "COMPILATION") {
            if (!values.isEmpty())
                tag->setAttribute(attribute.name,
                                  TagLib::ASF::Attribute(values.front().toInt() != 0));
            return;
        }
        for (const TagLib::String &value : values)
            tag->addAttribute(attribute.name, value);
        return;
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
    if (!pictures.isEmpty())
        return pictures.front().toPicture().picture();
    return TagLib::ByteVector();
}
