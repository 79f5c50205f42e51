/*
 * Tests CoverArt, a cover held by its encoded bytes with the size, MIME type, byte count and SHA-1
 * worked out from them. fromBytes(bytes, keep) fills these fields; with keep false the bytes are
 * dropped, and with keep true they stay for readBytes and toImage. toImage decodes at a requested
 * size. Covers are compared directly and through QVariant using fromVariant. Test pictures come
 * from the AudioFixtures and ModelBuilder helpers.
 */
#include "model/coverart.h"
#include "support/audiofixtures.h"
#include "support/modelbuilder.h"

#include <QColor>
#include <QCryptographicHash>
#include <QTest>
#include <QVariant>

class TestCoverArt : public QObject
{
    Q_OBJECT

private slots:
    void describesWithoutDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("mimeType");
        QTest::addRow("square JPEG")
            << AudioFixtures::makeImage(1000, 1000, Qt::red) << QSize(1000, 1000) << "image/jpeg";
        QTest::addRow("wide PNG") << AudioFixtures::makeImage(640, 480, Qt::blue, "PNG")
                                  << QSize(640, 480) << "image/png";
        QTest::addRow("BMP") << AudioFixtures::makeImage(200, 300, Qt::green, "BMP")
                             << QSize(200, 300) << "image/bmp";
        // Bytes that are not an image still give a description: size 0x0 and no MIME type, but the
        // byte count and hash of the bytes as given.
        QTest::addRow("an error page")
            << QByteArray("<html><body>Not found</body></html>") << QSize(0, 0) << QString();
    }

    // What the review shows (dimensions, kind, size) comes from the header,
    // and a described cover keeps neither the bytes nor a decoded picture.
    void describesWithoutDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, mimeType);
        // false asks for no bytes to be kept; hasBytes and hasImage below confirm that nothing is
        // held.
        const CoverArt cover = CoverArt::fromBytes(bytes, false);
        QCOMPARE(cover.getSize(), size);
        // A cover counts as null exactly when no size could be read, as the HTML row shows.
        QCOMPARE(cover.isNull(), size.isEmpty());
        QCOMPARE(cover.getMimeType(), mimeType);
        QCOMPARE(cover.getByteSize(), qint64(bytes.size()));
        QCOMPARE(cover.getHash(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
        QVERIFY(!cover.hasBytes());
        QVERIFY(!cover.hasImage());
    }

    void keepsBytesToWrite()
    {
        const QByteArray bytes = AudioFixtures::makeImage(300, 300, Qt::yellow);
        const CoverArt cover = CoverArt::fromBytes(bytes, true);
        QCOMPARE(cover.getBytes(), bytes);
        // readBytes returns the kept bytes, the same as getBytes, and keeping bytes decodes
        // nothing until toImage is called.
        QCOMPARE(cover.readBytes(), bytes);
        QVERIFY(!cover.hasImage());
    }

    void decodesAtTheSizeShown_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("shown");
        QTest::addRow("thumbnail of a large cover")
            << QSize(1000, 1000) << QSize(64, 64) << QSize(64, 64);
        // The requested box keeps the aspect ratio: 1000x500 into 300x300 gives 300x150, because
        // the width limits the scale to 0.3.
        QTest::addRow("wide cover keeps its shape")
            << QSize(1000, 500) << QSize(300, 300) << QSize(300, 150);
        // An invalid QSize means the picture is decoded at its stored size.
        QTest::addRow("full size when no size is asked")
            << QSize(400, 400) << QSize() << QSize(400, 400);
    }

    void decodesAtTheSizeShown()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, requested);
        QFETCH(QSize, shown);
        const CoverArt cover = CoverArt::fromBytes(
            AudioFixtures::makeImage(original.width(), original.height(), Qt::red), true);
        const QImage image = cover.toImage(requested);
        QCOMPARE(image.size(), shown);
        // The centre pixel must still be red, with slack for JPEG loss, so scaling must neither
        // shift nor blank the picture.
        const QColor middle = image.pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60,
                 qPrintable(middle.name()));
    }

    void compare_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<bool>("same");
        const QByteArray red = AudioFixtures::makeImage(500, 500, Qt::red);
        QTest::addRow("same bytes") << QVariant(red) << QVariant(QByteArray(red)) << true;
        // A described cover has dropped its bytes but still equals the raw bytes of the same
        // picture, because its hash and size were kept.
        QTest::addRow("same bytes, one described")
            << QVariant::fromValue(CoverArt::fromBytes(red, false)) << QVariant(red) << true;
        QTest::addRow("other picture of the same size")
            << QVariant(red) << QVariant(AudioFixtures::makeImage(500, 500, Qt::blue)) << false;
        // ModelBuilder::filledImage values also go through fromVariant: two fills of the same size
        // and value compare equal, and different values do not.
        QTest::addRow("same pixels") << QVariant(ModelBuilder::filledImage(300, 0xff0000))
                                     << QVariant(ModelBuilder::filledImage(300, 0xff0000)) << true;
        QTest::addRow("other pixels")
            << QVariant(ModelBuilder::filledImage(300, 0xff0000))
            << QVariant(ModelBuilder::filledImage(300, 0x00ff00)) << false;
    }

    // Whether a cover changes is decided on the bytes (hash and size), so
    // comparing two covers never decodes either.
    void compare()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(bool, same);
        QCOMPARE(CoverArt::fromVariant(first) == CoverArt::fromVariant(second), same);
        // Wrapping both covers back in QVariant must give the same answer, so QVariant comparison
        // has to agree with CoverArt's operator==.
        QCOMPARE(QVariant::fromValue(CoverArt::fromVariant(first)) ==
                     QVariant::fromValue(CoverArt::fromVariant(second)),
                 same);
    }

    void anythingElseIsNoCover()
    {
        // An empty variant, or a string such as a file name, gives a null cover; a default cover
        // decodes to a null image and reads no bytes.
        QVERIFY(CoverArt::fromVariant(QVariant()).isNull());
        QVERIFY(CoverArt::fromVariant(QStringLiteral("cover.jpg")).isNull());
        QVERIFY(CoverArt().toImage(QSize(64, 64)).isNull());
        QVERIFY(CoverArt().readBytes().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCoverArt)
#include "tst_coverart.moc"
