#pragma once

#include "tagfile/tagfamily.h"

// Ogg files of every codec: a Vorbis comment is their own tag.
class OggFamily : public TagFamily
{
public:
    bool takes(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const override;
    void save(TagLib::File *file, const TagChanges &changes) const override;
    TagLib::ByteVector cover(TagLib::File *file) const override;
};
