/*
 * Reads and writes the ID3v2 frames this program handles beside TagLib's generic property map:
 * track and disc numbering, the one-to-one text frames of the frame map, the compilation flag,
 * lyrics and the front cover. load copies those frames into a Tags value. save writes only what
 * the Fix marks modified, and it replaces frames rather than adding them, so a tag does not gain a
 * second frame of a kind it rewrites. Frames are removed with deletion, and each new frame is
 * handed to the tag, which owns it from then on.
 */
#include "tags/id3utils.h"

#include "model/fix.h"
#include "model/tags.h"
#include "tags/taglibutils.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

const TagLib::String lyricsDescription("LYRICS");

TagLib::ID3v2::UnsynchronizedLyricsFrame *findLyricsFrame(TagLib::ID3v2::Tag *tag)
{
    return TagLib::ID3v2::UnsynchronizedLyricsFrame::findByDescription(tag, lyricsDescription);
}

// Most programs write lyrics without a description; TagLib and this program
// describe them as lyrics. Either is the file's lyrics.
TagLib::ID3v2::UnsynchronizedLyricsFrame *findLyricsToRead(TagLib::ID3v2::Tag *tag)
{
    if (TagLib::ID3v2::UnsynchronizedLyricsFrame *frame = findLyricsFrame(tag))
        return frame;
    // An empty description matches a lyrics frame written with no description.
    return TagLib::ID3v2::UnsynchronizedLyricsFrame::findByDescription(tag, TagLib::String());
}

QString firstFrameText(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &frameId)
{
    const TagLib::ID3v2::FrameList &frames = tag->frameList(frameId);
    // Only the first frame with the id is read; any later duplicates are ignored.
    if (frames.isEmpty())
        return QString();
    return TagLibUtils::qString(frames.front()->toString());
}

} // namespace

const QVector<Id3Utils::FrameProperty> &Id3Utils::initId3v2FrameMap()
{
    // The map is built on the first call and shared by load and save, which both walk it in this
    // order.
    static const QVector<FrameProperty> map{
        {"TCOM", Tags::COMPOSER},
        {"TSOC", Tags::COMPOSER_SORT},
        {"TPE2", Tags::ALBUM_ARTIST},
        {"TSOP", Tags::ARTIST_SORT},
        {"TSO2", Tags::ALBUM_ARTIST_SORT},
    };
    return map;
}

void Id3Utils::load(TagLib::ID3v2::Tag *tag, Tags *tags)
{
    const TagLib::ID3v2::FrameListMap &frames = tag->frameListMap();
    // TRCK may carry a count as well, such as "3/12"; parsing it is left to TagLibUtils.
    if (frames.contains("TRCK"))
        TagLibUtils::parseTrackString(firstFrameText(tag, "TRCK").trimmed(), tags);
    if (frames.contains("TPOS"))
        TagLibUtils::parseDiskString(firstFrameText(tag, "TPOS").trimmed(), tags);
    for (const FrameProperty &entry : initId3v2FrameMap()) {
        if (frames.contains(entry.frameId))
            tags->setProperty(entry.property, firstFrameText(tag, entry.frameId));
    }
    if (frames.contains("TCMP"))
        tags->setCompilation(firstFrameText(tag, "TCMP").toInt() != 0);
    if (TagLib::ID3v2::UnsynchronizedLyricsFrame *lyrics = findLyricsToRead(tag)) {
        const QString text = TagLibUtils::qString(lyrics->text());
        // An empty lyrics frame leaves whatever tags->lyrics already held.
        if (!text.isEmpty())
            tags->lyrics = text;
    }
}

void Id3Utils::save(TagLib::ID3v2::Tag *tag, Fix *fix)
{
    const QString track = TagLibUtils::buildTrackString(fix);
    // A track modified to an empty string leaves TRCK untouched here.
    if (TagLibUtils::isTrackModified(fix) && !track.isEmpty())
        SetTextFrame("TRCK", track, tag);
    const QString disk = TagLibUtils::buildDiskString(fix);
    if (TagLibUtils::isDiskModified(fix) && !disk.isEmpty())
        SetTextFrame("TPOS", disk, tag);
    for (const FrameProperty &entry : initId3v2FrameMap()) {
        if (!TagLibUtils::isModified(fix, entry.property))
            continue;
        const QString text = TagLibUtils::getValue(fix, entry.property).toString();
        // A value the user emptied has already left the tag through the
        // generic map; an empty frame would only be clutter.
        if (!text.isEmpty())
            SetTextFrame(entry.frameId, text, tag);
    }
    if (TagLibUtils::isModified(fix, Tags::COMPILATION)) {
        const bool compilation = TagLibUtils::getValue(fix, Tags::COMPILATION).toBool();
        // The flag is always written as "1" or "0", whatever text the earlier frame held.
        SetTextFrame("TCMP", QLatin1String(compilation ? "1" : "0"), tag);
    }
    if (TagLibUtils::isModified(fix, Tags::LYRICS)) {
        const QString lyrics = TagLibUtils::getValue(fix, Tags::LYRICS).toString();
        // Emptied lyrics skip this block, so no lyrics frame is removed or replaced here.
        if (!lyrics.isEmpty()) {
            // Only the frame described as LYRICS is replaced. An undescribed lyrics frame stays,
            // but load still reads the LYRICS one first.
            if (TagLib::ID3v2::UnsynchronizedLyricsFrame *old = findLyricsFrame(tag))
                tag->removeFrame(old, true);
            // TagLib widens the encoding on output when the text is not
            // Latin-1, so asking for Latin-1 loses nothing.
            auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::Latin1);
            frame->setDescription(lyricsDescription);
            frame->setText(TagLibUtils::tlString(lyrics));
            tag->addFrame(frame);
        }
    }
    if (TagLibUtils::isModified(fix, Tags::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::imageData(fix);
        // Empty image data leaves the existing pictures as they are.
        if (!data.isEmpty())
            replaceFrontCover(tag, data);
    }
}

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
    // The frame is built with UTF-8 as its text encoding, whatever encoding the removed frames
    // used.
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

void Id3Utils::replaceFrontCover(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &data)
{
    QVector<TagLib::ID3v2::Frame *> fronts;
    // Only front covers are removed; back covers and other picture types stay in the tag.
    for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            fronts << picture;
    }
    for (TagLib::ID3v2::Frame *frame : fronts)
        tag->removeFrame(frame, true);
    auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setPicture(data);
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    // The MIME type is derived from the image bytes themselves.
    picture->setMimeType(TagLibUtils::imageMimeType(data));
    tag->addFrame(picture);
}

TagLib::ByteVector Id3Utils::getCover(TagLib::ID3v2::Tag *tag)
{
    // A front cover anywhere in the list wins; otherwise the first APIC frame is used, provided it
    // casts to a picture frame.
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

TagLib::ID3v2::Version Id3Utils::saveVersion(TagLib::ID3v2::Tag *tag, bool present)
{
    // A tag written by older software stays readable by it.
    if (present && tag && tag->header()->majorVersion() == 3)
        return TagLib::ID3v2::v3;
    return TagLib::ID3v2::v4;
}
