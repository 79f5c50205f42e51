#pragma once

#include "tags/tagfamily.h"

// Ogg files of every codec: a Vorbis comment is their own tag.
class OggFamily : public TagFamily
{
public:
    bool takes(TagLib::File *file) const override;
    void load(TagLib::File *file, Tags *tags) const override;
    void save(TagLib::File *file, const TagChanges &changes) const override;
    TagLib::ByteVector cover(TagLib::File *file) const override;
};
