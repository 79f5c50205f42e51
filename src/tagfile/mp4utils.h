#pragma once

#include <taglib/tbytevector.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

namespace TagLib {
namespace MP4 {
class Tag;
}
} // namespace TagLib

class TagChanges;
class TagKeys;

// What TagLib's generic view of MP4 items leaves out.
class Mp4Utils
{
public:
    // The atoms of the properties, for the load and the save alike.
    static const TagKeys &keys();
    // Atom names are four bytes; the copyright sign is its Latin-1 byte 0xA9.
    static TagLib::String atom(const char *name);
    // The numbering and the cover, which have no property-map key of their
    // own; every other modified property is written by setProperty().
    static void save(TagLib::MP4::Tag *tag, const TagChanges &changes);
    // Replaces the atom of the property-map key by one with the values, or
    // removes it when there are none; no other atom changes. TagLib's own
    // setProperties() would rebuild every atom it knows from its text, a
    // media kind byte as text, say. The numbering keys are left to save(),
    // which writes a number with its count.
    static void
    setProperty(TagLib::MP4::Tag *tag, const TagLib::String &key, const TagLib::StringList &values);
    // The first cover, else empty.
    static TagLib::ByteVector getCover(TagLib::MP4::Tag *tag);

    Mp4Utils() = delete;
};
