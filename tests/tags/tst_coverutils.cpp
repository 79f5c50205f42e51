/*
 * Tests how CoverUtils finds cover art, both from image files in a folder and from pictures
 * embedded in the tags of many audio families. For a folder, the name, suffix, size and aspect
 * ratio decide which file is used. Every case builds its files under one temporary directory,
 * writing images with AudioFixtures::makeImage and audio with AudioFixtures::make. It then
 * compares the size or bytes that come back. The rows pin down which picture wins when several are
 * present, that getImage prefers a folder image to an embedded one, and that missing or broken
 * input gives an empty result.
 */
#include "support/audiofixtures.h"
#include "tags/coverutils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/mpegfile.h>

namespace {

// One image to write into a test folder: its file name, whose suffix picks the encoding, and its
// pixel size.
struct ImageFile
{
    QString name;
    QSize size;
};

// Encodes by the upper-cased suffix, except that a .txt name still gets real PNG bytes, so a
// rejection of it can only come from the suffix; false if the file cannot be opened or nothing is
// written.
bool writeImage(const QDir &dir, const ImageFile &file)
{
    const QString suffix = QFileInfo(file.name).suffix().toUpper();
    const QByteArray format =
        suffix == QLatin1String("TXT") ? QByteArray("PNG") : suffix.toLatin1();
    QFile out(dir.filePath(file.name));
    return out.open(QIODevice::WriteOnly) &&
           out.write(AudioFixtures::makeImage(
               file.size.width(), file.size.height(), Qt::darkCyan, format.constData())) > 0;
}

} // namespace

// Registered so the vector can serve as a QTest data column.
Q_DECLARE_METATYPE(QVector<ImageFile>)

class TestCoverUtils : public QObject
{
    Q_OBJECT

private:
    // Shared by every case; each one writes into its own subfolder or under its own file name, so
    // cases do not see each other's files.
    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void folderImage_data()
    {
        QTest::addColumn<QVector<ImageFile>>("files");
        // An empty QSize stands for no image found.
        QTest::addColumn<QSize>("expected");

        QTest::addRow("any case, any position")
            << QVector<ImageFile>{{"Front.JPG", {500, 500}}} << QSize(500, 500);
        QTest::addRow("word inside the name")
            << QVector<ImageFile>{{"my-FOLDER-art.bmp", {300, 300}}} << QSize(300, 300);
        // The ratio 1.1 is accepted; scaling so the larger side is 600 gives 1000 × 600 / 1100 ≈
        // 545.45, which comes out as 545.
        QTest::addRow("large and nearly square is scaled to fit")
            << QVector<ImageFile>{{"cover.png", {1100, 1000}}} << QSize(600, 545);
        // 1300 / 1000 = 1.3 is outside the accepted ratios, so a valid cover name alone does not
        // save it.
        QTest::addRow("too wide") << QVector<ImageFile>{{"cover.png", {1300, 1000}}} << QSize();
        // 0.8 and 1.2 in single precision lie just above the doubles.
        QTest::addRow("narrowest accepted")
            << QVector<ImageFile>{{"cover.png", {800, 1000}}} << QSize(480, 600);
        // 1200 / 1000 = 1.2 sits on the upper bound yet is refused, so the two bounds are not
        // treated alike.
        QTest::addRow("widest is rejected")
            << QVector<ImageFile>{{"cover.png", {1200, 1000}}} << QSize();
        // folder.jpg is refused for its size, and the search goes on to cover.jpg instead of
        // stopping at the first matching name.
        QTest::addRow("too small, the next file is still examined")
            << QVector<ImageFile>{{"folder.jpg", {120, 120}}, {"cover.jpg", {400, 400}}}
            << QSize(400, 400);
        // The file holds PNG bytes, so only its .txt suffix keeps it out.
        QTest::addRow("not an image suffix")
            << QVector<ImageFile>{{"cover.txt", {400, 400}}} << QSize();
        // A valid, well-sized image is ignored when its name lacks the words the other rows use,
        // such as cover, front or folder.
        QTest::addRow("no telling name")
            << QVector<ImageFile>{{"artwork.jpg", {400, 400}}} << QSize();
        QTest::addRow("empty folder") << QVector<ImageFile>{} << QSize();
    }

    // Each row gets a folder named after its data tag, so files from one row are never seen by
    // another.
    void folderImage()
    {
        QFETCH(QVector<ImageFile>, files);
        QFETCH(QSize, expected);
        const QDir folder(dir.filePath(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        for (const ImageFile &file : files)
            QVERIFY(writeImage(folder, file));

        const QImage image = CoverUtils::getImageFromPath(folder.path());
        // A null image maps to an empty QSize so that "no image" compares equal to the rows'
        // QSize().
        QCOMPARE(image.isNull() ? QSize() : image.size(), expected);
    }

    // A file with a cover name but no decodable content yields nothing, and the readable front.png
    // added beside it is returned despite it.
    void unreadableImagesAreSkipped()
    {
        const QDir folder(dir.filePath(QStringLiteral("broken")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        QFile broken(folder.filePath(QStringLiteral("cover.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        QVERIFY(CoverUtils::getImageFromPath(folder.path()).isNull());
        QVERIFY(writeImage(folder, {QStringLiteral("front.png"), {200, 200}}));
        QCOMPARE(CoverUtils::getImageFromPath(folder.path()).size(), QSize(200, 200));
    }

    // The folder image wins over the embedded one.
    void imageOfAFile()
    {
        const QDir folder(dir.filePath(QStringLiteral("both")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // A FLAC file whose only picture is a 250×250 front cover, type 3.
        const QString path =
            AudioFixtures::make(AudioFixtures::Flac,
                                folder.path(),
                                QStringLiteral("song"),
                                {},
                                {{3, AudioFixtures::makeImage(250, 250, Qt::red)}});
        QVERIFY(!path.isEmpty());
        // With no image in the folder, getImage falls back to the embedded picture.
        QCOMPARE(CoverUtils::getImage(path).size(), QSize(250, 250));
        QVERIFY(writeImage(folder, {QStringLiteral("folder.jpg"), {300, 300}}));
        // Once folder.jpg exists, getImage returns it, while getImageFromTags still returns the
        // embedded one.
        QCOMPARE(CoverUtils::getImage(path).size(), QSize(300, 300));
        QCOMPARE(CoverUtils::getImageFromTags(path).size(), QSize(250, 250));
    }

    void embeddedPicture_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        QTest::addColumn<QVariantMap>("tags");
        // Picture types follow the ID3v2 and FLAC numbering: 3 is the front cover, 4 the back
        // cover.
        QTest::addColumn<QVector<AudioFixtures::Picture>>("pictures");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray front = AudioFixtures::makeImage(200, 200, Qt::red);
        // A different size and format from the front, so the two byte arrays can never compare
        // equal by chance.
        const QByteArray back = AudioFixtures::makeImage(180, 180, Qt::blue, "PNG");
        const QVector<AudioFixtures::Picture> backOnly{{4, back}};
        // The back is stored first, so rows expecting the front show that the type is preferred
        // over the order.
        const QVector<AudioFixtures::Picture> backThenFront{{4, back}, {3, front}};

        QTest::addRow("ID3v2 front among others")
            << AudioFixtures::Mp3Id3v24 << QVariantMap() << backThenFront << front;
        QTest::addRow("ID3v2 back cover only")
            << AudioFixtures::Mp3Id3v23 << QVariantMap() << backOnly << back;
        QTest::addRow("FLAC block front among others")
            << AudioFixtures::Flac << QVariantMap() << backThenFront << front;
        QTest::addRow("FLAC back cover block only")
            << AudioFixtures::Flac << QVariantMap() << backOnly << back;
        QTest::addRow("FLAC with an ID3v2 picture")
            << AudioFixtures::FlacId3v2 << QVariantMap() << backThenFront << front;
        QTest::addRow("Vorbis front among others")
            << AudioFixtures::OggVorbis << QVariantMap() << backThenFront << front;
        // Unlike the other families, no fallback to another picture type.
        QTest::addRow("Vorbis back cover only")
            << AudioFixtures::Opus << QVariantMap() << backOnly << QByteArray();
        // The older COVERART field holds the image as base64 text; the expected value is the
        // decoded image.
        QTest::addRow("Vorbis old base64 field")
            << AudioFixtures::OggVorbis
            << QVariantMap{{QStringLiteral("COVERART"), QString::fromLatin1(front.toBase64())}}
            << QVector<AudioFixtures::Picture>() << front;
        // MP4 cover items carry an image format but no picture type, so the first one stored, here
        // the back, is returned.
        QTest::addRow("MP4 first cover")
            << AudioFixtures::M4a << QVariantMap() << backThenFront << back;
        QTest::addRow("ASF front among others")
            << AudioFixtures::Wma << QVariantMap() << backThenFront << front;
        QTest::addRow("ASF back cover only")
            << AudioFixtures::Wma << QVariantMap() << backOnly << back;
        QTest::addRow("APE front item")
            << AudioFixtures::WavPack << QVariantMap() << backThenFront << front;
        // For APE only a front item counts: a back cover alone gives no bytes.
        QTest::addRow("APE back item only")
            << AudioFixtures::Musepack << QVariantMap() << backOnly << QByteArray();
        QTest::addRow("AIFF ID3v2")
            << AudioFixtures::Aiff << QVariantMap() << backThenFront << front;
        QTest::addRow("no picture") << AudioFixtures::MonkeysAudio << QVariantMap()
                                    << QVector<AudioFixtures::Picture>() << QByteArray();
    }

    void embeddedPicture()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QFETCH(QVariantMap, tags);
        QFETCH(QVector<AudioFixtures::Picture>, pictures);
        QFETCH(QByteArray, expected);
        // The data tag names the file, so each row makes a file of its own.
        const QString path = AudioFixtures::make(
            fixture, dir.path(), QString::fromUtf8(QTest::currentDataTag()), tags, pictures);
        QVERIFY(!path.isEmpty());
        QCOMPARE(CoverUtils::getBytesFromTags(path), expected);
        // Decoding must succeed exactly when bytes were found; an empty expectation also demands a
        // null image.
        QCOMPARE(CoverUtils::getImageFromTags(path).isNull(), expected.isEmpty());
    }

    // Older writers put the bare image into the APE item, without the file
    // name in front.
    void apeItemWithoutName()
    {
        const QString path = AudioFixtures::make(AudioFixtures::MonkeysAudio,
                                                 dir.path(),
                                                 QStringLiteral("bare"),
                                                 {{QStringLiteral("title"), QStringLiteral("x")}});
        QVERIFY(!path.isEmpty());
        const QByteArray image = AudioFixtures::makeImage(160, 160, Qt::yellow);
        {
            // The block makes TagLib save and close the file before CoverUtils reads the path.
            TagLib::APE::File file(QFile::encodeName(path).constData());
            const TagLib::ByteVector data(image.constData(), static_cast<unsigned>(image.size()));
            // The value is the raw image with no name and NUL before it; the third argument marks
            // the item as binary.
            file.APETag(true)->setItem("COVER ART (FRONT)",
                                       TagLib::APE::Item("COVER ART (FRONT)", data, true));
            QVERIFY(file.save());
        }
        QCOMPARE(CoverUtils::getBytesFromTags(path), image);
    }

    void mp3ApeCover_data()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        // An MP3 with no tag, so the APE tag added below is its only tag.
        QTest::addRow("APE tag only") << AudioFixtures::Mp3NoTag;
        QTest::addRow("beside an ID3v2 tag without pictures") << AudioFixtures::Mp3Id3v24;
    }

    // Some players keep the cover of an MP3 file in an APE tag. Unseen, it
    // would count as missing and be replaced by any cover at all.
    void mp3ApeCover()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("ape-") + QString::fromUtf8(QTest::currentDataTag()),
                                {{QStringLiteral("title"), QStringLiteral("x")}});
        QVERIFY(!path.isEmpty());
        const QByteArray image = AudioFixtures::makeImage(170, 170, Qt::magenta);
        {
            TagLib::MPEG::File file(QFile::encodeName(path).constData());
            // An APE binary cover item is a file name, a NUL byte, then the image;
            // getBytesFromTags must return only the image part.
            TagLib::ByteVector item("front.jpg");
            item.append('\0');
            item.append(TagLib::ByteVector(image.constData(), static_cast<unsigned>(image.size())));
            file.APETag(true)->setItem("COVER ART (FRONT)",
                                       TagLib::APE::Item("COVER ART (FRONT)", item, true));
            // ID3v2 is named only when the fixture has such a tag, so it stays beside the new APE
            // tag; StripNone tells TagLib not to remove tags left out of the save.
            int kinds = TagLib::MPEG::File::APE;
            if (file.hasID3v2Tag())
                kinds |= TagLib::MPEG::File::ID3v2;
            QVERIFY(file.save(kinds, TagLib::File::StripNone));
        }
        QCOMPARE(CoverUtils::getBytesFromTags(path), image);
    }

    // An empty path, a missing file and a missing folder all give empty results, with no failure
    // along the way.
    void unreadableFiles()
    {
        QVERIFY(CoverUtils::getBytesFromTags(QString()).isEmpty());
        QVERIFY(
            CoverUtils::getBytesFromTags(dir.filePath(QStringLiteral("missing.mp3"))).isEmpty());
        QVERIFY(CoverUtils::getImage(dir.filePath(QStringLiteral("missing.mp3"))).isNull());
        QVERIFY(CoverUtils::getImageFromPath(dir.filePath(QStringLiteral("missing"))).isNull());
    }
};

QTEST_GUILESS_MAIN(TestCoverUtils)
#include "tst_coverutils.moc"
