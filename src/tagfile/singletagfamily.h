#pragma once

#include "tagfile/tagfamily.h"

// Files of one type whose own tag, the one TagLib's tag() gives, is all
// there is: Utils maps the tag (Mp4Utils, AsfUtils, Id3Utils).
template <class FileType, class Utils> class SingleTagFamily : public TagFamily
{
public:
    bool takes(TagLib::File *file) const override { return dynamic_cast<FileType *>(file); }

    QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const override
    {
        if (auto *tag = ownTag(file))
            return {tag};
        return {};
    }

    void save(TagLib::File *file, const TagChanges &changes) const override
    {
        if (auto *tag = ownTag(file))
            Utils::save(tag, changes);
    }

    TagLib::ByteVector cover(TagLib::File *file) const override
    {
        if (auto *tag = ownTag(file))
            return Utils::getCover(tag);
        return TagLib::ByteVector();
    }

protected:
    static auto *ownTag(TagLib::File *file) { return static_cast<FileType *>(file)->tag(); }
};
