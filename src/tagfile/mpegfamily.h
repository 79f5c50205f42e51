#pragma once

#include "tagfile/tagfamily.h"

// MP3 files: an ID3v2 tag, and the APE and ID3v1 tags some players add.
class MpegFamily : public TagFamily
{
public:
    bool takes(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToWrite(TagLib::File *file) const override;
    void save(TagLib::File *file, const TagChanges &changes) const override;
    void saveLegacyTags(TagLib::File *file, const TagChanges &changes) const override;
    SaveResult writeFile(TagLib::File *file) const override;
    TagLib::ByteVector cover(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const override;
};
