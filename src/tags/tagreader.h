#pragma once

#include <QString>

namespace TagLib {
class File;
class Tag;
} // namespace TagLib

class TagFamily;
class Tags;

// What a file's own tags add to its record beyond TagLib's generic view:
// numbering with counts, sort names, album artist, composer, compilation
// and lyrics. The writing side of each tag kind is its Utils class below the
// model, whose key tables this reads by.
class TagReader
{
public:
    // The family's tags (TagFamily::tagsToLoad), in their order, run after
    // the generic copy.
    static void load(TagLib::File *file, const TagFamily &family, Tags *tags);
    // A tag of a kind TagLib's generic view serves alone adds nothing.
    static void load(TagLib::Tag *tag, Tags *tags);

    // "5/12", "5" or "/12"; zeros and text that is not a number change nothing.
    static void parseTrackString(const QString &text, Tags *tags);
    // As above. A bare number says nothing about the count: a set of one
    // disk is what a fix may propose, not what the file holds.
    static void parseDiskString(const QString &text, Tags *tags);

    TagReader() = delete;
};
