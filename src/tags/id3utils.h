#pragma once

#include <QString>
#include <QVector>

#include <taglib/id3v2.h>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

namespace TagLib {
namespace ID3v2 {
class Tag;
}
} // namespace TagLib

class Fix;
class Tags;

// What TagLib's generic view of an ID3v2 tag leaves out: numbering with
// counts, sort names, album artist, composer, compilation, lyrics and cover.
class Id3Utils
{
public:
    struct FrameProperty
    {
        TagLib::ByteVector frameId;
        const char *property;
    };

    static void load(TagLib::ID3v2::Tag *tag, Tags *tags);
    static void save(TagLib::ID3v2::Tag *tag, Fix *fix);
    // Replaces every frame of that identifier by one UTF-8 text frame.
    static void SetTextFrame(const TagLib::ByteVector &frameId,
                             const TagLib::String &text,
                             TagLib::ID3v2::Tag *tag);
    static void
    SetTextFrame(const TagLib::ByteVector &frameId, const QString &text, TagLib::ID3v2::Tag *tag);
    // The text frames that map one to one onto a property.
    static const QVector<FrameProperty> &initId3v2FrameMap();

    // Front covers of the tag, replaced by one picture of the given bytes.
    static void replaceFrontCover(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &data);
    // The front cover, else the first picture, else empty.
    static TagLib::ByteVector getCover(TagLib::ID3v2::Tag *tag);

    // The version to save the tag in, given whether the file had it before.
    static TagLib::ID3v2::Version saveVersion(TagLib::ID3v2::Tag *tag, bool present);

    Id3Utils() = delete;
};
