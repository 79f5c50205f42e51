#include "tags/genericformat.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "tags/apeutils.h"
#include "tags/asfutils.h"
#include "tags/id3utils.h"
#include "tags/mp4utils.h"
#include "tags/taglibutils.h"
#include "tags/vorbisutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QVector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

// A FLAC metadata block ends at 16 MiB, and common players give up on an APE
// tag of that size; TagLib writes a bigger picture all the same and leaves a
// file those programs cannot read. No real cover comes near this.
const qint64 maximumCoverSize = 15 * 1024 * 1024;

// A file the user marked read-only stays untouched, also when the program
// runs with privileges that would let it write anyway.
bool isWritable(const QString &path)
{
    const QFileInfo info(QFile::decodeName(TagLibUtils::fileName(path)));
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & writeBits);
}

// TagLib opens some files that hold no audio at all (any text file named
// .mp3 is taken for an MPEG stream without frames); those are not music.
bool hasAudio(const TagLib::FileRef &ref)
{
    const TagLib::AudioProperties *audio = ref.audioProperties();
    return audio &&
           (audio->sampleRate() > 0 || audio->channels() > 0 || audio->lengthInMilliseconds() > 0);
}

void loadFormatSpecific(TagLib::File *file, Tags *tags)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        // Some players tag MP3 files with APE. Like TagLib's generic view,
        // what the ID3v2 tag has wins and the APE tag fills in the rest.
        if (mpeg->hasAPETag())
            ApeUtils::load(mpeg->APETag(), tags);
        if (mpeg->hasID3v2Tag())
            Id3Utils::load(mpeg->ID3v2Tag(), tags);
    } else if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        if (trueAudio->hasID3v2Tag())
            Id3Utils::load(trueAudio->ID3v2Tag(), tags);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // The flac encoder always writes a comment block, if only with its
        // own name in it, and gain tools add nothing but gain values; an ID3v2
        // tag added by another program then holds the rest. As in TagLib's
        // generic view, what the comment has wins.
        if (flac->hasID3v2Tag())
            Id3Utils::load(flac->ID3v2Tag(), tags);
        if (flac->hasXiphComment())
            VorbisUtils::load(flac->xiphComment(), tags);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        if (ape->hasAPETag())
            ApeUtils::load(ape->APETag(), tags);
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        if (mpc->hasAPETag())
            ApeUtils::load(mpc->APETag(), tags);
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        if (wavPack->hasAPETag())
            ApeUtils::load(wavPack->APETag(), tags);
    } else {
        TagLib::Tag *tag = file->tag();
        if (auto *id3 = dynamic_cast<TagLib::ID3v2::Tag *>(tag))
            Id3Utils::load(id3, tags);
        else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(tag))
            VorbisUtils::load(xiph, tags);
        else if (auto *apeTag = dynamic_cast<TagLib::APE::Tag *>(tag))
            ApeUtils::load(apeTag, tags);
        else if (auto *mp4 = dynamic_cast<TagLib::MP4::Tag *>(tag))
            Mp4Utils::load(mp4, tags);
        else if (auto *asf = dynamic_cast<TagLib::ASF::Tag *>(tag))
            AsfUtils::load(asf, tags);
    }
}

// TagLib's generic view of a WAV file is its ID3v2 tag alone; the RIFF INFO
// list that Windows programs write fills in what that tag lacks.
void loadInfoFields(TagLib::File *file, Tags *tags)
{
    auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file);
    if (!wav || !wav->hasInfoTag())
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

// Every modified property with a key of its own goes into TagLib's property
// map, which TagLib spreads over the frames, fields, items or attributes of
// the file's tag family.
void applyModifications(TagLib::PropertyMap &map, Fix *fix)
{
    for (Tag *tag : fix->getTags()) {
        const TagDefinition *definition = tag->getDefinition();
        // The counts have no key (they travel with the numbers, written by
        // the tag families) and a picture is no text: either would only leave
        // a stray empty-named or empty text field behind.
        if (definition->getKey().isEmpty() || definition->type() == TagDefinition::ImageType)
            continue;
        if (!tag->isModified())
            continue;
        const QVariant value = tag->getValue();
        QString text;
        if (definition->type() == TagDefinition::BoolType)
            // TagLib's own convention, which is also what every family reads.
            text = QLatin1String(value.toBool() ? "1" : "0");
        else if (definition->type() == TagDefinition::IntType)
            text = QString::number(value.toInt());
        else
            text = value.toString();
        if (text.isEmpty())
            map.erase(definition->getKey());
        else
            map.replace(definition->getKey(), TagLib::StringList(TagLibUtils::tlString(text)));
    }
}

// TagLib's generic view, which a load reads, takes a field the main tag
// lacks from a tag behind it: an old ID3v1 tag (or RIFF INFO list) behind an
// ID3v2 or APE tag that holds nothing but a gain value, say. A save starts
// from the main tag's property map alone, and writing that map also clears
// the older tag; so what was read is carried over first.
void addFieldsOfOtherTags(TagLib::PropertyMap &map, TagLib::File *file)
{
    // In the order in which the generic view takes them.
    QVector<TagLib::Tag *> tags;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        if (mpeg->hasID3v2Tag())
            tags << mpeg->ID3v2Tag();
        if (mpeg->hasAPETag())
            tags << mpeg->APETag();
        if (mpeg->hasID3v1Tag())
            tags << mpeg->ID3v1Tag();
    } else if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        if (trueAudio->hasID3v2Tag())
            tags << trueAudio->ID3v2Tag();
        if (trueAudio->hasID3v1Tag())
            tags << trueAudio->ID3v1Tag();
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        if (flac->hasXiphComment())
            tags << flac->xiphComment();
        if (flac->hasID3v2Tag())
            tags << flac->ID3v2Tag();
        if (flac->hasID3v1Tag())
            tags << flac->ID3v1Tag();
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        if (ape->hasAPETag())
            tags << ape->APETag();
        if (ape->hasID3v1Tag())
            tags << ape->ID3v1Tag();
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        if (mpc->hasAPETag())
            tags << mpc->APETag();
        if (mpc->hasID3v1Tag())
            tags << mpc->ID3v1Tag();
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        if (wavPack->hasAPETag())
            tags << wavPack->APETag();
        if (wavPack->hasID3v1Tag())
            tags << wavPack->ID3v1Tag();
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        // Read through loadInfoFields rather than the generic view.
        if (wav->hasID3v2Tag())
            tags << wav->ID3v2Tag();
        if (wav->hasInfoTag())
            tags << wav->InfoTag();
    }
    // The fields of the generic view.
    static const char *const keys[] = {
        "TITLE", "ARTIST", "ALBUM", "DATE", "TRACKNUMBER", "GENRE", "COMMENT"};
    for (const TagLib::Tag *tag : qAsConst(tags)) {
        const TagLib::PropertyMap properties = tag->properties();
        for (const char *key : keys) {
            if (!map.contains(key) && properties.contains(key) && !properties[key].isEmpty())
                map.replace(key, properties[key]);
        }
    }
}

// A tag the file keeps beside the one TagLib's property map writes gets the
// same changes, on top of what it already holds. The tag's own type matters:
// TagLib's property map functions are not virtual, and through the base class
// they see only the generic view, which would cut the tag down to it (a track
// number without its count, say).
template <class TagType> void saveSecondTag(TagType *tag, Fix *fix)
{
    TagLib::PropertyMap map = tag->properties();
    applyModifications(map, fix);
    tag->setProperties(map);
}

TagLib::ID3v2::Version id3Version(TagLib::ID3v2::Tag *tag, bool present)
{
    // A tag written by older software stays readable by it.
    if (present && tag && tag->header()->majorVersion() == 3)
        return TagLib::ID3v2::v3;
    return TagLib::ID3v2::v4;
}

// TagLib does not check its writes: when a write fails for want of room it
// reports success and leaves the file cut short. So a save starts only with
// room for the most it can add: the cover (twice in a FLAC file that keeps an
// ID3v2 tag too), the texts, as UTF-16 and twice, and an allowance for frame
// headers and padding.
qint64 roomNeeded(Fix *fix, qint64 coverSize)
{
    qint64 needed = 1024 * 1024 + 2 * coverSize;
    for (Tag *tag : fix->getTags()) {
        if (tag->getDefinition()->type() != TagDefinition::ImageType && tag->isModified())
            needed += 4 * tag->getValue().toString().size();
    }
    return needed;
}

bool hasFreeSpace(const QFileInfo &file, qint64 needed)
{
    const QStorageInfo storage(file.absolutePath());
    const qint64 available = storage.bytesAvailable();
    // Where the system cannot tell, saving is not held back.
    return !storage.isValid() || available < 0 || available >= needed;
}

// A limit on the size of the files this process may write (ulimit -f) cuts a
// save short just as a full disk does.
bool isWithinFileSizeLimit(const QFileInfo &file, qint64 needed)
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    return static_cast<rlim_t>(file.size() + needed) <= limit.rlim_cur;
#else
    Q_UNUSED(file)
    Q_UNUSED(needed)
    return true;
#endif
}

void saveFlacPicture(TagLib::FLAC::File *flac, Fix *fix)
{
    if (!TagLibUtils::isModified(fix, Tags::COVER_ART))
        return;
    const TagLib::ByteVector data = TagLibUtils::imageData(fix);
    if (data.isEmpty())
        return;
    for (TagLib::FLAC::Picture *picture : VorbisUtils::frontCovers(flac->pictureList()))
        flac->removePicture(picture, true);
    auto *picture = new TagLib::FLAC::Picture;
    picture->setData(data);
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(TagLibUtils::imageMimeType(data));
    picture->setDescription("Front Cover");
    flac->addPicture(picture);
}

void saveFormatSpecific(TagLib::File *file, Fix *fix)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        Id3Utils::save(mpeg->ID3v2Tag(true), fix);
        // TagLib's property map reaches the ID3 tags only; a stale APE tag
        // would go on showing the old values to the players that prefer it.
        if (mpeg->hasAPETag()) {
            saveSecondTag(mpeg->APETag(), fix);
            ApeUtils::save(mpeg->APETag(), fix);
        }
    } else if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        Id3Utils::save(trueAudio->ID3v2Tag(true), fix);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // TagLib writes a Vorbis comment into every FLAC file it saves, and
        // that comment is what is read back next time, so it must carry the
        // whole fix even when the file only had an ID3v2 tag so far.
        VorbisUtils::save(flac->xiphComment(true), fix, false);
        if (flac->hasID3v2Tag()) {
            saveSecondTag(flac->ID3v2Tag(), fix);
            Id3Utils::save(flac->ID3v2Tag(), fix);
        }
        saveFlacPicture(flac, fix);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        if (TagLib::APE::Tag *tag = ape->APETag())
            ApeUtils::save(tag, fix);
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        if (TagLib::APE::Tag *tag = mpc->APETag())
            ApeUtils::save(tag, fix);
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        if (TagLib::APE::Tag *tag = wavPack->APETag())
            ApeUtils::save(tag, fix);
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (TagLib::MP4::Tag *tag = mp4->tag())
            Mp4Utils::save(tag, fix);
    } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        if (TagLib::ASF::Tag *tag = asf->tag())
            AsfUtils::save(tag, fix);
    } else if (auto *id3 = dynamic_cast<TagLib::ID3v2::Tag *>(file->tag())) {
        // WAV and AIFF keep an ID3v2 tag of their own. The generic map alone
        // would write a changed track number without its count and could not
        // write a cover at all.
        Id3Utils::save(id3, fix);
    }
    // Ogg files of every codec keep a Vorbis comment as their own tag.
    if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag()))
        VorbisUtils::save(xiph, fix);
}

bool saveFile(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        // Only the tag kinds the file already has besides ID3v2 are written:
        // a save should not add a legacy ID3v1 tag nobody asked for.
        int kinds = TagLib::MPEG::File::ID3v2;
        if (mpeg->hasID3v1Tag())
            kinds |= TagLib::MPEG::File::ID3v1;
        if (mpeg->hasAPETag())
            kinds |= TagLib::MPEG::File::APE;
        return mpeg->save(kinds,
                          TagLib::File::StripNone,
                          id3Version(mpeg->ID3v2Tag(), mpeg->hasID3v2Tag()),
                          TagLib::File::DoNotDuplicate);
    }
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return aiff->save(id3Version(aiff->tag(), aiff->hasID3v2Tag()));
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return wav->save(TagLib::RIFF::WAV::File::AllTags,
                         TagLib::File::StripNone,
                         id3Version(wav->ID3v2Tag(), wav->hasID3v2Tag()));
    return file->save();
}

} // namespace

Tags *GenericFormat::load(const QString &path)
{
    TagLib::FileRef ref = TagLibUtils::openFile(path);
    if (ref.isNull() || !hasAudio(ref))
        return nullptr;

    auto *tags = new Tags;
    tags->path = path;
    if (TagLib::Tag *tag = ref.tag()) {
        tags->title = TagLibUtils::qString(tag->title());
        tags->setArtistString(TagLibUtils::qString(tag->artist()));
        tags->setAlbumString(TagLibUtils::qString(tag->album()));
        tags->setGenre(TagLibUtils::qString(tag->genre()));
        tags->trackNumber = static_cast<int>(tag->track());
        tags->setYear(static_cast<int>(tag->year()));
        tags->comment = TagLibUtils::qString(tag->comment());
    }
    tags->length = ref.audioProperties()->lengthInSeconds();
    loadInfoFields(ref.file(), tags);
    loadFormatSpecific(ref.file(), tags);
    return tags;
}

bool GenericFormat::save(const QString &path, Fix *fix)
{
    if (!fix)
        return true;
    if (!isWritable(path)) {
        qWarning() << "Taglib cannot save" << path << "(read-only)";
        return true;
    }
    const qint64 coverSize =
        TagLibUtils::isModified(fix, Tags::COVER_ART) ? TagLibUtils::imageData(fix).size() : 0;
    if (coverSize > maximumCoverSize) {
        qWarning() << "Taglib cannot save" << path << "(cover too large)";
        return true;
    }
    const QFileInfo info(QFile::decodeName(TagLibUtils::fileName(path)));
    const qint64 needed = roomNeeded(fix, coverSize);
    if (!hasFreeSpace(info, needed)) {
        qWarning() << "Taglib cannot save" << path << "(not enough free space)";
        return true;
    }
    if (!isWithinFileSizeLimit(info, needed)) {
        qWarning() << "Taglib cannot save" << path << "(file size limit)";
        return true;
    }
    TagLib::FileRef ref = TagLibUtils::openFile(path);
    if (ref.isNull() || !hasAudio(ref))
        return true;
    TagLib::File *file = ref.file();
    // TagLib opens what it may not write read-only; nothing is touched then.
    if (file->readOnly()) {
        qWarning() << "Taglib cannot save" << path;
        return true;
    }

    TagLib::PropertyMap map = file->properties();
    addFieldsOfOtherTags(map, file);
    applyModifications(map, fix);
    file->setProperties(map);
    saveFormatSpecific(file, fix);

    if (!saveFile(file)) {
        qWarning() << "Taglib cannot save" << path;
        return true;
    }
    return false;
}
