#pragma once

#include <QString>

#include <taglib/apetag.h>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

class TagChanges;
class TagKeys;

// What TagLib's generic view of an APE tag (Monkey's Audio, Musepack,
// WavPack) leaves out: numbering with counts, in the spellings other
// programs use too, sort names, album artist, composer, compilation, lyrics
// and cover.
class ApeUtils
{
public:
    // The items of the properties, for the load and the save alike.
    static const TagKeys &keys();
    // The item of the first of the property's names the tag has with text
    // in it.
    static const TagLib::APE::Item *findItem(const TagLib::APE::ItemListMap &items,
                                             const char *property);
    // That item's first value, trimmed; empty when there is none.
    static QString firstValue(const TagLib::APE::ItemListMap &items, const char *property);
    // The numbering and the cover, which have no property-map key of their
    // own; every other modified property is written by setProperty().
    static void save(TagLib::APE::Tag *tag, const TagChanges &changes);
    // Replaces the items of the property-map key by one with the values, or
    // removes them when there are none; no other item changes. The
    // numbering keys are left to save(), which writes a number with its
    // count.
    static void
    setProperty(TagLib::APE::Tag *tag, const TagLib::String &key, const TagLib::StringList &values);
    // The image bytes of the front cover item, else empty.
    static TagLib::ByteVector getCover(TagLib::APE::Tag *tag);
    // Cover items hold a file name, a zero byte, then the image; older
    // writers stored the bare image. Both give the image bytes.
    static TagLib::ByteVector pictureData(const TagLib::ByteVector &item);

    ApeUtils() = delete;
};
