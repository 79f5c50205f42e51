/*
 * Tests how GenericFormat loads and saves map Tags and Fix values onto the items of each tag
 * family: ID3v2, ID3v1, APE, Vorbis comments, MP4 and ASF. Helpers in the anonymous namespace read
 * files straight through TagLib, flatten every tag into "family key=value" lines and add the odd
 * spellings other programs leave behind. A typical test makes a fixture file, may add such a
 * quirk, takes a snapshot of the items, builds a Fix with fixFor or fixFrom, saves it with the
 * guarded save that checks the audio hash, then reloads and compares. init makes a Run in the
 * shared global, which fixFrom uses for artists; cleanup first deletes the tracks and albums
 * parented to owner, then the Run.
 */
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "tagfile/taglibutils.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <memory>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

namespace {

// QFile::encodeName gives the local 8-bit file-name encoding, so paths with non-ASCII characters
// open through TagLib's char* constructors.
QByteArray name(const QString &path)
{
    return QFile::encodeName(path);
}

// Goes through a wide string, which QString::fromStdWString reads as UTF-16 or UTF-32 depending on
// the size of wchar_t on the platform.
QString text(const TagLib::String &value)
{
    return QString::fromStdWString(value.toWString());
}

// The fields of a Vorbis comment as "NAME=value" lines, for whole-list
// comparisons that show every difference at once.
QStringList vorbisFields(const QString &path)
{
    // FileRef chooses the file class, so one helper serves FLAC, Ogg Vorbis and Opus files.
    TagLib::FileRef ref(name(path).constData());
    TagLib::Ogg::XiphComment *comment = nullptr;
    // FLAC is checked first because its comment is reached through the file; for the Ogg families
    // the FileRef's tag itself is the XiphComment.
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(ref.file()))
        comment = flac->xiphComment();
    else
        comment = dynamic_cast<TagLib::Ogg::XiphComment *>(ref.tag());
    QStringList fields;
    // A file of another family has no Vorbis comment and yields an empty list.
    if (!comment)
        return fields;
    for (const auto &field : comment->fieldListMap()) {
        // A field with several values gives one line per value, e.g. two ARTIST values give
        // "ARTIST=Alice" and "ARTIST=Bob".
        for (const TagLib::String &value : field.second)
            fields << text(field.first) + QLatin1Char('=') + text(value);
    }
    return fields;
}

QStringList id3Frames(const QString &path)
{
    // Opens the path as MPEG, so it is meant only for MP3 fixtures.
    TagLib::MPEG::File file(name(path).constData());
    QStringList frames;
    // Without an ID3v2 tag there are no frames to list.
    if (!file.hasID3v2Tag())
        return frames;
    // A frame ID is four bytes, the key before "=" in each line, such as "TRCK=1/10".
    for (TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList())
        frames << QString::fromLatin1(frame->frameID().data(), 4) + QLatin1Char('=') +
                      text(frame->toString());
    return frames;
}

// Files as other programs leave them, written with TagLib's lower-level
// interface on top of what AudioFixtures writes.
enum class Quirk {
    // The fixture as written, with nothing added.
    None,
    // iTunes' technical comment frames and nothing a user wrote.
    ITunesFrames,
    // The same, and the user's comment after them.
    ITunesFramesAndComment,
    // A comment another program described, behind iTunes' volume frame.
    DescribedComment,
    // An ID3v1 tag behind the ID3v2 one, with a title of its own and an
    // artist and comment the ID3v2 tag lacks.
    Id3v1Behind,
    // Artists in two values of one frame and in a second frame.
    SeveralArtistFrames,
    // APE items other programs write: "Date", the disk number and the
    // totals in items of their own, two artists split by a zero byte.
    ApeSpellings,
    // Two artist fields and the totals spelt the other way.
    VorbisSpellings,
    // Track and disk numbers stored as numbers, as Windows writes them.
    WmaNumbers,
    // iTunes' media kind byte and volume data.
    Mp4ITunesItems,
};

// Adds one comment frame in Latin-1 and English; the description is what tells the technical
// frames from the user's comment, whose description is empty.
void addComment(TagLib::ID3v2::Tag *tag, const char *description, const QString &text)
{
    auto *frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
    frame->setLanguage("eng");
    frame->setDescription(description);
    frame->setText(TagLibUtils::tlString(text));
    tag->addFrame(frame);
}

void addITunesFrames(TagLib::ID3v2::Tag *tag)
{
    // The payloads are fixed text whose contents the tests never read; only the presence of these
    // frames, and their being left exactly as they are, matters.
    addComment(tag,
               "iTunNORM",
               QStringLiteral(" 00000A2B 00000B3C 00004F21 00005D17 00024CA8 00024CA8 00007FFF "
                              "00007FFF 00017AFE 00017AFE"));
    addComment(tag,
               "iTunSMPB",
               QStringLiteral(" 00000000 00000210 000007E8 0000000000FBE3E8 00000000 00000000"));
    addComment(tag, "iTunPGAP", QStringLiteral("0"));
    addComment(
        tag, "iTunes_CDDB_IDs", QStringLiteral("11+3C2F0D1E5A7B8C9D0E1F2A3B4C5D6E7F+123456"));
}

// Writes the quirk into the fixture with TagLib and returns whether the save succeeded, so tests
// check it with QVERIFY.
bool addQuirk(Quirk quirk, const QString &path)
{
    const QByteArray file = name(path);
    switch (quirk) {
    case Quirk::None:
        return true;
    case Quirk::ITunesFrames:
    case Quirk::ITunesFramesAndComment:
    case Quirk::DescribedComment:
    case Quirk::Id3v1Behind:
    case Quirk::SeveralArtistFrames: {
        // The MPEG cases share one writer and differ only in what they add before the one save.
        TagLib::MPEG::File mpeg(file.constData());
        // Passing true makes TagLib create the ID3v2 tag if the fixture has none.
        TagLib::ID3v2::Tag *tag = mpeg.ID3v2Tag(true);
        // Keeps the fixture's major version, 3 or 4, so a quirk never turns an ID3v2.3 fixture
        // into 2.4.
        const TagLib::ID3v2::Version version =
            tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
        // Only ID3v2 is saved unless a quirk needs another tag too.
        int kinds = TagLib::MPEG::File::ID3v2;
        if (quirk == Quirk::ITunesFrames || quirk == Quirk::ITunesFramesAndComment)
            addITunesFrames(tag);
        if (quirk == Quirk::ITunesFramesAndComment)
            addComment(tag, "", QStringLiteral("Great söng"));
        if (quirk == Quirk::DescribedComment) {
            addComment(tag, "iTunNORM", QStringLiteral(" 00000A2B 00000B3C"));
            addComment(tag, "Songs-DB_Custom1", QStringLiteral("Live take"));
        }
        if (quirk == Quirk::Id3v1Behind) {
            // Passing true creates the ID3v1 tag, whose fields deliberately differ from the ID3v2
            // ones.
            TagLib::ID3v1::Tag *old = mpeg.ID3v1Tag(true);
            old->setTitle("Short v1 Title");
            old->setArtist("Band From v1");
            old->setComment("v1 comment");
            // The new ID3v1 tag is written only if its kind is in the saved set.
            kinds |= TagLib::MPEG::File::ID3v1;
        }
        if (quirk == Quirk::SeveralArtistFrames) {
            for (const TagLib::StringList &names :
                 {TagLib::StringList("Alice").append("Bob"), TagLib::StringList("Carol")}) {
                auto *frame =
                    new TagLib::ID3v2::TextIdentificationFrame("TPE1", TagLib::String::UTF8);
                frame->setText(names);
                tag->addFrame(frame);
            }
        }
        // TagLib would copy the ID3v1 fields into the ID3v2 tag otherwise.
        return mpeg.save(kinds, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
    }
    // WavPack is used because its file class writes APE tags.
    case Quirk::ApeSpellings: {
        TagLib::WavPack::File wavPack(file.constData());
        TagLib::APE::Tag *tag = wavPack.APETag(true);
        // "Date" is written in place of the usual year item, with a full date whose year is what
        // the reader should keep.
        tag->setItem("Date", TagLib::APE::Item("Date", TagLib::String("1995-10-03")));
        tag->setItem("Track", TagLib::APE::Item("Track", TagLib::String("5")));
        // Totals and the disk number in items of their own rather than in "number/total" form.
        tag->setItem("TRACKTOTAL", TagLib::APE::Item("TRACKTOTAL", TagLib::String("12")));
        tag->setItem("DISCNUMBER", TagLib::APE::Item("DISCNUMBER", TagLib::String("2")));
        tag->setItem("TOTALDISCS", TagLib::APE::Item("TOTALDISCS", TagLib::String("3")));
        // Several values of an item are stored with a zero byte between them.
        tag->setItem("Artist",
                     TagLib::APE::Item("Artist", TagLib::StringList("Alice").append("Bob")));
        // Returns TagLib's result of writing the APE tag.
        return wavPack.save();
    }
    case Quirk::VorbisSpellings: {
        TagLib::Ogg::Vorbis::File vorbis(file.constData());
        TagLib::Ogg::XiphComment *tag = vorbis.tag();
        // The third argument false keeps an existing value, so ARTIST ends up with both names; the
        // other fields use the default, which replaces.
        tag->addField("ARTIST", "Alice", false);
        tag->addField("ARTIST", "Bob", false);
        // Track and disk numbers and their totals are each in a field of their own.
        tag->addField("TRACKNUMBER", "3");
        tag->addField("TOTALTRACKS", "9");
        tag->addField("DISCNUMBER", "1");
        tag->addField("TOTALDISCS", "2");
        return vorbis.save();
    }
    case Quirk::WmaNumbers: {
        TagLib::ASF::File asf(file.constData());
        // Unsigned-integer attributes rather than text, so the reader must accept either type.
        asf.tag()->setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(5u));
        asf.tag()->setAttribute("WM/PartOfSet", TagLib::ASF::Attribute(2u));
        return asf.save();
    }
    case Quirk::Mp4ITunesItems: {
        TagLib::MP4::File mp4(file.constData());
        // A one-byte item and a freeform text item, both of which a save must leave untouched.
        mp4.tag()->setItem("stik", TagLib::MP4::Item(static_cast<unsigned char>(1)));
        mp4.tag()->setItem("----:com.apple.iTunes:iTunNORM",
                           TagLib::MP4::Item(TagLib::StringList(" 00000A2B 00000B3C")));
        return mp4.save();
    }
    }
    // Reached only for a value outside the enumeration, which then counts as a failed setup.
    return false;
}

// Every item of every tag of the file as "family key=value" lines, in the
// tag's order, with what TagLib tells of its type: a save that touches an
// item it should not shows as a line that differs.
QStringList tagItems(const QString &path)
{
    // Collects lines for every tag the file has, in a fixed order per family, so two snapshots can
    // be compared as text.
    const QByteArray file = name(path);
    QStringList items;
    // Each lambda appends to items, captured by reference, and handles one tag family.
    const auto id3v2 = [&](TagLib::ID3v2::Tag *tag) {
        for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
            QString key = QString::fromLatin1(frame->frameID().data(), 4);
            // A comment frame's key also carries its description and language, so "ID3v2
            // COMM::eng" for the user's comment is a different key from the described technical
            // ones.
            if (const auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame))
                key += QLatin1Char(':') + text(comment->description()) + QLatin1Char(':') +
                       QString::fromLatin1(comment->language().data(), 3);
            // A user text frame's key carries its description, one key per described value.
            if (const auto *user =
                    dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame))
                key += QLatin1Char(':') + text(user->description());
            QString value;
            // All values of a text frame are joined with "|", so a frame that gains or loses a
            // value shows as a changed line.
            if (const auto *values = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
                value = text(values->fieldList().toString("|"));
            else
                value = text(frame->toString());
            // For example "ID3v2 TIT2=Song".
            items << QStringLiteral("ID3v2 ") + key + QLatin1Char('=') + value;
        }
    };
    const auto id3v1 = [&](TagLib::ID3v1::Tag *tag) {
        // ID3v1 has fixed fields, so all seven lines appear even where a field is empty or zero.
        const QPair<const char *, QString> fields[] = {
            {"title", text(tag->title())},
            {"artist", text(tag->artist())},
            {"album", text(tag->album())},
            {"comment", text(tag->comment())},
            {"genre", text(tag->genre())},
            {"year", QString::number(tag->year())},
            {"track", QString::number(tag->track())},
        };
        for (const auto &field : fields)
            items << QStringLiteral("ID3v1 %1=%2").arg(QLatin1String(field.first), field.second);
    };
    const auto ape = [&](TagLib::APE::Tag *tag) {
        // Each APE item shows its values joined with "|" and its type: "text", or the byte count
        // of binary data such as a cover.
        for (const auto &item : tag->itemListMap())
            items << QStringLiteral("APE %1=%2 (%3)")
                         .arg(text(item.second.key()), text(item.second.values().toString("|")))
                         .arg(item.second.type() == TagLib::APE::Item::Text
                                  ? QStringLiteral("text")
                                  : QString::number(item.second.binaryData().size()));
    };
    // One line per value, as in vorbisFields, prefixed with the family.
    const auto xiph = [&](TagLib::Ogg::XiphComment *tag) {
        for (const auto &field : tag->fieldListMap()) {
            for (const TagLib::String &value : field.second)
                items << QStringLiteral("Vorbis ") + text(field.first) + QLatin1Char('=') +
                             text(value);
        }
    };
    const auto mp4 = [&](TagLib::MP4::Tag *tag) {
        // An item's value is read the way TagLib parsed it, which its name
        // tells.
        for (const auto &item : tag->itemMap()) {
            const QString atom = text(item.first);
            QString value;
            // Track and disk items hold a pair, printed as "number/total", e.g. "5/12".
            if (atom == QLatin1String("trkn") || atom == QLatin1String("disk"))
                value = QStringLiteral("%1/%2")
                            .arg(item.second.toIntPair().first)
                            .arg(item.second.toIntPair().second);
            else if (atom == QLatin1String("cpil") || atom == QLatin1String("pgap"))
                value = QString::number(item.second.toBool());
            else if (atom == QLatin1String("stik") || atom == QLatin1String("rtng"))
                value = QString::number(item.second.toByte());
            else if (atom == QLatin1String("covr"))
                value = QString::number(item.second.toCoverArtList().size());
            else
                value = text(item.second.toStringList().toString("|"));
            // The data type TagLib parsed is part of the line, so an item rewritten with another
            // type differs even if its text matches.
            items << QStringLiteral("MP4 %1=%2 (%3)")
                         .arg(atom, value)
                         .arg(item.second.atomDataType());
        }
    };
    // Title, author and description are not in the attribute map, so they are listed separately
    // and always give these three lines.
    const auto asf = [&](TagLib::ASF::Tag *tag) {
        items << QStringLiteral("ASF Title=") + text(tag->title())
              << QStringLiteral("ASF Author=") + text(tag->artist())
              << QStringLiteral("ASF Description=") + text(tag->comment());
        // Each attribute value shows as text, as an unsigned number and with its type, so a number
        // stored as text no longer matches one stored as an integer.
        for (const auto &attribute : tag->attributeListMap()) {
            for (const TagLib::ASF::Attribute &value : attribute.second)
                items << QStringLiteral("ASF %1=%2 %3 (%4)")
                             .arg(text(attribute.first), text(value.toString()))
                             .arg(value.toUInt())
                             .arg(value.type());
        }
    };
    // The families are told apart by dynamic_cast on the FileRef's file or tag; a file of none of
    // them yields an empty list.
    TagLib::FileRef ref(file.constData());
    // For MP3 the order is ID3v2, then APE, then ID3v1.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(ref.file())) {
        if (mpeg->hasID3v2Tag())
            id3v2(mpeg->ID3v2Tag());
        if (mpeg->hasAPETag())
            ape(mpeg->APETag());
        if (mpeg->hasID3v1Tag())
            id3v1(mpeg->ID3v1Tag());
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(ref.file())) {
        // WavPack files carry an APE tag and possibly an ID3v1 tag behind it.
        if (wavPack->hasAPETag())
            ape(wavPack->APETag());
        if (wavPack->hasID3v1Tag())
            id3v1(wavPack->ID3v1Tag());
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(ref.file())) {
        // For FLAC the Vorbis comment comes first, then any ID3v2 tag.
        if (flac->hasXiphComment())
            xiph(flac->xiphComment());
        if (flac->hasID3v2Tag())
            id3v2(flac->ID3v2Tag());
    } else if (auto *comment = dynamic_cast<TagLib::Ogg::XiphComment *>(ref.tag())) {
        xiph(comment);
    } else if (auto *mp4File = dynamic_cast<TagLib::MP4::File *>(ref.file())) {
        mp4(mp4File->tag());
    } else if (auto *asfFile = dynamic_cast<TagLib::ASF::File *>(ref.file())) {
        asf(asfFile->tag());
    }
    return items;
}

// The items whose "family key" part is not among the keys.
QStringList withoutItems(const QStringList &items, const QStringList &keys)
{
    // The key is the part before the first "=", e.g. "ID3v2 TIT2" of "ID3v2 TIT2=Song", and must
    // match a key in the list exactly.
    QStringList kept;
    for (const QString &item : items) {
        // An exact match, so removing "ID3v2 COMM::eng" keeps "ID3v2 COMM:iTunNORM:eng".
        if (!keys.contains(item.section(QLatin1Char('='), 0, 0)))
            kept << item;
    }
    return kept;
}

// Compares the whole record at once, so a failure shows every difference.
QStringList differences(const Tags *actual, const QVariantMap &expected)
{
    // Only the properties named in expected are compared; all others are ignored.
    QStringList result;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Reads the property through Tags' meta-object by its name.
        const QVariant value = actual->property(it.key().toLatin1().constData());
        // QVariant equality: an empty expected QString matches an empty text property.
        if (value != it.value())
            result << QStringLiteral("%1: \"%2\" instead of \"%3\"")
                          .arg(it.key(), value.toString(), it.value().toString());
    }
    return result;
}

} // namespace

// Lets QTest data columns and QFETCH carry Quirk values.
Q_DECLARE_METATYPE(Quirk)

class TestTagMappings : public QObject
{
    Q_OBJECT

private:
    // All fixture files of the case go in this directory, which QTemporaryDir removes when the
    // test object is destroyed.
    QTemporaryDir dir;
    // Parent of the Tracks and Albums the tests create, so cleanup can delete them all at once.
    QObject owner;

    QString make(AudioFixtures::Format fixture,
                 const QVariantMap &tags,
                 const QVector<AudioFixtures::Picture> &pictures = {})
    {
        // The file name is the test function and data row, so each row writes its own file.
        return AudioFixtures::make(fixture,
                                   dir.path(),
                                   QString::fromUtf8(QTest::currentTestFunction()) +
                                       QLatin1Char('-') +
                                       QString::fromUtf8(QTest::currentDataTag()),
                                   tags,
                                   pictures);
    }

    // A fix over the file's current tags, to be filled in by the test.
    Fix *fixFor(const QString &path)
    {
        // Parented to owner, so cleanup frees the track.
        auto *track = new Track(&owner);
        track->setTags(GenericFormat::load(path));
        // The fix starts from the tags just loaded, so a value counts as changed only where a test
        // sets one.
        auto *fix = new Fix(track);
        // No opinion on the disk unless the test has one.
        fix->diskNumber = 0;
        return fix;
    }

    // Every save in these tests must leave the audio exactly as it was.
    void save(const QString &path, Fix *fix)
    {
        // The audio hash is taken before the save so any change to the audio data is caught.
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        // An empty hash means the audio could not be read, and the comparison after the save would
        // prove nothing.
        QVERIFY(!audio.isEmpty());
        // A failed QVERIFY here returns only from this helper, so callers check
        // QTest::currentTestFailed before reading the file.
        QVERIFY(GenericFormat::save(path, fix).isDone());
        // Only the tags may differ after the save; the audio must hash the same.
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
    }

    void setCustom(Fix *fix, const char *property, const QVariant &value)
    {
        // Sets the value as a user override on the named tag of the fix.
        fix->getTag(QLatin1String(property))->setCustomValue(value);
    }

    // The identifiers of one release as MusicBrainz and AcoustID give them.
    struct Identifiers
    {
        QString recording;
        QString releaseTrack;
        QString release;
        QString releaseGroup;
        // Several artists, which Tags holds as one text joined by "; ".
        QStringList artists;
        QStringList albumArtists;
        QString acoustId;
    };

    // Fixed identifiers with two artists; the single album artist is also the first of the track's
    // artists.
    static Identifiers firstRelease()
    {
        return {QStringLiteral("8f3471b5-7e6a-48da-86a9-c1c07a0f47ae"),
                QStringLiteral("1b2c3d4e-0000-4000-8000-00000000aaaa"),
                QStringLiteral("a5b6c7d8-1111-4111-8111-111111111111"),
                QStringLiteral("e1f2a3b4-2222-4222-8222-222222222222"),
                {QStringLiteral("5b11f4ce-a62d-471e-81fc-a69a8278c7da"),
                 QStringLiteral("0383dadf-2a4e-4d10-a46a-e9e041da8eb3")},
                {QStringLiteral("5b11f4ce-a62d-471e-81fc-a69a8278c7da")},
                QStringLiteral("9ff43b6a-4f16-427c-93c2-92307ca505e0")};
    }

    // A fix from a lookup that matched the recording on the release, with
    // its album, release and artists made in the test's run.
    Fix *fixFrom(const QString &path, const Identifiers &ids, bool proposed = true)
    {
        // Starts from the file's own tags, with no opinion on the disk.
        Fix *fix = fixFor(path);
        auto *album = new Album(&owner);
        album->setTitle(QStringLiteral("Album"));
        album->setReleaseGroupId(ids.releaseGroup);
        QVector<Artist *> albumArtists;
        for (const QString &id : ids.albumArtists) {
            // Artists come from the shared Run, so this needs init to have run first.
            Artist *artist = run->artistNamed(QStringLiteral("Album Artist ") + id.left(4));
            artist->setId(id);
            albumArtists << artist;
        }
        // Sets the album artists with the display name "Album Artist".
        album->setArtists(albumArtists, QStringLiteral("Album Artist"));
        auto *release = new Release(album);
        release->setId(ids.release);
        // The release track carries both its own identifier and the recording's.
        auto *releaseTrack = new ReleaseTrack;
        releaseTrack->setId(ids.releaseTrack);
        releaseTrack->setRecordingId(ids.recording);
        release->addReleaseTrack(releaseTrack);
        album->addRelease(release);
        // The selected release is what the fix's release and release-track identifiers are taken
        // from.
        album->setSelectedRelease(release);
        QVector<Artist *> artists;
        for (const QString &id : ids.artists) {
            Artist *artist = run->artistNamed(QStringLiteral("Artist ") + id.left(4));
            artist->setId(id);
            artists << artist;
        }
        fix->setAlbum(album);
        fix->setArtists(artists);
        fix->setRecordingId(ids.recording);
        fix->setAcoustIdTrack(ids.acoustId);
        // When false, the fix proposes no identifiers, which identifiersOffKeepsTheFilesOwn relies
        // on.
        fix->setIdentifiersProposed(proposed);
        return fix;
    }

    // What a load reads of the identifiers, "property: value" per line.
    static QStringList identifiersOf(const Tags &tags)
    {
        QStringList lines;
        for (const char *name : {Tags::RECORDING_ID,
                                 Tags::RELEASE_TRACK_ID,
                                 Tags::RELEASE_ID,
                                 Tags::RELEASE_GROUP_ID,
                                 Tags::ARTIST_IDS,
                                 Tags::ALBUM_ARTIST_IDS,
                                 Tags::ACOUSTID_ID}) {
            // The artists' are a set (ASF reads them back in another order).
            QStringList values = tags.property(name).toString().split(QStringLiteral("; "));
            // Splitting on "; " and sorting makes the artist lists order-free; an empty property
            // splits into one empty item, giving a line such as "releaseTrackMbid: ".
            values.sort();
            lines << QLatin1String(name) + QStringLiteral(": ") + values.join(QStringLiteral("; "));
        }
        return lines;
    }

    // Takes its argument by value and returns it sorted, leaving the caller's list unchanged.
    static QStringList sorted(QStringList values)
    {
        values.sort();
        return values;
    }

    // The prefixes must match the names of the Tags constants used in identifiersOf; an empty
    // identifier gives a line ending in ": ", the same as identifiersOf gives for an empty
    // property.
    static QStringList expectedLines(const Identifiers &ids)
    {
        const QString separator = QStringLiteral("; ");
        return {QStringLiteral("recordingMbid: ") + ids.recording,
                QStringLiteral("releaseTrackMbid: ") + ids.releaseTrack,
                QStringLiteral("releaseMbid: ") + ids.release,
                QStringLiteral("releaseGroupMbid: ") + ids.releaseGroup,
                QStringLiteral("artistMbids: ") + sorted(ids.artists).join(separator),
                QStringLiteral("albumArtistMbids: ") + sorted(ids.albumArtists).join(separator),
                QStringLiteral("acoustIdTrackId: ") + ids.acoustId};
    }

private slots:
    // A fresh Run before each test function and each data row.
    void init() { run = new Run(); }

    // Runs once; an invalid directory stops the case before any file is made.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void cleanup()
    {
        // Tracks and albums go first, while the Run whose artists they may use still exists.
        qDeleteAll(owner.children());
        // Then the Run, with the global reset so no later slot reaches it.
        delete run;
        run = nullptr;
    }

    void readsWhatOtherProgramsWrite_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<Quirk>("quirk");
        QTest::addColumn<QVariantMap>("expected");

        QTest::addRow("iTunes' technical comments are no comment")
            << AudioFixtures::Mp3Id3v23 << Quirk::ITunesFrames
            << QVariantMap{{QStringLiteral("comment"), QString()}};
        QTest::addRow("the user's comment among iTunes' ones")
            << AudioFixtures::Mp3Id3v23 << Quirk::ITunesFramesAndComment
            << QVariantMap{{QStringLiteral("comment"), QStringLiteral("Great söng")}};
        QTest::addRow("a comment another program described")
            << AudioFixtures::Mp3Id3v24 << Quirk::DescribedComment
            << QVariantMap{{QStringLiteral("comment"), QStringLiteral("Live take")}};
        // The ID3v1 title is the ID3v2 one cut short, or an older one.
        QTest::addRow("ID3v2 before ID3v1")
            << AudioFixtures::Mp3Id3v24 << Quirk::Id3v1Behind
            << QVariantMap{{QStringLiteral("title"), QStringLiteral("Song")},
                           {QStringLiteral("artistString"), QStringLiteral("Band From v1")},
                           {QStringLiteral("comment"), QStringLiteral("v1 comment")}};
        // Values of both frames are merged in order: "Alice" and "Bob" from the first, "Carol"
        // from the second.
        QTest::addRow("several ID3v2 artists")
            << AudioFixtures::Mp3Id3v24 << Quirk::SeveralArtistFrames
            << QVariantMap{{QStringLiteral("artistString"), QStringLiteral("Alice; Bob; Carol")}};
        // "Date" gives the year 1995, and the separate total and disk items give the counts.
        QTest::addRow("APE spellings")
            << AudioFixtures::WavPack << Quirk::ApeSpellings
            << QVariantMap{{QStringLiteral("artistString"), QStringLiteral("Alice; Bob")},
                           {QStringLiteral("year"), 1995},
                           {QStringLiteral("trackNumber"), 5},
                           {QStringLiteral("trackCount"), 12},
                           {QStringLiteral("diskNumber"), 2},
                           {QStringLiteral("diskCount"), 3}};
        // TOTALTRACKS and TOTALDISCS are read as the track and disk counts.
        QTest::addRow("Vorbis spellings")
            << AudioFixtures::OggVorbis << Quirk::VorbisSpellings
            << QVariantMap{{QStringLiteral("artistString"), QStringLiteral("Alice; Bob")},
                           {QStringLiteral("trackNumber"), 3},
                           {QStringLiteral("trackCount"), 9},
                           {QStringLiteral("diskNumber"), 1},
                           {QStringLiteral("diskCount"), 2}};
        // A disk number alone says nothing of the count.
        QTest::addRow("WMA numbers") << AudioFixtures::Wma << Quirk::WmaNumbers
                                     << QVariantMap{{QStringLiteral("trackNumber"), 5},
                                                    {QStringLiteral("diskNumber"), 2},
                                                    {QStringLiteral("diskCount"), 0}};
    }

    // What the review shows and a fix starts from is what the file holds,
    // however the program that tagged it spelt it.
    void readsWhatOtherProgramsWrite()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(Quirk, quirk);
        QFETCH(QVariantMap, expected);
        // Every row starts from the same title and album, then its quirk is added on top.
        const QString path = make(fixture,
                                  {{QStringLiteral("title"), QStringLiteral("Song")},
                                   {QStringLiteral("albumString"), QStringLiteral("Record")}});
        QVERIFY(!path.isEmpty());
        // A failed quirk save stops the row before the load.
        QVERIFY(addQuirk(quirk, path));

        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // All mismatches are listed together in the failure message.
        const QStringList wrong = differences(tags.get(), expected);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void clearingTheCommentKeepsITunesFrames_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<Quirk>("quirk");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QStringList>("cleared");

        // Only the user's comment frame, with its empty description, is expected to be cleared.
        QTest::addRow("the user's comment among iTunes' ones")
            << AudioFixtures::Mp3Id3v23 << Quirk::ITunesFramesAndComment
            << QStringLiteral("Great söng") << QStringList{QStringLiteral("ID3v2 COMM::eng")};
        // A described comment that is not one of the technical frames counts as the user's comment
        // and is cleared.
        QTest::addRow("a comment another program described")
            << AudioFixtures::Mp3Id3v24 << Quirk::DescribedComment << QStringLiteral("Live take")
            << QStringList{QStringLiteral("ID3v2 COMM:Songs-DB_Custom1:eng")};
        // A comment found only in the ID3v1 tag is cleared there.
        QTest::addRow("a comment in the ID3v1 tag behind")
            << AudioFixtures::Mp3Id3v24 << Quirk::Id3v1Behind << QStringLiteral("v1 comment")
            << QStringList{QStringLiteral("ID3v1 comment")};
        // Nothing to clear: the comment reads empty and no item may change.
        QTest::addRow("nothing but iTunes' ones")
            << AudioFixtures::Mp3Id3v23 << Quirk::ITunesFrames << QString() << QStringList();
    }

    // With "clear comments" on, the comment the user sees goes and nothing
    // else: iTunes' gapless and volume data stay exactly as they were and
    // are never taken for the comment, before the save or after it.
    void clearingTheCommentKeepsITunesFrames()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(Quirk, quirk);
        QFETCH(QString, comment);
        QFETCH(QStringList, cleared);
        const QString path = make(fixture,
                                  {{QStringLiteral("title"), QStringLiteral("Song")},
                                   {QStringLiteral("albumString"), QStringLiteral("Record")}});
        QVERIFY(!path.isEmpty());
        QVERIFY(addQuirk(quirk, path));
        // Snapshot of every item before the save, compared with the one after.
        const QStringList before = tagItems(path);

        auto *track = new Track(&owner);
        track->setTags(GenericFormat::load(path));
        QVERIFY(track->getTags());
        // The load must already see the row's comment, or the clearing below would be tested
        // against the wrong value.
        QCOMPARE(track->getTags()->comment, comment);
        // The second argument asks for comments to be cleared.
        auto *fix = new Fix(track, true);
        // No opinion on the disk, so the numbering items stay as they are.
        fix->diskNumber = 0;
        // A fix clears a comment only where there is one, so the row with only technical frames
        // has nothing to clear.
        QCOMPARE(fix->clearsComment(), !comment.isEmpty());
        save(path, fix);
        // Stops here if the guarded save failed, since QVERIFY in the helper returned only from
        // it.
        if (QTest::currentTestFailed())
            return;

        const std::unique_ptr<Tags> saved(GenericFormat::load(path));
        QVERIFY(saved);
        // After the save the load reads no comment.
        QCOMPARE(saved->comment, QString());
        const QStringList after = tagItems(path);
        // Apart from the cleared keys, every item of every tag is the same line as before,
        // technical frames included.
        QCOMPARE(withoutItems(after, cleared).join(QLatin1Char('\n')),
                 withoutItems(before, cleared).join(QLatin1Char('\n')));
        // A cleared key may stay only with an empty value; ID3v1, for instance, always has a
        // comment field, so "ID3v1 comment=" passes.
        for (const QString &item : after)
            QVERIFY2(!cleared.contains(item.section(QLatin1Char('='), 0, 0)) ||
                         item.section(QLatin1Char('='), 1).isEmpty(),
                     qPrintable(item));
    }

    void saveChangesOnlyTheItemsOfWhatChanges_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<Quirk>("quirk");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("changed");

        const QString title = QStringLiteral("Nëw Song");
        // The genre goes to both the ID3v2 frame and the ID3v1 field, while the ID3v1 title "Short
        // v1 Title" stays.
        QTest::addRow("a new genre, an ID3v1 tag with its own title behind")
            << AudioFixtures::Mp3Id3v24 << Quirk::Id3v1Behind << QString(Tags::GENRE)
            << QVariant(QStringLiteral("Jazz"))
            << QStringList{QStringLiteral("ID3v2 TCON"), QStringLiteral("ID3v1 genre")};
        // A new title leaves both artist frames and their values exactly as they were.
        QTest::addRow("a new title, two artist frames")
            << AudioFixtures::Mp3Id3v24 << Quirk::SeveralArtistFrames << QString(Tags::TITLE)
            << QVariant(title) << QStringList{QStringLiteral("ID3v2 TIT2")};
        // The title changes while every comment frame, technical or the user's, stays.
        QTest::addRow("a new title, iTunes' comments")
            << AudioFixtures::Mp3Id3v23 << Quirk::ITunesFramesAndComment << QString(Tags::TITLE)
            << QVariant(title) << QStringList{QStringLiteral("ID3v2 TIT2")};
        // Only the user's comment frame is rewritten; the described technical ones stay.
        QTest::addRow("a new comment, iTunes' comments")
            << AudioFixtures::Mp3Id3v23 << Quirk::ITunesFramesAndComment << QString(Tags::COMMENT)
            << QVariant(QStringLiteral("Nëw comment"))
            << QStringList{QStringLiteral("ID3v2 COMM::eng")};
        // The number lives in two items, and both follow; its count stays.
        QTest::addRow("a new disk number, APE spellings")
            << AudioFixtures::WavPack << Quirk::ApeSpellings << QString(Tags::DISK_NUMBER)
            << QVariant(3)
            << QStringList{QStringLiteral("APE DISC"), QStringLiteral("APE DISCNUMBER")};
        // YEAR is written and the "Date" item follows it.
        QTest::addRow("a new year, APE spellings")
            << AudioFixtures::WavPack << Quirk::ApeSpellings << QString(Tags::YEAR)
            << QVariant(1999)
            << QStringList{QStringLiteral("APE YEAR"), QStringLiteral("APE Date")};
        // The number field, "3", is no business of a new count.
        QTest::addRow("a new track count, Vorbis spellings")
            << AudioFixtures::OggVorbis << Quirk::VorbisSpellings << QString(Tags::TRACK_COUNT)
            << QVariant(10)
            << QStringList{QStringLiteral("Vorbis TRACKTOTAL"),
                           QStringLiteral("Vorbis TOTALTRACKS")};
        // Only the ASF title changes; the integer track and disk attributes keep their type.
        QTest::addRow("a new title, WMA numbers")
            << AudioFixtures::Wma << Quirk::WmaNumbers << QString(Tags::TITLE) << QVariant(title)
            << QStringList{QStringLiteral("ASF Title")};
        // Only the title atom changes; the one-byte item and the freeform item stay.
        QTest::addRow("a new title, iTunes' MP4 items")
            << AudioFixtures::M4a << Quirk::Mp4ITunesItems << QString(Tags::TITLE)
            << QVariant(title) << QStringList{QStringLiteral("MP4 \u00A9nam")};
    }

    // A user who changes one value expects every other one to stay exactly
    // as it was, in whatever spelling, type or number of items the file had
    // it: a save writes the items of what the fix changes and no others.
    void saveChangesOnlyTheItemsOfWhatChanges()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(Quirk, quirk);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QStringList, changed);
        const QString path = make(fixture,
                                  {{QStringLiteral("title"), QStringLiteral("Song")},
                                   {QStringLiteral("albumString"), QStringLiteral("Record")}});
        QVERIFY(!path.isEmpty());
        QVERIFY(addQuirk(quirk, path));
        const QStringList before = tagItems(path);
        // An empty snapshot would make the comparisons below pass without checking anything.
        QVERIFY(!before.isEmpty());

        Fix *fix = fixFor(path);
        // A fix fresh from the file must change nothing, or the item comparison would blame the
        // wrong property.
        for (Tag *tag : fix->getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        // The row's one change, set as a user override.
        setCustom(fix, property.toLatin1().constData(), value);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QStringList after = tagItems(path);
        // Every item outside the changed keys must be the same line as before.
        QCOMPARE(withoutItems(after, changed).join(QLatin1Char('\n')),
                 withoutItems(before, changed).join(QLatin1Char('\n')));
        // Each changed key must still be present: removing it must shorten the list, e.g. 10 lines
        // with one "ID3v2 TIT2" give 9 without it.
        for (const QString &key : changed)
            QVERIFY2(after.size() > withoutItems(after, {key}).size(), qPrintable(key));
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // The new value must also be what the load reads back.
        QCOMPARE(tags->property(property.toLatin1().constData()), value);
    }

    void newMainTagStartsWithTheOlderOnes_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        // The fixture has no tag; an ID3v1 tag is added below.
        QTest::addRow("MP3 with only an ID3v1 tag") << AudioFixtures::Mp3NoTag;
        // Gets an ID3v1 tag added below, so WavPack has no APE tag yet.
        QTest::addRow("WavPack with only an ID3v1 tag") << AudioFixtures::WavPack;
        // The title and artist go into the ID3v2 tag when the fixture is made.
        QTest::addRow("FLAC with only an ID3v2 tag") << AudioFixtures::FlacId3v2;
    }

    // A save that has to make the file's own tag (ID3v2, APE, a Vorbis
    // comment) puts what the older tag holds into it too: players that find
    // the new tag look no further, and would show a file with nothing but
    // a genre.
    void newMainTagStartsWithTheOlderOnes()
    {
        QFETCH(AudioFixtures::Format, fixture);
        // Only the FLAC fixture gets its old values from make; the others get them in an ID3v1 tag
        // below.
        const QString path =
            make(fixture,
                 fixture == AudioFixtures::FlacId3v2
                     ? QVariantMap{{QStringLiteral("title"), QStringLiteral("Old")},
                                   {QStringLiteral("artistString"), QStringLiteral("Band")}}
                     : QVariantMap{});
        QVERIFY(!path.isEmpty());
        if (fixture != AudioFixtures::FlacId3v2) {
            TagLib::FileRef ref(name(path).constData());
            TagLib::ID3v1::Tag *old = nullptr;
            // Passing true creates the ID3v1 tag; the family decides which file class holds it.
            if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(ref.file()))
                old = mpeg->ID3v1Tag(true);
            else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(ref.file()))
                old = wavPack->ID3v1Tag(true);
            QVERIFY(old);
            old->setTitle("Old");
            old->setArtist("Band");
            // The old tag is written before the fix loads the file.
            QVERIFY(ref.save());
        }
        Fix *fix = fixFor(path);
        // Only the genre changes, so the title and artist must come over from the older tag.
        setCustom(fix, Tags::GENRE, QStringLiteral("Jazz"));
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::FileRef ref(name(path).constData());
        TagLib::Tag *own = nullptr;
        // The tag each family prefers: ID3v2 for MP3, APE for WavPack, the Vorbis comment for
        // FLAC.
        if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(ref.file()))
            own = mpeg->ID3v2Tag();
        else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(ref.file()))
            own = wavPack->APETag();
        else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(ref.file()))
            own = flac->xiphComment();
        QVERIFY(own);
        // The older tag's title and artist are now in the new tag, beside the new genre.
        QCOMPARE(text(own->title()), QStringLiteral("Old"));
        QCOMPARE(text(own->artist()), QStringLiteral("Band"));
        QCOMPARE(text(own->genre()), QStringLiteral("Jazz"));
    }

    // A cover change replaces every front cover and keeps the others.
    void id3v2CoverChange()
    {
        // Each picture has its own size and colour, so no two have the same bytes.
        const QByteArray first = AudioFixtures::makeImage(150, 150, Qt::red);
        const QByteArray second = AudioFixtures::makeImage(160, 160, Qt::yellow);
        const QByteArray back = AudioFixtures::makeImage(170, 170, Qt::blue);
        // PNG rather than the default, to check the MIME type written for it.
        const QByteArray cover = AudioFixtures::makeImage(400, 400, Qt::green, "PNG");
        // Two pictures of type 3 and one of type 4, in that order.
        const QString path =
            make(AudioFixtures::Mp3Id3v24, {}, {{3, first}, {3, second}, {4, back}});
        QVERIFY(!path.isEmpty());

        Fix *fix = fixFor(path);
        setCustom(fix, Tags::COVER_ART, cover);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QVector<AudioFixtures::Picture> pictures = AudioFixtures::getPictures(path);
        // Both type 3 pictures are gone; the type 4 one is kept first and the new cover follows
        // it.
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0].type, 4);
        QCOMPARE(pictures[0].data, back);
        QCOMPARE(pictures[1].type, 3);
        QCOMPARE(pictures[1].data, cover);
        // The MIME type is that of the bytes, not always JPEG.
        TagLib::MPEG::File file(name(path).constData());
        // The new cover is the last APIC frame.
        const auto *frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(
            file.ID3v2Tag()->frameList("APIC").back());
        QVERIFY(frame);
        QCOMPARE(text(frame->mimeType()), QStringLiteral("image/png"));
    }

    // Counts have no key of their own and a picture is no text: the generic
    // map must not leave stray frames for them behind.
    void id3v2HasNoStrayFrames()
    {
        // The file has a track number and a comment, but no count, disk or cover.
        const QString path = make(AudioFixtures::Mp3Id3v24,
                                  {{QStringLiteral("trackNumber"), 1},
                                   {QStringLiteral("comment"), QStringLiteral("Old comment")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        // A count goes into TRCK with the file's number, not into a frame of its own.
        setCustom(fix, Tags::TRACK_COUNT, 10);
        // The file has no disk number for the count to go with.
        setCustom(fix, Tags::DISK_NUMBER, 1);
        setCustom(fix, Tags::DISK_COUNT, 2);
        // A cover is written as a picture frame only.
        setCustom(fix, Tags::COVER_ART, AudioFixtures::makeImage(300, 300, Qt::green));
        setCustom(fix, Tags::COMPILATION, true);
        // How the "clear comments" option empties a comment.
        setCustom(fix, Tags::COMMENT, QString());
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QStringList frames = id3Frames(path);
        // No user text frame, for counts, covers or anything else.
        QVERIFY2(frames.filter(QStringLiteral("TXXX")).isEmpty(), qPrintable(frames.join(", ")));
        // An emptied comment removes the frame rather than writing an empty one.
        QVERIFY2(frames.filter(QStringLiteral("COMM")).isEmpty(), qPrintable(frames.join(", ")));
        // The file's number 1 with the new count 10.
        QVERIFY2(frames.contains(QStringLiteral("TRCK=1/10")), qPrintable(frames.join(", ")));
        // Disk number and count together in TPOS.
        QVERIFY2(frames.contains(QStringLiteral("TPOS=1/2")), qPrintable(frames.join(", ")));
        QVERIFY2(frames.contains(QStringLiteral("TCMP=1")), qPrintable(frames.join(", ")));
        // Exactly one picture frame, the new cover.
        QCOMPARE(frames.filter(QStringLiteral("APIC")).size(), 1);
    }

    // Older players read only ID3v2.3, and a save should not add a legacy
    // ID3v1 tag to a file that had none.
    void id3v2VersionIsKept_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<int>("version");
        // Each row gives the major version the saved tag must have.
        QTest::addRow("2.3") << AudioFixtures::Mp3Id3v23 << 3;
        QTest::addRow("2.4") << AudioFixtures::Mp3Id3v24 << 4;
        // A file with no ID3v2 tag gets version 2.4.
        QTest::addRow("none yet") << AudioFixtures::Mp3NoTag << 4;
    }

    void id3v2VersionIsKept()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(int, version);
        const QString path = make(fixture, {{QStringLiteral("title"), QStringLiteral("Old")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        // The fix's own title field rather than a user override.
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::MPEG::File file(name(path).constData());
        QVERIFY(file.hasID3v2Tag());
        QCOMPARE(static_cast<int>(file.ID3v2Tag()->header()->majorVersion()), version);
        // No ID3v1 or APE tag appears on a file that had none.
        QVERIFY(!file.hasID3v1Tag());
        QVERIFY(!file.hasAPETag());
    }

    void numberingTheFixHasNoNumberFor_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QString>("number");

        // Vinyl sides, as some collections number their tracks.
        QTest::addRow("ID3v2, a side") << AudioFixtures::Mp3Id3v24 << "A1";
        QTest::addRow("Vorbis, a side") << AudioFixtures::OggVorbis << "A1";
        QTest::addRow("APE, a side") << AudioFixtures::MonkeysAudio << "A1";
        QTest::addRow("ASF, a side") << AudioFixtures::Wma << "A1";
        // Rows with no track number at all, where the save must not add one.
        QTest::addRow("ID3v2, none") << AudioFixtures::Mp3Id3v23 << "";
        QTest::addRow("Vorbis, none") << AudioFixtures::Flac << "";
        QTest::addRow("APE, none") << AudioFixtures::WavPack << "";
        QTest::addRow("ASF, none") << AudioFixtures::Wma << "";
    }

    // A save that changes something else leaves the numbering alone, and a
    // number neither the file nor the fix knows is never written as "0":
    // what the file has, if anything, stays.
    void numberingTheFixHasNoNumberFor()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QString, number);
        QVariantMap tags{{QStringLiteral("title"), QStringLiteral("Song")}};
        // A raw TRACKNUMBER key, so the fixture stores the text exactly.
        if (!number.isEmpty())
            tags.insert(QStringLiteral("TRACKNUMBER"), number);
        const QString path = make(fixture, tags);
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::FileRef ref(name(path).constData());
        QVERIFY(!ref.isNull());
        // TagLib's property map gives one key for the track number across families.
        const TagLib::PropertyMap properties = ref.file()->properties();
        // A missing key reads as empty text, so the rows without a number expect no TRACKNUMBER at
        // all, not "0".
        QCOMPARE(properties.contains("TRACKNUMBER") ? text(properties["TRACKNUMBER"].toString())
                                                    : QString(),
                 number);
        // The title change itself still reaches the file.
        QCOMPARE(text(ref.tag()->title()), QStringLiteral("New"));
    }

    void id3v2Lyrics_data()
    {
        QTest::addColumn<QString>("description");
        // How most programs write them.
        QTest::addRow("no description") << QString();
        QTest::addRow("described as lyrics") << QStringLiteral("LYRICS");
    }

    // Lyrics already in the file are read, and a change replaces them.
    void id3v2Lyrics()
    {
        QFETCH(QString, description);
        const QString path =
            make(AudioFixtures::Mp3Id3v23, {{QStringLiteral("title"), QStringLiteral("Song")}});
        QVERIFY(!path.isEmpty());
        {
            // The block closes the file before GenericFormat opens it.
            TagLib::MPEG::File file(name(path).constData());
            auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF16);
            frame->setLanguage("eng");
            frame->setDescription(TagLibUtils::tlString(description));
            frame->setText(TagLibUtils::tlString(QStringLiteral("Öld lyrics")));
            file.ID3v2Tag()->addFrame(frame);
            // Saved as ID3v2.3 only, with nothing stripped.
            QVERIFY(
                file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3));
        }
        Fix *fix = fixFor(path);
        // The loader reads the lyrics whatever their description.
        QCOMPARE(fix->getTrack()->getTags()->lyrics, QStringLiteral("Öld lyrics"));
        // The fix's own lyrics field rather than a user override.
        fix->lyrics = QStringLiteral("Nëw lyrics");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        // Exactly one USLT frame remains, with the new text: the old one is replaced, not joined
        // by a second.
        QCOMPARE(id3Frames(path).filter(QStringLiteral("USLT")),
                 QStringList{QStringLiteral("USLT=Nëw lyrics")});
    }

    void mp3WithApeTag_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QVariantMap>("id3v2");
        // The same values, in ID3v2, that the APE tag below holds.
        const QVariantMap values{{QStringLiteral("title"), QStringLiteral("Old")},
                                 {QStringLiteral("albumArtist"), QStringLiteral("Album Artist")},
                                 {QStringLiteral("trackNumber"), 5},
                                 {QStringLiteral("trackCount"), 12},
                                 {QStringLiteral("diskNumber"), 2},
                                 {QStringLiteral("diskCount"), 3}};
        // The ID3v2 tag is left without these values, so the APE tag is where the numbering is.
        QTest::addRow("APE and ID3v1 only") << AudioFixtures::Mp3NoTag << values;
        QTest::addRow("APE beside ID3v2") << AudioFixtures::Mp3Id3v24 << values;
        // As a gain tool leaves it: the APE tag holds the rest.
        QTest::addRow("APE beside an ID3v2 tag without them")
            << AudioFixtures::Mp3Id3v24
            << QVariantMap{{QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-3.20 dB")}};
    }

    // Some players tag MP3 files with APE. Without an ID3v2 tag that is where
    // the numbering is; beside one, it must not go on showing the old values
    // to the players that prefer it.
    void mp3WithApeTag()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QVariantMap, id3v2);
        const QString path = make(fixture, id3v2);
        QVERIFY(!path.isEmpty());
        {
            TagLib::MPEG::File file(name(path).constData());
            // Passing true creates the APE tag.
            TagLib::APE::Tag *ape = file.APETag(true);
            ape->addValue("Title", "Old");
            ape->addValue("Album Artist", "Album Artist");
            // Numbers and totals in "number/total" form, as single items.
            ape->addValue("Track", "5/12");
            ape->addValue("Disc", "2/3");
            // An ID3v1 tag with the same old title, which must follow the change too.
            file.ID3v1Tag(true)->setTitle("Old");
            // Saves APE and ID3v1, and ID3v2 only where the file has one, with nothing stripped.
            int kinds = TagLib::MPEG::File::APE | TagLib::MPEG::File::ID3v1;
            if (file.hasID3v2Tag())
                kinds |= TagLib::MPEG::File::ID3v2;
            QVERIFY(file.save(kinds, TagLib::File::StripNone));
        }
        Fix *fix = fixFor(path);
        // Only the title changes.
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // The load reads the new title and keeps the album artist and numbering in every row.
        QCOMPARE(tags->title, QStringLiteral("New"));
        QCOMPARE(tags->getAlbumArtist(), QStringLiteral("Album Artist"));
        QCOMPARE(tags->trackNumber, 5);
        QCOMPARE(tags->getTrackCount(), 12);
        QCOMPARE(tags->diskNumber, 2);
        QCOMPARE(tags->getDiskCount(), 3);
        TagLib::MPEG::File file(name(path).constData());
        QVERIFY(file.hasAPETag());
        const TagLib::APE::ItemListMap &items = file.APETag()->itemListMap();
        // The APE tag holds the new title too, so players that read it first no longer show the
        // old one.
        QCOMPARE(text(items["TITLE"].toString()), QStringLiteral("New"));
        // The APE numbering keeps its "number/total" form.
        QCOMPARE(text(items["TRACK"].toString()), QStringLiteral("5/12"));
        QCOMPARE(text(items["DISC"].toString()), QStringLiteral("2/3"));
        QVERIFY(file.hasID3v1Tag());
        // The ID3v1 title follows the change as well.
        QCOMPARE(text(file.ID3v1Tag()->title()), QStringLiteral("New"));
    }

    void saveChangesOnlyWhatTheFixChanges_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QVariantMap>("tags");
        QTest::addColumn<QString>("title");

        // A track number alone: the counts and the disk are unknown, and
        // there is nothing to add for them.
        const QVariantMap numberOnly{{QStringLiteral("title"), QStringLiteral("Song")},
                                     {QStringLiteral("artistString"), QStringLiteral("Band")},
                                     {QStringLiteral("albumArtist"), QStringLiteral("Band")},
                                     {QStringLiteral("albumString"), QStringLiteral("Record")},
                                     {QStringLiteral("trackNumber"), 4}};
        // The spellings of numbering other programs leave in Vorbis comments.
        QVariantMap oneField = numberOnly;
        // The number and count in one text field, such as "5/12".
        oneField.remove(QStringLiteral("trackNumber"));
        oneField.insert(QStringLiteral("TRACKNUMBER"), QStringLiteral("5/12"));
        oneField.insert(QStringLiteral("DISCNUMBER"), QStringLiteral("2/3"));
        QVariantMap fourFields = numberOnly;
        // Number, count, disk and its count, each in a field of its own.
        fourFields.insert(QStringLiteral("trackNumber"), 5);
        fourFields.insert(QStringLiteral("trackCount"), 12);
        fourFields.insert(QStringLiteral("diskNumber"), 2);
        fourFields.insert(QStringLiteral("diskCount"), 3);
        QVariantMap otherTotals = numberOnly;
        otherTotals.remove(QStringLiteral("trackNumber"));
        // Totals under the TOTALTRACKS and TOTALDISCS spellings.
        otherTotals.insert(QStringLiteral("TRACKNUMBER"), QStringLiteral("5"));
        otherTotals.insert(QStringLiteral("TOTALTRACKS"), QStringLiteral("12"));
        otherTotals.insert(QStringLiteral("DISCNUMBER"), QStringLiteral("2"));
        otherTotals.insert(QStringLiteral("TOTALDISCS"), QStringLiteral("3"));

        struct Case
        {
            QString name;
            AudioFixtures::Format fixture;
            QVariantMap tags;
        };
        QVector<Case> cases;
        // One "track number only" case per format.
        for (const AudioFixtures::Format fixture : AudioFixtures::getFormats()) {
            // Without a tag it has nothing to keep.
            if (fixture != AudioFixtures::Mp3NoTag)
                cases.append(
                    {AudioFixtures::getName(fixture) + QStringLiteral(", track number only"),
                     fixture,
                     numberOnly});
        }
        // The Vorbis spelling cases each use one Ogg or FLAC format.
        cases.append(
            {QStringLiteral("number and count in one field"), AudioFixtures::Flac, oneField});
        cases.append({QStringLiteral("four fields"), AudioFixtures::Opus, fourFields});
        cases.append(
            {QStringLiteral("totals spelt the other way"), AudioFixtures::OggVorbis, otherTotals});
        // Each case gives two rows: one that changes nothing and one that changes the title.
        for (const Case &c : qAsConst(cases)) {
            QTest::addRow("%s, nothing changed", qPrintable(c.name))
                << c.fixture << c.tags << QString();
            QTest::addRow("%s, new title", qPrintable(c.name))
                << c.fixture << c.tags << QStringLiteral("Nëw Song");
        }
    }

    // A track that gets no better fix than its own tags may still be checked
    // and saved, perhaps after the user corrected its title: the file then
    // reads exactly as before, field for field, but for that title.
    void saveChangesOnlyWhatTheFixChanges()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QVariantMap, tags);
        QFETCH(QString, title);
        const QString path = make(fixture, tags);
        QVERIFY(!path.isEmpty());
        // The file's properties before the save, as "KEY=value" lines.
        QStringList expected = AudioFixtures::getProperties(path);
        auto *track = new Track(&owner);
        track->setTags(GenericFormat::load(path));
        // A fix made from the track's own tags, as for a track with no better match.
        track->setEmptyFix(run, false);
        Fix *fix = track->getSelectedFix();
        QVERIFY(fix);
        // A fix equal to the file must mark nothing as modified.
        for (Tag *tag : fix->getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        if (!title.isEmpty()) {
            // The fixture's title line is "TITLE=Song"; removeOne fails if it is not there.
            QVERIFY(expected.removeOne(QStringLiteral("TITLE=Song")));
            expected << QStringLiteral("TITLE=") + title;
            // Sorted again after the edit, since the comparison is of whole joined lists.
            expected.sort();
            setCustom(fix, Tags::TITLE, title);
        }
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        // Compared as whole text, so any field added, lost or rewritten shows.
        QCOMPARE(AudioFixtures::getProperties(path).join(QLatin1Char('\n')),
                 expected.join(QLatin1Char('\n')));
    }

    // A new count reaches both spellings of the totals.
    void vorbisTotalsSpeltTheOtherWayFollowAChange()
    {
        // Totals under the other spellings, each field on its own.
        const QString path = make(AudioFixtures::Flac,
                                  {{QStringLiteral("TRACKNUMBER"), QStringLiteral("5")},
                                   {QStringLiteral("TOTALTRACKS"), QStringLiteral("12")},
                                   {QStringLiteral("DISCNUMBER"), QStringLiteral("2")},
                                   {QStringLiteral("TOTALDISCS"), QStringLiteral("3")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        // New counts 14 and 4, both different from those in the file.
        setCustom(fix, Tags::TRACK_COUNT, 14);
        setCustom(fix, Tags::DISK_COUNT, 4);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QStringList fields = vorbisFields(path);
        // The new counts are written under both spellings, including DISCTOTAL, which the file did
        // not have.
        for (const char *field : {"TRACKTOTAL=14", "TOTALTRACKS=14", "DISCTOTAL=4", "TOTALDISCS=4"})
            QVERIFY2(fields.contains(QLatin1String(field)), qPrintable(fields.join(", ")));
    }

    // Readers that prefer the spelling with a space would otherwise keep
    // showing the old album artist.
    void vorbisAlbumArtistSpellings()
    {
        // Album artist under both spellings, with different values.
        const QString path = make(AudioFixtures::OggVorbis,
                                  {{QStringLiteral("ALBUMARTIST"), QStringLiteral("Old One")},
                                   {QStringLiteral("ALBUM ARTIST"), QStringLiteral("Old Two")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        setCustom(fix, Tags::ALBUM_ARTIST, QStringLiteral("New"));
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QStringList fields = vorbisFields(path);
        // The new value is written under ALBUMARTIST.
        QVERIFY2(fields.contains(QStringLiteral("ALBUMARTIST=New")), qPrintable(fields.join(", ")));
        // The spelling with a space is removed, not left with the old value.
        QVERIFY2(fields.filter(QStringLiteral("ALBUM ARTIST")).isEmpty(),
                 qPrintable(fields.join(", ")));
    }

    // What the program writes into a Vorbis comment it reads back, so an
    // existing composer, lyrics or flag does not count as new on every run.
    void vorbisReadsWhatItWrites()
    {
        // Composer, lyrics and the compilation flag written by the fixture into the Vorbis
        // comment.
        const QString path = make(AudioFixtures::Flac,
                                  {{QStringLiteral("composer"), QStringLiteral("Bach")},
                                   {QStringLiteral("lyrics"), QStringLiteral("La la")},
                                   {QStringLiteral("compilation"), true}});
        QVERIFY(!path.isEmpty());
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // Each must load back as written, or every save would count them as changed.
        QCOMPARE(tags->getComposer(), QStringLiteral("Bach"));
        QCOMPARE(tags->lyrics, QStringLiteral("La la"));
        QVERIFY(tags->isCompilation());
    }

    // The flac encoder writes a comment block with only its own name in it;
    // an ID3v2 tag another program put in front then holds the tags.
    void flacWithEmptyCommentAndId3v2()
    {
        // A FLAC file with no values given.
        const QString path = make(AudioFixtures::Flac, {});
        QVERIFY(!path.isEmpty());
        {
            TagLib::FLAC::File file(name(path).constData());
            // The comment block exists but holds no fields.
            QVERIFY(file.hasXiphComment());
            QVERIFY(file.xiphComment()->isEmpty());
        }
        // A standalone ID3v2 tag filled through a property map and rendered to bytes.
        TagLib::ID3v2::Tag id3;
        TagLib::PropertyMap map;
        map.replace("TITLE", TagLib::String("From ID3v2"));
        map.replace("ALBUMARTIST", TagLib::String("Album Artist"));
        id3.setProperties(map);
        const TagLib::ByteVector rendered = id3.render();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Reads the whole file so it can be written again behind the ID3v2 bytes.
        const QByteArray audio = file.readAll();
        file.seek(0);
        // The tag goes at the front, then the original file follows it.
        file.write(rendered.data(), rendered.size());
        file.write(audio);
        file.close();

        // The load takes title and album artist from the ID3v2 tag, since the comment is empty.
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        QCOMPARE(tags->title, QStringLiteral("From ID3v2"));
        QCOMPARE(tags->getAlbumArtist(), QStringLiteral("Album Artist"));
    }

    // A FLAC file keeps its cover in a picture block; a second copy inside
    // the Vorbis comment would only double the size of every file.
    void flacCoverIsStoredOnce_data()
    {
        // The old cover is in the Vorbis comment's file or in a FLAC file with an ID3v2 tag.
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addRow("Vorbis comment") << AudioFixtures::Flac;
        QTest::addRow("ID3v2 tag") << AudioFixtures::FlacId3v2;
    }

    void flacCoverIsStoredOnce()
    {
        QFETCH(AudioFixtures::Format, fixture);
        // Old and new covers differ in size and colour.
        const QByteArray old = AudioFixtures::makeImage(160, 160, Qt::red);
        const QByteArray cover = AudioFixtures::makeImage(400, 400, Qt::green);
        // One type 3 picture holding the old cover.
        const QString path =
            make(fixture, {{QStringLiteral("title"), QStringLiteral("Song")}}, {{3, old}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        setCustom(fix, Tags::COVER_ART, cover);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::FLAC::File file(name(path).constData());
        QVERIFY(file.hasXiphComment());
        // The Vorbis comment holds no pictures.
        QVERIFY(file.xiphComment()->pictureList().isEmpty());
        int fronts = 0;
        // Exactly one front cover among the file's picture blocks.
        for (TagLib::FLAC::Picture *picture : file.pictureList()) {
            if (picture->type() == TagLib::FLAC::Picture::FrontCover)
                ++fronts;
        }
        QCOMPARE(fronts, 1);
        // That front cover is the new image.
        QCOMPARE(CoverUtils::getBytesFromTags(path), cover);
    }

    void flacWithId3v2GainsAFullComment_data()
    {
        QTest::addColumn<QString>("gain");
        // The file has only its ID3v2 tag.
        QTest::addRow("no comment") << QString();
        // As a gain tool leaves it.
        QTest::addRow("a comment with only a gain value") << QStringLiteral("-3.20 dB");
    }

    // TagLib adds a Vorbis comment to a FLAC file with only an ID3v2 tag when
    // it saves it, and that comment is read from then on: it must hold all of
    // the file's tags, and the ID3v2 tag stays in step.
    void flacWithId3v2GainsAFullComment()
    {
        QFETCH(QString, gain);
        const QString path = make(AudioFixtures::FlacId3v2,
                                  {{QStringLiteral("title"), QStringLiteral("Old")},
                                   {QStringLiteral("albumArtist"), QStringLiteral("Kept")},
                                   {QStringLiteral("trackNumber"), 3},
                                   {QStringLiteral("trackCount"), 9}});
        QVERIFY(!path.isEmpty());
        // Passing true creates a Vorbis comment holding only the gain value.
        if (!gain.isEmpty()) {
            TagLib::FLAC::File file(name(path).constData());
            file.xiphComment(true)->addField("REPLAYGAIN_TRACK_GAIN", TagLibUtils::tlString(gain));
            // The gain field is written before the fix loads the file.
            QVERIFY(file.save());
        }
        Fix *fix = fixFor(path);
        // Only the title changes.
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // Title, album artist and numbering all read back from the comment now preferred.
        QCOMPARE(tags->title, QStringLiteral("New"));
        QCOMPARE(tags->getAlbumArtist(), QStringLiteral("Kept"));
        QCOMPARE(tags->trackNumber, 3);
        QCOMPARE(tags->getTrackCount(), 9);
        TagLib::FLAC::File file(name(path).constData());
        QVERIFY(file.hasID3v2Tag());
        // The ID3v2 tag gets the new title too.
        QCOMPARE(text(file.ID3v2Tag()->title()), QStringLiteral("New"));
        // The ID3v2 track frame still reads "3/9".
        QCOMPARE(text(file.ID3v2Tag()->frameList("TRCK").front()->toString()),
                 QStringLiteral("3/9"));
    }

    // A fix never erases what it has no value for: MP4 items that are not
    // changed are left as they are, and none are added empty.
    void mp4ItemsOnlyWhenChanged()
    {
        const QString path =
            make(AudioFixtures::M4a, {{QStringLiteral("albumArtist"), QStringLiteral("Kept")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        // Only the lyrics change.
        setCustom(fix, Tags::LYRICS, QStringLiteral("New lyrics"));
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::MP4::File file(name(path).constData());
        const TagLib::MP4::Tag *tag = file.tag();
        // The album artist item is kept as it was.
        QCOMPARE(text(tag->item("aART").toStringList().front()), QStringLiteral("Kept"));
        // The lyrics atom holds the new text.
        QCOMPARE(text(tag->item(TagLib::String("\xA9lyr", TagLib::String::Latin1))
                          .toStringList()
                          .front()),
                 QStringLiteral("New lyrics"));
        // No item the fix has no value for is added, sort names, composer and numbering included.
        for (const char *atom : {"soar", "soaa", "soco", "\xA9wrt", "trkn", "disk"})
            QVERIFY2(!tag->contains(TagLib::String(atom, TagLib::String::Latin1)), atom);
    }

    // Other players look for a file name before the image in an APE cover.
    void apeCoverItem()
    {
        // Musepack files carry their tags in APE.
        const QString path =
            make(AudioFixtures::Musepack, {{QStringLiteral("title"), QStringLiteral("Song")}});
        QVERIFY(!path.isEmpty());
        const QByteArray cover = AudioFixtures::makeImage(300, 300, Qt::green);
        Fix *fix = fixFor(path);
        setCustom(fix, Tags::COVER_ART, cover);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::MPC::File file(name(path).constData());
        QVERIFY(file.hasAPETag());
        const TagLib::APE::ItemListMap &items = file.APETag()->itemListMap();
        QVERIFY(items.contains("COVER ART (FRONT)"));
        // The cover item is binary data with a file name before the image.
        const TagLib::ByteVector item = items["COVER ART (FRONT)"].binaryData();
        // The item begins with this file name.
        QVERIFY(item.startsWith("Cover Art (Front).jpg"));
        // The bytes read back are the image alone, without the name.
        QCOMPARE(CoverUtils::getBytesFromTags(path), cover);
    }

    void customCompilationReachesEveryFamily_data() { AudioFixtures::addFormatRows(); }

    // The user's choice beats the album's flag in every family.
    void customCompilationReachesEveryFamily()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path = make(fixture, {{QStringLiteral("title"), QStringLiteral("Song")}});
        QVERIFY(!path.isEmpty());
        // An album that says the release is no compilation.
        Album album;
        album.setTitle(QStringLiteral("Album"));
        album.setCompilation(false);
        Fix *fix = fixFor(path);
        fix->setAlbum(&album);
        // The user's override says it is one.
        setCustom(fix, Tags::COMPILATION, true);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // The user's choice is what the file holds.
        QVERIFY(tags->isCompilation());
        // The album's title is written as the album string.
        QCOMPARE(tags->getAlbumString(), QStringLiteral("Album"));
    }

    void identifiersReachEveryFamily_data() { AudioFixtures::addFormatRows(); }

    // Written through the guarded save and read back, several artists
    // included, in every family that keeps more than the generic fields.
    void identifiersReachEveryFamily()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path = make(fixture, {{QStringLiteral("title"), QStringLiteral("Song")}});
        QVERIFY(!path.isEmpty());
        // The fix carries every identifier and both artists.
        save(path, fixFrom(path, firstRelease()));
        if (QTest::currentTestFailed())
            return;
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // Every identifier reads back, artists in any order.
        QCOMPARE(identifiersOf(*tags), expectedLines(firstRelease()));
    }

    // The keys other programs read: a UFID frame and described user text
    // frames in ID3v2, freeform atoms in MP4, MusicBrainz attributes in ASF,
    // one value per artist.
    void identifiersUseTheUsualKeys()
    {
        // One file each for ID3v2, MP4 and ASF.
        const QString mp3 = make(AudioFixtures::Mp3Id3v24, {});
        const QString m4a = make(AudioFixtures::M4a, {});
        const QString wma = make(AudioFixtures::Wma, {});
        for (const QString &path : {mp3, m4a, wma}) {
            QVERIFY(!path.isEmpty());
            save(path, fixFrom(path, firstRelease()));
        }
        // Stops if any save failed.
        if (QTest::currentTestFailed())
            return;
        const Identifiers ids = firstRelease();

        TagLib::MPEG::File mpeg(name(mp3).constData());
        TagLib::ID3v2::Tag *id3 = mpeg.ID3v2Tag();
        QVERIFY(id3);
        const TagLib::ID3v2::FrameList ufids = id3->frameList("UFID");
        // Exactly one UFID frame for the recording.
        QCOMPARE(ufids.size(), 1u);
        auto *ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame *>(ufids.front());
        QVERIFY(ufid);
        QCOMPARE(text(ufid->owner()), QStringLiteral("http://musicbrainz.org"));
        // The identifier is raw bytes, read as Latin-1 text.
        QCOMPARE(QString::fromLatin1(ufid->identifier().data(), int(ufid->identifier().size())),
                 ids.recording);
        QStringList descriptions;
        // Each TXXX frame as "description=values", values joined by "|".
        for (TagLib::ID3v2::Frame *frame : id3->frameList("TXXX")) {
            auto *user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
            QVERIFY(user);
            QStringList values;
            for (const TagLib::String &value : user->fieldList())
                values << text(value);
            // The first field is the description.
            values.removeFirst();
            descriptions << text(user->description()) + QStringLiteral("=") +
                                values.join(QLatin1Char('|'));
        }
        // Sorted so frame order does not matter.
        descriptions.sort();
        // Several artists appear as several values of one frame, e.g. two artist identifiers
        // joined by "|".
        QCOMPARE(descriptions,
                 QStringList(
                     {QStringLiteral("Acoustid Id=") + ids.acoustId,
                      QStringLiteral("MusicBrainz Album Artist Id=") +
                          ids.albumArtists.join(QLatin1Char('|')),
                      QStringLiteral("MusicBrainz Album Id=") + ids.release,
                      QStringLiteral("MusicBrainz Artist Id=") + ids.artists.join(QLatin1Char('|')),
                      QStringLiteral("MusicBrainz Release Group Id=") + ids.releaseGroup,
                      QStringLiteral("MusicBrainz Release Track Id=") + ids.releaseTrack}));

        TagLib::MP4::File mp4(name(m4a).constData());
        const TagLib::MP4::ItemMap items = mp4.tag()->itemMap();
        // The text values of a freeform atom, or an empty list if it is absent.
        const auto atomValues = [&](const char *atom) {
            QStringList values;
            const auto it = items.find(atom);
            if (it != items.end())
                for (const TagLib::String &value : it->second.toStringList())
                    values << text(value);
            return values;
        };
        QCOMPARE(atomValues("----:com.apple.iTunes:MusicBrainz Track Id"), {ids.recording});
        // One value per artist, in the fix's order.
        QCOMPARE(atomValues("----:com.apple.iTunes:MusicBrainz Artist Id"), ids.artists);
        QCOMPARE(atomValues("----:com.apple.iTunes:Acoustid Id"), {ids.acoustId});

        TagLib::ASF::File asf(name(wma).constData());
        QStringList artistIds;
        // One attribute per artist identifier.
        for (const TagLib::ASF::Attribute &attribute :
             asf.tag()->attribute("MusicBrainz/Artist Id"))
            artistIds << text(attribute.toString());
        // Compared sorted, since the order of attributes is not kept.
        QCOMPARE(sorted(artistIds), sorted(ids.artists));
        // Exactly one release attribute.
        QCOMPARE(asf.tag()->attribute("MusicBrainz/Album Id").size(), 1u);
    }

    void staleIdentifiersAreReplaced_data() { AudioFixtures::addFormatRows(); }

    // Those of an earlier tagging for another release go, also where the
    // new release has no value: no release track, no AcoustID track.
    void staleIdentifiersAreReplaced()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path = make(fixture, {{QStringLiteral("title"), QStringLiteral("Song")}});
        QVERIFY(!path.isEmpty());
        // The first tagging, for the first release.
        save(path, fixFrom(path, firstRelease()));
        Identifiers other = firstRelease();
        // The new release has no release track and no AcoustID track.
        other.releaseTrack.clear();
        other.acoustId.clear();
        other.release = QStringLiteral("b0b0b0b0-3333-4333-8333-333333333333");
        other.releaseGroup = QStringLiteral("c0c0c0c0-4444-4444-8444-444444444444");
        other.artists = QStringList{QStringLiteral("d0d0d0d0-5555-4555-8555-555555555555")};
        // A second save over the file written by the first.
        save(path, fixFrom(path, other));
        if (QTest::currentTestFailed())
            return;
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // The cleared identifiers read back empty, the others as the new release has them.
        QCOMPARE(identifiersOf(*tags), expectedLines(other));
    }

    // With the option off a fix proposes none and the file's own stay.
    void identifiersOffKeepsTheFilesOwn()
    {
        const QString path = make(AudioFixtures::Flac, {});
        QVERIFY(!path.isEmpty());
        // The file first gets the first release's identifiers.
        save(path, fixFrom(path, firstRelease()));
        Identifiers other = firstRelease();
        other.release = QStringLiteral("b0b0b0b0-3333-4333-8333-333333333333");
        // A fix for another release that proposes no identifiers.
        Fix *fix = fixFrom(path, other, false);
        fix->title = QStringLiteral("New Title");
        for (Tag *tag : fix->getTags()) {
            // Identifier tags are those named with "Mbid" and the AcoustID one; none may count as
            // modified.
            if (tag->getDefinition()->getName().contains(QLatin1String("Mbid")) ||
                tag->getDefinition()->getName() == QLatin1String(Tags::ACOUSTID_ID))
                QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        }
        // The title change is saved while the identifiers stay.
        save(path, fix);
        if (QTest::currentTestFailed())
            return;
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        QCOMPARE(tags->title, QStringLiteral("New Title"));
        // The file still holds the first release's identifiers.
        QCOMPARE(identifiersOf(*tags), expectedLines(firstRelease()));
    }

    // Text in an identifier's key that is no UUID names nothing, and stays
    // in the file as it is when the fix has nothing to put there.
    void textThatIsNoIdentifier()
    {
        const QString path = make(AudioFixtures::Flac, {});
        QVERIFY(!path.isEmpty());
        {
            TagLib::FLAC::File flac(name(path).constData());
            // Text in the release key that is no UUID.
            flac.xiphComment(true)->addField("MUSICBRAINZ_ALBUMID", "see the back cover");
            // An upper-case UUID, which the load reads in lower case.
            flac.xiphComment(true)->addField("MUSICBRAINZ_TRACKID",
                                             "8F3471B5-7E6A-48DA-86A9-C1C07A0F47AE");
            QVERIFY(flac.save());
        }
        Fix *fix = fixFor(path);
        // The text that is no UUID reads as no release identifier.
        QCOMPARE(fix->getTrack()->getTags()->getReleaseMbid(), QString());
        // The upper-case UUID reads as the lower-case recording identifier.
        QCOMPARE(fix->getTrack()->getTags()->getRecordingMbid(), firstRelease().recording);
        fix->title = QStringLiteral("New Title");
        // A release group typed by hand that is no UUID.
        setCustom(fix, Tags::RELEASE_GROUP_ID, QStringLiteral("by hand"));
        save(path, fix);
        if (QTest::currentTestFailed())
            return;
        // The unreadable text stays in the file as it was.
        QVERIFY(
            vorbisFields(path).contains(QStringLiteral("MUSICBRAINZ_ALBUMID=see the back cover")));
        // What the user types is written as typed, identifier or not.
        QVERIFY(vorbisFields(path).contains(QStringLiteral("MUSICBRAINZ_RELEASEGROUPID=by hand")));
    }
};

// Builds main without a GUI application.
QTEST_GUILESS_MAIN(TestTagMappings)
#include "tst_tagmappings.moc"
