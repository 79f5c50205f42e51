/*
 * Drives MainWindow through its views, menus, keys, messages and dialogs, and checks the history,
 * titles and saved state it keeps. initTestCase sets the application names that QSettings files
 * values under, points both service URL variables at a local TestHttpServer and makes a folder of
 * three tagged songs. Every test then builds its own MainWindow on top of that shared setup. init
 * removes the saved geometry before each test, so no window takes the size an earlier test closed
 * with. captureStdout swaps the process's standard output for a temporary file around one call, so
 * a test can compare what the window printed with the usage text.
 */
#include "app/commandline.h"
#include "app/runsession.h"
#include "app/worker.h"
#include "http/http.h"
#include "services/httputils.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/pacedstage.h"
#include "support/testhttpserver.h"
#include "support/ui/messageboxes.h"
#include "support/ui/windowtests.h"
#include "ui/aboutview.h"
#include "ui/fixview.h"
#include "ui/mainwindow.h"
#include "ui/preferencesview.h"
#include "ui/resultsview.h"
#include "ui/startview.h"
#include "ui/viewwidget.h"
#include "ui/workerview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Everything the call writes to standard output.
QByteArray captureStdout(const std::function<void()> &call)
{
    // Flushed first, so output buffered before the call is not written into the file once the
    // descriptor is redirected.
    std::fflush(stdout);
    QTemporaryFile file;
    // The returned text can never equal a usage text, so the caller's comparison fails and shows
    // why.
    if (!file.open())
        return QByteArray("(no temporary file)");
    // A duplicate of the real standard output descriptor, kept to put it back after the call; dup2
    // then makes the descriptor refer to the temporary file.
    const int saved = dup(fileno(stdout));
    dup2(file.handle(), fileno(stdout));
    call();
    // Flushed again before restoring, or text the call left in the buffer would reach the terminal
    // instead of the file.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    // Back to the start of the file, where the call's output begins, before reading all of it.
    file.seek(0);
    return file.readAll();
}

} // namespace

// The members live for the whole test run: the empty music folder, the server with its
// AcoustIdStandIn, and the songs are all made once in initTestCase and shared by every test.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSettings() with no arguments files values under these two names, which keeps the tests'
        // settings apart from the application's own.
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindow"));
        QVERIFY(music.isValid());

        // A folder of songs for runs that last, the services as they answer
        // when up: AcoustID 400 to the bare check.
        QVERIFY(server.isListening());
        acoustId = std::make_unique<AcoustIdStandIn>(server);
        server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
        // Both variables get the local server's base URL, and they are set before any test builds
        // a MainWindow.
        qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
        qputenv("SORVANEL_LASTFM_URL", server.baseUrl().toUtf8());
        QVERIFY(songs.isValid());
        // Three files named "01 Song" to "03 Song", titled "Song 1" to "Song 3"; any make that
        // returns an empty result fails the setup.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(
                !AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                     songs.path(),
                                     QStringLiteral("0%1 Song").arg(i),
                                     {{QStringLiteral("title"), QStringLiteral("Song %1").arg(i)}})
                     .isEmpty());
    }

    // Without this, the size closingSavesTheGeometry saves would carry into
    // defaultGeometryWithoutSettings and every later window.
    void init() { QSettings().remove(QStringLiteral("geometry")); }

    void startsOnTheStartView()
    {
        MainWindow window;
        // instance() must hand back the window that was just built.
        QCOMPARE(MainWindow::instance(), &window);
        // The history holds the start view alone.
        QCOMPARE(window.getHistory().size(), 1);
        QCOMPARE(window.currentView(), window.getStartView());
        QCOMPARE(window.windowTitle(), QStringLiteral("Start - Sorvanel"));
        // Each view brings its own toolbar, and only the current view's toolbar is visible within
        // the window.
        QVERIFY(window.getStartView()->toolBar()->isVisibleTo(&window));
    }

    void goBackWithOneViewDoesNothing()
    {
        MainWindow window;
        // With only the start view in the history there is nothing to pop, and the start view
        // stays.
        window.goBack();
        QCOMPARE(window.getHistory().size(), 1);
        QCOMPARE(window.currentView(), window.getStartView());
    }

    void historyAndTitles()
    {
        MainWindow window;
        window.showPreferencesView();
        QCOMPARE(window.currentView(), window.getPreferencesView());
        QCOMPARE(window.windowTitle(), QStringLiteral("Preferences - Sorvanel"));
        QVERIFY(window.getPreferencesView()->toolBar()->isVisibleTo(&window));
        QVERIFY(!window.getStartView()->toolBar()->isVisibleTo(&window));
        // About is enabled from any view other than the about view itself.
        QVERIFY(window.getAction("about")->isEnabled());

        window.about();
        QCOMPARE(window.windowTitle(), QStringLiteral("About - Sorvanel"));
        // The about action turns off while the about view is the one shown, and turns on again
        // once that view is left.
        QVERIFY(!window.getAction("about")->isEnabled());
        // Start, preferences and about, in that order.
        QCOMPARE(window.getHistory().size(), 3);

        // The about view's Back, then the preferences view's.
        emit window.getAboutView()->done();
        QCOMPARE(window.currentView(), window.getPreferencesView());
        QVERIFY(window.getAction("about")->isEnabled());
        emit window.getPreferencesView()->done();
        QCOMPARE(window.currentView(), window.getStartView());
        QCOMPARE(window.getHistory().size(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("Start - Sorvanel"));
        // Only the current view takes input.
        QVERIFY(window.getStartView()->isEnabled());
        // Views left in the history still exist, but they are disabled.
        QVERIFY(!window.getPreferencesView()->isEnabled());
    }

    void startViewOpensThePreferences()
    {
        MainWindow window;
        // The start view's signal alone switches the view; no button is clicked.
        emit window.getStartView()->showPreferences();
        QCOMPARE(window.currentView(), window.getPreferencesView());
    }

    void choosingAFolderStartsARun()
    {
        MainWindow window;
        window.show();
        // Called directly, as the start view does when the user chooses a folder.
        window.getStartView()->folderChosen(music.path());
        QCOMPARE(window.currentView(), window.getWorkerView());
        // Polled, because the worker exists only after the event loop has run, not yet when
        // folderChosen returns.
        QTRY_VERIFY(window.getWorkerView()->getWorker());
        // The session keeps the folder with cleanPath applied, which is why the expected value is
        // cleaned too.
        QCOMPARE(window.getSession()->getSource().musicLocation(), QDir::cleanPath(music.path()));
        // Back from the run returns to the start, which takes input again.
        window.getWorkerView()->stop();
        QCOMPARE(window.currentView(), window.getStartView());
        QVERIFY(window.getStartView()->isEnabled());
    }

    void actionsAndMenus()
    {
        MainWindow window;
        // A null action for any of these names fails with that name as the message.
        for (const char *name :
             {"preferences", "quit", "about", "close", "restore", "report-issue"})
            QVERIFY2(window.getAction(name), name);
        QCOMPARE(window.getAction("quit")->statusTip(), QStringLiteral("Bye"));
        QCOMPARE(window.getAction("about")->statusTip(), QStringLiteral("Info about Sorvanel"));
        QCOMPARE(window.getAction("restore")->text(), QStringLiteral("Sorvanel"));
        // The shortcut shows in the tool tip.
        const QString shortcut =
            window.getAction("restore")->shortcut().toString(QKeySequence::NativeText);
        // Compared in native text, the form in which the tool tip shows it on this platform.
        QVERIFY(window.getAction("restore")->toolTip().contains(shortcut));

        // The menus a Linux desktop's programs have.
        const QList<QAction *> bar = window.menuBar()->actions();
        // Exactly three top-level menus, in this order.
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar.at(0)->text(), QStringLiteral("&File"));
        QCOMPARE(bar.at(1)->text(), QStringLiteral("&Settings"));
        QCOMPARE(bar.at(2)->text(), QStringLiteral("&Help"));
        // Each menu holds exactly the listed actions, and the QList comparison also checks their
        // order.
        QCOMPARE(window.getMenu("file")->actions(), QList<QAction *>{window.getAction("quit")});
        QCOMPARE(window.getMenu("settings")->actions(),
                 QList<QAction *>{window.getAction("preferences")});
        QCOMPARE(window.getMenu("help")->actions(),
                 (QList<QAction *>{window.getAction("report-issue"), window.getAction("about")}));
        QCOMPARE(window.getAction("about")->text(), QStringLiteral("&About Sorvanel"));

        // Triggering the menu action has the same effect as the start view's signal.
        window.getAction("preferences")->trigger();
        QCOMPARE(window.currentView(), window.getPreferencesView());
    }

    // The application's keys from whichever view shows, under any desktop
    // theme: Ctrl+Q even where the theme has no quit key, Ctrl+, where it has
    // no preferences key.
    void keys_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QByteArray>("action");
        QTest::addRow("Ctrl+Q quits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << QByteArray("quit");
        // QKeySequence::Preferences is empty where the desktop theme defines no preferences key;
        // only then is Ctrl+, the key expected.
        const QKeySequence platform(QKeySequence::Preferences);
        if (platform.isEmpty())
            QTest::addRow("Ctrl+, opens the preferences")
                << QKeySequence(Qt::CTRL | Qt::Key_Comma) << QByteArray("preferences");
        else
            QTest::addRow("the platform's key opens the preferences")
                << platform << QByteArray("preferences");
    }

    void keys()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QByteArray, action);
        MainWindow window;
        window.show();
        // Shortcuts are matched for the active window, so the test waits until this window is
        // active.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Only the key is under test: the quit reaches the window no more, so
        // it does not end the test program.
        if (action == "quit")
            QObject::disconnect(window.getAction(action), nullptr, &window, nullptr);
        // The spy counts triggers whoever handles them, so the count still holds for quit after
        // its connection to the window is gone.
        QSignalSpy triggered(window.getAction(action), &QAction::triggered);

        // key[0] holds the key and its modifiers in one int. For Ctrl+Q, masking with
        // ~KeyboardModifierMask leaves Qt::Key_Q and masking with KeyboardModifierMask leaves
        // Qt::ControlModifier, the two arguments keyClick takes.
        QTest::keyClick(&window,
                        Qt::Key(key[0] & ~int(Qt::KeyboardModifierMask)),
                        Qt::KeyboardModifiers(key[0] & int(Qt::KeyboardModifierMask)));
        // Exactly one trigger for one key press.
        QCOMPARE(triggered.count(), 1);
        if (action == "preferences")
            QCOMPARE(window.currentView(), window.getPreferencesView());
        // The menu shows the key.
        QVERIFY(window.getAction(action)->shortcuts().contains(key));
    }

    void messageOnTheStartView_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("musicLocation");
        QTest::addColumn<QString>("fileList");
        // The expected location is cleaned the same way the session stores it.
        const QString folder = QDir::cleanPath(music.path());
        QTest::addRow("folder") << folder << true << folder << "";
        // A path ending in lower-case .txt starts a run as a file list, even though the test never
        // creates the file.
        QTest::addRow("file list") << "/tmp/list.txt" << true << ""
                                   << "/tmp/list.txt";
        // Every row that starts nothing keeps the "/before" folder the test sets first, and no
        // file list.
        QTest::addRow("upper-case suffix is no list") << "/tmp/LIST.TXT" << false << "/before"
                                                      << "";
        QTest::addRow("missing folder") << "/no/such/folder" << false << "/before"
                                        << "";
        // The test program's own executable: a file that exists but is neither a folder nor a .txt
        // list.
        QTest::addRow("a file") << QCoreApplication::applicationFilePath() << false << "/before"
                                << "";
        QTest::addRow("empty") << "" << false << "/before"
                               << "";
        // An option-like message changes neither the source nor the view.
        QTest::addRow("option") << "--verbose" << false << "/before"
                                << "";
    }

    void messageOnTheStartView()
    {
        QFETCH(QString, message);
        QFETCH(bool, starts);
        QFETCH(QString, musicLocation);
        QFETCH(QString, fileList);
        MainWindow window;
        // A known source is set first, so a refused message can be told apart from one that
        // cleared the source.
        window.getSession()->setSource(RunSource::folder(QStringLiteral("/before")));
        window.show();
        window.messageReceived(message);
        // The message is handled before messageReceived returns, so the source is checked right
        // after the call.
        QCOMPARE(window.getSession()->getSource().musicLocation(), musicLocation);
        QCOMPARE(window.getSession()->getSource().fileListPath(), fileList);
        if (starts) {
            // The view switches at once; only the worker starts later.
            QCOMPARE(window.currentView(), window.getWorkerView());
            QCOMPARE(window.windowTitle(), QStringLiteral("Processing - Sorvanel"));
            // The run starts from the event loop, once the view shows.
            QTRY_VERIFY(window.getWorkerView()->getWorker());
            QVERIFY(window.getWorkerView()->isRunning());
        } else {
            QCOMPARE(window.currentView(), window.getStartView());
            // Nothing was pushed, so the history still holds only the start view.
            QCOMPARE(window.getHistory().size(), 1);
        }
    }

    void messageWhileAnotherViewShows_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addRow("preferences") << "preferences";
        QTest::addRow("about") << "about";
        QTest::addRow("worker") << "worker";
    }

    void messageWhileAnotherViewShows()
    {
        QFETCH(QString, view);
        MainWindow window;
        window.getSession()->setSource(RunSource::folder(QStringLiteral("/before")));
        // The worker case gets there through a first message, which starts a run from the start
        // view.
        if (view == QLatin1String("preferences"))
            window.showPreferencesView();
        else if (view == QLatin1String("about"))
            window.about();
        else
            window.messageReceived(QDir::cleanPath(music.path()));
        // The state before the further messages, to compare with after them.
        ViewWidget *current = window.currentView();
        const int historySize = window.getHistory().size();
        const QString location = window.getSession()->getSource().musicLocation();

        QTemporaryDir other;
        // A real folder and a lower-case .txt path would each start a run from the start view;
        // while another view shows, both are ignored.
        window.messageReceived(other.path());
        window.messageReceived(QStringLiteral("/tmp/other.txt"));
        QCOMPARE(window.currentView(), current);
        QCOMPARE(window.getHistory().size(), historySize);
        QCOMPARE(window.getSession()->getSource().musicLocation(), location);
        // Neither message set a file list.
        QVERIFY(window.getSession()->getSource().fileListPath().isEmpty());
    }

    void dashedMessagesPrintTheUsage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addRow("help") << "--help";
        QTest::addRow("unknown option") << "--frobnicate";
        QTest::addRow("bare dashes") << "--";
    }

    void dashedMessagesPrintTheUsage()
    {
        QFETCH(QString, message);
        MainWindow window;
        window.getSession()->setSource(RunSource::folder(QStringLiteral("/before")));
        // Only the call is captured, so nothing else the test prints is compared.
        const QByteArray printed = captureStdout([&] { window.messageReceived(message); });
        // The whole output must be the help text, with nothing before or after it.
        QCOMPARE(QString::fromLocal8Bit(printed), CommandLine::helpText());
        // The start of the output is also pinned as fixed text, so a change to helpText itself is
        // caught too.
        QVERIFY(printed.startsWith("Sorvanel 2.2.1\n\nUsage: sorvanel [directory]\n"));
        QCOMPARE(window.currentView(), window.getStartView());
        // Printing the usage leaves the source as it was.
        QCOMPARE(window.getSession()->getSource().musicLocation(), QStringLiteral("/before"));
    }

    void closingSavesTheGeometry()
    {
        QRect saved;
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(640, 520);
            window.move(30, 40);
            // The platform may apply the resize later, so the size is polled before closing.
            QTRY_COMPARE(window.size(), QSize(640, 520));
            // close() must accept, and the geometry is in the settings right after it returns.
            QVERIFY(window.close());
            QVERIFY(QSettings().contains(QStringLiteral("geometry")));
            // Read after closing: the geometry the window had when it saved.
            saved = window.geometry();
        }
        MainWindow again;
        // Only the size is compared, not the position.
        QCOMPARE(again.size(), saved.size());
    }

    void defaultGeometryWithoutSettings()
    {
        MainWindow window;
        // At least 800 by 600 when nothing is saved; init removed any saved geometry.
        QVERIFY(window.width() >= 800);
        QVERIFY(window.height() >= 600);
    }

    void sharedClientNamesTheApplication()
    {
        MainWindow window;
        // Polled rather than checked once, since the header does not have to be set by the time
        // the constructor returns.
        QTRY_COMPARE(Http::instance().getRequestHeaders().value("User-Agent"),
                     HttpUtils::userAgent().toUtf8());
        QVERIFY(HttpUtils::userAgent().startsWith(QStringLiteral("Sorvanel/")));
    }

    void errorMessageBox()
    {
        MainWindow window;
        window.show();
        window.showErrorMessage(QStringLiteral("Something went wrong"));
        // Polled until the box is the active modal widget, since showErrorMessage does not have to
        // open it before returning.
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Something went wrong"));
        // The box carries an icon.
        QVERIFY(!box->iconPixmap().isNull());
        box->accept();
        // Accepting closes the box, so no modal widget is left over for later tests.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void onlineOrAsks()
    {
        MainWindow window;
        window.show();
        // Where no network is up the window asks; the answer here is Cancel.
        QString asked;
        // The answer has to come from a timer, which can fire while isOnline waits on its
        // question; polling every 20 ms finds the box soon after it opens.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, &window, [&asked] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks with no box showing do nothing.
            if (!box)
                return;
            asked = box->text();
            // Retry must be offered; Cancel ends the question.
            QVERIFY(box->button(QMessageBox::Retry));
            box->button(QMessageBox::Cancel)->click();
        });
        answer.start();
        const bool online = window.isOnline();
        answer.stop();
        // Either outcome passes, depending on whether this machine is online; what is checked is
        // that a box shows exactly when it is not.
        if (online)
            QVERIFY(asked.isEmpty());
        else
            QCOMPARE(asked, QStringLiteral("Unable to connect to the Internet"));
    }

    void folderWithoutMusic_data()
    {
        QTest::addColumn<QStringList>("files");
        // No files at all, and files that are not music by name or by content.
        QTest::addRow("empty folder") << QStringList();
        QTest::addRow("only a picture and notes")
            << QStringList{QStringLiteral("cover.jpg"), QStringLiteral("notes.txt")};
    }

    void folderWithoutMusic()
    {
        QFETCH(QStringList, files);
        QTemporaryDir folder;
        for (const QString &name : files) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Content that is not audio, so nothing in the folder reads as music.
            file.write("not music at all");
        }
        MainWindow window;
        window.show();
        window.getStartView()->folderChosen(folder.path());
        QCOMPARE(window.currentView(), window.getWorkerView());
        // Back at the start, told where nothing was found.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()),
                                 30000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QCOMPARE(box->text(),
                 QStringLiteral("Sorvanel couldn't find any music files in ") + folder.path());
        QCOMPARE(window.currentView(), window.getStartView());
        QCOMPARE(window.windowTitle(), QStringLiteral("Start - Sorvanel"));
        QVERIFY(window.getStartView()->isEnabled());
        box->accept();
        // The worker is let go once the box is accepted.
        QTRY_VERIFY(!window.getWorkerView()->getWorker());
    }

    void leavingTheProcessingAsks_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("yes");
        // Both ways of leaving, each answered both ways.
        QTest::addRow("back, yes") << false << true;
        QTest::addRow("back, no") << false << false;
        QTest::addRow("close, yes") << true << true;
        QTest::addRow("close, no") << true << false;
    }

    void leavingTheProcessingAsks()
    {
        QFETCH(bool, closing);
        QFETCH(bool, yes);
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        PacedStage *stage = nullptr;
        // Runs of this view are held at a PacedStage. stage starts null and is filled in later
        // through the reference given to holdRuns, so the wait below checks for both.
        WindowTests::holdRuns(view, stage, 1);
        // The songs folder, whose run is held long enough to be interrupted.
        window.messageReceived(songs.path());
        QTRY_VERIFY_WITH_TIMEOUT(stage && stage->isHolding(), 30000);

        QString question;
        // Answers the next question with Yes or No and keeps its text in question.
        MessageBoxes::answerNext(yes ? QMessageBox::Yes : QMessageBox::No, &question);
        if (closing)
            window.close();
        else
            view->getBackAction()->trigger();
        // Only the last word differs: closing asks about quitting, going back about stopping.
        QCOMPARE(question,
                 closing ? QStringLiteral("Sorvanel is still looking through your music. What it "
                                          "found so far will be lost.\nDo you want to quit?")
                         : QStringLiteral("Sorvanel is still looking through your music. What it "
                                          "found so far will be lost.\nDo you want to stop?"));
        if (!yes) {
            // Nothing lost: the run goes on to its end.
            QVERIFY(window.isVisible());
            QCOMPARE(window.currentView(), view);
            // Let go so the run can finish; otherwise isDone would never turn true.
            stage->release();
            QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 30000);
            QCOMPARE(window.currentView(), window.getResultsView());
            return;
        }
        if (closing) {
            // Closing with Yes hides the window.
            QVERIFY(!window.isVisible());
        } else {
            // Going back with Yes stops the run and pops back to the start.
            QVERIFY(!view->isRunning());
            QCOMPARE(window.currentView(), window.getStartView());
        }
        // The stopped worker may delete its stage on its own thread at any
        // moment: the stage is let go without being touched.
        PacedStage::releaseAll();
        // The worker is gone within 30 seconds of every stage being let go.
        QTRY_VERIFY_WITH_TIMEOUT(!view->getWorker(), 30000);
    }

    void viewsKeepTheWindowSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addRow("1440x900") << QSize(1440, 900);
        QTest::addRow("900x600") << QSize(900, 600);
    }

    void viewsKeepTheWindowSize()
    {
        QFETCH(QSize, size);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(size);
        window.move(40, 30);
        QTRY_COMPARE(window.size(), size);
        const QPoint place = window.pos();
        // Events are processed first, so any resize a view's size hint causes has happened before
        // the comparison; a mismatch is logged, with the view's name, before the check fails.
        const auto stays = [&](const char *where) {
            QCoreApplication::processEvents();
            if (window.size() != size || window.pos() != place)
                qWarning() << where << window.size() << window.pos();
            return window.size() == size && window.pos() == place;
        };
        window.showPreferencesView();
        QVERIFY(stays("preferences"));
        window.about();
        QVERIFY(stays("about"));
        // Two goBacks: from about to preferences, then from preferences to the start.
        window.goBack();
        window.goBack();
        QVERIFY(stays("start"));
        // The results and fix views are shown directly, with no run behind them.
        window.showResultsView();
        QVERIFY(stays("results"));
        window.showFixView();
        QVERIFY(stays("fix"));
        // The end of an apply, with files that could not be written.
        RunSession::ApplySummary summary;
        // 40 fixed, 2 removed and five failures under made-up paths: enough for the finished view
        // to list.
        summary.fixed = 40;
        summary.removed = 2;
        for (int i = 0; i < 5; ++i)
            summary.failures.append({QStringLiteral("Artist/Album/%1 Song.mp3").arg(i),
                                     QStringLiteral("the file cannot be written")});
        window.getFixView()->finish(summary);
        QVERIFY(stays("done"));
        window.showStartView();
        QVERIFY(stays("start again"));
    }

private:
    // An empty temporary folder: choosing it starts a run, which the tests stop at once.
    QTemporaryDir music;
    // Serves both service URLs for every test.
    TestHttpServer server;
    // Kept for the whole run so that it keeps answering on server.
    std::unique_ptr<AcoustIdStandIn> acoustId;
    // The three songs made in initTestCase, for the runs that have to be held.
    QTemporaryDir songs;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
