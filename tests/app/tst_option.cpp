/*
 * Tests the registry of eight boolean options: their defaults, their order and lookup by key, that
 * setValue stores the value in QSettings and always emits valueChanged, and that resetAll removes
 * stored keys and brings every option back to its default. All test functions share one settings
 * store and the same Option objects, and QtTest runs them in the order they are declared, so
 * defaults must run before setValueIsStoredAndAlwaysSignalled turns genre off.
 */
#include "app/option.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestOption : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The organization and application names select the QSettings store used by every test
        // here; clearing it makes values come from the code's defaults rather than from earlier
        // runs.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_option"));
        QSettings().clear();
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expected");
        QTest::addRow("albumart") << "albumart" << true;
        QTest::addRow("genre") << "genre" << true;
        QTest::addRow("incompleteAlbums") << "incompleteAlbums" << true;
        QTest::addRow("missingFiles") << "missingFiles" << true;
        QTest::addRow("updateITunes") << "updateITunes" << true;
        QTest::addRow("duplicates") << "duplicates" << false;
        QTest::addRow("lyrics") << "lyrics" << false;
        QTest::addRow("clearComments") << "clearComments" << false;
    }

    void defaults()
    {
        QFETCH(QString, key);
        QFETCH(bool, expected);
        // forKey returns null for a key it does not know, as unknownKey shows, so the null check
        // comes before any use.
        Option *option = Option::forKey(key);
        QVERIFY(option);
        // With the store cleared, the current value must equal the default.
        QCOMPARE(option->getValue(), expected);
        QCOMPARE(option->getDefaultValue(), expected);
    }

    // all() keeps registration order: the five options on by default come first, then the three
    // that are off.
    void registryOrder()
    {
        QStringList keys;
        for (const Option *option : Option::all())
            keys << option->getKey();
        QCOMPARE(keys,
                 QStringList({"albumart",
                              "genre",
                              "incompleteAlbums",
                              "missingFiles",
                              "updateITunes",
                              "duplicates",
                              "lyrics",
                              "clearComments"}));
        QCOMPARE(Option::forKey(QStringLiteral("lyrics"))->getName(), QStringLiteral("Lyrics"));
        QCOMPARE(Option::forKey(QStringLiteral("clearComments"))->getDescription(),
                 QStringLiteral("Clear Comment tags"));
    }

    void unknownKey()
    {
        QVERIFY(!Option::forKey(QStringLiteral("nonsense")));
        QCOMPARE(Option::all().size(), 8);
    }

    void setValueIsStoredAndAlwaysSignalled()
    {
        Option *option = Option::forKey(QStringLiteral("genre"));
        QSignalSpy spy(option, &Option::valueChanged);
        option->setValue(true); // already true: still signalled
        option->setValue(false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QCOMPARE(option->getValue(), false);
        // The value is stored under the option's own key.
        QCOMPARE(QSettings().value(QStringLiteral("genre")).toBool(), false);
    }

    void resetAll()
    {
        Option::forKey(QStringLiteral("albumart"))->setValue(false);
        Option::forKey(QStringLiteral("lyrics"))->setValue(true);
        // The spy is attached after both changes, so it records only resetAll's signal: lyrics was
        // true and goes back to false, giving one emission carrying false.
        QSignalSpy lyricsSpy(Option::forKey(QStringLiteral("lyrics")), &Option::valueChanged);
        Option::resetAll();
        QCOMPARE(lyricsSpy.count(), 1);
        QCOMPARE(lyricsSpy.at(0).at(0).toBool(), false);
        QSettings settings;
        for (const Option *option : Option::all()) {
            // resetAll removes each key from the store rather than writing the default into it.
            QVERIFY2(!settings.contains(option->getKey()), qPrintable(option->getKey()));
            QCOMPARE(option->getValue(), option->getDefaultValue());
        }
    }
};

QTEST_GUILESS_MAIN(TestOption)
#include "tst_option.moc"
