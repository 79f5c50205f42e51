#include "tags/wavfamily.h"

#include "model/tags.h"
#include "tags/taglibutils.h"

#include <taglib/infotag.h>

namespace {

TagLib::RIFF::WAV::File *wavFile(TagLib::File *file)
{
    return static_cast<TagLib::RIFF::WAV::File *>(file);
}

// TagLib's generic view of a WAV file is its ID3v2 tag alone; the RIFF INFO
// list that Windows programs write fills in what that tag lacks.
void loadInfoFields(TagLib::RIFF::WAV::File *wav, Tags *tags)
{
    if (!wav->hasInfoTag())
        return;
    const TagLib::RIFF::Info::Tag *info = wav->InfoTag();
    if (tags->title.isEmpty())
        tags->title = TagLibUtils::qString(info->title());
    if (tags->getArtistString().isEmpty())
        tags->setArtistString(TagLibUtils::qString(info->artist()));
    if (tags->getAlbumString().isEmpty())
        tags->setAlbumString(TagLibUtils::qString(info->album()));
    if (tags->getGenre().isEmpty())
        tags->setGenre(TagLibUtils::qString(info->genre()));
    if (tags->trackNumber == 0)
        tags->trackNumber = static_cast<int>(info->track());
    if (tags->getYear() == 0)
        tags->setYear(static_cast<int>(info->year()));
    if (tags->comment.isEmpty())
        tags->comment = TagLibUtils::qString(info->comment());
}

} // namespace

void WavFamily::load(TagLib::File *file, Tags *tags) const
{
    loadInfoFields(wavFile(file), tags);
    SingleTagFamily::load(file, tags);
}

bool WavFamily::writeFile(TagLib::File *file) const
{
    TagLib::RIFF::WAV::File *wav = wavFile(file);
    return wav->save(TagLib::RIFF::WAV::File::AllTags,
                     TagLib::File::StripNone,
                     Id3Utils::saveVersion(wav->ID3v2Tag(), wav->hasID3v2Tag()));
}

QVector<TagLib::Tag *> WavFamily::tagsInReadOrder(TagLib::File *file) const
{
    TagLib::RIFF::WAV::File *wav = wavFile(file);
    // The INFO list is read through loadInfoFields rather than the generic
    // view, but a save must not lose it either.
    QVector<TagLib::Tag *> tags;
    if (wav->hasID3v2Tag())
        tags << wav->ID3v2Tag();
    if (wav->hasInfoTag())
        tags << wav->InfoTag();
    return tags;
}
