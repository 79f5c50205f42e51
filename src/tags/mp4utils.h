#pragma once

#include <taglib/tbytevector.h>

namespace TagLib {
namespace MP4 {
class Tag;
}
} // namespace TagLib

class Fix;
class Tags;

// What TagLib's generic view of MP4 items leaves out.
class Mp4Utils
{
public:
    static void load(TagLib::MP4::Tag *tag, Tags *tags);
    static void save(TagLib::MP4::Tag *tag, Fix *fix);
    // The first cover, else empty.
    static TagLib::ByteVector getCover(TagLib::MP4::Tag *tag);

    Mp4Utils() = delete;
};
