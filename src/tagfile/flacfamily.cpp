#include "tagfile/flacfamily.h"

#include "tagfile/id3utils.h"
#include "tagfile/propertymaputils.h"
#include "tagfile/tagchanges.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"
#include "tagfile/vorbisutils.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/xiphcomment.h>

namespace {

TagLib::FLAC::File *flacFile(TagLib::File *file)
{
    return static_cast<TagLib::FLAC::File *>(file);
}

} // namespace

bool FlacFamily::takes(TagLib::File *file) const
{
    return dynamic_cast<TagLib::FLAC::File *>(file);
}

QVector<TagLib::Tag *> FlacFamily::tagsToLoad(TagLib::File *file) const
{
    TagLib::FLAC::File *flac = flacFile(file);
    // The flac encoder always writes a comment block, if only with its own
    // name in it, and gain tools add nothing but gain values; an ID3v2 tag
    // added by another program then holds the rest. As in TagLib's generic
    // view, what the comment has wins.
    QVector<TagLib::Tag *> tags;
    if (flac->hasID3v2Tag())
        tags << flac->ID3v2Tag();
    if (flac->hasXiphComment())
        tags << flac->xiphComment();
    return tags;
}

QVector<TagLib::Tag *> FlacFamily::tagsToWrite(TagLib::File *file) const
{
    TagLib::FLAC::File *flac = flacFile(file);
    // TagLib writes a Vorbis comment into every FLAC file it saves, and that
    // comment is what players read from then on. Made for a file that only
    // had an ID3v2 tag so far, it starts with all of that tag rather than
    // the few generic fields TagLib itself would copy.
    QVector<TagLib::Tag *> tags{flac->xiphComment(true)};
    if (flac->hasID3v2Tag())
        tags << flac->ID3v2Tag();
    if (flac->hasID3v1Tag())
        tags << flac->ID3v1Tag();
    if (!flac->hasXiphComment())
        PropertyMapUtils::fillNewTag(tags.front(), tags.mid(1));
    return tags;
}

void FlacFamily::save(TagLib::File *file, const TagChanges &changes) const
{
    VorbisUtils::save(flacFile(file)->xiphComment(true), changes, false);
}

void FlacFamily::saveLegacyTags(TagLib::File *file, const TagChanges &changes) const
{
    TagLib::FLAC::File *flac = flacFile(file);
    if (flac->hasID3v2Tag())
        Id3Utils::save(flac->ID3v2Tag(), changes);
}

void FlacFamily::saveCover(TagLib::File *file, const TagChanges &changes) const
{
    if (!changes.isModified(TagNames::COVER_ART))
        return;
    const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
    TagLib::FLAC::File *flac = flacFile(file);
    for (TagLib::FLAC::Picture *picture : VorbisUtils::frontCovers(flac->pictureList()))
        flac->removePicture(picture, true);
    if (data.isEmpty())
        return;
    auto *picture = new TagLib::FLAC::Picture;
    picture->setData(data);
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(TagLibUtils::imageMimeType(data));
    picture->setDescription("Front Cover");
    flac->addPicture(picture);
}

TagLib::ByteVector FlacFamily::cover(TagLib::File *file) const
{
    TagLib::FLAC::File *flac = flacFile(file);
    const TagLib::List<TagLib::FLAC::Picture *> pictures = flac->pictureList();
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
    }
    if (!pictures.isEmpty())
        return pictures.front()->data();
    TagLib::ByteVector data;
    if (flac->hasXiphComment())
        data = VorbisUtils::getCover(flac->xiphComment());
    // A file that had only an ID3v2 tag gains a Vorbis comment when it is
    // saved; its cover may still be in the ID3v2 tag.
    if (data.isEmpty() && flac->hasID3v2Tag())
        data = Id3Utils::getCover(flac->ID3v2Tag());
    return data;
}

QVector<TagLib::Tag *> FlacFamily::tagsInReadOrder(TagLib::File *file) const
{
    TagLib::FLAC::File *flac = flacFile(file);
    QVector<TagLib::Tag *> tags;
    if (flac->hasXiphComment())
        tags << flac->xiphComment();
    if (flac->hasID3v2Tag())
        tags << flac->ID3v2Tag();
    if (flac->hasID3v1Tag())
        tags << flac->ID3v1Tag();
    return tags;
}
