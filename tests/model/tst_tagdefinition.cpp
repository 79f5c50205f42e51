/*
 * Tests the table of tag definitions that Fix exposes, and the per-type rules those definitions
 * apply: when a value counts as null, and when a new value counts as a modification of an old one.
 * The list test walks Fix::allPropertyDefinitions in order against a fixed table of expected
 * names, file keys, labels, types, primary flags and number ranges. It also checks that repeated
 * calls return the very same vector. The data-driven tests look definitions up by name with
 * definition() and compare isNull and isModified results for text, number, bool and image values.
 */
#include "model/fix.h"
#include "model/inttagdefinition.h"
#include "model/tagdefinition.h"
#include "support/modelbuilder.h"

#include <QImage>
#include <QTest>

using namespace ModelBuilder;

class TestTagDefinition : public QObject
{
    Q_OBJECT

private slots:
    void list()
    {
        // One expected definition: property name, key in the file, label, value type, whether it
        // is primary, and an upper bound that is checked only for IntType rows.
        struct Row
        {
            const char *name;
            const char *key;
            const char *label;
            TagDefinition::Type type;
            bool primary;
            int maximum;
        };
        // Row i is compared with the i-th definition, so inserting a definition anywhere shifts
        // every later row. trackCount and diskCount expect an empty key, and year is capped at
        // 2050 while the other numbers allow up to 9999.
        const Row rows[] = {
            {"coverArt", "COVER", "Cover", TagDefinition::ImageType, true, 0},
            {"title", "TITLE", "Title", TagDefinition::StringType, true, 0},
            {"artistString", "ARTIST", "Artist", TagDefinition::StringType, true, 0},
            {"artistSort", "ARTISTSORT", "Sort Artist as", TagDefinition::StringType, false, 0},
            {"albumString", "ALBUM", "Album", TagDefinition::StringType, true, 0},
            {"albumArtist", "ALBUMARTIST", "Album Artist", TagDefinition::StringType, false, 0},
            {"albumArtistSort",
             "ALBUMARTISTSORT",
             "Sort Album Artist as",
             TagDefinition::StringType,
             false,
             0},
            {"composer", "COMPOSER", "Composer", TagDefinition::StringType, true, 0},
            {"composerSort",
             "COMPOSERSORT",
             "Sort Composer as",
             TagDefinition::StringType,
             false,
             0},
            {"genre", "GENRE", "Genre", TagDefinition::StringType, true, 0},
            {"lyrics", "LYRICS", "Lyrics", TagDefinition::StringType, true, 0},
            {"trackNumber", "TRACKNUMBER", "Track #", TagDefinition::IntType, true, 9999},
            {"trackCount", "", "Track Count", TagDefinition::IntType, false, 9999},
            {"diskNumber", "DISCNUMBER", "Disk #", TagDefinition::IntType, false, 9999},
            {"diskCount", "", "Disk Count", TagDefinition::IntType, false, 9999},
            {"year", "DATE", "Year", TagDefinition::IntType, true, 2050},
            {"compilation", "COMPILATION", "Compilation", TagDefinition::BoolType, false, 0},
            {"comment", "COMMENT", "Comment", TagDefinition::StringType, true, 0},
        };
        const QVector<TagDefinition *> &definitions = Fix::allPropertyDefinitions();
        // The count is compared before the loop so that the loop cannot index past the 18 rows if
        // the list grows.
        QCOMPARE(definitions.size(), int(sizeof(rows) / sizeof(rows[0])));
        for (int i = 0; i < definitions.size(); ++i) {
            const TagDefinition *d = definitions.at(i);
            const Row &row = rows[i];
            QCOMPARE(d->getName(), QLatin1String(row.name));
            // getKey returns a type with to8Bit, whose std::string result is turned into a QString
            // so it can be compared with the row's key.
            QCOMPARE(QString::fromStdString(d->getKey().to8Bit()), QLatin1String(row.key));
            QCOMPARE(d->getLabel(), QLatin1String(row.label));
            QCOMPARE(d->type(), row.type);
            QCOMPARE(d->isPrimary(), row.primary);
            if (row.type == TagDefinition::IntType) {
                // The cast relies on every IntType definition being an IntTagDefinition, and every
                // number definition is expected to start at 0.
                auto *number = static_cast<const IntTagDefinition *>(d);
                QCOMPARE(number->getMinimum(), 0);
                QCOMPARE(number->getMaximum(), row.maximum);
            }
        }
        // Created once: every caller shares the same objects.
        QCOMPARE(&Fix::allPropertyDefinitions(), &definitions);
    }

    void isNull_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("null");
        // A value is null when it carries nothing to write: missing or empty text, a zero number
        // (even given as the text 0), a missing bool, or a cover that is a null image or not an
        // image at all. A false bool is a real value and is not null.
        QTest::addRow("text missing") << "title" << QVariant() << true;
        QTest::addRow("text empty") << "title" << QVariant(QLatin1String("")) << true;
        QTest::addRow("text") << "title" << QVariant(QStringLiteral("x")) << false;
        QTest::addRow("number zero") << "year" << QVariant(0) << true;
        QTest::addRow("number zero as text") << "year" << QVariant(QStringLiteral("0")) << true;
        QTest::addRow("number") << "year" << QVariant(1999) << false;
        QTest::addRow("bool false") << "compilation" << QVariant(false) << false;
        QTest::addRow("bool missing") << "compilation" << QVariant() << true;
        QTest::addRow("image null") << "coverArt" << QVariant(QImage()) << true;
        QTest::addRow("image not an image")
            << "coverArt" << QVariant(QStringLiteral("cover.jpg")) << true;
        QTest::addRow("image") << "coverArt" << QVariant(filledImage(5, 0xff0000)) << false;
    }

    void isNull()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(bool, null);
        QCOMPARE(definition(name)->isNull(value), null);
    }

    void isModified_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("oldValue");
        QTest::addColumn<QVariant>("newValue");
        QTest::addColumn<bool>("modified");
        QTest::addRow("same text") << "title" << QVariant("a") << QVariant("a") << false;
        QTest::addRow("other text") << "title" << QVariant("a") << QVariant("b") << true;
        QTest::addRow("same number") << "year" << QVariant(1999) << QVariant(1999) << false;
        QTest::addRow("other number") << "year" << QVariant(1999) << QVariant(2001) << true;
        // For covers, the new picture counts as a modification when it is wider than the old one,
        // or equally wide with other pixels. The narrower 300 against 500 is not a change even
        // though its fill differs, and an identical 500-wide picture is not one either.
        QTest::addRow("narrower cover") << "coverArt" << QVariant(filledImage(500, 0xff0000))
                                        << QVariant(filledImage(300, 0x00ff00)) << false;
        QTest::addRow("same width, other cover")
            << "coverArt" << QVariant(filledImage(500, 0xff0000))
            << QVariant(filledImage(500, 0x00ff00)) << true;
        QTest::addRow("same cover") << "coverArt" << QVariant(filledImage(500, 0xff0000))
                                    << QVariant(filledImage(500, 0xff0000)) << false;
        QTest::addRow("wider cover") << "coverArt" << QVariant(filledImage(300, 0xff0000))
                                     << QVariant(filledImage(500, 0xff0000)) << true;
    }

    void isModified()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, oldValue);
        QFETCH(QVariant, newValue);
        QFETCH(bool, modified);
        // isModified takes the old value first and the new one second; swapping them would flip
        // the outcome of the narrower and wider cover rows.
        QCOMPARE(definition(name)->isModified(oldValue, newValue), modified);
    }
};

QTEST_GUILESS_MAIN(TestTagDefinition)
#include "tst_tagdefinition.moc"
