#pragma once

#include "tagfile/identifierkeys.h"

#include <QString>
#include <QVector>

#include <taglib/id3v2.h>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

namespace TagLib {
namespace ID3v2 {
class CommentsFrame;
class Tag;
class UnsynchronizedLyricsFrame;
} // namespace ID3v2
} // namespace TagLib

class TagChanges;
class TagKeys;

// What TagLib's generic view of an ID3v2 tag leaves out or gets wrong:
// numbering with counts, sort names, album artist, composer, compilation,
// lyrics, the comment among iTunes' technical comment frames, and cover.
class Id3Utils
{
public:
    // The numbering and the cover, which have no property-map key of their
    // own; every other modified property is written by setProperty().
    static void save(TagLib::ID3v2::Tag *tag, const TagChanges &changes);
    // Replaces the frames that hold the property-map key by one frame with
    // the values, or removes them when there are none. Only those frames
    // change; the numbering keys are left to save(), which writes a number
    // with its count.
    static void setProperty(TagLib::ID3v2::Tag *tag,
                            const TagLib::String &key,
                            const TagLib::StringList &values);
    // The identifier's frame with the values: the recording's UFID frame,
    // else a user text frame by the description other programs read.
    static void addIdentifierFrame(TagLib::ID3v2::Tag *tag,
                                   const IdentifierKeys::Key &identifier,
                                   const TagLib::StringList &values);
    // Replaces every frame of that identifier by one UTF-8 text frame.
    static void SetTextFrame(const TagLib::ByteVector &frameId,
                             const TagLib::String &text,
                             TagLib::ID3v2::Tag *tag);
    static void
    SetTextFrame(const TagLib::ByteVector &frameId, const QString &text, TagLib::ID3v2::Tag *tag);
    // The frames of the properties, for the load and the save alike.
    static const TagKeys &keys();

    // Several frames of one identifier, or one frame with several values (as
    // ID3v2.4 keeps several artists), are several names.
    static QString allFrameValues(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &frameId);
    // A number frame holds one number, whatever else a writer put after it.
    static QString firstFrameValue(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &frameId);
    // Most programs write lyrics without a description; TagLib and this
    // program describe them as lyrics. Either is the file's lyrics.
    static TagLib::ID3v2::UnsynchronizedLyricsFrame *lyricsToRead(TagLib::ID3v2::Tag *tag);

    // iTunes keeps its gapless, volume and CD lookup data in comment frames
    // described "iTunPGAP", "iTunNORM", "iTunSMPB", "iTunes_CDDB_1" and so
    // on: numbers nobody wrote as a comment.
    static bool isTechnicalComment(const TagLib::String &description);
    // The user's comment: the first comment frame without a description,
    // else the first of another description that is not technical; only
    // frames with text count. Empty when there is none.
    static QString comment(TagLib::ID3v2::Tag *tag);
    // A new comment replaces the frames without a description; clearing it
    // removes every frame comment() could take, so that none reads back.
    // Technical frames stay as they are.
    static void setComment(TagLib::ID3v2::Tag *tag, const TagLib::String &text);

    // Front covers of the tag, replaced by one picture of the given bytes, or
    // removed when there are none.
    static void replaceFrontCover(TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &data);
    // The front cover, else the first picture, else empty.
    static TagLib::ByteVector getCover(TagLib::ID3v2::Tag *tag);

    // The version to save the tag in, given whether the file had it before.
    static TagLib::ID3v2::Version saveVersion(TagLib::ID3v2::Tag *tag, bool present);

    Id3Utils() = delete;
};
