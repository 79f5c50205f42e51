/*
 * Tests that GenericFormat reads tags from each audio fixture format into Tags, writes a Fix or a
 * TagChanges back, and refuses saves it cannot finish without altering the file. Each test builds
 * a file through AudioFixtures in the shared temporary folder and loads it with
 * GenericFormat::load, often into a Track wrapped by a Fix. It then saves and reads the file
 * again, both through GenericFormat and directly through TagLib. The helpers in the anonymous
 * namespace compare whole records, hash bytes and describe files, so one failure shows every
 * difference. QTest calls init and cleanup around every test function to create and delete the
 * global Run, and initTestCase makes the three cover images that all rows share.
 */
#include "model/album.h"
#include "model/artist.h"
#include "model/coverart.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "tagfile/tagchanges.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

namespace {

using Picture = AudioFixtures::Picture;

// What keeps a save from working.
enum class Refusal { OversizedCover, FullDisk, FileSizeLimit, ReadOnly, NotMusic, NotAFile };

// Text-valued Tags property names; together with otherProperties these are exactly the properties
// recordValues snapshots, so a property in neither list escapes the check in roundTrip that a
// no-op save changes nothing.
const char *const textProperties[] = {Tags::TITLE,
                                      Tags::ARTIST_STRING,
                                      Tags::ARTIST_SORT,
                                      Tags::ALBUM_STRING,
                                      Tags::ALBUM_ARTIST,
                                      Tags::ALBUM_ARTIST_SORT,
                                      Tags::COMPOSER,
                                      Tags::COMPOSER_SORT,
                                      Tags::GENRE,
                                      Tags::LYRICS,
                                      Tags::COMMENT};
// Numeric and flag properties of Tags, read by recordValues the same way as the text ones.
const char *const otherProperties[] = {Tags::TRACK_NUMBER,
                                       Tags::TRACK_COUNT,
                                       Tags::DISK_NUMBER,
                                       Tags::DISK_COUNT,
                                       Tags::YEAR,
                                       Tags::COMPILATION};

// Every mapped property, with text outside Latin-1 where a tag could get the
// encoding wrong.
QVariantMap fullTags()
{
    return {
        {QStringLiteral("title"), QStringLiteral("Tïtle ☃")},
        {QStringLiteral("artistString"), QStringLiteral("Ærtist")},
        {QStringLiteral("artistSort"), QStringLiteral("Artist, The")},
        {QStringLiteral("albumString"), QStringLiteral("Albüm 東京")},
        {QStringLiteral("albumArtist"), QStringLiteral("Album Ärtist")},
        {QStringLiteral("albumArtistSort"), QStringLiteral("Album Artist, The")},
        {QStringLiteral("composer"), QStringLiteral("Cömposer")},
        {QStringLiteral("composerSort"), QStringLiteral("Composer, The")},
        {QStringLiteral("genre"), QStringLiteral("Jazz")},
        {QStringLiteral("lyrics"), QStringLiteral("First line\nSecond line – ü")},
        {QStringLiteral("comment"), QStringLiteral("A cömment")},
        {QStringLiteral("trackNumber"), 5},
        {QStringLiteral("trackCount"), 12},
        {QStringLiteral("diskNumber"), 2},
        {QStringLiteral("diskCount"), 3},
        {QStringLiteral("year"), 2001},
        {QStringLiteral("compilation"), true},
        // Not ours: must survive every save.
        {QStringLiteral("COPYRIGHT"), QStringLiteral("© Nobody")},
    };
}

// Returns an empty array when the file cannot be opened, so for comparisons a missing file reads
// the same as an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// WriteOnly truncates old content. The result is true only when the open worked and every byte was
// written, so a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Reads one key from TagLib's own property map, not through GenericFormat, so the test sees what
// the file really holds. Returns empty when TagLib cannot open the file or the key is absent.
QString rawProperty(const QString &path, const char *key)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull())
        return QString();
    const TagLib::PropertyMap map = ref.file()->properties();
    if (!map.contains(key))
        return QString();
    // Goes through std::wstring so the non-Latin-1 text in fullTags survives the step from TagLib
    // strings to QString. Several values under one key come back as the single string
    // StringList::toString builds.
    return QString::fromStdWString(map[key].toString().toWString());
}

// Byte-for-byte match, so an image that was re-encoded on the way in does not count as the same
// picture.
bool hasPicture(const QVector<Picture> &pictures, const QByteArray &data)
{
    return std::any_of(pictures.begin(), pictures.end(), [&](const Picture &picture) {
        return picture.data == data;
    });
}

// Failure text for picture checks, one entry per picture, such as "type 3, 5120 bytes, sha1
// followed by eight hex digits". The size and short hash are enough to tell the fixture images
// apart without dumping their bytes.
QString describe(const QVector<Picture> &pictures)
{
    QStringList result;
    for (const Picture &picture : pictures)
        result << QStringLiteral("type %1, %2 bytes, sha1 %3")
                      .arg(picture.type)
                      .arg(picture.data.size())
                      .arg(QString::fromLatin1(
                          QCryptographicHash::hash(picture.data, QCryptographicHash::Sha1)
                              .toHex()
                              .left(8)));
    return result.join(QStringLiteral("; "));
}

// What could change about a path: its kind, its permissions and, for a
// file, its bytes. A named pipe is never opened.
QString describeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    // Permissions in hex, so a change such as the read-only row's chmod alters the description.
    const QString permissions = QString::number(info.permissions(), 16);
    if (info.isDir())
        return QStringLiteral("directory ") + permissions;
    // The directory and special-file branches return before any read, which is what keeps a named
    // pipe from ever being opened.
    if (!info.isFile())
        return QStringLiteral("special file ") + permissions;
    // Only a regular file is hashed, and its whole content is hashed, so two descriptions match
    // only when every byte matches.
    return QStringLiteral("file %1 %2")
        .arg(permissions,
             QString::fromLatin1(
                 QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha1).toHex()));
}

// Takes everything but the given room on the file system of the folder.
bool fillDisk(const QString &folder, qint64 room)
{
    // Writes 4096-byte blocks until a write or flush fails, meaning the file system is full. It
    // then shrinks the filler by room bytes; for example, room 16384 gives back four blocks.
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    // flush is part of the condition because QFile buffers writes; a write alone can succeed into
    // the buffer after the disk is already full.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    // qMax keeps the new size from going below zero when less than room was written. A failed
    // resize makes the whole call return false.
    return filler.resize(qMax<qint64>(0, filler.size() - room));
}

// Saves with every write past the limit failing, as writes do on a full
// disk; unlike a small file system of its own, this needs no rights. Such a
// write would end the process with a signal; ignored, the write just fails.
// False when the limit cannot be set.
bool saveWithFileSizeLimit(const QString &path, Fix *fix, qint64 limit, bool *refused)
{
    // Reads the current limits so they can be put back exactly after the save.
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    rlimit limited = old;
    // Only the soft limit is lowered and the hard limit is kept, so restoring the old soft limit
    // afterwards needs no extra rights.
    limited.rlim_cur = static_cast<rlim_t>(limit);
    // Ignores SIGXFSZ before the limit takes effect, so no write can end the process. The old
    // handler is kept for restoring.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        // When the limit cannot be set, the handler is restored and false is returned, which the
        // caller's QVERIFY turns into a failure.
        std::signal(SIGXFSZ, handler);
        return false;
    }
    *refused = !GenericFormat::save(path, fix).isDone();
    // Limit first, then handler, undoing the setup in reverse order.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    return true;
}

// Compares the whole record at once, so a failure shows every difference.
void compareTags(const Tags *actual, const QVariantMap &expected)
{
    QStringList differences;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QByteArray name = it.key().toLatin1();
        if (actual->metaObject()->indexOfProperty(name.constData()) < 0)
            continue;
        const QVariant value = actual->property(name.constData());
        if (value != it.value())
            differences << QStringLiteral("%1: %2 instead of %3")
                               .arg(it.key(), value.toString(), it.value().toString());
    }
    // A failing QVERIFY2 returns only from compareTags. The calling test keeps running, but QTest
    // has already recorded the failure.
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

// Snapshot of every listed property, keyed like fullTags, for a later compareTags. With a
// default-constructed Tags it yields the values of an empty record.
QVariantMap recordValues(const Tags *tags)
{
    QVariantMap values;
    for (const char *name : textProperties)
        values.insert(QLatin1String(name), tags->property(name));
    for (const char *name : otherProperties)
        values.insert(QLatin1String(name), tags->property(name));
    return values;
}

// The artist belongs to parent. In roundTrip that is owner, declared before the Album and the Fix,
// so the artists are destroyed after both of them.
Artist *makeArtist(const QString &name, const QString &sortName, QObject *parent)
{
    auto *artist = new Artist(parent);
    artist->setName(name);
    artist->setSortName(sortName);
    return artist;
}

// The basic values in an old ID3v1 tag, and a main tag in front of it that
// holds nothing but a gain value, as gain tools leave files behind.
bool addLegacyTag(AudioFixtures::Format fixture, const QString &path)
{
    // TagLib takes the path as local 8-bit bytes.
    const QByteArray name = QFile::encodeName(path);
    // These values must match the old map in legacyTagBehindAMainTag, which expects them back
    // after a load and a save.
    auto fill = [](TagLib::ID3v1::Tag *tag) {
        tag->setTitle("Old Title");
        tag->setArtist("Old Artist");
        tag->setAlbum("Old Album");
        tag->setYear(1987);
        tag->setTrack(3);
        tag->setGenre("Rock");
        tag->setComment("Old comment");
    };
    // The main tag holds only this gain key, so every title, artist and other basic value a load
    // finds must come from the legacy tag.
    TagLib::PropertyMap gain;
    gain.replace("REPLAYGAIN_TRACK_GAIN", TagLib::String("-3.20 dB"));
    switch (fixture) {
    case AudioFixtures::Mp3NoTag: {
        TagLib::MPEG::File file(name.constData());
        fill(file.ID3v1Tag(true));
        file.ID3v2Tag(true)->setProperties(gain);
        // Writes both ID3v1 and ID3v2.4. StripNone keeps existing tags, and DoNotDuplicate stops
        // TagLib from copying the ID3v1 values into the ID3v2 tag, which would hide the legacy
        // source.
        return file.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2,
                         TagLib::File::StripNone,
                         TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate);
    }
    case AudioFixtures::TrueAudio: {
        TagLib::TrueAudio::File file(name.constData());
        fill(file.ID3v1Tag(true));
        file.ID3v2Tag(true)->setProperties(gain);
        // TrueAudio, APE, WavPack, Musepack and FLAC use their default save, which writes the tags
        // created above.
        return file.save();
    }
    case AudioFixtures::MonkeysAudio: {
        TagLib::APE::File file(name.constData());
        fill(file.ID3v1Tag(true));
        file.APETag(true)->setProperties(gain);
        return file.save();
    }
    case AudioFixtures::WavPack: {
        TagLib::WavPack::File file(name.constData());
        fill(file.ID3v1Tag(true));
        file.APETag(true)->setProperties(gain);
        return file.save();
    }
    case AudioFixtures::Musepack: {
        TagLib::MPC::File file(name.constData());
        fill(file.ID3v1Tag(true));
        file.APETag(true)->setProperties(gain);
        return file.save();
    }
    case AudioFixtures::Flac: {
        TagLib::FLAC::File file(name.constData());
        fill(file.ID3v1Tag(true));
        file.xiphComment(true)->setProperties(gain);
        return file.save();
    }
    // The RIFF INFO list takes the place of ID3v1, with the same values as fill, and the gain goes
    // into the ID3v2 chunk.
    case AudioFixtures::Wav: {
        // Here the old tag is the RIFF INFO list Windows programs write.
        TagLib::RIFF::WAV::File file(name.constData());
        TagLib::RIFF::Info::Tag *info = file.InfoTag();
        info->setTitle("Old Title");
        info->setArtist("Old Artist");
        info->setAlbum("Old Album");
        info->setYear(1987);
        info->setTrack(3);
        info->setGenre("Rock");
        info->setComment("Old comment");
        file.ID3v2Tag()->setProperties(gain);
        // AllTags with StripNone writes both the INFO list and the ID3v2 chunk.
        return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone);
    }
    default:
        // Any other fixture returns false, so a row added to legacyTagBehindAMainTag_data without
        // a case here fails at its QVERIFY.
        return false;
    }
}

} // namespace

// Lets QTest::addColumn<Refusal> and QFETCH carry the enum through QVariant.
Q_DECLARE_METATYPE(Refusal)

class TestGenericFormat : public QObject
{
    Q_OBJECT

private:
    // Removed when the test object is destroyed. Every fixture file lands here, so rows keep their
    // paths apart through prefixes and data tags.
    QTemporaryDir dir;
    // Built once in initTestCase. oldFront, 160×160, is the cover files start with; back is a PNG
    // stored as picture type 4; newFront, 300×300, is the cover saves put in. Their sizes differ,
    // so getSize checks can tell them apart.
    QByteArray oldFront;
    QByteArray back;
    QByteArray newFront;

    // The formats whose covers live in each of the main tag families.
    static void coverFormatRows()
    {
        // One row per format, named by getName so a failure names the format.
        QTest::addColumn<AudioFixtures::Format>("fixture");
        for (const AudioFixtures::Format fixture : {AudioFixtures::Mp3Id3v24,
                                                    AudioFixtures::Flac,
                                                    AudioFixtures::OggVorbis,
                                                    AudioFixtures::M4a,
                                                    AudioFixtures::WavPack})
            QTest::addRow("%s", qPrintable(AudioFixtures::getName(fixture))) << fixture;
    }

    // A file of the format with the cover as its only picture, read into the
    // track; the path, or empty when the file could not be made or read.
    QString loadWithCover(Track *track,
                          AudioFixtures::Format fixture,
                          const QString &prefix,
                          const QByteArray &cover)
    {
        // Picture type 3 is the front cover in the ID3 and FLAC picture type lists, so the cover
        // is found as the front.
        const QString path = AudioFixtures::make(fixture,
                                                 dir.path(),
                                                 prefix + AudioFixtures::getName(fixture),
                                                 fullTags(),
                                                 {{3, cover}});
        if (path.isEmpty())
            return {};
        // The Track takes the Tags pointer that load returned.
        track->setTags(GenericFormat::load(path));
        // A failed load also yields an empty path, so the callers' single QVERIFY on the path
        // covers both failures.
        return track->getTags() ? path : QString();
    }

    // Gives ownership to a unique_ptr so read-only checks do not leak. The pointer is null when
    // GenericFormat cannot read the file.
    std::unique_ptr<Tags> load(const QString &path)
    {
        return std::unique_ptr<Tags>(GenericFormat::load(path));
    }

private slots:
    // Runs before every test function; Run is global because proposedCoverCarriesItsBytes reaches
    // an album through run.
    void init() { run = new Run(); }

    void initTestCase()
    {
        // A failed QVERIFY in initTestCase skips every test, since none could make files without
        // the folder.
        QVERIFY(dir.isValid());
        oldFront = AudioFixtures::makeImage(160, 160, Qt::red);
        // A PNG beside JPEG covers, so a file holds pictures of two image kinds.
        back = AudioFixtures::makeImage(200, 200, Qt::blue, "PNG");
        newFront = AudioFixtures::makeImage(300, 300, Qt::green);
    }

    void cleanup()
    {
        // Deleted and set to null after each test, so no test sees the previous one's Run.
        delete run;
        run = nullptr;
    }

    // Adds the fixture column with one row per format AudioFixtures knows.
    void readsEveryFamily_data() { AudioFixtures::addFormatRows(); }

    // Files tagged the way common taggers do read into every property, and
    // the front cover is found among the pictures.
    void readsEveryFamily()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("read-") + AudioFixtures::getName(fixture),
                                fullTags(),
                                {{3, newFront}, {4, back}});
        // An empty path means AudioFixtures could not build the file.
        QVERIFY(!path.isEmpty());
        // Captured before loading so the next check can prove that reading wrote nothing.
        const QByteArray bytes = fileBytes(path);

        const std::unique_ptr<Tags> tags = load(path);
        QVERIFY(tags);
        // Reading never writes, not even the tag TagLib makes up for a file
        // without one.
        QCOMPARE(fileBytes(path), bytes);
        QCOMPARE(tags->path, path);
        // Length is in whole seconds and may come out one less than the fixture's duration; for a
        // duration of 3, both 2 and 3 pass.
        QVERIFY2(tags->length >= AudioFixtures::durationSeconds - 1 &&
                     tags->length <= AudioFixtures::durationSeconds,
                 qPrintable(QString::number(tags->length)));
        // This fixture ends up with no tag even though fullTags was passed, so an empty record is
        // expected.
        if (fixture == AudioFixtures::Mp3NoTag) {
            // Nothing at all, not even the disk 1 of 1 a fix may propose.
            QVariantMap none = recordValues(std::make_unique<Tags>().get());
            // Disk values are pinned to 0, whatever a default Tags holds, because the file itself
            // says nothing.
            none.insert(QStringLiteral("diskNumber"), 0);
            none.insert(QStringLiteral("diskCount"), 0);
            compareTags(tags.get(), none);
            QVERIFY(CoverUtils::getBytesFromTags(path).isEmpty());
            QVERIFY(tags->getCoverArt().isNull());
            return;
        }
        compareTags(tags.get(), fullTags());
        // Both a front and a back picture are present; the front one must be chosen, with its
        // bytes unchanged.
        QCOMPARE(CoverUtils::getBytesFromTags(path), newFront);
        QCOMPARE(tags->getCoverArt().getSize(), QSize(300, 300));
    }

    void readsRealWorldSpellings_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QVariantMap>("tags");
        QTest::addColumn<QVariantMap>("expected");

        // One case per spelling, each with the property map the file is made with and the Tags
        // values expected back.
        const struct
        {
            const char *name;
            QVariantMap tags;
            QVariantMap expected;
            // An ID3v2.3 tag has a four-digit year frame and no free date.
            bool inId3v23;
        } cases[] = {
            {"a date spelt out",
             {{QStringLiteral("DATE"), QStringLiteral("Oct 3, 1995")}},
             {{QStringLiteral("year"), 1995}},
             false},
            {"a full date",
             {{QStringLiteral("DATE"), QStringLiteral("1995-10-03")}},
             {{QStringLiteral("year"), 1995}},
             true},
            {"values padded with white space",
             {{QStringLiteral("TITLE"), QStringLiteral("  Padded Title  ")},
              {QStringLiteral("ARTIST"), QStringLiteral("\tBand ")},
              {QStringLiteral("ALBUM"), QStringLiteral(" Record")},
              {QStringLiteral("COMMENT"), QStringLiteral("A note \n")}},
             {{QStringLiteral("title"), QStringLiteral("Padded Title")},
              {QStringLiteral("artistString"), QStringLiteral("Band")},
              {QStringLiteral("albumString"), QStringLiteral("Record")},
              {QStringLiteral("comment"), QStringLiteral("A note")}},
             true},
            // A disk number alone says nothing of the count.
            {"a disk number",
             {{QStringLiteral("title"), QStringLiteral("Song")},
              {QStringLiteral("DISCNUMBER"), QStringLiteral("2")}},
             {{QStringLiteral("diskNumber"), 2}, {QStringLiteral("diskCount"), 0}},
             true},
            // Disk 1 of 1 is what a fix may propose, not what the file says.
            {"no disk number",
             {{QStringLiteral("title"), QStringLiteral("Song")}},
             {{QStringLiteral("diskNumber"), 0}, {QStringLiteral("diskCount"), 0}},
             true},
        };
        // Rows are formats times cases, so every tag family sees the same spellings.
        for (const AudioFixtures::Format fixture : AudioFixtures::getFormats()) {
            // Without a tag it has nothing to read.
            if (fixture == AudioFixtures::Mp3NoTag)
                continue;
            for (const auto &c : cases) {
                // Mp3Id3v23 only gets cases marked inId3v23, so the spelt-out date is never
                // written into an ID3v2.3 tag.
                if (fixture != AudioFixtures::Mp3Id3v23 || c.inId3v23)
                    QTest::addRow("%s, %s", qPrintable(AudioFixtures::getName(fixture)), c.name)
                        << fixture << c.tags << c.expected;
            }
        }
    }

    // Whichever family a file is of, what it holds reads as a user would
    // read it.
    void readsRealWorldSpellings()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QVariantMap, tags);
        QFETCH(QVariantMap, expected);
        // The data tag holds both the format and the case name, which makes each file name unique
        // in the shared folder.
        const QString path = AudioFixtures::make(fixture,
                                                 dir.path(),
                                                 QStringLiteral("spelling-") +
                                                     QString::fromUtf8(QTest::currentDataTag()),
                                                 tags);
        QVERIFY(!path.isEmpty());
        const std::unique_ptr<Tags> read = load(path);
        QVERIFY(read);
        // Only the keys in expected are checked, so each case states just the properties it is
        // about.
        compareTags(read.get(), expected);
    }

    void roundTrip_data() { AudioFixtures::addFormatRows(); }

    // Load, change everything through a fix, save, load again: every property
    // reads back as written, the audio is untouched and so is what the fix
    // had no business with. Then a save that changes nothing changes nothing.
    void roundTrip()
    {
        QFETCH(AudioFixtures::Format, fixture);
        // Title and track count start different from what the save writes, so a save that wrote
        // nothing would fail.
        QVariantMap initial = fullTags();
        initial.insert(QStringLiteral("title"), QStringLiteral("Old Title"));
        initial.insert(QStringLiteral("trackCount"), 9);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("trip-") + AudioFixtures::getName(fixture),
                                initial,
                                {{3, oldFront}, {4, back}});
        QVERIFY(!path.isEmpty());
        // Hash of the audio alone, taken before any save and compared after each one.
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        QVERIFY(!audio.isEmpty());
        const bool tagged = fixture != AudioFixtures::Mp3NoTag;

        Track track;
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());

        QObject owner;
        Album album;
        album.setTitle(QStringLiteral("Nëw Album"));
        album.setArtists({makeArtist(QStringLiteral("Nëw Album Artist"),
                                     QStringLiteral("Album Artist, New"),
                                     &owner)},
                         QStringLiteral("Nëw Album Artist"));
        // Read back as the single string "Rock; Pop", as the expected record shows.
        album.setGenres({QStringLiteral("Rock"), QStringLiteral("Pop")});
        album.setYear(1999);
        album.setTrackCount(14);
        album.setDiskCount(4);
        album.setCompilation(true);
        album.setCoverArt(CoverArt::fromBytes(newFront, true));

        // The Fix proposes values from the album set next and from its own fields.
        Fix fix(&track);
        fix.setAlbum(&album);
        fix.setArtists(
            {makeArtist(QStringLiteral("Nëw Ärtist"), QStringLiteral("Artist, New"), &owner)});
        fix.setComposer(
            makeArtist(QStringLiteral("Nëw Composer"), QStringLiteral("Composer, New"), &owner));
        fix.title = QStringLiteral("Nëw Title ☃");
        fix.trackNumber = 7;
        fix.diskNumber = 3;
        fix.lyrics = QStringLiteral("Nëw lyrics\nline two");
        // The user's edits win over what the album says, in every family.
        fix.getTag(QLatin1String(Tags::COMPILATION))->setCustomValue(false);
        // Overrides the sort name from makeArtist, so "Composer, Custom" is expected instead of
        // "Composer, New".
        fix.getTag(QLatin1String(Tags::COMPOSER_SORT))
            ->setCustomValue(QStringLiteral("Composer, Custom"));

        // The audio hash must match after the save: only tags may change.
        QVERIFY(GenericFormat::save(path, &fix).isDone());
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);

        const std::unique_ptr<Tags> saved = load(path);
        QVERIFY(saved);
        // Track count 14 and disk count 4 come from the album, not from the file's 9, while track
        // number 7 and disk number 3 come from the Fix's own fields.
        compareTags(saved.get(),
                    {
                        {QStringLiteral("title"), QStringLiteral("Nëw Title ☃")},
                        {QStringLiteral("artistString"), QStringLiteral("Nëw Ärtist")},
                        {QStringLiteral("artistSort"), QStringLiteral("Artist, New")},
                        {QStringLiteral("albumString"), QStringLiteral("Nëw Album")},
                        {QStringLiteral("albumArtist"), QStringLiteral("Nëw Album Artist")},
                        {QStringLiteral("albumArtistSort"), QStringLiteral("Album Artist, New")},
                        {QStringLiteral("composer"), QStringLiteral("Nëw Composer")},
                        {QStringLiteral("composerSort"), QStringLiteral("Composer, Custom")},
                        {QStringLiteral("genre"), QStringLiteral("Rock; Pop")},
                        {QStringLiteral("lyrics"), QStringLiteral("Nëw lyrics\nline two")},
                        {QStringLiteral("trackNumber"), 7},
                        {QStringLiteral("trackCount"), 14},
                        {QStringLiteral("diskNumber"), 3},
                        {QStringLiteral("diskCount"), 4},
                        {QStringLiteral("year"), 1999},
                        {QStringLiteral("compilation"), false},
                        // Untouched by the fix.
                        {QStringLiteral("comment"),
                         tagged ? initial.value(QStringLiteral("comment")) : QVariant(QString())},
                    });
        // The new front replaces the old one as the cover.
        QCOMPARE(CoverUtils::getBytesFromTags(path), newFront);
        const QVector<Picture> pictures = AudioFixtures::getPictures(path);
        if (tagged) {
            QCOMPARE(rawProperty(path, "COPYRIGHT"), QStringLiteral("© Nobody"));
            // The back picture the Fix never touched is still there, found by its bytes.
            QVERIFY2(hasPicture(pictures, back), qPrintable(describe(pictures)));
        }
        // In every family, including the untagged one, the old front cover must be gone.
        QVERIFY2(!hasPicture(pictures, oldFront), qPrintable(describe(pictures)));

        // Nothing differs from the file now, so nothing may change.
        const QVariantMap before = recordValues(saved.get());
        const QStringList fieldsBefore = AudioFixtures::getProperties(path);
        const QVector<Picture> picturesBefore = AudioFixtures::getPictures(path);
        Track again;
        again.setTags(GenericFormat::load(path));
        Fix unchanged(&again);
        // A fix proposes disk 1 unless told otherwise; this one has no opinion.
        unchanged.diskNumber = 0;
        // Every tag must be unmodified before saving; the message names the first tag that is not.
        for (Tag *tag : unchanged.getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        QVERIFY(GenericFormat::save(path, &unchanged).isDone());
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
        const std::unique_ptr<Tags> resaved = load(path);
        QVERIFY(resaved);
        compareTags(resaved.get(), before);
        // The same keys before and after mean the save neither added nor dropped a field.
        QCOMPARE(AudioFixtures::getProperties(path), fieldsBefore);
        QCOMPARE(AudioFixtures::getPictures(path).size(), picturesBefore.size());
        QCOMPARE(CoverUtils::getBytesFromTags(path), newFront);
        if (tagged)
            QCOMPARE(rawProperty(path, "COPYRIGHT"), QStringLiteral("© Nobody"));
    }

    void legacyTagBehindAMainTag_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        // Exactly the formats addLegacyTag has a case for, so every row can add its legacy tag.
        for (const AudioFixtures::Format fixture : {AudioFixtures::Mp3NoTag,
                                                    AudioFixtures::TrueAudio,
                                                    AudioFixtures::MonkeysAudio,
                                                    AudioFixtures::WavPack,
                                                    AudioFixtures::Musepack,
                                                    AudioFixtures::Flac,
                                                    AudioFixtures::Wav})
            QTest::addRow("%s", qPrintable(AudioFixtures::getName(fixture))) << fixture;
    }

    // What is read from an older tag (ID3v1, RIFF INFO) behind a main tag
    // that lacks it is still there after a save that changes something else.
    void legacyTagBehindAMainTag()
    {
        QFETCH(AudioFixtures::Format, fixture);
        // Made with the default tags, after which addLegacyTag writes its own.
        const QString path = AudioFixtures::make(
            fixture, dir.path(), QStringLiteral("legacy-") + AudioFixtures::getName(fixture));
        QVERIFY(!path.isEmpty());
        QVERIFY(addLegacyTag(fixture, path));
        const QVariantMap old{
            {QStringLiteral("title"), QStringLiteral("Old Title")},
            {QStringLiteral("artistString"), QStringLiteral("Old Artist")},
            {QStringLiteral("albumString"), QStringLiteral("Old Album")},
            {QStringLiteral("year"), 1987},
            {QStringLiteral("trackNumber"), 3},
            {QStringLiteral("genre"), QStringLiteral("Rock")},
            {QStringLiteral("comment"), QStringLiteral("Old comment")},
        };
        Track track;
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());
        // Right after the load, these values can only have come from the legacy tag.
        compareTags(track.getTags(), old);

        Fix fix(&track);
        // Only the composer changes, so everything else must come through the save from the legacy
        // tag.
        fix.getTag(QLatin1String(Tags::COMPOSER))->setCustomValue(QStringLiteral("Composer"));
        QVERIFY(GenericFormat::save(path, &fix).isDone());
        const std::unique_ptr<Tags> saved = load(path);
        QVERIFY(saved);
        QVariantMap expected = old;
        expected.insert(QStringLiteral("composer"), QStringLiteral("Composer"));
        // The old values plus the composer: nothing was lost from the legacy tag.
        compareTags(saved.get(), expected);
    }

    void refusedSaveLeavesTheFileAlone_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // Each format gets the three refusals that need a real music file.
        for (const AudioFixtures::Format fixture : AudioFixtures::getFormats()) {
            const QString format = AudioFixtures::getName(fixture);
            QTest::addRow("oversized cover, %s", qPrintable(format))
                << Refusal::OversizedCover << fixture << QString() << QByteArray();
            QTest::addRow("full disk, %s", qPrintable(format))
                << Refusal::FullDisk << fixture << QString() << QByteArray();
            QTest::addRow("file size limit, %s", qPrintable(format))
                << Refusal::FileSizeLimit << fixture << QString() << QByteArray();
        }
        // Read-only is tested with one format only.
        QTest::addRow("read-only file")
            << Refusal::ReadOnly << AudioFixtures::Flac << QString() << QByteArray();

        // 16384 bytes from a fixed-seed linear congruential sequence, keeping the top byte of each
        // step, so the noise is the same on every run.
        QByteArray noise;
        quint32 seed = 12345;
        for (int i = 0; i < 16384; ++i) {
            seed = seed * 1664525u + 1013904223u;
            noise.append(static_cast<char>(seed >> 24));
        }
        // 18 bytes repeated 200 times, 3600 bytes of plain text.
        const QByteArray text = QByteArray("Not music at all.\n").repeated(200);
        const struct
        {
            const char *name;
            QByteArray content;
        } notMusic[] = {
            {"notes.mp3", text},
            {"notes.flac", text},
            {"notes.m4a", text},
            {"README", text},
            {"noise.ogg", noise},
            {"noise.wma", noise},
            {"noise.ape", noise},
            {"empty.mp3", QByteArray()},
            {"empty.flac", QByteArray()},
            {"empty.m4a", QByteArray()},
        };
        // Each row writes content under the given name. Most names claim a format by suffix that
        // the bytes do not match, and README has no suffix at all.
        for (const auto &file : notMusic)
            QTest::addRow("not music, %s", file.name)
                << Refusal::NotMusic << AudioFixtures::Mp3NoTag << QString::fromLatin1(file.name)
                << file.content;

        // The space in "named pipe" becomes a hyphen in the path, and "missing" creates nothing at
        // all.
        for (const char *kind : {"missing", "directory", "named pipe"})
            QTest::addRow("not a file, %s", kind) << Refusal::NotAFile << AudioFixtures::Mp3NoTag
                                                  << QString::fromLatin1(kind) << QByteArray();
    }

    // Whatever keeps a save from working, it is refused before the file is
    // touched: not a byte, nor its permissions, nor its kind change.
    void refusedSaveLeavesTheFileAlone()
    {
        QFETCH(Refusal, refusal);
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString rowName = QString::fromUtf8(QTest::currentDataTag());
        QString path;
        QByteArray cover;
        QString mounted;
        // The guard runs on every exit, including QVERIFY failures and QSKIP, so a mounted file
        // system is always unmounted.
        const auto unmount = qScopeGuard([&] {
            if (!mounted.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {mounted});
        });
        switch (refusal) {
        case Refusal::NotMusic:
            // The bad- prefix keeps these files apart from fixture files of the same name.
            path = dir.filePath(QStringLiteral("bad-") + name);
            QVERIFY(writeFile(path, content));
            break;
        case Refusal::NotAFile:
            // For example, "named pipe" becomes named-pipe.mp3 in the folder.
            path = dir.filePath(QString(name).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                QStringLiteral(".mp3"));
            if (name == QLatin1String("directory"))
                QVERIFY(QDir().mkdir(path));
            // Opening a pipe for reading would wait for a writer forever.
            else if (name == QLatin1String("named pipe"))
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        default:
            // Every other refusal starts from a real file, named by the row, with a front cover.
            path = AudioFixtures::make(fixture, dir.path(), rowName, fullTags(), {{3, oldFront}});
            QVERIFY(!path.isEmpty());
        }
        switch (refusal) {
        case Refusal::OversizedCover:
            // A real JPEG with padding after its end, as some programs leave
            // it: a FLAC metadata block ends at 16 MiB, and common players
            // give up on an APE tag of that size.
            cover = newFront + QByteArray(17 * 1024 * 1024, '\0');
            break;
        case Refusal::FullDisk: {
            const QString disk = dir.filePath(rowName + QStringLiteral(" disk"));
            QVERIFY(QDir().mkpath(disk));
            // A 4 MiB tmpfs, so filling it leaves the rest of the system alone.
            if (QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"),
                                   QStringLiteral("tmpfs"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("size=4m"),
                                   QStringLiteral("tmpfs"),
                                   disk}) != 0)
                QSKIP("A small file system of its own needs the right to mount one");
            // Set only after a successful mount, so the guard never unmounts what this row did not
            // mount.
            mounted = disk;
            const QString moved = disk + QLatin1Char('/') + QFileInfo(path).fileName();
            QVERIFY(QFile::copy(path, moved));
            path = moved;
            // Leaves 16 KiB free; the cover below is padded by 256 KiB, so the save needs far more
            // room than is left.
            QVERIFY(fillDisk(disk, 16 * 1024));
            cover = newFront + QByteArray(256 * 1024, '\0');
            break;
        }
        case Refusal::FileSizeLimit:
            // The limit is the file's size plus 16 KiB, and the cover alone grows the file by more
            // than 256 KiB, so a write past the limit fails.
            cover = newFront + QByteArray(256 * 1024, '\0');
            break;
        case Refusal::ReadOnly:
            // Also when the program runs with the rights to write it anyway.
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            break;
        default:
            break;
        }
        // Taken after all setup, including the chmod, so only what the save itself did can change
        // the description.
        const QString before = describeFile(path);

        const bool music = refusal != Refusal::NotMusic && refusal != Refusal::NotAFile;
        Track track;
        track.setTags(GenericFormat::load(path));
        // Load must fail exactly for the non-music rows and work for all others.
        QCOMPARE(track.getTags() != nullptr, music);
        if (!music) {
            QVERIFY(CoverUtils::getBytesFromTags(path).isEmpty());
            QVERIFY(CoverUtils::getImage(path).isNull());
            // An empty Tags lets a Fix be built over a file that could not be loaded.
            track.setTags(new Tags);
        }
        Fix fix(&track);
        fix.title = QStringLiteral("Something Else");
        // Only the three rows with a padded cover change the cover; the others change just the
        // title.
        if (!cover.isEmpty())
            fix.getTag(QLatin1String(Tags::COVER_ART))->setCustomValue(cover);
        bool refused = false;
        if (refusal == Refusal::FileSizeLimit)
            QVERIFY(
                saveWithFileSizeLimit(path, &fix, QFileInfo(path).size() + 16 * 1024, &refused));
        else
            refused = !GenericFormat::save(path, &fix).isDone();
        QVERIFY(refused);
        // Content, permissions and kind must all be exactly as before the save.
        QCOMPARE(describeFile(path), before);
    }

    void truncated_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<double>("kept");
        for (const AudioFixtures::Format fixture : AudioFixtures::getFormats()) {
            // Every format is cut to 2% and to 50%; rows are named like "cut to 50%".
            for (const double kept : {0.02, 0.5}) {
                QTest::addRow("%s cut to %d%%",
                              qPrintable(AudioFixtures::getName(fixture)),
                              qRound(kept * 100))
                    << fixture << kept;
            }
        }
    }

    // A cut-off file may or may not still be readable. Either way nothing
    // crashes; a save either works and reads back, or is refused and leaves
    // the file as it was.
    void truncated()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(double, kept);
        const QString path = AudioFixtures::make(fixture,
                                                 dir.path(),
                                                 QStringLiteral("cut-%1-%2")
                                                     .arg(AudioFixtures::getName(fixture))
                                                     .arg(qRound(kept * 100)),
                                                 fullTags(),
                                                 {{3, newFront}});
        QVERIFY(!path.isEmpty());
        const QByteArray whole = fileBytes(path);
        // For example, a 100000-byte file with kept 0.5 keeps its first 50000 bytes.
        const QByteArray cut = whole.left(qRound(whole.size() * kept));
        QVERIFY(writeFile(path, cut));

        // The result only decides whether the Track gets a fresh load or an empty Tags.
        const std::unique_ptr<Tags> tags = load(path);
        // The image is not used; the call must only finish without crashing on a cut file.
        CoverUtils::getImage(path);
        Track track;
        // Loads a second time because tags still owns the first result.
        track.setTags(tags ? GenericFormat::load(path) : new Tags);
        Fix fix(&track);
        fix.title = QStringLiteral("Cut Title");
        if (!GenericFormat::save(path, &fix).isDone()) {
            // A refused save must leave the cut bytes exactly as they were.
            QCOMPARE(fileBytes(path), cut);
        } else {
            const std::unique_ptr<Tags> saved = load(path);
            QVERIFY(saved);
            // A save that reports done must read back with the new title.
            QCOMPARE(saved->title, QStringLiteral("Cut Title"));
        }
    }

    void notAnImageLeavesTheCover_data() { AudioFixtures::addFormatRows(); }

    // Bytes that are no picture are not embedded: they would replace a real
    // front cover with one that no player can show.
    void notAnImageLeavesTheCover()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("no-image-") + AudioFixtures::getName(fixture),
                                fullTags(),
                                {{3, oldFront}});
        QVERIFY(!path.isEmpty());
        Track track;
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());
        Fix fix(&track);
        fix.title = QStringLiteral("Something Else");
        // HTML bytes, not an image, offered as the new front cover.
        fix.getTag(QLatin1String(Tags::COVER_ART))
            ->setCustomValue(QByteArray("<html><body>Not found</body></html>"));
        // The save still reports done, because the title change is written.
        QVERIFY(GenericFormat::save(path, &fix).isDone());

        const std::unique_ptr<Tags> saved = load(path);
        QVERIFY(saved);
        QCOMPARE(saved->title, QStringLiteral("Something Else"));
        // The untagged fixture had no cover to keep; every other format keeps oldFront.
        QCOMPARE(CoverUtils::getBytesFromTags(path),
                 fixture == AudioFixtures::Mp3NoTag ? QByteArray() : oldFront);
    }

    void emptyCoverRemovesTheCover_data() { AudioFixtures::addFormatRows(); }

    // An undo takes back a cover an apply added to a file that had none.
    void emptyCoverRemovesTheCover()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("no-cover-") + AudioFixtures::getName(fixture),
                                fullTags(),
                                {{3, oldFront}});
        QVERIFY(!path.isEmpty());
        // The property keys before the save, to show that removing the cover touched nothing else.
        const QStringList before = AudioFixtures::getProperties(path);
        TagChanges changes;
        // The only change is the cover, set to an empty byte array.
        changes.setCover(true, QByteArray());
        // The overload that takes a TagChanges, here with a null third argument.
        QVERIFY(GenericFormat::save(path, changes, nullptr).isDone());

        // The file had only its front picture, so no picture may remain.
        QVERIFY(AudioFixtures::getPictures(path).isEmpty());
        QVERIFY(CoverUtils::getBytesFromTags(path).isEmpty());
        QCOMPARE(AudioFixtures::getProperties(path), before);
    }

    void largeCoverIsDescribedNotDecoded_data() { coverFormatRows(); }

    // A fix set up from a file with a large cover keeps what the review shows
    // (dimensions, kind, size) and no picture: neither the bytes nor a decoded
    // image stays with the track, which for thousands of tracks would fill
    // the memory. The picture is decoded when shown, at the size shown.
    void largeCoverIsDescribedNotDecoded()
    {
        QFETCH(AudioFixtures::Format, fixture);
        // 1000×1000 red JPEG, large enough that keeping its bytes or pixels per track would
        // matter.
        const QByteArray large = AudioFixtures::makeImage(1000, 1000, Qt::red);
        Track track;
        const QString path = loadWithCover(&track, fixture, QStringLiteral("large-"), large);
        QVERIFY(!path.isEmpty());
        Fix fix(&track);
        Tag *tag = fix.getTag(QLatin1String(Tags::COVER_ART));
        QVERIFY(tag);
        // The old value must be a CoverArt that only describes the file's cover.
        const QVariant old = tag->getOldValue();
        QCOMPARE(old.userType(), qMetaTypeId<CoverArt>());
        const CoverArt cover = old.value<CoverArt>();
        QVERIFY(!cover.hasBytes());
        QVERIFY(!cover.hasImage());
        QCOMPARE(cover.getSize(), QSize(1000, 1000));
        QCOMPARE(cover.getMimeType(), QStringLiteral("image/jpeg"));
        // The described size is that of the embedded bytes.
        QCOMPARE(cover.getByteSize(), qint64(large.size()));

        // Decoded only now, and at the size asked for.
        const QImage shown = cover.toImage(QSize(120, 120));
        QCOMPARE(shown.size(), QSize(120, 120));
        const QColor middle = shown.pixelColor(60, 60);
        // The thresholds allow for JPEG loss while still telling red from the other fixture
        // colours.
        QVERIFY2(middle.red() > 200 && middle.green() < 60, qPrintable(middle.name()));
        // Without an album nothing is proposed, so nothing would be written.
        QCOMPARE(tag->getStatus(), Tag::Removed);
    }

    void proposedCoverCarriesItsBytes_data() { coverFormatRows(); }

    // Only a cover about to be written comes with its bytes; the file's own
    // cover stays described, and the save embeds exactly the proposed bytes.
    void proposedCoverCarriesItsBytes()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QByteArray proposed = AudioFixtures::makeImage(1000, 1000, Qt::green);
        Track track;
        const QString path = loadWithCover(&track, fixture, QStringLiteral("proposed-"), oldFront);
        QVERIFY(!path.isEmpty());
        Fix fix(&track);
        // Run hands out the album by name.
        Album *album = run->album(QStringLiteral("proposed-cover"));
        album->setCoverArt(CoverArt::fromBytes(proposed, true));
        fix.setAlbum(album);

        Tag *tag = fix.getTag(QLatin1String(Tags::COVER_ART));
        // The file's own cover, oldFront at 160×160, stays described, without bytes.
        QVERIFY(!tag->getOldValue().value<CoverArt>().hasBytes());
        QCOMPARE(tag->getOldValue().value<CoverArt>().getSize(), QSize(160, 160));
        const CoverArt cover = tag->getValue().value<CoverArt>();
        // The proposed cover carries exactly its bytes but no decoded image.
        QCOMPARE(cover.getBytes(), proposed);
        QVERIFY(!cover.hasImage());
        QCOMPARE(cover.getSize(), QSize(1000, 1000));
        QCOMPARE(tag->getStatus(), Tag::Changed);

        QVERIFY(GenericFormat::save(path, &fix).isDone());
        // The embedded bytes are the proposed ones, not re-encoded.
        QCOMPARE(CoverUtils::getBytesFromTags(path), proposed);
    }

    void fileNames_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spelling");

        const QString accents = QStringLiteral("Café Déjà Vu");
        // Quotes, backquotes and $HOME would all be altered if any step passed the name through a
        // shell.
        QTest::addRow("spaces and quotes")
            << AudioFixtures::Mp3Id3v24 << "it's a \"quoted\" `song` $HOME"
            << "it's a \"quoted\" `song` $HOME";
        QTest::addRow("precomposed accents") << AudioFixtures::Flac << accents << accents;
        // Accents as decomposed code points, the same in the name and the path.
        QTest::addRow("decomposed accents")
            << AudioFixtures::M4a << accents.normalized(QString::NormalizationForm_D)
            << accents.normalized(QString::NormalizationForm_D);
        // How a path from another source may spell a decomposed name.
        QTest::addRow("decomposed name, precomposed path")
            << AudioFixtures::OggVorbis << accents.normalized(QString::NormalizationForm_D)
            << accents;
        // The file is made under one normalization and opened by the other.
        QTest::addRow("precomposed name, decomposed path")
            << AudioFixtures::WavPack << accents
            << accents.normalized(QString::NormalizationForm_D);
        // Characters outside the Basic Multilingual Plane, such as the emoji, take surrogate pairs
        // in QString.
        QTest::addRow("cjk and emoji") << AudioFixtures::Wma << QStringLiteral("東京事変 🎵 閃光")
                                       << QStringLiteral("東京事変 🎵 閃光");
    }

    void fileNames()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QString, name);
        QFETCH(QString, spelling);
        // Each row gets its own folder, so the count at the end sees only this row's file.
        const QDir folder(dir.filePath(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString made =
            AudioFixtures::make(fixture, folder.path(), name, fullTags(), {{3, oldFront}});
        QVERIFY(!made.isEmpty());
        // The path may differ from made in Unicode normalization. Loading and saving through it
        // must still reach the file that was made.
        const QString path =
            folder.filePath(spelling + QLatin1Char('.') + AudioFixtures::getSuffix(fixture));

        Track track;
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());
        QCOMPARE(track.getTags()->title, fullTags().value(QStringLiteral("title")).toString());
        QCOMPARE(CoverUtils::getBytesFromTags(path), oldFront);

        Fix fix(&track);
        fix.title = QStringLiteral("Renamed");
        // Hashed through made, the name the file was actually created under.
        const QByteArray audio = AudioFixtures::getAudioHash(made);
        QVERIFY(!audio.isEmpty());
        QVERIFY(GenericFormat::save(path, &fix).isDone());
        QCOMPARE(AudioFixtures::getAudioHash(made), audio);
        const std::unique_ptr<Tags> saved = load(made);
        QVERIFY(saved);
        QCOMPARE(saved->title, QStringLiteral("Renamed"));
        // Written in place, not beside the file under another spelling.
        QCOMPARE(folder.entryList(QDir::Files).size(), 1);
    }
};

// Builds main with a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestGenericFormat)
#include "tst_genericformat.moc"
