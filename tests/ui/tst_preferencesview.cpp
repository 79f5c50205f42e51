/*
 * Checks that PreferencesView shows one check box per Option, in the order of Option::all, and
 * that boxes and options stay in step both ways. Each box carries its Option in its "option"
 * property, which the tests read to tie a box back to its key. init clears the settings and
 * reloads every option before each test, so each test starts from the defaults. The osascript test
 * changes PATH so the view is built either with or without osascript, and puts PATH back before
 * any check. The last test goes through a MainWindow, to use the toolbar's Restore Defaults and
 * Back.
 */
#include "base/option.h"
#include "support/osascriptstandin.h"
#include "ui/mainwindow.h"
#include "ui/preferencesview.h"
#include "ui/startview.h"

#include <QAction>
#include <QCheckBox>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <memory>

class TestPreferencesView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Settings go under these names, apart from the other tests' and the application's.
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_preferencesview"));
    }

    void init()
    {
        // Clearing alone would leave the options holding their last values; reloadAll follows so
        // the values match the cleared settings.
        QSettings().clear();
        Option::reloadAll();
    }

    void oneBoxPerOption()
    {
        PreferencesView view;
        const QVector<QCheckBox *> &boxes = view.getCheckBoxes();
        // Nine boxes, each at the same index as its Option in Option::all.
        QCOMPARE(boxes.size(), 9);
        const QStringList names{"Cover Art",
                                "Genre",
                                "Don't fix incomplete albums",
                                "Remove Missing Files",
                                "Update Apple Music Library",
                                "Duplicates",
                                "Lyrics",
                                "Clear Comments",
                                "Identifiers"};
        for (int i = 0; i < boxes.size(); ++i) {
            const Option *option = Option::all().at(i);
            QCOMPARE(boxes.at(i)->text(), names.at(i));
            QCOMPARE(boxes.at(i)->toolTip(), option->getDescription());
            // The property holds the Option itself, compared by pointer.
            QCOMPARE(boxes.at(i)->property("option").value<QObject *>(), option);
            // With the settings cleared, each box starts at its option's default.
            QCOMPARE(boxes.at(i)->isChecked(), option->getDefaultValue());
        }
        QCOMPARE(view.title(), QStringLiteral("Preferences"));
    }

    // The two options that talk to the Music application are offered only
    // where it can be reached.
    void appleMusicOptionsOnlyWithOsascript_data()
    {
        QTest::addColumn<bool>("osascript");
        QTest::addRow("with osascript") << true;
        QTest::addRow("without osascript") << false;
    }

    void appleMusicOptionsOnlyWithOsascript()
    {
        QFETCH(bool, osascript);
        std::unique_ptr<OsascriptStandIn> standIn;
        // The real PATH, to restore right after the view is built.
        const QByteArray path = qgetenv("PATH");
        // Either an OsascriptStandIn is created, or PATH is replaced by pathWithout's value, which
        // leaves osascript out.
        if (osascript)
            standIn = std::make_unique<OsascriptStandIn>();
        else
            qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("osascript")));
        PreferencesView view;
        view.show();
        // Both are undone before any check, so a failing check cannot leave PATH changed for later
        // tests; by now the view has been built and shown.
        standIn.reset();
        qputenv("PATH", path);
        QStringList offered;
        for (QCheckBox *box : view.getCheckBoxes()) {
            // Hidden boxes are left out, so offered lists only what the user can see.
            if (box->isVisible())
                offered << box->text();
        }
        QStringList expected{"Cover Art", "Genre", "Don't fix incomplete albums"};
        if (osascript)
            expected << "Remove Missing Files"
                     << "Update Apple Music Library";
        expected << "Duplicates"
                 << "Lyrics"
                 << "Clear Comments"
                 << "Identifiers";
        QCOMPARE(offered, expected);
        // However many options there are, the view never holds the window
        // taller than the smallest window it is meant for.
        QVERIFY(view.minimumSizeHint().height() <= 400);
    }

    void boxesSetOptions()
    {
        PreferencesView view;
        for (QCheckBox *box : view.getCheckBoxes()) {
            const auto *option = box->property("option").value<QObject *>();
            // The key of the box's option, to look the option up again through Option::forKey.
            const QString key = static_cast<const Option *>(option)->getKey();
            // Each click flips the box, so the expected value is the opposite of its state before
            // the click.
            const bool value = !box->isChecked();
            box->click();
            QCOMPARE(Option::forKey(key)->getValue(), value);
            // The new value reaches the settings as well, not only the Option.
            QCOMPARE(QSettings().value(key).toBool(), value);
        }
    }

    void optionsSetBoxes()
    {
        PreferencesView view;
        for (int i = 0; i < Option::all().size(); ++i) {
            Option *option = Option::all().at(i);
            // Flipped from its current value; the box follows without any events being processed.
            const bool value = !option->getValue();
            option->setValue(value);
            QCOMPARE(view.getCheckBoxes().at(i)->isChecked(), value);
        }
    }

    void restoreDefaultsUpdatesEveryBox()
    {
        MainWindow window;
        window.showPreferencesView();
        PreferencesView *view = window.getPreferencesView();
        // Every box away from its default, by the user's hand.
        for (QCheckBox *box : view->getCheckBoxes()) {
            const auto *option =
                static_cast<const Option *>(box->property("option").value<QObject *>());
            // Only boxes still at their default are clicked, so afterwards every box is away from
            // its default.
            if (box->isChecked() == option->getDefaultValue())
                box->click();
        }
        for (Option *option : Option::all())
            QVERIFY(option->getValue() != option->getDefaultValue());

        QAction *restore = nullptr;
        // Restore Defaults is found by its text among the view's toolbar actions.
        for (QAction *action : view->toolBar()->actions()) {
            if (action->text() == QLatin1String("Restore Defaults"))
                restore = action;
        }
        QVERIFY(restore);
        restore->trigger();

        for (int i = 0; i < Option::all().size(); ++i) {
            const Option *option = Option::all().at(i);
            QCOMPARE(view->getCheckBoxes().at(i)->isChecked(), option->getDefaultValue());
            // Restoring removes the keys from the settings rather than writing the defaults into
            // them.
            QVERIFY(!QSettings().contains(option->getKey()));
        }

        // Back leaves the preferences.
        for (QAction *action : view->toolBar()->actions()) {
            if (action->text() == QLatin1String("Back"))
                action->trigger();
        }
        QCOMPARE(window.currentView(), static_cast<ViewWidget *>(window.getStartView()));
    }
};

QTEST_MAIN(TestPreferencesView)
#include "tst_preferencesview.moc"
