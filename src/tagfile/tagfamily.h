#pragma once

#include "tagfile/saveresult.h"

#include <QVector>

#include <taglib/tbytevector.h>

namespace TagLib {
class File;
class Tag;
} // namespace TagLib

class TagChanges;

// Everything one kind of music file needs beyond TagLib's generic view: where
// its own tag lives, which tags a load reads, how a save reaches them and the
// cover, and the older tags the file keeps beside it. TagFamilies lists them;
// the format layer asks for a file's family once and calls it.
class TagFamily
{
public:
    virtual ~TagFamily() = default;

    // Whether this family reads and writes the file.
    virtual bool takes(TagLib::File *file) const = 0;

    // The family's own tags, read into a record after the generic copy so
    // that what their fields hold wins; of these, the last one read wins.
    virtual QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const = 0;

    // The tags a save writes the modified properties into, item by item
    // (PropertyMapUtils::applyToTag): the family's own, then those the file
    // keeps beside it, or players preferring them would go on showing the
    // old values; the tags it reads unless the family says otherwise. A
    // family tag the file lacks is made here, holding what the tags beside
    // it hold: players that find it read nothing else.
    virtual QVector<TagLib::Tag *> tagsToWrite(TagLib::File *file) const;
    // Run after those: what has no property-map key of its own (numbers
    // with their counts, the cover).
    virtual void save(TagLib::File *file, const TagChanges &changes) const = 0;
    // The same for the tags a file keeps beside its own.
    virtual void saveLegacyTags(TagLib::File *file, const TagChanges &changes) const;
    // For files that keep the cover outside their tags.
    virtual void saveCover(TagLib::File *file, const TagChanges &changes) const;
    // Writes the file back.
    virtual SaveResult writeFile(TagLib::File *file) const;

    // The embedded front cover as stored, or empty.
    virtual TagLib::ByteVector cover(TagLib::File *file) const = 0;

    // The file's tags, legacy ones included, in the order in which a load
    // takes a field from them, as TagLib's generic view does: the file's
    // tag() unless the family says otherwise.
    virtual QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const;

protected:
    // TagLib tells only whether its save worked, never why not.
    static SaveResult written(bool saved);
};
