#pragma once

#include "tagfile/id3utils.h"
#include "tagfile/singletagfamily.h"

#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

// WAV files: an ID3v2 tag, as for AIFF, and the RIFF INFO list that Windows
// programs write, which fills in what the ID3v2 tag lacks.
class WavFamily : public SingleTagFamily<TagLib::RIFF::WAV::File, Id3Utils>
{
public:
    SaveResult writeFile(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsToWrite(TagLib::File *file) const override;
    QVector<TagLib::Tag *> tagsInReadOrder(TagLib::File *file) const override;
};
