#pragma once

#include <taglib/tbytevector.h>

namespace TagLib {
namespace APE {
class Tag;
}
} // namespace TagLib

class Fix;
class Tags;

// What TagLib's generic view of an APE tag (Monkey's Audio, Musepack,
// WavPack) leaves out.
class ApeUtils
{
public:
    static void load(TagLib::APE::Tag *tag, Tags *tags);
    static void save(TagLib::APE::Tag *tag, Fix *fix);
    // The image bytes of the front cover item, else empty.
    static TagLib::ByteVector getCover(TagLib::APE::Tag *tag);
    // Cover items hold a file name, a zero byte, then the image; older
    // writers stored the bare image. Both give the image bytes.
    static TagLib::ByteVector pictureData(const TagLib::ByteVector &item);

    ApeUtils() = delete;
};
