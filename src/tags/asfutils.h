#pragma once

#include <QString>

#include <taglib/asftag.h>

class Fix;
class Tags;

// What TagLib's generic view of ASF attributes (Windows Media) leaves out.
class AsfUtils
{
public:
    static void load(TagLib::ASF::Tag *tag, Tags *tags);
    static void save(TagLib::ASF::Tag *tag, Fix *fix);
    // The first attribute of that name as text, or an empty string.
    static QString string(const TagLib::ASF::AttributeListMap &attributes, const char *name);
    // The front cover, else the first picture, else empty.
    static TagLib::ByteVector getCover(TagLib::ASF::Tag *tag);

    AsfUtils() = delete;
};
