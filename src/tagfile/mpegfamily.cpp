#include "tagfile/mpegfamily.h"

#include "tagfile/apeutils.h"
#include "tagfile/id3utils.h"
#include "tagfile/propertymaputils.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {

TagLib::MPEG::File *mpegFile(TagLib::File *file)
{
    return static_cast<TagLib::MPEG::File *>(file);
}

} // namespace

bool MpegFamily::takes(TagLib::File *file) const
{
    return dynamic_cast<TagLib::MPEG::File *>(file);
}

QVector<TagLib::Tag *> MpegFamily::tagsToLoad(TagLib::File *file) const
{
    TagLib::MPEG::File *mpeg = mpegFile(file);
    // Some players tag MP3 files with APE. Like TagLib's generic view, what
    // the ID3v2 tag has wins and the APE tag fills in the rest.
    QVector<TagLib::Tag *> tags;
    if (mpeg->hasAPETag())
        tags << mpeg->APETag();
    if (mpeg->hasID3v2Tag())
        tags << mpeg->ID3v2Tag();
    return tags;
}

QVector<TagLib::Tag *> MpegFamily::tagsToWrite(TagLib::File *file) const
{
    TagLib::MPEG::File *mpeg = mpegFile(file);
    // Every save writes an ID3v2 tag (writeFile); the older kinds only
    // where the file has them.
    QVector<TagLib::Tag *> tags{mpeg->ID3v2Tag(true)};
    if (mpeg->hasAPETag())
        tags << mpeg->APETag();
    if (mpeg->hasID3v1Tag())
        tags << mpeg->ID3v1Tag();
    if (!mpeg->hasID3v2Tag())
        PropertyMapUtils::fillNewTag(tags.front(), tags.mid(1));
    return tags;
}

void MpegFamily::save(TagLib::File *file, const TagChanges &changes) const
{
    Id3Utils::save(mpegFile(file)->ID3v2Tag(true), changes);
}

void MpegFamily::saveLegacyTags(TagLib::File *file, const TagChanges &changes) const
{
    TagLib::MPEG::File *mpeg = mpegFile(file);
    if (mpeg->hasAPETag())
        ApeUtils::save(mpeg->APETag(), changes);
}

SaveResult MpegFamily::writeFile(TagLib::File *file) const
{
    TagLib::MPEG::File *mpeg = mpegFile(file);
    // Only the tag kinds the file already has besides ID3v2 are written: a
    // save should not add a legacy ID3v1 tag nobody asked for.
    int kinds = TagLib::MPEG::File::ID3v2;
    if (mpeg->hasID3v1Tag())
        kinds |= TagLib::MPEG::File::ID3v1;
    if (mpeg->hasAPETag())
        kinds |= TagLib::MPEG::File::APE;
    return written(mpeg->save(kinds,
                              TagLib::File::StripNone,
                              Id3Utils::saveVersion(mpeg->ID3v2Tag(), mpeg->hasID3v2Tag()),
                              TagLib::File::DoNotDuplicate));
}

TagLib::ByteVector MpegFamily::cover(TagLib::File *file) const
{
    TagLib::MPEG::File *mpeg = mpegFile(file);
    // Some players keep the cover of an MP3 file in an APE tag instead.
    TagLib::ByteVector data;
    if (mpeg->hasID3v2Tag())
        data = Id3Utils::getCover(mpeg->ID3v2Tag());
    if (data.isEmpty() && mpeg->hasAPETag())
        data = ApeUtils::getCover(mpeg->APETag());
    return data;
}

QVector<TagLib::Tag *> MpegFamily::tagsInReadOrder(TagLib::File *file) const
{
    TagLib::MPEG::File *mpeg = mpegFile(file);
    QVector<TagLib::Tag *> tags;
    if (mpeg->hasID3v2Tag())
        tags << mpeg->ID3v2Tag();
    if (mpeg->hasAPETag())
        tags << mpeg->APETag();
    if (mpeg->hasID3v1Tag())
        tags << mpeg->ID3v1Tag();
    return tags;
}
