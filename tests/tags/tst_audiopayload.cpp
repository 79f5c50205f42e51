#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "support/filebytes.h"
#include "tagfile/audiopayload.h"
#include "tagfile/tagwriter.h"
#include "tags/fixchanges.h"
#include "tags/genericformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int id3v2Size(const QByteArray &bytes)
{
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData()) + 6;
    return 10 + ((h[0] << 21) | (h[1] << 14) | (h[2] << 7) | h[3]);
}

} // namespace

class TestAudioPayload : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString make(AudioFixtures::Format fixture, const QString &name)
    {
        return AudioFixtures::make(fixture,
                                   dir.path(),
                                   name,
                                   {{QStringLiteral("title"), QStringLiteral("Old Title")},
                                    {QStringLiteral("artistString"), QStringLiteral("Artist")}});
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void payloadSurvivesATagWrite_data() { AudioFixtures::addFormatRows(); }

    // Every family's audio is found, and a tag write, even one that adds a
    // cover and so moves the audio, leaves the same bytes.
    void payloadSurvivesATagWrite()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            make(fixture, QStringLiteral("payload-") + AudioFixtures::getName(fixture));
        QVERIFY(!path.isEmpty());
        QString error;
        const QByteArray before = AudioPayload::hash(path, &error);
        QVERIFY2(!before.isEmpty(), qPrintable(error));

        Track track;
        track.setTags(GenericFormat::load(path));
        Fix fix(&track);
        fix.title = QStringLiteral("A much longer title than before, to move the audio");
        fix.getTag(QLatin1String(Tags::COVER_ART))
            ->setCustomValue(AudioFixtures::makeImage(300, 300, Qt::green));
        QVERIFY(TagWriter::write(path, FixChanges::of(&fix)).isDone());
        QCOMPARE(AudioPayload::hash(path, &error), before);
    }

    void payloadOfSomethingElse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("text") << QByteArray("just some words, no music at all");
        QTest::addRow("MP4 atom running past the end")
            << QByteArray::fromHex("00000018667479704d3441200000000000000000FFFFFF006D646174");
        QTest::addRow("empty") << QByteArray();
    }

    // What cannot be followed is an error, never a hash of something.
    void payloadOfSomethingElse()
    {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(QStringLiteral("else-%1").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, content));
        QString error;
        QVERIFY(AudioPayload::hash(path, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void mpegLeadIn_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Why a save is refused; empty when it goes ahead.
        QTest::addColumn<QString>("refusal");

        const QByteArray tagged =
            FileBytes::read(make(AudioFixtures::Mp3Id3v24, QStringLiteral("lead-in")));
        const QByteArray tag = tagged.left(id3v2Size(tagged));
        const QByteArray frames = tagged.mid(tag.size());
        const QByteArray untagged =
            FileBytes::read(make(AudioFixtures::Mp3NoTag, QStringLiteral("lead-in-untagged")));
        // Under a kilobyte: the save writes a copy whose name does not tell
        // TagLib the kind of file, and TagLib looks no further for a frame.
        const QByteArray junk = QByteArray("no frame here. ").repeated(40);

        // Tag padding its writer did not count in the tag's size.
        QTest::addRow("zeros after the tag") << tag + QByteArray(600, 0) + frames << QString();
        QTest::addRow("data before the first frame") << tag + junk + frames << QString();
        QTest::addRow("data before the first frame, no tag") << junk + untagged << QString();
        // A save would leave the second tag, with the old values, to the
        // players that read it.
        QTest::addRow("two ID3v2 tags") << tag + tag + frames << QStringLiteral("two ID3v2 tags");
        QTest::addRow("data far before the first frame")
            << tag + junk.repeated(120) + frames
            << QStringLiteral("no MPEG frame follows its ID3v2 tag within 64 KiB");
    }

    // MP3 files whose stream does not start right after the tag: what lies
    // between is kept along with the audio, or the save is refused, with the
    // reason, and the file keeps every byte.
    void mpegLeadIn()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, refusal);
        QVERIFY(!content.isEmpty());
        const QString path =
            dir.filePath(QStringLiteral("lead-in-%1.mp3").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, content));
        QString error;
        const QByteArray before = AudioPayload::hash(path, &error);

        Track track;
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());
        Fix fix(&track);
        fix.title = QStringLiteral("A much longer title than before, to move the audio");
        fix.getTag(QLatin1String(Tags::COVER_ART))
            ->setCustomValue(AudioFixtures::makeImage(300, 300, Qt::green));

        if (!refusal.isEmpty()) {
            QVERIFY(before.isEmpty());
            QCOMPARE(error, refusal);
            const SaveResult result = GenericFormat::save(path, &fix);
            QVERIFY(!result.isDone());
            QCOMPARE(result.reason(),
                     QStringLiteral("the file's audio could not be told apart from its tags: ") +
                         refusal);
            QCOMPARE(FileBytes::read(path), content);
            return;
        }
        QVERIFY2(!before.isEmpty(), qPrintable(error));
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        const SaveResult result = GenericFormat::save(path, &fix);
        QVERIFY2(result.isDone(), qPrintable(result.reason()));
        QCOMPARE(AudioPayload::hash(path, &error), before);
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
        const std::unique_ptr<Tags> saved(GenericFormat::load(path));
        QVERIFY(saved);
        QCOMPARE(saved->title, fix.title);
    }
};

QTEST_GUILESS_MAIN(TestAudioPayload)
#include "tst_audiopayload.moc"
