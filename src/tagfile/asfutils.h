#pragma once

#include <QString>

#include <taglib/asftag.h>

class TagChanges;
class TagKeys;

// What TagLib's generic view of ASF attributes (Windows Media) leaves out.
class AsfUtils
{
public:
    // The attributes of the properties, for the load and the save alike.
    static const TagKeys &keys();
    // The numbering and the cover, which have no property-map key of their
    // own; every other modified property is written by setProperty().
    static void save(TagLib::ASF::Tag *tag, const TagChanges &changes);
    // Replaces the attribute of the property-map key by one with the values,
    // or removes it when there are none; no other attribute changes. TagLib's
    // own setProperties() would write every attribute it knows again as
    // text, a track number stored as a number among them. The numbering keys
    // are left to save(), which writes a number with its count.
    static void
    setProperty(TagLib::ASF::Tag *tag, const TagLib::String &key, const TagLib::StringList &values);
    // Every attribute of that name as one text (TagLibUtils::joinValues), or
    // an empty string.
    static QString string(const TagLib::ASF::AttributeListMap &attributes, const char *name);
    // The front cover, else the first picture, else empty.
    static TagLib::ByteVector getCover(TagLib::ASF::Tag *tag);

    AsfUtils() = delete;
};
