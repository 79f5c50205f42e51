#include "model/tags.h"

#include <QMetaProperty>
#include <QTest>

class TestTags : public QObject
{
    Q_OBJECT

private slots:
    // The format layer, the fix, the editor and the fixer all address the
    // properties by these names, and enumeration visits them in this order.
    void propertiesByName()
    {
        const QStringList expected = {"coverArt",
                                      "title",
                                      "albumString",
                                      "artistString",
                                      "artistSort",
                                      "albumArtist",
                                      "albumArtistSort",
                                      "compilation",
                                      "composer",
                                      "composerSort",
                                      "genre",
                                      "lyrics",
                                      "trackNumber",
                                      "trackCount",
                                      "diskNumber",
                                      "diskCount",
                                      "year",
                                      "comment"};
        const QMetaObject *meta = &Tags::staticMetaObject;
        QStringList names;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            names.append(QString::fromLatin1(meta->property(i).name()));
        QCOMPARE(names, expected);
    }

    void defaults()
    {
        Tags tags;
        QCOMPARE(tags.property("diskNumber").toInt(), 1);
        QCOMPARE(tags.property("diskCount").toInt(), 1);
        QCOMPARE(tags.property("trackNumber").toInt(), 0);
        QCOMPARE(tags.property("year").toInt(), 0);
        QCOMPARE(tags.property("compilation").toBool(), false);
        QVERIFY(tags.property("coverArt").value<QImage>().isNull());
        QCOMPARE(tags.toString(), QStringLiteral("[@Tags ,  (0/0 1/1) by ]"));
    }

    void writeByName()
    {
        Tags tags;
        QVERIFY(tags.setProperty("title", QStringLiteral("Song")));
        QVERIFY(tags.setProperty("albumString", QStringLiteral("Record")));
        QVERIFY(tags.setProperty("albumArtist", QStringLiteral("Band")));
        QVERIFY(tags.setProperty("trackNumber", QStringLiteral("3")));
        QVERIFY(tags.setProperty("trackCount", 12));
        QVERIFY(tags.setProperty("diskCount", 2));
        QVERIFY(tags.setProperty("composer", QStringLiteral("Someone")));
        QCOMPARE(tags.trackNumber, 3);
        QCOMPARE(tags.getComposer(), QStringLiteral("Someone"));
        QCOMPARE(tags.toString(), QStringLiteral("[@Tags Song, Record (3/12 1/2) by Band]"));
        // The cover is read from the file only.
        QVERIFY(!tags.setProperty("coverArt", QImage(4, 4, QImage::Format_RGB32)));
    }
};

QTEST_GUILESS_MAIN(TestTags)
#include "tst_tags.moc"
