/*
 * Maps ASF attributes to and from property-map keys, and writes what TagLib's generic property
 * path leaves out. keys() holds the one table that both the load and the save consult. string()
 * joins every value of a named attribute for the load. setProperty() writes one text property at a
 * time and skips the numbering keys; save() writes those, along with the cover. getCover() reads
 * the picture back.
 */
#include "tagfile/asfutils.h"

#include "tagfile/identifierkeys.h"
#include "tagfile/tagchanges.h"
#include "tagfile/tagkeys.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <taglib/asfattribute.h>
#include <taglib/asfpicture.h>

// Title, artist and comment are fields of their own rather than attributes.
const TagKeys &AsfUtils::keys()
{
    // A function-local static, built once on the first call. setProperty() writes to the first
    // attribute name of an entry.
    static const TagKeys keys{
        {TagNames::ARTIST_SORT, "ARTISTSORT", {"WM/ArtistSortOrder"}},
        {TagNames::ALBUM_STRING, "ALBUM", {"WM/AlbumTitle"}},
        {TagNames::ALBUM_ARTIST, "ALBUMARTIST", {"WM/AlbumArtist"}},
        {TagNames::ALBUM_ARTIST_SORT, "ALBUMARTISTSORT", {"WM/AlbumArtistSortOrder"}},
        {TagNames::COMPOSER, "COMPOSER", {"WM/Composer"}},
        {TagNames::COMPOSER_SORT, "COMPOSERSORT", {"WM/ComposerSortOrder"}},
        {TagNames::GENRE, "GENRE", {"WM/Genre"}},
        {TagNames::LYRICS, "LYRICS", {"WM/Lyrics"}},
        {TagNames::YEAR, "DATE", {"WM/Year"}},
        {TagNames::COMPILATION, "COMPILATION", {"WM/IsCompilation"}},
        {TagNames::TRACK_NUMBER, "TRACKNUMBER", {"WM/TrackNumber"}},
        {TagNames::DISK_NUMBER, "DISCNUMBER", {"WM/PartOfSet"}},
    };
    return keys;
}

QString AsfUtils::string(const TagLib::ASF::AttributeListMap &attributes, const char *name)
{
    // A missing attribute gives a null QString, the same as one with no values.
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
    // Clearing wins over modifying. A modified number whose built string is empty leaves the
    // stored attribute as it was.
    const QString track = TagLibUtils::buildTrackString(changes);
    if (changes.isTrackCleared())
        tag->removeItem(keys().item(TagNames::TRACK_NUMBER));
    else if (changes.isTrackModified() && !track.isEmpty())
        tag->setAttribute(keys().item(TagNames::TRACK_NUMBER), TagLibUtils::tlString(track));
    const QString disk = TagLibUtils::buildDiskString(changes);
    if (changes.isDiskCleared())
        tag->removeItem(keys().item(TagNames::DISK_NUMBER));
    else if (changes.isDiskModified() && !disk.isEmpty())
        tag->setAttribute(keys().item(TagNames::DISK_NUMBER), TagLibUtils::tlString(disk));
    if (changes.isModified(TagNames::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        TagLib::ASF::AttributeList pictures;
        // Every front cover is dropped, and every other picture type is kept in its order. An
        // empty cover therefore removes only the front covers.
        for (const TagLib::ASF::Attribute &old : tag->attribute("WM/Picture")) {
            if (old.toPicture().type() != TagLib::ASF::Picture::FrontCover)
                pictures.append(old);
        }
        if (!data.isEmpty()) {
            TagLib::ASF::Picture picture;
            picture.setPicture(data);
            picture.setType(TagLib::ASF::Picture::FrontCover);
            picture.setMimeType(TagLibUtils::imageMimeType(data));
            picture.setDescription("Front Cover");
            pictures.append(TagLib::ASF::Attribute(picture));
        }
        // No empty WM/Picture list is written; the attribute is removed instead.
        if (pictures.isEmpty())
            tag->removeItem("WM/Picture");
        else
            tag->setAttribute("WM/Picture", pictures);
    }
}

void AsfUtils::setProperty(TagLib::ASF::Tag *tag,
                           const TagLib::String &key,
                           const TagLib::StringList &values)
{
    // Title, artist and comment each hold one text, so ["A", "B"] is stored as "A; B".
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
    const IdentifierKeys::Key *identifier = IdentifierKeys::forKey(key);
    const TagKeys::Key *entry = keys().forKey(key);
    // Keys found in neither table are ignored. The numbering keys are refused here because save()
    // writes them.
    if ((!entry && !identifier) || TagKeys::isNumbering(key))
        return;
    // An identifier key's attribute takes precedence over the table entry.
    const char *name = identifier ? identifier->asfAttribute : entry->items[0];
    // The attribute is removed first, so the values that follow replace the old ones instead of
    // adding to them. With no values, the attribute simply stays removed.
    tag->removeItem(name);
    if (key == "COMPILATION") {
        if (!values.isEmpty())
            tag->setAttribute(name, TagLib::ASF::Attribute(values.front().toInt() != 0));
        return;
    }
    for (const TagLib::String &value : values)
        tag->addAttribute(name, value);
}

TagLib::ByteVector AsfUtils::getCover(TagLib::ASF::Tag *tag)
{
    const TagLib::ASF::AttributeList pictures = tag->attribute("WM/Picture");
    for (const TagLib::ASF::Attribute &attribute : pictures) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid() && picture.type() == TagLib::ASF::Picture::FrontCover)
            return picture.picture();
    }
    // When no valid front cover exists, the first picture is returned whatever its type or
    // validity.
    if (!pictures.isEmpty())
        return pictures.front().toPicture().picture();
    return TagLib::ByteVector();
}
