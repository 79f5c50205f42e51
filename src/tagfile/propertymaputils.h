#pragma once

#include <QString>
#include <QVector>

#include <taglib/tpropertymap.h>
#include <taglib/tstring.h>

namespace TagLib {
class Tag;
} // namespace TagLib

class TagChanges;

// The changes of a save in terms of TagLib's property-map keys, the same for every tag
// family, and the generic fields of a file's tags read through them.
class PropertyMapUtils
{
public:
    // The property's key in the map, the same for every tag family; empty
    // for the counts, which travel with the numbers and are written by the
    // families themselves.
    static TagLib::String keyFor(const QString &name);
    // Every modified property with a key of its own, with its new values:
    // none for a value the save clears.
    static TagLib::PropertyMap modifications(const TagChanges &changes);

    // Writes the modifications into the tag item by item: the frames,
    // fields, items or attributes of a modified property are replaced, and
    // nothing else is touched. TagLib's setProperties() writes a whole map
    // back, which also rewrites what nobody changed: two artist frames
    // merged into one, an older tag's fields overwritten with the main
    // tag's, attributes stored as numbers written again as text.
    static void applyToTag(TagLib::Tag *tag, const TagChanges &changes);

    // A tag the save has just made for the file starts with the fields of
    // the tags it has beside it (the first one's value of a field wins), as
    // a load reads them: players that find the new tag read nothing else.
    static void fillNewTag(TagLib::Tag *tag, const QVector<TagLib::Tag *> &others);

    // The tag's fields as a load reads them: TagLib's property map, taken
    // through the tag's own type (TagLib's property map functions are not
    // virtual, and through the base class they see only the generic view),
    // with the comment a user wrote (Id3Utils::comment; a Vorbis comment's
    // description where it has no comment field).
    static TagLib::PropertyMap readFields(TagLib::Tag *tag);
    // The values of the key in the first of the maps that has one with
    // text, as TagLib's generic view takes a field the main tag lacks from
    // a tag behind it; none when no map has.
    static TagLib::StringList firstValues(const QVector<TagLib::PropertyMap> &maps,
                                          const char *key);

    PropertyMapUtils() = delete;
};
