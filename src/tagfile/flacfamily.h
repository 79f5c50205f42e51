#pragma once

#include "tagfile/tagfamily.h"

// FLAC files: a Vorbis comment, sometimes an ID3v2 tag beside it, and the
// cover in a picture block of its own.
class FlacFamily : public TagFamily
{
public:
    bool takes(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToWrite(TagLib::File *file) const override;
    void save(TagLib::File *file, const TagChanges &changes) const override;
    void saveLegacyTags(TagLib::File *file, const TagChanges &changes) const override;
    void saveCover(TagLib::File *file, const TagChanges &changes) const override;
    TagLib::ByteVector cover(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const override;
};
