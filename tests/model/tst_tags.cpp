/*
 * Tests Tags, the object whose values other layers read and write by name through Qt's meta-object
 * system. The first test writes every writable property through the meta-object and reads each one
 * back. The others check default values and the toString summary, and check that text written by
 * name is converted into the int fields while the cover cannot be set this way.
 */
#include "model/tags.h"

#include <QMetaProperty>
#include <QTest>

class TestTags : public QObject
{
    Q_OBJECT

private slots:
    // The format layer, the fix, the editor and the fixer all address the
    // properties by name: written by name, each must keep its own value,
    // not land in the field of another.
    void everyPropertyKeepsItsOwnValue()
    {
        Tags tags;
        const QMetaObject *meta = tags.metaObject();
        QMap<QString, QVariant> written;
        // Starting at propertyOffset skips the properties inherited from QObject, such as
        // objectName, so only the properties Tags declares itself are written.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.isWritable())
                continue;
            const QString name = QString::fromLatin1(property.name());
            QVariant value;
            // Strings get the property's own name and ints get 100 plus the index, so a property
            // that wrote into another field would read back another's value. A type with no branch
            // here leaves value invalid and fails the check below, naming the type.
            if (property.userType() == QMetaType::QString)
                value = name;
            else if (property.userType() == QMetaType::Int)
                value = 100 + i;
            else if (property.userType() == QMetaType::Bool)
                value = true;
            QVERIFY2(value.isValid(), property.typeName());
            QVERIFY2(tags.setProperty(property.name(), value), property.name());
            written.insert(name, value);
        }
        QVERIFY(!written.isEmpty());
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QCOMPARE(tags.property(it.key().toLatin1().constData()), it.value());
    }

    void defaults()
    {
        Tags tags;
        QCOMPARE(tags.property("diskNumber").toInt(), 1);
        QCOMPARE(tags.property("diskCount").toInt(), 1);
        QCOMPARE(tags.property("trackNumber").toInt(), 0);
        QCOMPARE(tags.property("year").toInt(), 0);
        QCOMPARE(tags.property("compilation").toBool(), false);
        QVERIFY(tags.property("coverArt").value<CoverArt>().isNull());
        // The summary lists title, album, track number/count and disk number/count, then a name
        // after by. With nothing set, it still shows the 1/1 disk defaults.
        QCOMPARE(tags.toString(), QStringLiteral("[@Tags ,  (0/0 1/1) by ]"));
    }

    void writeByName()
    {
        Tags tags;
        QVERIFY(tags.setProperty("title", QStringLiteral("Song")));
        QVERIFY(tags.setProperty("albumString", QStringLiteral("Record")));
        QVERIFY(tags.setProperty("albumArtist", QStringLiteral("Band")));
        // The text 3 is accepted for the int property and stored as 3, as the comparison below
        // expects.
        QVERIFY(tags.setProperty("trackNumber", QStringLiteral("3")));
        QVERIFY(tags.setProperty("trackCount", 12));
        QVERIFY(tags.setProperty("diskCount", 2));
        QVERIFY(tags.setProperty("composer", QStringLiteral("Someone")));
        QCOMPARE(tags.trackNumber, 3);
        QCOMPARE(tags.getComposer(), QStringLiteral("Someone"));
        // Band after by is the value written to albumArtist, since no other artist value is set
        // here.
        QCOMPARE(tags.toString(), QStringLiteral("[@Tags Song, Record (3/12 1/2) by Band]"));
        // The cover is read from the file only.
        QVERIFY(!tags.setProperty("coverArt", QImage(4, 4, QImage::Format_RGB32)));
    }
};

QTEST_GUILESS_MAIN(TestTags)
#include "tst_tags.moc"
