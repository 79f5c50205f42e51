/*
 * Tests the container inventory readers for MP4, ASF, RIFF and AIFF. Each test builds a fixture
 * file, sometimes adds an item that none of our tags hold, saves a much longer title through
 * TagLib, and reads an inventory before and after. The two inventories are compared as multisets,
 * so the only items allowed to differ are the ones carrying the title. The kept item's content
 * must be unchanged, and whether the audio start moved must match the row. Other tests shift the
 * MP4 chunk offsets or cut files short, to check that offsets are compared relative to the audio
 * and that broken containers are refused with a reason.
 */
#include "support/audiofixtures.h"
#include "support/filebytes.h"
#include "tagfile/asfinventory.h"
#include "tagfile/audiopayload.h"
#include "tagfile/chunkinventory.h"
#include "tagfile/mp4inventory.h"
#include "tagfile/tagnames.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>

namespace {

using Item = TagInventory::Item;

// What the test does to a fresh file before reading it.
enum class Extra {
    // An iTunes gapless-playback item, which no tag of ours holds.
    Freeform,
    // The movie before the audio, as streaming writers put it, so that a
    // tag that grows moves the audio.
    AudioAfterTag,
    // An ASF WM/EncodingSettings attribute, written through TagLib.
    EncodingSettings,
    // A "bext" chunk appended to a WAV file, with a little-endian size.
    BroadcastChunk,
    // An "ANNO" chunk appended to an AIFF file, with a big-endian size.
    Annotation,
};

// The text stored in the freeform item, and then searched for in that item's inventory content.
const char gapless[] = " 00000000 00000840 000001C0 0000000000040C00";

// Sends the bytes to the reader for the container. Any other format fails with a message instead
// of being read.
bool readInventory(AudioFixtures::Format format,
                   const QByteArray &bytes,
                   QVector<Item> *items,
                   QString *error)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    switch (format) {
    case AudioFixtures::M4a:
        return Mp4Inventory::read(data, bytes.size(), items, error);
    case AudioFixtures::Wma:
        return AsfInventory::read(data, bytes.size(), items, error);
    case AudioFixtures::Wav:
        return ChunkInventory::readRiff(data, bytes.size(), items, error);
    case AudioFixtures::Aiff:
        return ChunkInventory::readAiff(data, bytes.size(), items, error);
    default:
        *error = QStringLiteral("not a container of these readers");
        return false;
    }
}

// The items of from that to does not hold as they are, each matched once.
QVector<Item> unmatched(const QVector<Item> &from, QVector<Item> to)
{
    // Works as a multiset difference. to is a copy, and each match is erased from it so it cannot
    // be matched again. Two equal items in from against one in to leave one behind. Properties are
    // not compared.
    QVector<Item> left;
    for (const Item &item : from) {
        const auto same = std::find_if(to.begin(), to.end(), [&](const Item &other) {
            return other.family == item.family && other.key == item.key &&
                   other.content == item.content;
        });
        if (same != to.end())
            to.erase(same);
        else
            left.append(item);
    }
    return left;
}

// Returns the first item with that key, or null if there is none.
const Item *find(const QVector<Item> &items, const QString &key)
{
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.key == key; });
    return it == items.end() ? nullptr : &*it;
}

QString describe(const QVector<Item> &items)
{
    QStringList keys;
    // For example "MP4 moov/trak/mdia/minf/stbl/stco". Keys are listed in inventory order.
    for (const Item &item : items)
        keys << item.family + QLatin1Char(' ') + item.key;
    return keys.join(QStringLiteral(", "));
}

// A chunk added at the end of a RIFF or AIFF file, and the file's size
// field made to count it.
QByteArray withChunk(QByteArray file, const char *id, const QByteArray &content, bool bigEndian)
{
    uchar size[4];
    // RIFF stores chunk sizes little-endian and AIFF stores them big-endian. The caller picks with
    // bigEndian.
    bigEndian ? qToBigEndian<quint32>(quint32(content.size()), size)
              : qToLittleEndian<quint32>(quint32(content.size()), size);
    file += QByteArray(id, 4) + QByteArray(reinterpret_cast<const char *>(size), 4) + content;
    // An odd-length body is followed by one zero pad byte, while the size field keeps the unpadded
    // length. "Recorded live" is 13 bytes and adds 8 + 13 + 1 = 22 bytes to the file.
    if (content.size() % 2)
        file += '\0';
    uchar total[4];
    // The form size counts everything after the first 8 bytes (the form id and this field), and it
    // is written at offset 4.
    bigEndian ? qToBigEndian<quint32>(quint32(file.size() - 8), total)
              : qToLittleEndian<quint32>(quint32(file.size() - 8), total);
    file.replace(4, 4, reinterpret_cast<const char *>(total), 4);
    return file;
}

// Where the first chunk offset table of an MP4 file starts, its atom header
// included; -1 when there is none.
int chunkOffsetTable(const QByteArray &file)
{
    // Walks the top-level atoms. Each one starts with a big-endian 4-byte size that covers the
    // whole atom, followed by its 4-byte type.
    for (int offset = 0; offset + 8 <= file.size();) {
        const quint32 size = qFromBigEndian<quint32>(file.constData() + offset);
        if (file.mid(offset + 4, 4) == "moov") {
            // Searches for the "stco" type from the start of moov. A match beyond moov's end
            // counts as none. Going back 4 bytes includes the atom's size field.
            const int at = file.indexOf("stco", offset);
            return at < 0 || at >= offset + int(size) ? -1 : at - 4;
        }
        // A size below 8 cannot move the walk forward, so the walk stops there instead of looping.
        if (size < 8)
            return -1;
        offset += int(size);
    }
    return -1;
}

QByteArray withOffsetsShifted(QByteArray file, qint64 shift)
{
    const int table = chunkOffsetTable(file);
    // The empty result tells callers there was no table, and they check for it with QVERIFY.
    if (table < 0)
        return {};
    // In stco, the 8-byte header is followed by 4 bytes of version and flags, then the entry count
    // at +12, then 4-byte big-endian offsets from +16.
    const quint32 count = qFromBigEndian<quint32>(file.constData() + table + 12);
    for (quint32 i = 0; i < count; ++i) {
        char *entry = file.data() + table + 16 + 4 * int(i);
        // Adds shift to each offset and wraps to 32 bits. This makes the offsets disagree with
        // where the audio actually lies.
        qToBigEndian<quint32>(quint32(qFromBigEndian<quint32>(entry) + shift), entry);
    }
    return file;
}

qint64 audioStart(const QByteArray &file)
{
    QVector<AudioPayload::Span> spans;
    QString error;
    if (!AudioPayload::locate(
            reinterpret_cast<const uchar *>(file.constData()), file.size(), &spans, &error) ||
        spans.isEmpty())
        return -1;
    // Returns the first audio span's start, or -1 when locating fails or finds no span. The -1
    // then compares as "not moved" only against another -1.
    return spans.first().begin;
}

} // namespace

// Declared as a metatype so that Extra can be a QTest data column.
Q_DECLARE_METATYPE(Extra)

class TestContainerInventory : public QObject
{
    Q_OBJECT

private:
    // Every file of the run goes into this folder, which is removed on destruction. Names carry
    // the data tag so rows do not overwrite each other's files.
    QTemporaryDir dir;

    QVariantMap tags() const
    {
        // "Old Title" is what the test later searches for in the items that carry the title.
        return {{QStringLiteral("title"), QStringLiteral("Old Title")},
                {QStringLiteral("artistString"), QStringLiteral("The Artist")},
                {QStringLiteral("albumString"), QStringLiteral("The Album")},
                {QStringLiteral("albumArtist"), QStringLiteral("Various Artists")},
                {QStringLiteral("composer"), QStringLiteral("A Composer")},
                {QStringLiteral("genre"), QStringLiteral("Jazz")},
                {QStringLiteral("year"), QStringLiteral("1999")},
                {QStringLiteral("trackNumber"), 3},
                {QStringLiteral("trackCount"), 12},
                {QStringLiteral("diskNumber"), 1},
                {QStringLiteral("diskCount"), 2},
                {QStringLiteral("compilation"), true},
                {QStringLiteral("comment"), QStringLiteral("A comment")}};
    }

    QString make(AudioFixtures::Format format, const QString &name)
    {
        // Each fixture also carries one 64×64 red picture, so the cover items are present in every
        // inventory.
        return AudioFixtures::make(
            format, dir.path(), name, tags(), {{3, AudioFixtures::makeImage(64, 64, Qt::red)}});
    }

    // The fixture's audio and tags, with the movie moved in front of the
    // audio by ffmpeg and the tags then written by TagLib.
    QString makeAudioAfterTag(const QString &name)
    {
        // The bare fixture is made with no tags. ffmpeg copies the streams without re-encoding,
        // drops all metadata, and with +faststart puts the movie atom before the audio.
        const QString bare =
            AudioFixtures::make(AudioFixtures::M4a, dir.path(), name + QStringLiteral("-bare"));
        const QString path = dir.filePath(name + QStringLiteral(".m4a"));
        // QProcess::execute returns the exit code, or a negative value if ffmpeg cannot start or
        // crashes. Any non-zero result gives an empty path, which the test's QVERIFY rejects.
        if (bare.isEmpty() || QProcess::execute(QStringLiteral("ffmpeg"),
                                                {QStringLiteral("-v"),
                                                 QStringLiteral("error"),
                                                 QStringLiteral("-nostdin"),
                                                 QStringLiteral("-y"),
                                                 QStringLiteral("-i"),
                                                 bare,
                                                 QStringLiteral("-c"),
                                                 QStringLiteral("copy"),
                                                 QStringLiteral("-map_metadata"),
                                                 QStringLiteral("-1"),
                                                 QStringLiteral("-fflags"),
                                                 QStringLiteral("+bitexact"),
                                                 QStringLiteral("-movflags"),
                                                 QStringLiteral("+faststart"),
                                                 path}) != 0)
            return {};
        // The tags are written after ffmpeg because -map_metadata -1 removed the ones in the bare
        // file.
        TagLib::MP4::File file(QFile::encodeName(path).constData());
        TagLib::MP4::Tag *tag = file.tag();
        tag->setTitle("Old Title");
        tag->setArtist("The Artist");
        tag->setAlbum("The Album");
        tag->setTrack(3);
        const QByteArray image = AudioFixtures::makeImage(64, 64, Qt::red);
        TagLib::MP4::CoverArtList covers;
        covers.append(
            TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG,
                                  TagLib::ByteVector(image.constData(), uint(image.size()))));
        tag->setItem("covr", covers);
        return file.save() ? path : QString();
    }

    bool addExtra(Extra extra, const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        switch (extra) {
        case Extra::Freeform: {
            TagLib::MP4::File file(name.constData());
            // A freeform MP4 item, named by TagLib as "----:" followed by its mean and name.
            file.tag()->setItem("----:com.apple.iTunes:iTunSMPB", TagLib::StringList(gapless));
            return file.save();
        }
        case Extra::EncodingSettings: {
            TagLib::ASF::File file(name.constData());
            file.tag()->setAttribute("WM/EncodingSettings", TagLib::String("Lavf61.7.100"));
            return file.save();
        }
        case Extra::BroadcastChunk:
            // The chunk is appended to the file's bytes and written back, and the form size is
            // updated to count it.
            return FileBytes::write(
                path, withChunk(FileBytes::read(path), "bext", "Recorded at the test hall", false));
        case Extra::Annotation:
            return FileBytes::write(
                path, withChunk(FileBytes::read(path), "ANNO", "Recorded live", true));
        case Extra::AudioAfterTag:
            // Nothing to add: for this row the extra is the file layout that makeAudioAfterTag
            // produced.
            return true;
        }
        // Reached only by a value outside the enumerators, since every case above returns.
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void keepsAllButTheTitle_data()
    {
        QTest::addColumn<AudioFixtures::Format>("format");
        QTest::addColumn<Extra>("extra");
        // An item that holds none of our tags, which must come through.
        QTest::addColumn<QString>("kept");
        // Bytes that must appear in the kept item's content. An empty value always matches,
        // because every byte array contains the empty one.
        QTest::addColumn<QByteArray>("holds");
        // Whether the longer title must move the start of the audio. The ASF row and the
        // audio-after-tag row expect it to; the other three expect it to stay.
        QTest::addColumn<bool>("audioMoves");

        QTest::addRow("MP4 freeform item")
            << AudioFixtures::M4a << Extra::Freeform
            << QStringLiteral("moov/udta/meta/ilst/----:com.apple.iTunes:iTunSMPB")
            << QByteArray(gapless) << false;
        // The offset table is the kept item here. Its content must read the same after the audio
        // has moved, so the inventory has to describe it independently of where the audio lies.
        QTest::addRow("MP4 audio moved by the tag")
            << AudioFixtures::M4a << Extra::AudioAfterTag
            << QStringLiteral("moov/trak/mdia/minf/stbl/stco") << QByteArray() << true;
        QTest::addRow("ASF attribute")
            << AudioFixtures::Wma << Extra::EncodingSettings
            << QStringLiteral("WM/EncodingSettings") << QByteArray("Lavf61.7.100") << true;
        QTest::addRow("RIFF broadcast chunk")
            << AudioFixtures::Wav << Extra::BroadcastChunk << QStringLiteral("bext")
            << QByteArray("Recorded at the test hall") << false;
        QTest::addRow("AIFF annotation")
            << AudioFixtures::Aiff << Extra::Annotation << QStringLiteral("ANNO")
            << QByteArray("Recorded live") << false;
    }

    // A save of a new title through TagLib changes the title's items and
    // nothing else, however far it moves the rest of the file.
    void keepsAllButTheTitle()
    {
        QFETCH(AudioFixtures::Format, format);
        QFETCH(Extra, extra);
        QFETCH(QString, kept);
        QFETCH(QByteArray, holds);
        QFETCH(bool, audioMoves);

        const QString name = QStringLiteral("title-%1").arg(QTest::currentDataTag());
        const QString path =
            extra == Extra::AudioAfterTag ? makeAudioAfterTag(name) : make(format, name);
        QVERIFY(!path.isEmpty());
        QVERIFY(addExtra(extra, path));
        // Read after addExtra, so the extra item is part of the baseline.
        const QByteArray original = FileBytes::read(path);
        QVector<Item> before;
        QString error;
        QVERIFY2(readInventory(format, original, &before, &error), qPrintable(error));

        const Item *item = find(before, kept);
        QVERIFY2(item, qPrintable(describe(before)));
        QVERIFY(item->content.contains(holds));
        // The kept item maps to none of our tag properties.
        QVERIFY(item->properties.isEmpty());
        // At least one item must carry the title and hold the old value. Otherwise a change
        // confined to title items would prove nothing.
        QVERIFY(std::any_of(before.begin(), before.end(), [](const Item &item) {
            return item.properties.contains(QLatin1String(TagNames::TITLE)) &&
                   item.content.contains("Old Title");
        }));

        {
            TagLib::FileRef ref(QFile::encodeName(path).constData());
            QVERIFY(!ref.isNull());
            // Long enough to outgrow any room a writer leaves in the tag.
            const QByteArray title =
                QByteArray("A title long enough to move whatever follows the tag. ").repeated(80);
            ref.tag()->setTitle(TagLib::String(title.constData(), TagLib::String::UTF8));
            QVERIFY(ref.save());
        }
        const QByteArray saved = FileBytes::read(path);
        QVector<Item> after;
        QVERIFY2(readInventory(format, saved, &after, &error), qPrintable(error));

        // lost is before without after and gained is after without before. Both being non-empty
        // shows that the save changed something.
        const QVector<Item> lost = unmatched(before, after);
        const QVector<Item> gained = unmatched(after, before);
        QVERIFY2(!lost.isEmpty() && !gained.isEmpty(), "the new title is not in the file");
        // Every item in either difference must carry the title property, so no other item changed,
        // moved or appeared.
        for (const Item &item : lost + gained)
            QVERIFY2(item.properties.contains(QLatin1String(TagNames::TITLE)),
                     qPrintable(item.key));
        QCOMPARE(find(after, kept)->content, item->content);
        // Checks that the audio start moved exactly when the row expects it to.
        QCOMPARE(audioStart(saved) != audioStart(original), audioMoves);
    }

    // Chunk offsets that no longer point where the audio is, as a save that
    // moved the audio without them leaves, differ; nothing else does.
    void chunkOffsetsFollowTheAudio()
    {
        const QString path = make(AudioFixtures::M4a, QStringLiteral("offsets"));
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        // Each offset now points 16 bytes away from the audio it named.
        const QByteArray shifted = withOffsetsShifted(original, 16);
        QVERIFY(!shifted.isEmpty());
        QVector<Item> before;
        QVector<Item> after;
        QString error;
        QVERIFY2(readInventory(AudioFixtures::M4a, original, &before, &error), qPrintable(error));
        QVERIFY2(readInventory(AudioFixtures::M4a, shifted, &after, &error), qPrintable(error));
        const QVector<Item> lost = unmatched(before, after);
        // The offset table is the only item that differs, and it is the same single item in both
        // directions.
        QCOMPARE(describe(lost), QStringLiteral("MP4 moov/trak/mdia/minf/stbl/stco"));
        QCOMPARE(describe(unmatched(after, before)), describe(lost));
    }

    void refusesWhatItCannotFollow_data()
    {
        QTest::addColumn<AudioFixtures::Format>("format");
        QTest::addColumn<bool>("offsetsPastTheAudio");
        QTest::addRow("MP4 cut short") << AudioFixtures::M4a << false;
        QTest::addRow("MP4 chunk offsets past the audio") << AudioFixtures::M4a << true;
        QTest::addRow("ASF cut short") << AudioFixtures::Wma << false;
        QTest::addRow("RIFF cut short") << AudioFixtures::Wav << false;
        QTest::addRow("AIFF cut short") << AudioFixtures::Aiff << false;
    }

    // A file whose container cannot be followed has no inventory to compare
    // a copy with; it says why.
    void refusesWhatItCannotFollow()
    {
        QFETCH(AudioFixtures::Format, format);
        QFETCH(bool, offsetsPastTheAudio);
        const QString path = make(format, QStringLiteral("broken-%1").arg(QTest::currentDataTag()));
        QVERIFY(!path.isEmpty());
        QByteArray bytes = FileBytes::read(path);
        // Shifting by the whole file size moves every offset past the end. Otherwise the file is
        // cut to its first half.
        bytes = offsetsPastTheAudio ? withOffsetsShifted(bytes, bytes.size())
                                    : bytes.left(bytes.size() / 2);
        // Catches a file with no offset table, for which withOffsetsShifted returns nothing.
        QVERIFY(!bytes.isEmpty());
        QVector<Item> items;
        QString error;
        // The read must fail and must fill in a reason.
        QVERIFY(!readInventory(format, bytes, &items, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestContainerInventory)
#include "tst_containerinventory.moc"
