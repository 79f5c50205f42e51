#include "app/core.h"
#include "model/album.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"
#include "tags/taglibutils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <memory>

namespace {

QByteArray name(const QString &path)
{
    return QFile::encodeName(path);
}

QString text(const TagLib::String &value)
{
    return QString::fromStdWString(value.toWString());
}

// The fields of a Vorbis comment as "NAME=value" lines, for whole-list
// comparisons that show every difference at once.
QStringList vorbisFields(const QString &path)
{
    TagLib::FileRef ref(name(path).constData());
    TagLib::Ogg::XiphComment *comment = nullptr;
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(ref.file()))
        comment = flac->xiphComment();
    else
        comment = dynamic_cast<TagLib::Ogg::XiphComment *>(ref.tag());
    QStringList fields;
    if (!comment)
        return fields;
    for (const auto &field : comment->fieldListMap()) {
        for (const TagLib::String &value : field.second)
            fields << text(field.first) + QLatin1Char('=') + text(value);
    }
    return fields;
}

QStringList id3Frames(const QString &path)
{
    TagLib::MPEG::File file(name(path).constData());
    QStringList frames;
    if (!file.hasID3v2Tag())
        return frames;
    for (TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList())
        frames << QString::fromLatin1(frame->frameID().data(), 4) + QLatin1Char('=') +
                      text(frame->toString());
    return frames;
}

} // namespace

class TestTagMappings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    GenericFormat format;
    QObject owner;

    QString make(AudioFixtures::Format fixture,
                 const QVariantMap &tags,
                 const QVector<AudioFixtures::Picture> &pictures = {})
    {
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
        auto *track = new Track(&owner);
        track->setTags(format.load(path));
        auto *fix = new Fix(track);
        // No opinion on the disk unless the test has one.
        fix->diskNumber = 0;
        return fix;
    }

    // Every save in these tests must leave the audio exactly as it was.
    void save(const QString &path, Fix *fix)
    {
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        QVERIFY(!audio.isEmpty());
        QVERIFY(!format.save(path, fix));
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
    }

    void setCustom(Fix *fix, const char *property, const QVariant &value)
    {
        fix->getTag(QLatin1String(property))->setCustomValue(value);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void cleanup()
    {
        qDeleteAll(owner.children());
        Core::instance()->clearCaches();
    }

    // A cover change replaces every front cover and keeps the others.
    void id3v2CoverChange()
    {
        const QByteArray first = AudioFixtures::makeImage(150, 150, Qt::red);
        const QByteArray second = AudioFixtures::makeImage(160, 160, Qt::yellow);
        const QByteArray back = AudioFixtures::makeImage(170, 170, Qt::blue);
        const QByteArray cover = AudioFixtures::makeImage(400, 400, Qt::green, "PNG");
        const QString path =
            make(AudioFixtures::Mp3Id3v24, {}, {{3, first}, {3, second}, {4, back}});
        QVERIFY(!path.isEmpty());

        Fix *fix = fixFor(path);
        setCustom(fix, Tags::COVER_ART, cover);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QVector<AudioFixtures::Picture> pictures = AudioFixtures::getPictures(path);
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0].type, 4);
        QCOMPARE(pictures[0].data, back);
        QCOMPARE(pictures[1].type, 3);
        QCOMPARE(pictures[1].data, cover);
        // The MIME type is that of the bytes, not always JPEG.
        TagLib::MPEG::File file(name(path).constData());
        const auto *frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(
            file.ID3v2Tag()->frameList("APIC").back());
        QVERIFY(frame);
        QCOMPARE(text(frame->mimeType()), QStringLiteral("image/png"));
    }

    // Counts have no key of their own and a picture is no text: the generic
    // map must not leave stray frames for them behind.
    void id3v2HasNoStrayFrames()
    {
        const QString path = make(AudioFixtures::Mp3Id3v24,
                                  {{QStringLiteral("trackNumber"), 1},
                                   {QStringLiteral("comment"), QStringLiteral("Old comment")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        setCustom(fix, Tags::TRACK_COUNT, 10);
        setCustom(fix, Tags::DISK_COUNT, 2);
        setCustom(fix, Tags::COVER_ART, AudioFixtures::makeImage(300, 300, Qt::green));
        setCustom(fix, Tags::COMPILATION, true);
        // How the "clear comments" option empties a comment.
        setCustom(fix, Tags::COMMENT, QString());
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QStringList frames = id3Frames(path);
        QVERIFY2(frames.filter(QStringLiteral("TXXX")).isEmpty(), qPrintable(frames.join(", ")));
        QVERIFY2(frames.filter(QStringLiteral("COMM")).isEmpty(), qPrintable(frames.join(", ")));
        QVERIFY2(frames.contains(QStringLiteral("TRCK=1/10")), qPrintable(frames.join(", ")));
        QVERIFY2(frames.contains(QStringLiteral("TPOS=1/2")), qPrintable(frames.join(", ")));
        QVERIFY2(frames.contains(QStringLiteral("TCMP=1")), qPrintable(frames.join(", ")));
        QCOMPARE(frames.filter(QStringLiteral("APIC")).size(), 1);
    }

    // Older players read only ID3v2.3, and a save should not add a legacy
    // ID3v1 tag to a file that had none.
    void id3v2VersionIsKept_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<int>("version");
        QTest::addRow("2.3") << AudioFixtures::Mp3Id3v23 << 3;
        QTest::addRow("2.4") << AudioFixtures::Mp3Id3v24 << 4;
        QTest::addRow("none yet") << AudioFixtures::Mp3NoTag << 4;
    }

    void id3v2VersionIsKept()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(int, version);
        const QString path = make(fixture, {{QStringLiteral("title"), QStringLiteral("Old")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::MPEG::File file(name(path).constData());
        QVERIFY(file.hasID3v2Tag());
        QCOMPARE(static_cast<int>(file.ID3v2Tag()->header()->majorVersion()), version);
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
        QTest::addRow("ID3v2, none") << AudioFixtures::Mp3Id3v23 << "";
        QTest::addRow("Vorbis, none") << AudioFixtures::Flac << "";
        QTest::addRow("APE, none") << AudioFixtures::WavPack << "";
        QTest::addRow("ASF, none") << AudioFixtures::Wma << "";
    }

    // Numbering is rewritten on every save, but a number neither the file nor
    // the fix knows is no "0": what the file has, if anything, stays.
    void numberingTheFixHasNoNumberFor()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QString, number);
        QVariantMap tags{{QStringLiteral("title"), QStringLiteral("Song")}};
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
        const TagLib::PropertyMap properties = ref.file()->properties();
        QCOMPARE(properties.contains("TRACKNUMBER") ? text(properties["TRACKNUMBER"].toString())
                                                    : QString(),
                 number);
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
            TagLib::MPEG::File file(name(path).constData());
            auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF16);
            frame->setLanguage("eng");
            frame->setDescription(TagLibUtils::tlString(description));
            frame->setText(TagLibUtils::tlString(QStringLiteral("Öld lyrics")));
            file.ID3v2Tag()->addFrame(frame);
            QVERIFY(
                file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3));
        }
        Fix *fix = fixFor(path);
        QCOMPARE(fix->getTrack()->getTags()->lyrics, QStringLiteral("Öld lyrics"));
        fix->lyrics = QStringLiteral("Nëw lyrics");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(id3Frames(path).filter(QStringLiteral("USLT")),
                 QStringList{QStringLiteral("USLT=Nëw lyrics")});
    }

    void mp3WithApeTag_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QVariantMap>("id3v2");
        const QVariantMap values{{QStringLiteral("title"), QStringLiteral("Old")},
                                 {QStringLiteral("albumArtist"), QStringLiteral("Album Artist")},
                                 {QStringLiteral("trackNumber"), 5},
                                 {QStringLiteral("trackCount"), 12},
                                 {QStringLiteral("diskNumber"), 2},
                                 {QStringLiteral("diskCount"), 3}};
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
            TagLib::APE::Tag *ape = file.APETag(true);
            ape->addValue("Title", "Old");
            ape->addValue("Album Artist", "Album Artist");
            ape->addValue("Track", "5/12");
            ape->addValue("Disc", "2/3");
            file.ID3v1Tag(true)->setTitle("Old");
            int kinds = TagLib::MPEG::File::APE | TagLib::MPEG::File::ID3v1;
            if (file.hasID3v2Tag())
                kinds |= TagLib::MPEG::File::ID3v2;
            QVERIFY(file.save(kinds, TagLib::File::StripNone));
        }
        Fix *fix = fixFor(path);
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const std::unique_ptr<Tags> tags(format.load(path));
        QVERIFY(tags);
        QCOMPARE(tags->title, QStringLiteral("New"));
        QCOMPARE(tags->getAlbumArtist(), QStringLiteral("Album Artist"));
        QCOMPARE(tags->trackNumber, 5);
        QCOMPARE(tags->getTrackCount(), 12);
        QCOMPARE(tags->diskNumber, 2);
        QCOMPARE(tags->getDiskCount(), 3);
        TagLib::MPEG::File file(name(path).constData());
        QVERIFY(file.hasAPETag());
        const TagLib::APE::ItemListMap &items = file.APETag()->itemListMap();
        QCOMPARE(text(items["TITLE"].toString()), QStringLiteral("New"));
        QCOMPARE(text(items["TRACK"].toString()), QStringLiteral("5/12"));
        QCOMPARE(text(items["DISC"].toString()), QStringLiteral("2/3"));
        QVERIFY(file.hasID3v1Tag());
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
        oneField.remove(QStringLiteral("trackNumber"));
        oneField.insert(QStringLiteral("TRACKNUMBER"), QStringLiteral("5/12"));
        oneField.insert(QStringLiteral("DISCNUMBER"), QStringLiteral("2/3"));
        QVariantMap fourFields = numberOnly;
        fourFields.insert(QStringLiteral("trackNumber"), 5);
        fourFields.insert(QStringLiteral("trackCount"), 12);
        fourFields.insert(QStringLiteral("diskNumber"), 2);
        fourFields.insert(QStringLiteral("diskCount"), 3);
        QVariantMap otherTotals = numberOnly;
        otherTotals.remove(QStringLiteral("trackNumber"));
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
        for (const AudioFixtures::Format fixture : AudioFixtures::getFormats()) {
            // Without a tag it has nothing to keep.
            if (fixture != AudioFixtures::Mp3NoTag)
                cases.append(
                    {AudioFixtures::getName(fixture) + QStringLiteral(", track number only"),
                     fixture,
                     numberOnly});
        }
        cases.append(
            {QStringLiteral("number and count in one field"), AudioFixtures::Flac, oneField});
        cases.append({QStringLiteral("four fields"), AudioFixtures::Opus, fourFields});
        cases.append(
            {QStringLiteral("totals spelt the other way"), AudioFixtures::OggVorbis, otherTotals});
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
        QStringList expected = AudioFixtures::getProperties(path);
        auto *track = new Track(&owner);
        track->setTags(format.load(path));
        track->setEmptyFix(QString(), false);
        Fix *fix = track->getSelectedFix();
        QVERIFY(fix);
        for (Tag *tag : fix->getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        if (!title.isEmpty()) {
            QVERIFY(expected.removeOne(QStringLiteral("TITLE=Song")));
            expected << QStringLiteral("TITLE=") + title;
            expected.sort();
            setCustom(fix, Tags::TITLE, title);
        }
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(AudioFixtures::getProperties(path).join(QLatin1Char('\n')),
                 expected.join(QLatin1Char('\n')));
    }

    // A new count reaches both spellings of the totals.
    void vorbisTotalsSpeltTheOtherWayFollowAChange()
    {
        const QString path = make(AudioFixtures::Flac,
                                  {{QStringLiteral("TRACKNUMBER"), QStringLiteral("5")},
                                   {QStringLiteral("TOTALTRACKS"), QStringLiteral("12")},
                                   {QStringLiteral("DISCNUMBER"), QStringLiteral("2")},
                                   {QStringLiteral("TOTALDISCS"), QStringLiteral("3")}});
        QVERIFY(!path.isEmpty());
        Fix *fix = fixFor(path);
        setCustom(fix, Tags::TRACK_COUNT, 14);
        setCustom(fix, Tags::DISK_COUNT, 4);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const QStringList fields = vorbisFields(path);
        for (const char *field : {"TRACKTOTAL=14", "TOTALTRACKS=14", "DISCTOTAL=4", "TOTALDISCS=4"})
            QVERIFY2(fields.contains(QLatin1String(field)), qPrintable(fields.join(", ")));
    }

    // Readers that prefer the spelling with a space would otherwise keep
    // showing the old album artist.
    void vorbisAlbumArtistSpellings()
    {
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
        QVERIFY2(fields.contains(QStringLiteral("ALBUMARTIST=New")), qPrintable(fields.join(", ")));
        QVERIFY2(fields.filter(QStringLiteral("ALBUM ARTIST")).isEmpty(),
                 qPrintable(fields.join(", ")));
    }

    // What the program writes into a Vorbis comment it reads back, so an
    // existing composer, lyrics or flag does not count as new on every run.
    void vorbisReadsWhatItWrites()
    {
        const QString path = make(AudioFixtures::Flac,
                                  {{QStringLiteral("composer"), QStringLiteral("Bach")},
                                   {QStringLiteral("lyrics"), QStringLiteral("La la")},
                                   {QStringLiteral("compilation"), true}});
        QVERIFY(!path.isEmpty());
        const std::unique_ptr<Tags> tags(format.load(path));
        QVERIFY(tags);
        QCOMPARE(tags->getComposer(), QStringLiteral("Bach"));
        QCOMPARE(tags->lyrics, QStringLiteral("La la"));
        QVERIFY(tags->isCompilation());
    }

    // The flac encoder writes a comment block with only its own name in it;
    // an ID3v2 tag another program put in front then holds the tags.
    void flacWithEmptyCommentAndId3v2()
    {
        const QString path = make(AudioFixtures::Flac, {});
        QVERIFY(!path.isEmpty());
        {
            TagLib::FLAC::File file(name(path).constData());
            QVERIFY(file.hasXiphComment());
            QVERIFY(file.xiphComment()->isEmpty());
        }
        TagLib::ID3v2::Tag id3;
        TagLib::PropertyMap map;
        map.replace("TITLE", TagLib::String("From ID3v2"));
        map.replace("ALBUMARTIST", TagLib::String("Album Artist"));
        id3.setProperties(map);
        const TagLib::ByteVector rendered = id3.render();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray audio = file.readAll();
        file.seek(0);
        file.write(rendered.data(), rendered.size());
        file.write(audio);
        file.close();

        const std::unique_ptr<Tags> tags(format.load(path));
        QVERIFY(tags);
        QCOMPARE(tags->title, QStringLiteral("From ID3v2"));
        QCOMPARE(tags->getAlbumArtist(), QStringLiteral("Album Artist"));
    }

    // A FLAC file keeps its cover in a picture block; a second copy inside
    // the Vorbis comment would only double the size of every file.
    void flacCoverIsStoredOnce_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addRow("Vorbis comment") << AudioFixtures::Flac;
        QTest::addRow("ID3v2 tag") << AudioFixtures::FlacId3v2;
    }

    void flacCoverIsStoredOnce()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QByteArray old = AudioFixtures::makeImage(160, 160, Qt::red);
        const QByteArray cover = AudioFixtures::makeImage(400, 400, Qt::green);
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
        QVERIFY(file.xiphComment()->pictureList().isEmpty());
        int fronts = 0;
        for (TagLib::FLAC::Picture *picture : file.pictureList()) {
            if (picture->type() == TagLib::FLAC::Picture::FrontCover)
                ++fronts;
        }
        QCOMPARE(fronts, 1);
        QCOMPARE(CoverUtils::getBytesFromTags(path), cover);
    }

    void flacWithId3v2GainsAFullComment_data()
    {
        QTest::addColumn<QString>("gain");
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
        if (!gain.isEmpty()) {
            TagLib::FLAC::File file(name(path).constData());
            file.xiphComment(true)->addField("REPLAYGAIN_TRACK_GAIN", TagLibUtils::tlString(gain));
            QVERIFY(file.save());
        }
        Fix *fix = fixFor(path);
        fix->title = QStringLiteral("New");
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        const std::unique_ptr<Tags> tags(format.load(path));
        QVERIFY(tags);
        QCOMPARE(tags->title, QStringLiteral("New"));
        QCOMPARE(tags->getAlbumArtist(), QStringLiteral("Kept"));
        QCOMPARE(tags->trackNumber, 3);
        QCOMPARE(tags->getTrackCount(), 9);
        TagLib::FLAC::File file(name(path).constData());
        QVERIFY(file.hasID3v2Tag());
        QCOMPARE(text(file.ID3v2Tag()->title()), QStringLiteral("New"));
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
        setCustom(fix, Tags::LYRICS, QStringLiteral("New lyrics"));
        save(path, fix);
        if (QTest::currentTestFailed())
            return;

        TagLib::MP4::File file(name(path).constData());
        const TagLib::MP4::Tag *tag = file.tag();
        QCOMPARE(text(tag->item("aART").toStringList().front()), QStringLiteral("Kept"));
        QCOMPARE(text(tag->item(TagLib::String("\xA9lyr", TagLib::String::Latin1))
                          .toStringList()
                          .front()),
                 QStringLiteral("New lyrics"));
        for (const char *atom : {"soar", "soaa", "soco", "\xA9wrt", "trkn", "disk"})
            QVERIFY2(!tag->contains(TagLib::String(atom, TagLib::String::Latin1)), atom);
    }

    // Other players look for a file name before the image in an APE cover.
    void apeCoverItem()
    {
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
        const TagLib::ByteVector item = items["COVER ART (FRONT)"].binaryData();
        QVERIFY(item.startsWith("Cover Art (Front).jpg"));
        QCOMPARE(CoverUtils::getBytesFromTags(path), cover);
    }

    void customCompilationReachesEveryFamily_data() { AudioFixtures::addFormatRows(); }

    // The user's choice beats the album's flag in every family.
    void customCompilationReachesEveryFamily()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path = make(fixture, {{QStringLiteral("title"), QStringLiteral("Song")}});
        QVERIFY(!path.isEmpty());
        Album album;
        album.setTitle(QStringLiteral("Album"));
        album.setCompilation(false);
        Fix *fix = fixFor(path);
        fix->setAlbum(&album);
        setCustom(fix, Tags::COMPILATION, true);
        save(path, fix);
        if (QTest::currentTestFailed())
            return;
        const std::unique_ptr<Tags> tags(format.load(path));
        QVERIFY(tags);
        QVERIFY(tags->isCompilation());
        QCOMPARE(tags->getAlbumString(), QStringLiteral("Album"));
    }
};

QTEST_GUILESS_MAIN(TestTagMappings)
#include "tst_tagmappings.moc"
