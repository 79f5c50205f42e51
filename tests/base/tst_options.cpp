/*
 * Checks that each Options accessor returns the effective value of its Option, looked up by
 * settings key. That value is the default when nothing is stored, the saved value once one is set,
 * and a run override above that. initTestCase points QSettings at a test store and reloads the
 * cached values, and cleanup restores the defaults after each row.
 */
#include "base/option.h"
#include "base/options.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using Accessor = bool (*)();
// Lets a pointer to a static accessor be a QTest data column.
Q_DECLARE_METATYPE(Accessor)

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_options"));
        QSettings().clear();
        Option::reloadAll();
    }

    // Overrides are cleared before the reset, so every row starts from the defaults.
    void cleanup()
    {
        Option::clearRunOverrides();
        Option::resetAll();
    }

    void followsItsOption_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Accessor>("accessor");
        QTest::addRow("cover art") << QStringLiteral("albumart") << &Options::albumArt;
        QTest::addRow("genre") << QStringLiteral("genre") << &Options::genre;
        QTest::addRow("lyrics") << QStringLiteral("lyrics") << &Options::lyrics;
        QTest::addRow("duplicates") << QStringLiteral("duplicates") << &Options::duplicates;
        QTest::addRow("clear comments")
            << QStringLiteral("clearComments") << &Options::clearComments;
        QTest::addRow("identifiers") << QStringLiteral("identifiers") << &Options::identifiers;
        QTest::addRow("incomplete albums")
            << QStringLiteral("incompleteAlbums") << &Options::incompleteAlbums;
        // Key and accessor names need not match: this key feeds updateLibrary.
        QTest::addRow("update the library")
            << QStringLiteral("updateITunes") << &Options::updateLibrary;
        QTest::addRow("remove missing files")
            << QStringLiteral("missingFiles") << &Options::removeMissingFiles;
    }

    // What the preferences show and what a run from the shell was told is what
    // the run does: the default, a saved choice, then an override for this run.
    void followsItsOption()
    {
        QFETCH(QString, key);
        QFETCH(Accessor, accessor);
        Option *option = Option::forKey(key);
        QVERIFY(option);
        QCOMPARE(accessor(), option->getDefaultValue());
        option->setValue(!option->getDefaultValue());
        QCOMPARE(accessor(), !option->getDefaultValue());
        // The override equals the default while the saved value is its opposite, so getting the
        // default back proves that the override wins.
        option->setRunOverride(option->getDefaultValue());
        QCOMPARE(accessor(), option->getDefaultValue());
    }
};

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
