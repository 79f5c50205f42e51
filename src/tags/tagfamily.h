#pragma once

#include <QVector>

#include <taglib/tbytevector.h>

namespace TagLib {
class File;
class Tag;
} // namespace TagLib

class Fix;
class Tags;

// Everything one kind of music file needs beyond TagLib's generic view: where
// its own tag lives, what that tag adds to a record, how a fix reaches it and
// its cover, and the older tags the file keeps beside it. TagFamilies lists
// them; the format layer asks for a file's family once and calls it.
class TagFamily
{
public:
    virtual ~TagFamily() = default;

    // Whether this family reads and writes the file.
    virtual bool takes(TagLib::File *file) const = 0;

    // Run after the generic copy, so what the family's own fields hold wins.
    virtual void load(TagLib::File *file, Tags *tags) const = 0;

    // Run after the generic property map has been written into the file.
    virtual void save(TagLib::File *file, Fix *fix) const = 0;
    // The tags a file keeps beside its main one get the same fix, or players
    // preferring them would go on showing the old values.
    virtual void saveLegacyTags(TagLib::File *file, Fix *fix) const;
    // For files that keep the cover outside their tags.
    virtual void saveCover(TagLib::File *file, Fix *fix) const;
    // Writes the file back; false when TagLib could not.
    virtual bool writeFile(TagLib::File *file) const;

    // The embedded front cover as stored, or empty.
    virtual TagLib::ByteVector cover(TagLib::File *file) const = 0;

    // The file's tags, legacy ones included, in the order in which TagLib's
    // generic view takes a field from them.
    virtual QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const;
};
