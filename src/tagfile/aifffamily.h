#pragma once

#include "tagfile/id3utils.h"
#include "tagfile/singletagfamily.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2tag.h>

// AIFF files: an ID3v2 tag. TagLib's generic map alone would write a changed
// track number without its count and could not write a cover at all.
class AiffFamily : public SingleTagFamily<TagLib::RIFF::AIFF::File, Id3Utils>
{
public:
    SaveResult writeFile(TagLib::File *file) const override;
};
