#pragma once

#include <QString>
#include <QVector>

#include <taglib/tbytevector.h>
#include <taglib/tlist.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>
#include <taglib/xiphcomment.h>

namespace TagLib {
namespace FLAC {
class Picture;
}
} // namespace TagLib

class TagChanges;
class TagKeys;

// What TagLib's generic view of a Vorbis comment (Ogg files, FLAC) leaves out.
class VorbisUtils
{
public:
    // The numbering and the cover, which have no property-map key of their
    // own; every other modified property is written by setProperty(). With
    // withPicture false the front cover is only removed from the comment: a
    // FLAC file keeps its cover in a picture block of its own.
    static void
    save(TagLib::Ogg::XiphComment *tag, const TagChanges &changes, bool withPicture = true);
    // Replaces the fields of the property-map key by the values, or removes
    // them when there are none; no other field changes. The numbering keys
    // are left to save(), which writes a number with its count.
    static void setProperty(TagLib::Ogg::XiphComment *tag,
                            const TagLib::String &key,
                            const TagLib::StringList &values);
    // The fields of the properties, for the load and the save alike.
    static const TagKeys &keys();
    // The first value of the first of the property's fields the comment
    // has, trimmed; empty when there is none.
    static QString firstValue(const TagLib::Ogg::FieldListMap &fields, const char *property);

    // The front cover, else the old base64 "COVERART" field, else empty.
    static TagLib::ByteVector getCover(TagLib::Ogg::XiphComment *tag);
    // TagLib turns the old base64 "COVERART" field into a picture of type
    // "other" with the bare MIME type "image/" as it reads the comment, so
    // that is where such a cover is found and what a new cover replaces.
    static bool isLegacyCover(const TagLib::FLAC::Picture *picture);
    // The front covers among the pictures, as plain pointers. A copy of
    // TagLib's picture list shares the comment's self-deleting list: held
    // while pictures are removed, it would delete them all again when it goes.
    static QVector<TagLib::FLAC::Picture *>
    frontCovers(const TagLib::List<TagLib::FLAC::Picture *> &pictures);

    VorbisUtils() = delete;
};
