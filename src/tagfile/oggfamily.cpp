#include "tagfile/oggfamily.h"

#include "tagfile/vorbisutils.h"

#include <taglib/tfile.h>
#include <taglib/xiphcomment.h>

namespace {

TagLib::Ogg::XiphComment *comment(TagLib::File *file)
{
    return dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag());
}

} // namespace

// Told apart by their tag: Vorbis, Opus, Speex and FLAC in Ogg are files of
// different types, all with a Vorbis comment.
bool OggFamily::takes(TagLib::File *file) const
{
    return comment(file);
}

QVector<TagLib::Tag *> OggFamily::tagsToLoad(TagLib::File *file) const
{
    return {comment(file)};
}

void OggFamily::save(TagLib::File *file, const TagChanges &changes) const
{
    VorbisUtils::save(comment(file), changes);
}

TagLib::ByteVector OggFamily::cover(TagLib::File *file) const
{
    return VorbisUtils::getCover(comment(file));
}
