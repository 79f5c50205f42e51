#pragma once

#include <QString>
#include <QVector>

#include <taglib/tstring.h>

namespace TagLib {
class PropertyMap;
class Tag;
} // namespace TagLib

class Fix;

// A fix in terms of TagLib's generic property map, which TagLib spreads over
// the frames, fields, items or attributes of whichever tag it belongs to.
class PropertyMapUtils
{
public:
    // The property's key in the map, the same for every tag family; empty
    // for the counts, which travel with the numbers and are written by the
    // families themselves.
    static TagLib::String keyFor(const QString &name);
    // Every modified property with a key of its own, replaced in the map.
    static void applyModifications(TagLib::PropertyMap &map, Fix *fix);
    // The fields of the generic view the map lacks, taken from the tags in
    // turn, first one first.
    static void addGenericFields(TagLib::PropertyMap &map, const QVector<TagLib::Tag *> &tags);

    // A tag the file keeps beside the one TagLib's property map writes gets
    // the same changes, on top of what it already holds. The tag's own type
    // matters: TagLib's property map functions are not virtual, and through
    // the base class they see only the generic view, which would cut the tag
    // down to it (a track number without its count, say).
    template <class TagType> static void applyToTag(TagType *tag, Fix *fix);

    PropertyMapUtils() = delete;
};

#include <taglib/tpropertymap.h>

template <class TagType> void PropertyMapUtils::applyToTag(TagType *tag, Fix *fix)
{
    TagLib::PropertyMap map = tag->properties();
    applyModifications(map, fix);
    tag->setProperties(map);
}
