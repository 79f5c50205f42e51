/*
 * Reads and writes, through TagLib, the ID3v2 frames behind the program's tag properties. Readers
 * pick a frame by id, description or picture type and turn its text into a QString. Writers first
 * remove the frames already holding a key, collected before removal, then add one new frame built
 * with the encoding and description chosen here. Comments are handled apart from other keys: the
 * user's comment is the one without a description, and descriptions starting with "iTun" are left
 * in place. save() applies the track, disk and cover changes, and setProperty() handles the other
 * property-map keys.
 */
#include "tagfile/id3utils.h"

#include "tagfile/identifierkeys.h"
#include "tagfile/tagchanges.h"
#include "tagfile/tagkeys.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

// The description of the lyrics frame written here, and the one lyricsToRead() looks for first.
const TagLib::String lyricsDescription("LYRICS");

TagLib::ID3v2::UnsynchronizedLyricsFrame *findLyricsFrame(TagLib::ID3v2::Tag *tag)
{
    return TagLib::ID3v2::UnsynchronizedLyricsFrame::findByDescription(tag, lyricsDescription);
}

// A text frame gives each of its fields, so a multi-value frame yields several strings; any other
// frame gives the single string TagLib renders it as.
TagLib::StringList frameValues(const TagLib::ID3v2::Frame *frame)
{
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(frame))
        return text->fieldList();
    return TagLib::StringList(frame->toString());
}

// The property-map keys the frame holds, for the kinds of frame that hold
// ours; TagLib keeps Frame::asProperties() to itself.
TagLib::PropertyMap frameProperties(const TagLib::ID3v2::Frame *frame)
{
    // The user text frame is tested before the plain text frame it derives from, so the cast to
    // the base cannot claim a TXXX frame first.
    if (const auto *user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame))
        return user->asProperties();
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(frame))
        return text->asProperties();
    if (const auto *lyrics = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frame))
        return lyrics->asProperties();
    if (const auto *comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame *>(frame))
        return comment->asProperties();
    if (const auto *ufid = dynamic_cast<const TagLib::ID3v2::UniqueFileIdentifierFrame *>(frame))
        return ufid->asProperties();
    // Frames of other kinds report no keys, so setProperty() never removes them.
    return TagLib::PropertyMap();
}

// Deletes every frame for which matches returns true; removeFrame with true also frees each frame,
// so the collected pointers are dead afterwards.
template <class Predicate> void removeFrames(TagLib::ID3v2::Tag *tag, Predicate matches)
{
    // Collected first: removing frames changes the lists being walked.
    QVector<TagLib::ID3v2::Frame *> frames;
    for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
        if (matches(frame))
            frames << frame;
    }
    for (TagLib::ID3v2::Frame *frame : frames)
        tag->removeFrame(frame, true);
}

} // namespace

// Prefers the lyrics frame with the description written here, then one with an empty description;
// null when neither exists.
TagLib::ID3v2::UnsynchronizedLyricsFrame *Id3Utils::lyricsToRead(TagLib::ID3v2::Tag *tag)
{
    if (TagLib::ID3v2::UnsynchronizedLyricsFrame *frame = findLyricsFrame(tag))
        return frame;
    return TagLib::ID3v2::UnsynchronizedLyricsFrame::findByDescription(tag, TagLib::String());
}

// Every field of every frame with the id, in tag order, handed to TagLibUtils::joinValues. For
// example, a TCOM frame with fields "A" and "B" plus a second with "C" give A, B, C.
QString Id3Utils::allFrameValues(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &frameId)
{
    TagLib::StringList values;
    for (const TagLib::ID3v2::Frame *frame : tag->frameList(frameId))
        values.append(frameValues(frame));
    return TagLibUtils::joinValues(values);
}

// Only the first field of the first frame is returned, trimmed; further fields and frames are
// ignored, and no frame gives a null QString.
QString Id3Utils::firstFrameValue(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &frameId)
{
    const TagLib::ID3v2::FrameList &frames = tag->frameList(frameId);
    if (frames.isEmpty())
        return QString();
    const TagLib::StringList values = frameValues(frames.front());
    return values.isEmpty() ? QString() : TagLibUtils::qString(values.front()).trimmed();
}

// TagLib writes the text frames of the other keys by its own table.
const TagKeys &Id3Utils::keys()
{
    // Each entry ties a program property to its property-map key and the frame id it is written
    // to; save() takes the TRCK and TPOS ids from here.
    static const TagKeys keys{
        {TagNames::COMPOSER, "COMPOSER", {"TCOM"}},
        {TagNames::COMPOSER_SORT, "COMPOSERSORT", {"TSOC"}},
        {TagNames::ALBUM_ARTIST, "ALBUMARTIST", {"TPE2"}},
        {TagNames::ARTIST_SORT, "ARTISTSORT", {"TSOP"}},
        {TagNames::ALBUM_ARTIST_SORT, "ALBUMARTISTSORT", {"TSO2"}},
        {TagNames::COMPILATION, "COMPILATION", {"TCMP"}},
        {TagNames::TRACK_NUMBER, "TRACKNUMBER", {"TRCK"}},
        {TagNames::DISK_NUMBER, "DISCNUMBER", {"TPOS"}},
    };
    return keys;
}

void Id3Utils::save(TagLib::ID3v2::Tag *tag, const TagChanges &changes)
{
    const QString track = TagLibUtils::buildTrackString(changes);
    // Clearing wins over a modification; a modification whose built string is empty writes
    // nothing, so an existing frame stays.
    if (changes.isTrackCleared())
        tag->removeFrames(keys().item(TagNames::TRACK_NUMBER));
    else if (changes.isTrackModified() && !track.isEmpty())
        SetTextFrame(keys().item(TagNames::TRACK_NUMBER), track, tag);
    const QString disk = TagLibUtils::buildDiskString(changes);
    // Same order of cases as for the track.
    if (changes.isDiskCleared())
        tag->removeFrames(keys().item(TagNames::DISK_NUMBER));
    else if (changes.isDiskModified() && !disk.isEmpty())
        SetTextFrame(keys().item(TagNames::DISK_NUMBER), disk, tag);
    // The cover is touched only when its property changed; an empty cover only removes the front
    // covers.
    if (changes.isModified(TagNames::COVER_ART))
        replaceFrontCover(tag, TagLibUtils::toByteVector(changes.cover()));
}

void Id3Utils::setProperty(TagLib::ID3v2::Tag *tag,
                           const TagLib::String &key,
                           const TagLib::StringList &values)
{
    // Track and disk numbers are left to save(), which builds their frames from the changes.
    if (TagKeys::isNumbering(key))
        return;
    // The comment must keep the technical comment frames, so it cannot go through the generic
    // removal below; only its first value is kept.
    if (key == "COMMENT") {
        setComment(tag, values.isEmpty() ? TagLib::String() : values.front());
        return;
    }
    // Every frame that already holds the key goes before the new one is added; with no values this
    // is a plain delete.
    removeFrames(tag, [&](const TagLib::ID3v2::Frame *frame) {
        return frameProperties(frame).contains(key);
    });
    if (values.isEmpty())
        return;
    if (key == "LYRICS") {
        // TagLib widens the encoding on output when the text is not
        // Latin-1, so asking for Latin-1 loses nothing.
        auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::Latin1);
        // The fixed description lets lyricsToRead() find this frame first; only the first value is
        // written.
        frame->setDescription(lyricsDescription);
        frame->setText(values.front());
        tag->addFrame(frame);
        return;
    }
    // Identifier keys get a UFID or TXXX frame with the description given here rather than
    // TagLib's own choice of frame.
    if (const IdentifierKeys::Key *identifier = IdentifierKeys::forKey(key)) {
        addIdentifierFrame(tag, *identifier, values);
        return;
    }
    // Any other key is left to TagLib's own table from key to frame.
    tag->addFrame(TagLib::ID3v2::Frame::createTextualFrame(key, values));
}

void Id3Utils::addIdentifierFrame(TagLib::ID3v2::Tag *tag,
                                  const IdentifierKeys::Key &identifier,
                                  const TagLib::StringList &values)
{
    // Without an ID3 description the identifier goes into a UFID frame owned by recordingOwner,
    // holding the first value in Latin-1; setProperty() calls this only with values, so front()
    // has one.
    if (!identifier.id3Description) {
        tag->addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(
            IdentifierKeys::recordingOwner, values.front().data(TagLib::String::Latin1)));
        return;
    }
    // TagLib would name the frame by its own upper-case description.
    auto *frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
    frame->setDescription(identifier.id3Description);
    frame->setText(values);
    tag->addFrame(frame);
}

// Matches descriptions starting with "iTun" in any case, e.g. "iTunNORM" or "ITUNSMPB".
bool Id3Utils::isTechnicalComment(const TagLib::String &description)
{
    return TagLibUtils::qString(description).startsWith(QLatin1String("iTun"), Qt::CaseInsensitive);
}

// A non-empty comment without a description wins at once; otherwise the first non-empty one whose
// description is not technical. Blank texts never count. For example, frames ("iTunNORM", "x"),
// ("notes", "a"), ("", "b") give "b"; without the last they give "a".
QString Id3Utils::comment(TagLib::ID3v2::Tag *tag)
{
    QString described;
    for (TagLib::ID3v2::Frame *frame : tag->frameList("COMM")) {
        const auto *comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame *>(frame);
        if (!comment)
            continue;
        const QString text = TagLibUtils::qString(comment->text()).trimmed();
        if (text.isEmpty())
            continue;
        if (comment->description().isEmpty())
            return text;
        if (described.isEmpty() && !isTechnicalComment(comment->description()))
            described = text;
    }
    return described;
}

void Id3Utils::setComment(TagLib::ID3v2::Tag *tag, const TagLib::String &text)
{
    // The language of the first removed comment, kept for the new frame.
    TagLib::ByteVector language;
    removeFrames(tag, [&](const TagLib::ID3v2::Frame *frame) {
        const auto *comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame *>(frame);
        if (!comment)
            return false;
        // An empty text removes every non-technical comment; a text replaces only comments without
        // a description, so described user comments stay beside it.
        const bool replaced = text.isEmpty() ? !isTechnicalComment(comment->description())
                                             : comment->description().isEmpty();
        if (replaced && language.isEmpty())
            language = comment->language();
        return replaced;
    });
    if (text.isEmpty())
        return;
    // The new frame has no description, which is the kind comment() returns first.
    auto *frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    // The language the user's comment had, else TagLib's "unknown".
    if (language.size() == 3)
        frame->setLanguage(language);
    frame->setText(text);
    tag->addFrame(frame);
}

// Replaces every frame of the id with one UTF-8 text frame holding text as a single field.
void Id3Utils::SetTextFrame(const TagLib::ByteVector &frameId,
                            const TagLib::String &text,
                            TagLib::ID3v2::Tag *tag)
{
    // Collected first: removing frames changes the list being walked.
    QVector<TagLib::ID3v2::Frame *> frames;
    for (TagLib::ID3v2::Frame *frame : tag->frameList(frameId))
        frames << frame;
    for (TagLib::ID3v2::Frame *frame : frames)
        tag->removeFrame(frame, true);
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(frameId, TagLib::String::UTF8);
    frame->setText(text);
    tag->addFrame(frame);
}

void Id3Utils::SetTextFrame(const TagLib::ByteVector &frameId,
                            const QString &text,
                            TagLib::ID3v2::Tag *tag)
{
    SetTextFrame(frameId, TagLibUtils::tlString(text), tag);
}

// Only front-cover pictures are removed, so pictures of other types stay; with empty data the
// cover is just removed. The mime type is taken from the data by TagLibUtils::imageMimeType.
void Id3Utils::replaceFrontCover(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &data)
{
    QVector<TagLib::ID3v2::Frame *> fronts;
    for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            fronts << picture;
    }
    for (TagLib::ID3v2::Frame *frame : fronts)
        tag->removeFrame(frame, true);
    if (data.isEmpty())
        return;
    auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setPicture(data);
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType(TagLibUtils::imageMimeType(data));
    tag->addFrame(picture);
}

// The first front cover; failing that, the first APIC frame of any type; else empty data. A tag
// holding only a back-cover picture still yields that picture.
TagLib::ByteVector Id3Utils::getCover(TagLib::ID3v2::Tag *tag)
{
    const TagLib::ID3v2::FrameList &frames = tag->frameList("APIC");
    for (TagLib::ID3v2::Frame *frame : frames) {
        auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture->picture();
    }
    if (!frames.isEmpty()) {
        if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frames.front()))
            return picture->picture();
    }
    return TagLib::ByteVector();
}

// Version 2.3 is kept only when the file already had a tag of major version 3; new tags and every
// other version are written as 2.4.
TagLib::ID3v2::Version Id3Utils::saveVersion(TagLib::ID3v2::Tag *tag, bool present)
{
    // A tag written by older software stays readable by it.
    if (present && tag && tag->header()->majorVersion() == 3)
        return TagLib::ID3v2::v3;
    return TagLib::ID3v2::v4;
}
