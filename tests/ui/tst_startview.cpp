/*
 * Drives StartView against a RunSession that init() rebuilds for every test after clearing
 * QSettings and reloading options, so values one test writes never reach the next. The tests check
 * the welcome heading and the Apple Music button, which shows only when osascript is found on
 * PATH. They check that choosing a folder records the source, stores it under lastFolder and
 * disables the view until appear() runs again. They also check where the folder dialog opens, and
 * how a pending step saved under the steps* keys is offered, continued or cancelled.
 */
#include "app/runsession.h"
#include "base/option.h"
#include "scan/steps.h"
#include "support/osascriptstandin.h"
#include "ui/startview.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

class TestStartView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With an organization and application name of their own, default-constructed QSettings
        // objects use a store kept apart from the application's, so the clear() in init() touches
        // only test values.
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_startview"));
    }

    void init()
    {
        QSettings().clear();
        Option::reloadAll();
        session = std::make_unique<RunSession>();
        // A folder source unlike any the tests choose, so the checks on getSource() show that the
        // view replaced it.
        session->setSource(RunSource::folder(QStringLiteral("/before")));
    }

    void welcome()
    {
        StartView view(session.get());
        view.appear();
        QTextDocument heading;
        // The heading is rich text; parsing it into a document compares only the visible words,
        // whatever markup surrounds them.
        heading.setHtml(view.getHeading()->text());
        QCOMPARE(heading.toPlainText(), QStringLiteral("Welcome to Sorvanel"));
        QCOMPARE(view.title(), QStringLiteral("Start"));
    }

    void appleMusicOnlyWhereOsascriptRuns()
    {
        {
            // The inner block ends standIn's life, and this view's, before PATH is changed for the
            // second half.
            OsascriptStandIn standIn;
            QVERIFY(standIn.isValid());
            StartView view(session.get());
            view.show();
            // isVisible() is true only for a shown widget, so the view is shown before appear()
            // and before the button is checked.
            view.appear();
            QVERIFY(view.getAppleMusicButton()->isVisible());
            QCOMPARE(view.getAppleMusicButton()->text(), QStringLiteral("Fix Apple Music Library"));

            QSignalSpy chosen(&view, &StartView::iTunesChosen);
            view.getAppleMusicButton()->click();
            QCOMPARE(chosen.count(), 1);
            QVERIFY(session->getSource().isAppleMusic());
            // A chosen source leaves the view disabled; chosenFolder shows appear() enabling it
            // again.
            QVERIFY(!view.isEnabled());
        }
        const QByteArray path = qgetenv("PATH");
        // PATH is saved, then replaced by one from which osascript cannot be found.
        qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("osascript")));
        StartView view(session.get());
        view.show();
        view.appear();
        // PATH is restored before any assertion, so the button's visibility must already be
        // settled by construction and appear().
        qputenv("PATH", path);
        QVERIFY(!view.getAppleMusicButton()->isVisible());
        QVERIFY(view.getChooseFolderButton()->isVisible());
    }

    void chosenFolder()
    {
        StartView view(session.get());
        QSignalSpy chosen(&view, &StartView::directoryChosen);
        // An empty path, as from a dismissed dialog, emits nothing and leaves the view enabled.
        view.folderChosen(QString());
        QCOMPARE(chosen.count(), 0);
        QVERIFY(view.isEnabled());

        QTemporaryDir dir;
        view.folderChosen(dir.path());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), dir.path());
        // The session keeps the cleaned path, while the signal and lastFolder carry the path
        // exactly as given.
        QCOMPARE(session->getSource().musicLocation(), QDir::cleanPath(dir.path()));
        QCOMPARE(QSettings().value(QStringLiteral("lastFolder")).toString(), dir.path());
        QVERIFY(!view.isEnabled());
        // Shown again, the view takes input again.
        view.appear();
        QVERIFY(view.isEnabled());
    }

    void folderDialogStartsWhereItShould()
    {
        // The music location must exist for the dialog to open there; lastFolder is empty after
        // init(), so this is the starting point.
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)));
        StartView view(session.get());
        view.show();
        view.chooseFolder();
        // chooseFolder() returns with the dialog still open, so it is found among the window's
        // children rather than awaited.
        auto *dialog = view.window()->findChild<QFileDialog *>();
        QVERIFY(dialog);
        QCOMPARE(
            QDir(dialog->directory()).absolutePath(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath());
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QSignalSpy chosen(&view, &StartView::directoryChosen);
        QTemporaryDir dir;
        // Emitting fileSelected stands for the user picking dir, with no interaction needed.
        emit dialog->fileSelected(dir.path());
        QCOMPARE(chosen.count(), 1);
        dialog->close();
        // Closing must get rid of the dialog, possibly only once events are processed, or the
        // lookup for the second view could find this one.
        QTRY_VERIFY(!view.window()->findChild<QFileDialog *>());

        // The next time, where the user last chose.
        StartView again(session.get());
        again.show();
        again.chooseFolder();
        dialog = again.window()->findChild<QFileDialog *>();
        QVERIFY(dialog);
        // lastFolder, written by the choice above, now decides the starting directory.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        dialog->close();
    }

    void pendingStep_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("appleMusic");
        QTest::addRow("folder") << "/srv/music" << false;
        // A stepsDir of "<iTunes>" marks a pending step on the Apple Music library rather than a
        // folder.
        QTest::addRow("Apple Music") << "<iTunes>" << true;
    }

    void pendingStep()
    {
        QFETCH(QString, location);
        QFETCH(bool, appleMusic);
        QSettings settings;
        settings.setValue(QStringLiteral("stepsDir"), location);
        // With stepsNext 2 and stepsTotal 3 the label reads "completed step 1 of 3": the step
        // before the next one, out of the total.
        settings.setValue(QStringLiteral("stepsNext"), 2);
        settings.setValue(QStringLiteral("stepsTotal"), 3);
        settings.setValue(QStringLiteral("stepsTotalFiles"), 2500);

        StartView view(session.get());
        view.show();
        QSignalSpy stepChanged(&view, &StartView::stepChanged);
        view.appear();
        // appear() reports exactly once that a step is offered, and the offer replaces the source
        // buttons.
        QCOMPARE(stepChanged.count(), 1);
        QCOMPARE(stepChanged.at(0).at(0).toBool(), true);
        QVERIFY(view.isStepShown());
        QVERIFY(!view.getChooseFolderButton()->isVisible());
        QCOMPARE(view.getStepLabel()->text(),
                 QStringLiteral("Sorvanel completed step 1 of 3 while processing <br><b>%1</b>")
                     .arg(appleMusic ? QStringLiteral("Apple Music Library") : location));

        QSignalSpy folder(&view, &StartView::directoryChosen);
        QSignalSpy library(&view, &StartView::iTunesChosen);
        // Continue resumes with the saved source: a folder emits directoryChosen with stepsDir,
        // Apple Music emits iTunesChosen.
        view.getContinueButton()->click();
        QCOMPARE(library.count(), appleMusic ? 1 : 0);
        QCOMPARE(folder.count(), appleMusic ? 0 : 1);
        QCOMPARE(session->getSource().isAppleMusic(), appleMusic);
        if (!appleMusic)
            QCOMPARE(session->getSource().musicLocation(), location);
    }

    void cancellingThePendingStep()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("stepsDir"), QStringLiteral("/srv/music"));
        settings.setValue(QStringLiteral("stepsNext"), 2);
        settings.setValue(QStringLiteral("stepsTotal"), 3);

        StartView view(session.get());
        view.show();
        view.appear();
        QVERIFY(view.isStepShown());
        // Cancelling hides the offer and brings back the source buttons at once.
        view.getCancelStepButton()->click();
        QVERIFY(!view.isStepShown());
        QVERIFY(view.getChooseFolderButton()->isVisible());
        // Gone for good: the next appearance offers the sources.
        view.appear();
        QVERIFY(!view.isStepShown());
        // Cancelling also resets the saved progress, leaving no next step beyond the first.
        QVERIFY(Steps::getNext() <= 1);
    }

private:
    std::unique_ptr<RunSession> session;
};

QTEST_MAIN(TestStartView)
#include "tst_startview.moc"
