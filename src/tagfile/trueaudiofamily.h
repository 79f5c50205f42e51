#pragma once

#include "tagfile/tagfamily.h"

// TrueAudio files: an ID3v2 tag with an ID3v1 tag behind it.
class TrueAudioFamily : public TagFamily
{
public:
    bool takes(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToWrite(TagLib::File *file) const override;
    void save(TagLib::File *file, const TagChanges &changes) const override;
    TagLib::ByteVector cover(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const override;
};
