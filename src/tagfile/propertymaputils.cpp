/*
 * Turns a save's changes into a TagLib property map and writes them into one tag, dispatching on
 * the tag's concrete type to the matching family helper or, for tags with only TagLib's generic
 * fields, to the per-field setters. keyFor() supplies the map keys, modifications() builds the map
 * from them, and applyToTag() writes it item by item. Reading goes the other way: readFields()
 * takes each tag's map through its own type and adjusts the comment. fillNewTag() and
 * firstValues() pick, per key, the first tag or map whose values hold any text, so an empty field
 * in an earlier tag never hides a later one.
 */
#include "tagfile/propertymaputils.h"

#include "tagfile/apeutils.h"
#include "tagfile/asfutils.h"
#include "tagfile/id3utils.h"
#include "tagfile/identifierkeys.h"
#include "tagfile/mp4utils.h"
#include "tagfile/tagchanges.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"
#include "tagfile/vorbisutils.h"

#include <QHash>

#include <taglib/apetag.h>
#include <taglib/asftag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tag.h>
#include <taglib/xiphcomment.h>

namespace {

// Tags with nothing but TagLib's generic fields (ID3v1, RIFF INFO, tracker
// modules), through the tag's own setters, which touch one field each.
void setGenericField(TagLib::Tag *tag, const TagLib::String &key, const TagLib::StringList &values)
{
    // Several values collapse into one text, since these setters hold a single string each; keys
    // other than those below are dropped without a trace.
    const TagLib::String text = values.toString("; ");
    if (key == "TITLE")
        tag->setTitle(text);
    else if (key == "ARTIST")
        tag->setArtist(text);
    else if (key == "ALBUM")
        tag->setAlbum(text);
    else if (key == "COMMENT")
        tag->setComment(text);
    else if (key == "GENRE")
        tag->setGenre(text);
    else if (key == "DATE")
        tag->setYear(static_cast<unsigned int>(TagLibUtils::parseYear(TagLibUtils::qString(text))));
    else if (key == "TRACKNUMBER")
        tag->setTrack(static_cast<unsigned int>(qMax(0, text.toInt())));
}

} // namespace

TagLib::String PropertyMapUtils::keyFor(const QString &name)
{
    static const QHash<QString, TagLib::String> keys{
        {QLatin1String(TagNames::COVER_ART), "COVER"},
        {QLatin1String(TagNames::TITLE), "TITLE"},
        {QLatin1String(TagNames::ARTIST_STRING), "ARTIST"},
        {QLatin1String(TagNames::ARTIST_SORT), "ARTISTSORT"},
        {QLatin1String(TagNames::ALBUM_STRING), "ALBUM"},
        {QLatin1String(TagNames::ALBUM_ARTIST), "ALBUMARTIST"},
        {QLatin1String(TagNames::ALBUM_ARTIST_SORT), "ALBUMARTISTSORT"},
        {QLatin1String(TagNames::COMPOSER), "COMPOSER"},
        {QLatin1String(TagNames::COMPOSER_SORT), "COMPOSERSORT"},
        {QLatin1String(TagNames::GENRE), "GENRE"},
        {QLatin1String(TagNames::LYRICS), "LYRICS"},
        {QLatin1String(TagNames::TRACK_NUMBER), "TRACKNUMBER"},
        {QLatin1String(TagNames::DISK_NUMBER), "DISCNUMBER"},
        // TagLib's generic name for the year.
        {QLatin1String(TagNames::YEAR), "DATE"},
        {QLatin1String(TagNames::COMPILATION), "COMPILATION"},
        {QLatin1String(TagNames::COMMENT), "COMMENT"},
    };
    // Identifier keys are looked up before the table, so they win for a name found in both.
    if (const IdentifierKeys::Key *identifier = IdentifierKeys::forProperty(name))
        return identifier->key;
    // A name in neither gives a default-constructed, empty String, which modifications() skips.
    return keys.value(name);
}

TagLib::PropertyMap PropertyMapUtils::modifications(const TagChanges &changes)
{
    TagLib::PropertyMap map;
    for (const TagChanges::Property &property : changes.properties()) {
        const TagLib::String key = keyFor(property.name);
        // The counts have no key (they travel with the numbers, written by
        // the tag families); the cover is no property.
        if (key.isEmpty() || !property.modified)
            continue;
        const QVariant value = property.value;
        QString text;
        // No value, or a number of none, removes the item: an undo takes back
        // what the apply added to a file that had none.
        if (value.isNull() || (property.kind == TagChanges::Number && value.toInt() <= 0))
            text = QString();
        else if (property.kind == TagChanges::Flag)
            // TagLib's own convention, which is also what every family reads.
            text = QLatin1String(value.toBool() ? "1" : "0");
        else if (property.kind == TagChanges::Number)
            text = QString::number(value.toInt());
        else
            text = value.toString();
        // A cleared value ends here as an empty list: an empty text becomes the single part "",
        // which the loop below skips. The replace then writes the key with no values, which the
        // family setters take as removal.
        TagLib::StringList values;
        const IdentifierKeys::Key *identifier = IdentifierKeys::forProperty(property.name);
        // One value per artist, as other programs read them.
        const QStringList parts = identifier && identifier->several
                                      ? text.split(QLatin1String("; "), Qt::SkipEmptyParts)
                                      : QStringList(text);
        for (const QString &part : parts) {
            if (!part.isEmpty())
                values.append(TagLibUtils::tlString(part));
        }
        // replace rather than insert, so a second property with the same key keeps only its own
        // values.
        map.replace(key, values);
    }
    return map;
}

void PropertyMapUtils::applyToTag(TagLib::Tag *tag, const TagChanges &changes)
{
    const TagLib::PropertyMap modified = modifications(changes);
    // The casts are made once, before the loop; the first that matches, in the order ID3v2,
    // Vorbis, APE, MP4, ASF, takes every change, and a tag of none of these gets the generic
    // setters.
    auto *id3v2 = dynamic_cast<TagLib::ID3v2::Tag *>(tag);
    auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(tag);
    auto *ape = dynamic_cast<TagLib::APE::Tag *>(tag);
    auto *mp4 = dynamic_cast<TagLib::MP4::Tag *>(tag);
    auto *asf = dynamic_cast<TagLib::ASF::Tag *>(tag);
    for (const auto &change : modified) {
        if (id3v2)
            Id3Utils::setProperty(id3v2, change.first, change.second);
        else if (xiph)
            VorbisUtils::setProperty(xiph, change.first, change.second);
        else if (ape)
            ApeUtils::setProperty(ape, change.first, change.second);
        else if (mp4)
            Mp4Utils::setProperty(mp4, change.first, change.second);
        else if (asf)
            AsfUtils::setProperty(asf, change.first, change.second);
        else
            setGenericField(tag, change.first, change.second);
    }
}

void PropertyMapUtils::fillNewTag(TagLib::Tag *tag, const QVector<TagLib::Tag *> &others)
{
    TagLib::PropertyMap fields;
    // Tags are read in the order given, so the first with text for a key supplies all of that
    // key's values.
    for (TagLib::Tag *other : others) {
        for (const auto &field : readFields(other)) {
            // A key whose values join to nothing is not taken, which leaves it open for a later
            // tag.
            if (!fields.contains(field.first) && !TagLibUtils::joinValues(field.second).isEmpty())
                fields.insert(field.first, field.second);
        }
    }
    // The tag holds nothing yet, so TagLib's whole-map write only adds.
    if (auto *id3v2 = dynamic_cast<TagLib::ID3v2::Tag *>(tag))
        id3v2->setProperties(fields);
    else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(tag))
        xiph->setProperties(fields);
    else if (auto *ape = dynamic_cast<TagLib::APE::Tag *>(tag))
        ape->setProperties(fields);
    else
        tag->setProperties(fields);
}

TagLib::PropertyMap PropertyMapUtils::readFields(TagLib::Tag *tag)
{
    if (auto *id3v2 = dynamic_cast<TagLib::ID3v2::Tag *>(tag)) {
        // TagLib names a comment frame of any description "COMMENT:..."
        // and takes iTunes' technical frames for the comment where there is
        // no other.
        TagLib::PropertyMap map = id3v2->properties();
        // Every comment frame is dropped first, so only the comment Id3Utils::comment picks is
        // left; with none, the map has no COMMENT.
        map.erase("COMMENT");
        const QString comment = Id3Utils::comment(id3v2);
        if (!comment.isEmpty())
            map.replace("COMMENT", TagLib::StringList(TagLibUtils::tlString(comment)));
        return map;
    }
    if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(tag)) {
        TagLib::PropertyMap map = xiph->properties();
        // A COMMENT present but empty counts as missing, so DESCRIPTION fills it then too.
        if (firstValues({map}, "COMMENT").isEmpty() && map.contains("DESCRIPTION"))
            map.replace("COMMENT", map["DESCRIPTION"]);
        return map;
    }
    if (auto *ape = dynamic_cast<TagLib::APE::Tag *>(tag))
        return ape->properties();
    if (auto *mp4 = dynamic_cast<TagLib::MP4::Tag *>(tag)) {
        // TagLib names no atom for the AcoustID track.
        TagLib::PropertyMap map = mp4->properties();
        for (const IdentifierKeys::Key &identifier : IdentifierKeys::all()) {
            // The atom names come as Latin-1 text, the encoding TagLib's MP4 keys use.
            const TagLib::String atom(identifier.mp4Atom, TagLib::String::Latin1);
            // A key TagLib's own map already has keeps its value; the raw atom only fills a gap.
            if (!map.contains(identifier.key) && mp4->contains(atom))
                map.replace(identifier.key, mp4->item(atom).toStringList());
        }
        return map;
    }
    if (auto *asf = dynamic_cast<TagLib::ASF::Tag *>(tag))
        return asf->properties();
    return tag->properties();
}

TagLib::StringList PropertyMapUtils::firstValues(const QVector<TagLib::PropertyMap> &maps,
                                                 const char *key)
{
    for (const TagLib::PropertyMap &map : maps) {
        const auto it = map.find(key);
        // A key present with only empty text is passed over: for maps {ARTIST: [""]} then {ARTIST:
        // ["X"]}, the result is ["X"].
        if (it != map.end() && !TagLibUtils::joinValues(it->second).isEmpty())
            return it->second;
    }
    return {};
}
