#include "base/option.h"

#include <QRegularExpression>
#include <QSet>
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
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_option"));
        QSettings().clear();
        Option::reloadAll();
    }

    // The preferences view lists every option with its name and explanation,
    // and the pipeline finds each by its key, which is also its settings key.
    void everyOptionIsFoundByItsKey()
    {
        QSet<QString> keys;
        for (Option *option : Option::all()) {
            const QString &key = option->getKey();
            QVERIFY(!key.isEmpty());
            QVERIFY2(!keys.contains(key), qPrintable(key));
            keys.insert(key);
            QCOMPARE(Option::forKey(key), option);
            QVERIFY2(!option->getName().isEmpty(), qPrintable(key));
            QVERIFY2(!option->getDescription().isEmpty(), qPrintable(key));
        }
        QVERIFY(!keys.isEmpty());
    }

    // Until the user changes it, an option is what it says it is by default.
    void nothingStoredReadsTheDefault()
    {
        for (const Option *option : Option::all()) {
            QVERIFY(!QSettings().contains(option->getKey()));
            QCOMPARE(option->getValue(), option->getDefaultValue());
        }
    }

    // A mistyped key is a programming error: it says so, and gives nothing
    // that could pass for a real option.
    void unknownKeyFailsLoudly()
    {
        const int count = Option::all().size();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nonsense")));
        QVERIFY(!Option::forKey(QStringLiteral("nonsense")));
        QCOMPARE(Option::all().size(), count);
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
        QCOMPARE(QSettings().value(QStringLiteral("genre")).toBool(), false);
    }

    void resetAll()
    {
        Option::forKey(QStringLiteral("albumart"))->setValue(false);
        Option::forKey(QStringLiteral("lyrics"))->setValue(true);
        QSignalSpy lyricsSpy(Option::forKey(QStringLiteral("lyrics")), &Option::valueChanged);
        Option::resetAll();
        QCOMPARE(lyricsSpy.count(), 1);
        QCOMPARE(lyricsSpy.at(0).at(0).toBool(), false);
        QSettings settings;
        for (const Option *option : Option::all()) {
            QVERIFY2(!settings.contains(option->getKey()), qPrintable(option->getKey()));
            QCOMPARE(option->getValue(), option->getDefaultValue());
        }
    }

    // A run asks for its options over and over: the saved setting is read
    // once, and read again only when told that another program changed it.
    void savedValueIsReadOnce()
    {
        Option *genre = Option::forKey(QStringLiteral("genre"));
        QSettings().setValue(QStringLiteral("genre"), false);
        Option::reloadAll();
        QCOMPARE(genre->getValue(), false);
        QSettings().setValue(QStringLiteral("genre"), true);
        QCOMPARE(genre->getValue(), false);
        Option::reloadAll();
        QCOMPARE(genre->getValue(), true);
        QSettings().remove(QStringLiteral("genre"));
        Option::reloadAll();
    }

    // A run from the command line turns options on or off for itself: the saved
    // settings, which the window reads next time, stay as they were.
    void runOverrideIsNeverSaved()
    {
        Option *lyrics = Option::forKey(QStringLiteral("lyrics"));
        Option *genre = Option::forKey(QStringLiteral("genre"));
        lyrics->setValue(false);
        lyrics->setRunOverride(true);
        genre->setRunOverride(false);
        QCOMPARE(lyrics->getValue(), true);
        QCOMPARE(genre->getValue(), false);
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("lyrics")).toBool(), false);
        QVERIFY(!settings.contains(QStringLiteral("genre")));

        Option::clearRunOverrides();
        QCOMPARE(lyrics->getValue(), false);
        QCOMPARE(genre->getValue(), true);
    }
};

QTEST_GUILESS_MAIN(TestOption)
#include "tst_option.moc"
