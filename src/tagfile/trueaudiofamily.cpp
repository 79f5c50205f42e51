/*
 * Serves TrueAudio files through the TagFamily interface. Loading and the cover come only from the
 * ID3v2 tag. Saving writes an ID3v2 tag, created when absent, plus the ID3v1 tag only when the
 * file already has one. The unchecked cast relies on takes() having accepted the file first.
 */
#include "tagfile/trueaudiofamily.h"

#include "tagfile/id3utils.h"
#include "tagfile/propertymaputils.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/trueaudiofile.h>

namespace {

TagLib::TrueAudio::File *trueAudioFile(TagLib::File *file)
{
    // This cast is valid only for files that takes() accepted.
    return static_cast<TagLib::TrueAudio::File *>(file);
}

} // namespace

bool TrueAudioFamily::takes(TagLib::File *file) const
{
    return dynamic_cast<TagLib::TrueAudio::File *>(file);
}

QVector<TagLib::Tag *> TrueAudioFamily::tagsToLoad(TagLib::File *file) const
{
    TagLib::TrueAudio::File *trueAudio = trueAudioFile(file);
    if (trueAudio->hasID3v2Tag())
        return {trueAudio->ID3v2Tag()};
    return {};
}

QVector<TagLib::Tag *> TrueAudioFamily::tagsToWrite(TagLib::File *file) const
{
    TagLib::TrueAudio::File *trueAudio = trueAudioFile(file);
    // The ID3v2 tag always leads the list and is created if absent. An ID3v1 tag is never added to
    // a file that lacks one.
    QVector<TagLib::Tag *> tags{trueAudio->ID3v2Tag(true)};
    if (trueAudio->hasID3v1Tag())
        tags << trueAudio->ID3v1Tag();
    // When the file had no ID3v2 tag, the new one is filled from the tags behind it, so it starts
    // with what the ID3v1 tag held.
    if (!trueAudio->hasID3v2Tag())
        PropertyMapUtils::fillNewTag(tags.front(), tags.mid(1));
    return tags;
}

void TrueAudioFamily::save(TagLib::File *file, const TagChanges &changes) const
{
    Id3Utils::save(trueAudioFile(file)->ID3v2Tag(true), changes);
}

TagLib::ByteVector TrueAudioFamily::cover(TagLib::File *file) const
{
    TagLib::TrueAudio::File *trueAudio = trueAudioFile(file);
    return trueAudio->hasID3v2Tag() ? Id3Utils::getCover(trueAudio->ID3v2Tag())
                                    : TagLib::ByteVector();
}

// Both tags, ID3v2 first, unlike tagsToLoad(), which offers only the ID3v2 tag.
QVector<TagLib::Tag *> TrueAudioFamily::tagsInReadOrder(TagLib::File *file) const
{
    TagLib::TrueAudio::File *trueAudio = trueAudioFile(file);
    QVector<TagLib::Tag *> tags;
    if (trueAudio->hasID3v2Tag())
        tags << trueAudio->ID3v2Tag();
    if (trueAudio->hasID3v1Tag())
        tags << trueAudio->ID3v1Tag();
    return tags;
}
