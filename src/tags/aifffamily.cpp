/*
 * Saves an AIFF file, keeping the ID3v2 version Id3Utils chooses.
 */
#include "tags/aifffamily.h"

bool AiffFamily::writeFile(TagLib::File *file) const
{
    auto *aiff = static_cast<TagLib::RIFF::AIFF::File *>(file);
    return aiff->save(Id3Utils::saveVersion(aiff->tag(), aiff->hasID3v2Tag()));
}
