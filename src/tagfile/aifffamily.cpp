/*
 * Saves an AIFF file's tags in the ID3v2 version Id3Utils picks.
 */
#include "tagfile/aifffamily.h"

SaveResult AiffFamily::writeFile(TagLib::File *file) const
{
    auto *aiff = static_cast<TagLib::RIFF::AIFF::File *>(file);
    return written(aiff->save(Id3Utils::saveVersion(aiff->tag(), aiff->hasID3v2Tag())));
}
