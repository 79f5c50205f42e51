/*
 * Tests the tag definitions that tie each editable property of Tags to its name, kind, label and
 * storage key. The definitions from Fix::allPropertyDefinitions are checked against the Qt
 * properties of Tags and their types, for unique keys and labels, and for numeric ranges. A value
 * for every definition is saved through GenericFormat into one real file per format and read back.
 * Table-driven rows check isNull and isModified for each kind. Each test function and data row
 * gets a fresh Run from init, freed in cleanup, while one temporary directory serves the whole
 * case.
 */
#include "model/fix.h"
#include "model/identifiertagdefinition.h"
#include "model/inttagdefinition.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "support/modelbuilder.h"
#include "tagfile/propertymaputils.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"

#include <QDate>
#include <QImage>
#include <QMetaProperty>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace ModelBuilder;

// A Qt test case whose private slots QTest runs in declaration order, with init and cleanup around
// each function and each data row.
class TestTagDefinition : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private:
    // Lives as long as the test object, so every fixture file made in it stays until the case
    // ends; QTemporaryDir removes it on destruction.
    QTemporaryDir dir;

private slots:
    // QTest calls init before each test function and before each of its data rows, so no row sees
    // objects another row left in the Run.
    void init() { run = new Run(); }

    // Runs once before every other slot; a failure here stops the case before any file is written
    // into an invalid directory.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void cleanup()
    {
        // Deleted after each function or row, so a Run never outlives the test that made it.
        delete run;
        // Reset so that a later slot never reaches the freed Run through the pointer.
        run = nullptr;
    }

    // The format layer, the fix and the editor reach a property through its
    // definition by name, and convert values by the definition's kind: each
    // definition must name a property of that type, and each property needs a
    // definition or it is never compared, edited or written.
    void definitionsMatchTheProperties()
    {
        // Reads the properties from Tags' meta-object, so the check follows whatever Q_PROPERTY
        // declarations Tags has.
        const QMetaObject *meta = &Tags::staticMetaObject;
        QSet<QString> properties;
        // Starting at propertyOffset skips inherited properties such as QObject's objectName,
        // which have no definition.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            properties.insert(QString::fromLatin1(meta->property(i).name()));
        QSet<QString> names;
        for (const TagDefinition *definition : Fix::allPropertyDefinitions()) {
            const QString &name = definition->getName();
            // A repeated name fails here and prints that name.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // indexOfProperty gives -1 when Tags has no property of that name.
            const int index = meta->indexOfProperty(name.toLatin1().constData());
            QVERIFY2(index >= 0, qPrintable(name));
            // Indexed by the numeric value of type(), so this relies on ImageType, StringType,
            // IntType and BoolType being 0 to 3 in that order; a new kind needs its entry here.
            const int wanted[] = {
                qMetaTypeId<CoverArt>(), QMetaType::QString, QMetaType::Int, QMetaType::Bool};
            QCOMPARE(meta->property(index).userType(), wanted[definition->type()]);
        }
        // Set equality in both directions: a property without a definition fails here just as a
        // definition without a property failed above.
        QCOMPARE(names, properties);
        // Created once: every caller shares the same objects.
        QCOMPARE(&Fix::allPropertyDefinitions(), &Fix::allPropertyDefinitions());
    }

    // Two definitions with one key would overwrite each other in TagLib's
    // property map, and the editor tells its rows apart by their labels.
    void keysAndLabelsAreDistinct()
    {
        QSet<QString> keys;
        QSet<QString> labels;
        for (const TagDefinition *definition : Fix::allPropertyDefinitions()) {
            // keyFor gives a TagLib::String; toCString() without arguments yields Latin-1 bytes,
            // enough for the ASCII keys compared here.
            const QString key =
                QString::fromLatin1(PropertyMapUtils::keyFor(definition->getName()).toCString());
            // An empty key may repeat, since such a definition has no entry of its own in the
            // property map.
            QVERIFY2(key.isEmpty() || !keys.contains(key), qPrintable(key));
            if (!key.isEmpty())
                keys.insert(key);
            const QString &label = definition->getLabel();
            // The failure prints the definition's name rather than its label, because the label
            // may be the empty text that failed.
            QVERIFY2(!label.isEmpty() && !labels.contains(label),
                     qPrintable(definition->getName()));
            labels.insert(label);
        }
    }

    // The numeric editor must take every real value: this year's release,
    // and track numbers of the largest box sets.
    void numberRangesTakeRealValues()
    {
        for (const TagDefinition *definition : Fix::allPropertyDefinitions()) {
            // Only integer definitions carry a range.
            if (definition->type() != TagDefinition::IntType)
                continue;
            // A type of IntType is taken to mean the object is an IntTagDefinition; the
            // static_cast depends on that pairing.
            const auto *number = static_cast<const IntTagDefinition *>(definition);
            QCOMPARE(number->getMinimum(), 0);
            // 999 covers track and disk numbers; the current year covers the year field, so the
            // check tightens as years pass; for example a maximum of 9999 passes and one of 999
            // fails for any year above 999.
            QVERIFY2(number->getMaximum() >= qMax(999, QDate::currentDate().year()),
                     qPrintable(definition->getName()));
        }
    }

    // One row per audio format, fetched below as the column "fixture".
    void everyDefinitionRoundTrips_data() { AudioFixtures::addFormatRows(); }

    // Whatever the user sets for each property, in the editor, is what the
    // file holds afterwards: saved into a real file of each family and read
    // back from it, every property comes out as set, none mixed up with
    // another.
    void everyDefinitionRoundTrips()
    {
        QFETCH(AudioFixtures::Format, fixture);
        // The file starts with the title "Old" and one 120 by 120 red picture of type 3, so every
        // value set below differs from what is already stored.
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                AudioFixtures::getName(fixture),
                                {{QStringLiteral("title"), QStringLiteral("Old")}},
                                {{3, AudioFixtures::makeImage(120, 120, Qt::red)}});
        // An empty path means the fixture could not be written.
        QVERIFY(!path.isEmpty());
        // What a user could enter, a value of its own for every property.
        const QMap<QString, QVariant> numbers{{QStringLiteral("trackNumber"), 7},
                                              {QStringLiteral("trackCount"), 12},
                                              {QStringLiteral("diskNumber"), 2},
                                              {QStringLiteral("diskCount"), 3},
                                              {QStringLiteral("year"), 1994}};
        // A 300 by 300 green image, so its bytes cannot match the red picture already in the file.
        const QByteArray cover = AudioFixtures::makeImage(300, 300, Qt::green);
        Track track;
        // The Fix below is built over these loaded tags, the same way an editor session starts.
        track.setTags(GenericFormat::load(path));
        QVERIFY(track.getTags());
        Fix fix(&track);
        QMap<QString, QVariant> values;
        // Each tag of the fix gets a value, so a definition added later is covered without
        // changing this test.
        for (Tag *tag : fix.getTags()) {
            const QString &name = tag->getDefinition()->getName();
            QVariant value;
            switch (tag->getDefinition()->type()) {
            case TagDefinition::ImageType:
                value = cover;
                break;
            case TagDefinition::StringType:
                // An identifier is a UUID, one of its own per property.
                value = dynamic_cast<const IdentifierTagDefinition *>(tag->getDefinition())
                            ? QUuid::createUuidV5(QUuid(), name).toString(QUuid::WithoutBraces)
                            : QString(name + QStringLiteral(" välue"));
                break;
            case TagDefinition::IntType:
                // A new integer definition fails here until it gets an entry in numbers; QVERIFY2
                // leaves the function at once.
                QVERIFY2(numbers.contains(name),
                         qPrintable(name + QStringLiteral(" needs a value")));
                value = numbers.value(name);
                break;
            case TagDefinition::BoolType:
                value = true;
                break;
            }
            // Sets the value the way the editor does, as a custom value overriding the fix's own.
            tag->setCustomValue(value);
            // Remembers what was set, keyed by property name, for the comparison after the reload.
            values.insert(name, value);
        }
        // isDone is the save's success state; the reload below reads the file as written.
        QVERIFY(GenericFormat::save(path, &fix).isDone());

        const std::unique_ptr<Tags> saved(GenericFormat::load(path));
        QVERIFY(saved);
        QStringList differences;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // The cover is read back as the bytes CoverUtils finds in the file rather than through
            // a Tags property, and compared with the bytes that were set.
            const QVariant actual = it.key() == QLatin1String(Tags::COVER_ART)
                                        ? QVariant(CoverUtils::getBytesFromTags(path))
                                        : saved->property(it.key().toLatin1().constData());
            // QVariant equality, so an integer read back as text also counts as a difference.
            if (actual != it.value())
                differences << QStringLiteral("%1: %2 instead of %3")
                                   .arg(it.key(),
                                        actual.toString().left(40),
                                        it.value().toString().left(40));
        }
        // Every difference is reported in one failure, joined line by line.
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    void isNull_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("null");
        // An invalid QVariant counts as null for text.
        QTest::addRow("text missing") << "title" << QVariant() << true;
        // Empty text is null, like missing text.
        QTest::addRow("text empty") << "title" << QVariant(QLatin1String("")) << true;
        QTest::addRow("text") << "title" << QVariant(QStringLiteral("x")) << false;
        // For a number, zero is the null value.
        QTest::addRow("number zero") << "year" << QVariant(0) << true;
        // The text "0" for a number is null too, so the value is converted before it is judged.
        QTest::addRow("number zero as text") << "year" << QVariant(QStringLiteral("0")) << true;
        QTest::addRow("number") << "year" << QVariant(1999) << false;
        // For a flag, false is a real value; only a missing one is null.
        QTest::addRow("bool false") << "compilation" << QVariant(false) << false;
        QTest::addRow("bool missing") << "compilation" << QVariant() << true;
        // A null QImage is a null cover.
        QTest::addRow("image null") << "coverArt" << QVariant(QImage()) << true;
        // A value that is no image, such as a file name, counts as a null cover.
        QTest::addRow("image not an image")
            << "coverArt" << QVariant(QStringLiteral("cover.jpg")) << true;
        QTest::addRow("image") << "coverArt" << QVariant(filledImage(5, 0xff0000)) << false;
    }

    void isNull()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(bool, null);
        // Looks up the row's property by name and checks its null test against the expected
        // answer.
        QCOMPARE(definition(name)->isNull(value), null);
    }

    void isModified_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("oldValue");
        QTest::addColumn<QVariant>("newValue");
        QTest::addColumn<bool>("modified");
        // Equal text is no change.
        QTest::addRow("same text") << "title" << QVariant("a") << QVariant("a") << false;
        QTest::addRow("other text") << "title" << QVariant("a") << QVariant("b") << true;
        // Equal numbers are no change.
        QTest::addRow("same number") << "year" << QVariant(1999) << QVariant(1999) << false;
        QTest::addRow("other number") << "year" << QVariant(1999) << QVariant(2001) << true;
        // A narrower cover, 300 wide against 500, does not count as a change.
        QTest::addRow("narrower cover") << "coverArt" << QVariant(filledImage(500, 0xff0000))
                                        << QVariant(filledImage(300, 0x00ff00)) << false;
        // At equal width the image content decides: red against green is a change.
        QTest::addRow("same width, other cover")
            << "coverArt" << QVariant(filledImage(500, 0xff0000))
            << QVariant(filledImage(500, 0x00ff00)) << true;
        // Identical images are no change.
        QTest::addRow("same cover") << "coverArt" << QVariant(filledImage(500, 0xff0000))
                                    << QVariant(filledImage(500, 0xff0000)) << false;
        // A wider cover, 500 against 300, is a change.
        QTest::addRow("wider cover") << "coverArt" << QVariant(filledImage(300, 0xff0000))
                                     << QVariant(filledImage(500, 0xff0000)) << true;
    }

    void isModified()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, oldValue);
        QFETCH(QVariant, newValue);
        QFETCH(bool, modified);
        // Compares the definition's verdict on the old and new values with the row's expected
        // answer.
        QCOMPARE(definition(name)->isModified(oldValue, newValue), modified);
    }
};

// Builds main without a GUI application; QImage and image encoding still work for the covers used
// here.
QTEST_GUILESS_MAIN(TestTagDefinition)
#include "tst_tagdefinition.moc"
