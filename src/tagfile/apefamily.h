/*
 * One TagFamily per TagLib file type carrying an APE tag with an optional ID3v1 tag. Loading and
 * the cover look only at an APE tag the file already has; writing creates the APE tag if needed
 * and returns it together with the ID3v1 tag, so both receive the changes. Reads list the APE tag
 * before the ID3v1 tag, so its values come first.
 */
#pragma once

#include "tagfile/apeutils.h"
#include "tagfile/propertymaputils.h"
#include "tagfile/tagfamily.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>

// Monkey's Audio, Musepack and WavPack files: an APE tag with an ID3v1 tag
// behind it. TagLib gives the three file types the same accessors but no
// common base, hence one entry per file type.
template <class FileType> class ApeFamily : public TagFamily
{
public:
    // Only this check is dynamic; every other method static_casts, so it must only be given a file
    // that takes() accepted.
    bool takes(TagLib::File *file) const override { return dynamic_cast<FileType *>(file); }

    QVector<TagLib::Tag *> tagsToLoad(TagLib::File *file) const override
    {
        FileType *apeFile = static_cast<FileType *>(file);
        if (apeFile->hasAPETag())
            return {apeFile->APETag()};
        return {};
    }

    QVector<TagLib::Tag *> tagsToWrite(TagLib::File *file) const override
    {
        FileType *apeFile = static_cast<FileType *>(file);
        QVector<TagLib::Tag *> tags{apeFile->APETag(true)};
        if (apeFile->hasID3v1Tag())
            tags << apeFile->ID3v1Tag();
        // When the file has no stored APE tag, the one just created is filled from the tags after
        // it, that is the ID3v1 tag if there is one.
        if (!apeFile->hasAPETag())
            PropertyMapUtils::fillNewTag(tags.front(), tags.mid(1));
        return tags;
    }

    void save(TagLib::File *file, const TagChanges &changes) const override
    {
        // APETag() without create returns null when there is no APE tag, and then nothing is saved
        // here.
        if (TagLib::APE::Tag *tag = static_cast<FileType *>(file)->APETag())
            ApeUtils::save(tag, changes);
    }

    TagLib::ByteVector cover(TagLib::File *file) const override
    {
        FileType *apeFile = static_cast<FileType *>(file);
        return apeFile->hasAPETag() ? ApeUtils::getCover(apeFile->APETag()) : TagLib::ByteVector();
    }

    QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const override
    {
        FileType *apeFile = static_cast<FileType *>(file);
        QVector<TagLib::Tag *> tags;
        if (apeFile->hasAPETag())
            tags << apeFile->APETag();
        if (apeFile->hasID3v1Tag())
            tags << apeFile->ID3v1Tag();
        return tags;
    }
};
