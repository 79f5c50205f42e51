/*
 * Describes WAV files to the tag-family code: a write saves all tags with the ID3v2 version
 * Id3Utils picks, and both tag lists put the ID3v2 tag first, then the RIFF INFO tag when the file
 * has one.
 */
#include "tagfile/wavfamily.h"

#include "tagfile/propertymaputils.h"

#include <taglib/infotag.h>

namespace {

TagLib::RIFF::WAV::File *wavFile(TagLib::File *file)
{
    return static_cast<TagLib::RIFF::WAV::File *>(file);
}

} // namespace

SaveResult WavFamily::writeFile(TagLib::File *file) const
{
    TagLib::RIFF::WAV::File *wav = wavFile(file);
    return written(wav->save(TagLib::RIFF::WAV::File::AllTags,
                             TagLib::File::StripNone,
                             Id3Utils::saveVersion(wav->ID3v2Tag(), wav->hasID3v2Tag())));
}

QVector<TagLib::Tag *> WavFamily::tagsToWrite(TagLib::File *file) const
{
    TagLib::RIFF::WAV::File *wav = wavFile(file);
    QVector<TagLib::Tag *> tags{wav->ID3v2Tag()};
    if (wav->hasInfoTag())
        tags << wav->InfoTag();
    // With no ID3v2 tag in the file, the front tag is new, so fillNewTag seeds it from the tags
    // after it, meaning the INFO tag if present.
    if (!wav->hasID3v2Tag())
        PropertyMapUtils::fillNewTag(tags.front(), tags.mid(1));
    return tags;
}

QVector<TagLib::Tag *> WavFamily::tagsInReadOrder(TagLib::File *file) const
{
    TagLib::RIFF::WAV::File *wav = wavFile(file);
    // TagLib's generic view of a WAV file is its ID3v2 tag alone.
    QVector<TagLib::Tag *> tags;
    if (wav->hasID3v2Tag())
        tags << wav->ID3v2Tag();
    if (wav->hasInfoTag())
        tags << wav->InfoTag();
    return tags;
}
