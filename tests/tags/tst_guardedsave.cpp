#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "support/filebytes.h"
#include "tagfile/guardedsave.h"
#include "tags/genericformat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The one field a damaged file gets wrong, as found in real collections.
enum class Damage {
    AsfHeaderSize,
    AsfHeaderSizeBeyondFile,
    AsfHeaderSizeOfFile,
    AsfStreamPropertiesSize,
    AsfTitleLength,
    Mp4FreeAfterIlstSize,
    Mp4MoovOneTooLargeAndItemSize,
};

const QByteArray asfStreamPropertiesGuid = QByteArray::fromHex("9107DCB7B7A9CF118EE600C00C205365");
const QByteArray asfContentDescriptionGuid =
    QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C");

void putLe64(QByteArray *bytes, int offset, quint64 value)
{
    qToLittleEndian(value, reinterpret_cast<uchar *>(bytes->data() + offset));
}

void putBe32(QByteArray *bytes, int offset, quint32 value)
{
    qToBigEndian(value, reinterpret_cast<uchar *>(bytes->data() + offset));
}

quint32 be32(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + offset));
}

// The start of the MP4 atom of this type, taken from where its type is
// spelled with a plausible size before it; -1 when there is none.
int findAtom(const QByteArray &bytes, const char *type, int from = 0)
{
    for (int at = bytes.indexOf(type, from + 4); at >= 4; at = bytes.indexOf(type, at + 1)) {
        const quint32 size = be32(bytes, at - 4);
        if (size >= 8 && at - 4 + qint64(size) <= bytes.size())
            return at - 4;
    }
    return -1;
}

int findTopLevelAtom(const QByteArray &bytes, const char *type)
{
    for (int at = 0; at + 8 <= bytes.size();) {
        const quint32 size = be32(bytes, at);
        if (bytes.mid(at + 4, 4) == type)
            return at;
        if (size < 8)
            return -1;
        at += int(size);
    }
    return -1;
}

// Changes the one field; false when the file lacks it.
bool damage(QByteArray *bytes, Damage kind, quint64 value)
{
    switch (kind) {
    case Damage::AsfHeaderSize:
        putLe64(bytes, 16, value);
        return true;
    case Damage::AsfHeaderSizeBeyondFile:
        putLe64(bytes, 16, (quint64(1) << 50) + quint64(bytes->size()));
        return true;
    case Damage::AsfHeaderSizeOfFile:
        putLe64(bytes, 16, quint64(bytes->size()));
        return true;
    case Damage::AsfStreamPropertiesSize: {
        const int at = bytes->indexOf(asfStreamPropertiesGuid);
        if (at < 0)
            return false;
        putLe64(bytes, at + 16, value);
        return true;
    }
    case Damage::AsfTitleLength: {
        const int at = bytes->indexOf(asfContentDescriptionGuid);
        if (at < 0)
            return false;
        qToLittleEndian(quint16(value), reinterpret_cast<uchar *>(bytes->data() + at + 24));
        return true;
    }
    case Damage::Mp4FreeAfterIlstSize: {
        const int ilst = findAtom(*bytes, "ilst");
        if (ilst < 0)
            return false;
        const int next = ilst + int(be32(*bytes, ilst));
        if (bytes->mid(next + 4, 4) != "free")
            return false;
        putBe32(bytes, next, quint32(value));
        return true;
    }
    case Damage::Mp4MoovOneTooLargeAndItemSize: {
        const int moov = findTopLevelAtom(*bytes, "moov");
        const int ilst = findAtom(*bytes, "ilst");
        if (moov < 0 || ilst < 0)
            return false;
        putBe32(bytes, moov, be32(*bytes, moov) + 1);
        putBe32(bytes, ilst + 8, quint32(value));
        return true;
    }
    }
    return false;
}

// An ID3v2 frame as a writer leaves it: its name, its flags and its body,
// with the size the version spells (syncsafe from 2.4 on) unless size is
// given.
QByteArray id3Frame(int version, const QByteArray &id, const QByteArray &body, int size = -1)
{
    const quint32 length = size < 0 ? quint32(body.size()) : quint32(size);
    QByteArray frame = id;
    uchar bytes[4];
    if (version == 4) {
        const quint32 safe = (length & 0x7f) | ((length & 0x3f80) << 1) |
                             ((length & 0x1fc000) << 2) | ((length & 0xfe00000) << 3);
        qToBigEndian(safe, bytes);
    } else {
        qToBigEndian(length, bytes);
    }
    frame.append(reinterpret_cast<const char *>(bytes), 4);
    frame.append(2, '\0');
    return frame + body;
}

// The file's ID3v2 tag replaced by one of these frames and some padding.
bool replaceId3v2(QByteArray *file, int version, const QByteArray &frames)
{
    if (!file->startsWith("ID3"))
        return false;
    const auto *h = reinterpret_cast<const uchar *>(file->constData() + 6);
    const int old = 10 + ((h[0] << 21) | (h[1] << 14) | (h[2] << 7) | h[3]);
    const int size = frames.size() + 256;
    QByteArray tag("ID3");
    tag.append(char(version)).append('\0').append('\0');
    tag.append(char((size >> 21) & 0x7f))
        .append(char((size >> 14) & 0x7f))
        .append(char((size >> 7) & 0x7f))
        .append(char(size & 0x7f));
    tag += frames + QByteArray(256, '\0');
    file->replace(0, old, tag);
    return true;
}

// Text frames in Latin-1, a comment frame, a popularimeter.
QByteArray text(const char *value)
{
    return QByteArray(1, '\0') + value;
}
QByteArray comment(const char *description, const char *value)
{
    return QByteArray(1, '\0') + "eng" + description + QByteArray(1, '\0') + value;
}
QByteArray popularimeter()
{
    return QByteArray("rater@example.com") + QByteArray(1, '\0') + char(196) +
           QByteArray::fromHex("00000005");
}

// The hidden copies and backups a save leaves only while it runs.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral(".*.sorvanel-*")},
                                  QDir::Files | QDir::Hidden);
}

bool isDead(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestGuardedSave : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Why the last save of saveTitle() was refused; empty when it was done.
    QString saveError;

    QString make(AudioFixtures::Format fixture, const QString &name)
    {
        return AudioFixtures::make(fixture,
                                   dir.path(),
                                   name,
                                   {{QStringLiteral("title"), QStringLiteral("Old Title")},
                                    {QStringLiteral("artistString"), QStringLiteral("Artist")}});
    }

    // Saves a new title; true when the save worked.
    bool saveTitle(const QString &path, const QString &title)
    {
        Track track;
        track.setTags(GenericFormat::load(path));
        if (!track.getTags())
            track.setTags(new Tags);
        Fix fix(&track);
        fix.title = title;
        const SaveResult result = GenericFormat::save(path, &fix);
        saveError = result.reason();
        return result.isDone();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QFileInfo(GuardedSave::helperPath()).isExecutable());
    }

    void cleanup() { GuardedSave::setTimeLimit(0); }

    void everyFamilySaves_data() { AudioFixtures::addFormatRows(); }

    // Through the helper, the check and the write in place: the new title
    // reads back, the audio is the same and the file the same file.
    void everyFamilySaves()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            make(fixture, QStringLiteral("saves-") + AudioFixtures::getName(fixture));
        QVERIFY(!path.isEmpty());
        const QString link = path + QStringLiteral(".link");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) ==
                0);
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QByteArray name = QFile::encodeName(path);
        const QByteArray attribute("a value the user's tools set");
        const bool hasAttributes = ::setxattr(name.constData(),
                                              "user.sorvanel.test",
                                              attribute.constData(),
                                              size_t(attribute.size()),
                                              0) == 0;
        struct stat before
        {
        };
        QCOMPARE(::stat(name.constData(), &before), 0);
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        const QString artist = std::unique_ptr<Tags>(GenericFormat::load(path))->getArtistString();

        QVERIFY2(saveTitle(path, QStringLiteral("Nëw Title")), qPrintable(saveError));
        QVERIFY(saveError.isEmpty());

        const std::unique_ptr<Tags> saved(GenericFormat::load(path));
        QVERIFY(saved);
        QCOMPARE(saved->title, QStringLiteral("Nëw Title"));
        // Untouched, whatever the fixture could hold.
        QCOMPARE(saved->getArtistString(), artist);
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
        struct stat after
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        // Hard links still share the file, which keeps its permissions.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(FileBytes::read(link), FileBytes::read(path));
        if (hasAttributes) {
            char value[64] = {};
            const ssize_t length =
                ::getxattr(name.constData(), "user.sorvanel.test", value, sizeof value);
            QCOMPARE(QByteArray(value, int(length)), attribute);
        }
        QCOMPARE(leftovers(dir.path()), QStringList());
    }

    void everythingElseIsKept_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("frames");
        // Frames the file must still hold after the save, by TagLib's names;
        // none when the save must be refused, with this message.
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("message");
        const QByteArray title = id3Frame(4, "TIT2", text("Old Title"));
        // Some encoders leave a field they have nothing for as a frame of
        // size 0, which stops TagLib's reading of the tag.
        QTest::addRow("ID3v2.4, empty first frame")
            << AudioFixtures::Mp3Id3v24 << 4
            << id3Frame(4, "TENC", {}) + id3Frame(4, "TCOM", text("Composer")) +
                   id3Frame(4, "COMM", comment("", "A note")) +
                   id3Frame(4, "POPM", popularimeter()) + title
            << QStringList{QStringLiteral("COMM"),
                           QStringLiteral("POPM"),
                           QStringLiteral("TCOM"),
                           QStringLiteral("TIT2")}
            << QString();
        QTest::addRow("ID3v2.3, empty frame between others")
            << AudioFixtures::Mp3Id3v23 << 3
            << id3Frame(3, "TIT2", text("Old Title")) + id3Frame(3, "TENC", {}) +
                   id3Frame(3, "TCMP", text("1")) +
                   id3Frame(3, "COMM", comment("iTunNORM", " 0000021A 00000236"))
            << QStringList{QStringLiteral("COMM"), QStringLiteral("TCMP"), QStringLiteral("TIT2")}
            << QString();
        // TagLib writes a numbered genre back in its own spelling.
        QTest::addRow("ID3v2.3, numbered genre")
            << AudioFixtures::Mp3Id3v23 << 3
            << id3Frame(3, "TIT2", text("Old Title")) + id3Frame(3, "TCON", text("(17)Rock"))
            << QStringList{QStringLiteral("TCON"), QStringLiteral("TIT2")} << QString();
        // TagLib writes version 2.3's people list and a whole date found in
        // a 2.3 tag in its own way: the same people, the same date.
        QTest::addRow("ID3v2.3, people list and a whole date")
            << AudioFixtures::Mp3Id3v23 << 3
            << id3Frame(3, "TIT2", text("Old Title")) +
                   id3Frame(3, "IPLS", text("producer") + QByteArray(1, '\0') + "Someone") +
                   id3Frame(3, "TDRC", text("1995-10-03T12:00"))
            << QStringList{QStringLiteral("TDRC"), QStringLiteral("TIPL"), QStringLiteral("TIT2")}
            << QString();
        // A frame TagLib cannot take, with a size that leads past it: what
        // follows it would be lost, so the file stays as it is.
        QTest::addRow("ID3v2.3, frame with a broken name")
            << AudioFixtures::Mp3Id3v23 << 3
            << id3Frame(3, "TIT2", text("Old Title")) + id3Frame(3, "TEN\x01", text("enc")) +
                   id3Frame(3, "COMM", comment("iTunNORM", " 0000021A 00000236")) +
                   id3Frame(3, "TCMP", text("1"))
            << QStringList()
            << QStringLiteral("the save would drop 3 ID3v2 frames: COMM:eng:iTunNORM, "
                              "TCMP, TEN%01");
    }

    // A save changes the title and nothing else, or is refused with what it
    // would have lost; the file is then byte for byte as it was.
    void everythingElseIsKept()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(int, version);
        QFETCH(QByteArray, frames);
        QFETCH(QStringList, kept);
        QFETCH(QString, message);
        const QString path =
            make(fixture, QStringLiteral("kept-") + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(!path.isEmpty());
        QByteArray bytes = FileBytes::read(path);
        QVERIFY(replaceId3v2(&bytes, version, frames));
        QVERIFY(FileBytes::write(path, bytes));
        const QByteArray audio = AudioFixtures::getAudioHash(path);

        if (kept.isEmpty()) {
            QVERIFY(!saveTitle(path, QStringLiteral("New Title")));
            QCOMPARE(saveError, message);
            QCOMPARE(FileBytes::read(path), bytes);
            return;
        }
        QVERIFY2(saveTitle(path, QStringLiteral("New Title")), qPrintable(saveError));
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        QVERIFY(file.hasID3v2Tag());
        QStringList names;
        for (const auto &entry : file.ID3v2Tag()->frameListMap())
            names << QString::fromLatin1(entry.first.data(), int(entry.first.size()));
        for (const QString &name : qAsConst(kept))
            QVERIFY2(names.contains(name), qPrintable(name));
        QCOMPARE(QString::fromStdWString(file.ID3v2Tag()->title().toWString()),
                 QStringLiteral("New Title"));
        const TagLib::PropertyMap properties = file.ID3v2Tag()->properties();
        if (kept.contains(QStringLiteral("TCOM")))
            QCOMPARE(properties["COMPOSER"].toString(), TagLib::String("Composer"));
        if (kept.contains(QStringLiteral("POPM")))
            QCOMPARE(file.ID3v2Tag()->frameList("POPM").front()->render().mid(10),
                     TagLib::ByteVector(popularimeter().constData(), uint(popularimeter().size())));
    }

    // Older iTunes files keep the genre as a number, which TagLib writes
    // back as the genre's name: the same genre, so the title saves.
    void numberedMp4GenreIsTheSameGenre()
    {
        const QString path = AudioFixtures::make(AudioFixtures::M4a,
                                                 dir.path(),
                                                 QStringLiteral("numbered genre"),
                                                 {{QStringLiteral("title"), QStringLiteral("Old")},
                                                  {QStringLiteral("genre"), QStringLiteral("Ro")}});
        QVERIFY(!path.isEmpty());
        QByteArray bytes = FileBytes::read(path);
        // The named genre's atom, as large as the numbered one for Rock (18).
        const int at = findAtom(bytes, "\xA9gen");
        QVERIFY(at > 0);
        QCOMPARE(be32(bytes, at), 26u);
        bytes.replace(at + 4, 4, "gnre");
        bytes.replace(at + 16, 4, QByteArray::fromHex("00000000"));
        bytes.replace(at + 24, 2, QByteArray::fromHex("0012"));
        QVERIFY(FileBytes::write(path, bytes));
        QCOMPARE(std::unique_ptr<Tags>(GenericFormat::load(path))->getGenre(),
                 QStringLiteral("Rock"));

        QVERIFY2(saveTitle(path, QStringLiteral("New")), qPrintable(saveError));
        const std::unique_ptr<Tags> saved(GenericFormat::load(path));
        QCOMPARE(saved->title, QStringLiteral("New"));
        QCOMPARE(saved->getGenre(), QStringLiteral("Rock"));
    }

    // TagLib writes an Ogg comment as if its stream were the file's only
    // one: beside another stream it writes over that stream's pages.
    void multiplexedOggIsRefused()
    {
        const QString path = dir.filePath(QStringLiteral("two streams.spx"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"),
                      QStringLiteral("error"),
                      QStringLiteral("-y"),
                      QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("sine=f=440:d=3:r=16000"),
                      QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("sine=f=660:d=3"),
                      QStringLiteral("-map"),
                      QStringLiteral("0"),
                      QStringLiteral("-map"),
                      QStringLiteral("1"),
                      QStringLiteral("-c:a:0"),
                      QStringLiteral("libspeex"),
                      QStringLiteral("-c:a:1"),
                      QStringLiteral("libvorbis"),
                      QStringLiteral("-metadata"),
                      QStringLiteral("title=Old Title"),
                      QStringLiteral("-f"),
                      QStringLiteral("ogg"),
                      path});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        const QByteArray bytes = FileBytes::read(path);
        QVERIFY(!saveTitle(path, QStringLiteral("New Title")));
        QCOMPARE(saveError,
                 QStringLiteral("its Ogg container holds 2 streams, and tags are only written "
                                "into files of one"));
        QCOMPARE(FileBytes::read(path), bytes);
    }

    void hostileFileStaysAsItWas_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QString>("message");
        const QString grows = QStringLiteral("larger than its new tags allow|grew by");
        const QString lost = QStringLiteral("lost audio");
        const QString unreadable = QStringLiteral("could not be told apart from its tags");
        // A sanitizer build reserves terabytes of address space, so its helper
        // runs without a memory limit and such a save ends another way; the file
        // must still be as it was.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        const QString memory =
            QStringLiteral("ran out of memory|crashed|larger than its new tags allow|grew by");
#else
        const QString memory = QStringLiteral("ran out of memory");
#endif
        QTest::addRow("ASF header size 0")
            << AudioFixtures::Wma << Damage::AsfHeaderSize << quint64(0) << grows;
        QTest::addRow("ASF header size 1")
            << AudioFixtures::Wma << Damage::AsfHeaderSize << quint64(1) << grows;
        QTest::addRow("ASF header size -1")
            << AudioFixtures::Wma << Damage::AsfHeaderSize << quint64(-1) << grows;
        QTest::addRow("ASF header size -8")
            << AudioFixtures::Wma << Damage::AsfHeaderSize << quint64(-8) << grows;
        // TagLib replaces the header as long as it says it is: with a title
        // alone to write, the data object goes with it.
        QTest::addRow("ASF header size 2^50 beyond the file")
            << AudioFixtures::Wma << Damage::AsfHeaderSizeBeyondFile << quint64(0) << lost;
        QTest::addRow("ASF header size of the whole file")
            << AudioFixtures::Wma << Damage::AsfHeaderSizeOfFile << quint64(0) << lost;
        QTest::addRow("ASF stream properties size 0x7FFF...")
            << AudioFixtures::Wma << Damage::AsfStreamPropertiesSize
            << quint64(0x7FFFFFFFFFFFFFFFull) << unreadable;
        QTest::addRow("ASF title length 0xFFFF")
            << AudioFixtures::Wma << Damage::AsfTitleLength << quint64(0xFFFF)
            << grows + QStringLiteral("|not music");
        QTest::addRow("MP4 free atom after ilst of size 0xFFFFFFFF")
            << AudioFixtures::M4a << Damage::Mp4FreeAfterIlstSize << quint64(0xFFFFFFFF)
            << memory + QStringLiteral("|free atom runs past the end");
        QTest::addRow("MP4 free atom after ilst of size 0x7FFFFFFF")
            << AudioFixtures::M4a << Damage::Mp4FreeAfterIlstSize << quint64(0x7FFFFFFF)
            << memory + QStringLiteral("|free atom runs past the end");
        QTest::addRow("MP4 moov one too large, item size 0xFFFFFFFF")
            << AudioFixtures::M4a << Damage::Mp4MoovOneTooLargeAndItemSize << quint64(0xFFFFFFFF)
            << unreadable;
    }

    // Files that play but make TagLib's save run away: the user's file keeps
    // every byte, nothing is left beside it, and the message says why.
    void hostileFileStaysAsItWas()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(Damage, kind);
        QFETCH(quint64, value);
        QFETCH(QString, message);
        const QString rowName = QString::fromUtf8(QTest::currentDataTag());
        const QString folder =
            dir.filePath(QString(rowName).replace(QLatin1Char('/'), QLatin1Char('_')));
        QVERIFY(QDir().mkpath(folder));
        const QString path =
            AudioFixtures::make(fixture,
                                folder,
                                QStringLiteral("hostile"),
                                {{QStringLiteral("title"), QStringLiteral("Old Title")}});
        QVERIFY(!path.isEmpty());
        QByteArray bytes = FileBytes::read(path);
        QVERIFY(damage(&bytes, kind, value));
        QVERIFY(FileBytes::write(path, bytes));

        const QByteArray audio = AudioFixtures::getAudioHash(path);
        if (message.isEmpty()) {
            // TagLib gets this one right: the file is saved and its audio
            // decodes as before.
            QVERIFY2(saveTitle(path, QStringLiteral("New Title")), qPrintable(saveError));
            QCOMPARE(std::unique_ptr<Tags>(GenericFormat::load(path))->title,
                     QStringLiteral("New Title"));
            QCOMPARE(AudioFixtures::getAudioHash(path), audio);
            QCOMPARE(leftovers(folder), QStringList());
            return;
        }
        QVERIFY(!saveTitle(path, QStringLiteral("New Title")));
        QVERIFY2(saveError.contains(QRegularExpression(message)), qPrintable(saveError));
        QCOMPARE(FileBytes::read(path), bytes);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // A helper killed between saves, or stopped mid-save until the time
    // limit, is replaced: the next save works.
    void helperFailureIsRecovered()
    {
        const QString path = make(AudioFixtures::Mp3Id3v24, QStringLiteral("recover"));
        QVERIFY(!path.isEmpty());
        QVERIFY(saveTitle(path, QStringLiteral("First")));
        qint64 pid = GuardedSave::helperProcessId();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // Dead once it is a zombie waiting for its parent.
        QTRY_VERIFY(isDead(pid));
        QVERIFY2(saveTitle(path, QStringLiteral("Second")), qPrintable(saveError));
        QCOMPARE(std::unique_ptr<Tags>(GenericFormat::load(path))->title, QStringLiteral("Second"));
        QVERIFY(GuardedSave::helperProcessId() != pid);

        pid = GuardedSave::helperProcessId();
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        GuardedSave::setTimeLimit(1);
        const QByteArray before = FileBytes::read(path);
        QVERIFY(!saveTitle(path, QStringLiteral("Third")));
        QCOMPARE(saveError, QStringLiteral("the save did not finish within 1 s"));
        QCOMPARE(FileBytes::read(path), before);
        QCOMPARE(leftovers(dir.path()), QStringList());
        QVERIFY2(saveTitle(path, QStringLiteral("Fourth")), qPrintable(saveError));
        QCOMPARE(std::unique_ptr<Tags>(GenericFormat::load(path))->title, QStringLiteral("Fourth"));
    }

    void changedDuringSaveIsLeftAlone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        const QString changed = QStringLiteral("changed by another program during the save");
        const QString moved = QStringLiteral("moved or deleted during the save");
        QTest::addRow("written") << QStringLiteral("written") << changed;
        QTest::addRow("replaced") << QStringLiteral("replaced") << moved;
        QTest::addRow("deleted") << QStringLiteral("deleted") << moved;
    }

    // Another program writes, replaces or deletes the file while the helper
    // saves it: the save fails and that program's change stays.
    void changedDuringSaveIsLeftAlone()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const QString path = make(AudioFixtures::Mp3Id3v24, QStringLiteral("changed-") + change);
        QVERIFY(!path.isEmpty());
        const QString copy = dir.filePath(QStringLiteral(".changed-") + change +
                                          QStringLiteral(".mp3.sorvanel-save"));
        // The helper belongs to the thread that saves; it is held stopped
        // between the making of the copy and its save.
        // A helper started on this thread ends here, where its process object
        // belongs.
        GuardedSave::stopHelper();
        QSemaphore firstDone;
        QSemaphore goOn;
        bool saved = true;
        QString error;
        std::thread saver([&] {
            saveTitle(path, QStringLiteral("First"));
            firstDone.release();
            goOn.acquire();
            saved = saveTitle(path, QStringLiteral("Second"));
            error = saveError;
            // The helper's process object dies with the thread it belongs to.
            GuardedSave::stopHelper();
        });
        firstDone.acquire();
        const qint64 pid = GuardedSave::helperProcessId();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        goOn.release();
        QTRY_VERIFY(QFileInfo::exists(copy));
        QByteArray expected;
        if (change == QLatin1String("written")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("appended by another program"), qint64(27));
            file.close();
            expected = FileBytes::read(path);
        } else if (change == QLatin1String("replaced")) {
            expected = FileBytes::read(path) + "replaced";
            QVERIFY(FileBytes::write(path + QStringLiteral(".new"), expected));
            QCOMPARE(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                              QFile::encodeName(path).constData()),
                     0);
        } else {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        saver.join();
        QVERIFY(!saved);
        QVERIFY2(error.contains(message), qPrintable(error));
        if (change == QLatin1String("deleted"))
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(FileBytes::read(path), expected);
        QCOMPARE(leftovers(dir.path()), QStringList());
    }

    // A file written by another program after the scan read it holds values
    // the fix knows nothing of: the save leaves it as that program left it.
    void changedSinceReadIsLeftAlone()
    {
        const QString path = make(AudioFixtures::Mp3Id3v24, QStringLiteral("changed-since-read"));
        QVERIFY(!path.isEmpty());
        Track track;
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());
        Fix fix(&track);
        fix.title = QStringLiteral("New Title");
        QByteArray changed = FileBytes::read(path);
        changed.replace("Old Title", "Its Title");
        QVERIFY(FileBytes::write(path, changed));

        const SaveResult result = GenericFormat::save(path, &fix);
        QVERIFY(!result.isDone());
        QCOMPARE(result.reason(),
                 QStringLiteral("the file was changed by another program since it was read"));
        QCOMPARE(FileBytes::read(path), changed);
        QCOMPARE(leftovers(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestGuardedSave)
#include "tst_guardedsave.moc"
