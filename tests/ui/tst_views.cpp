#include "app/runsession.h"
#include "app/worker.h"
#include "model/albumlistmodel.h"
#include "model/tags.h"
#include "model/tracklistmodel.h"
#include "scan/steps.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/pacedstage.h"
#include "support/standinlibrary.h"
#include "support/testhttpserver.h"
#include "support/ui/messageboxes.h"
#include "support/ui/windowtests.h"
#include "ui/albumlistview.h"
#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/fixview.h"
#include "ui/iconutils.h"
#include "ui/mainwindow.h"
#include "ui/piechart.h"
#include "ui/preferencesview.h"
#include "ui/resultsview.h"
#include "ui/sidebar.h"
#include "ui/startview.h"
#include "ui/tageditor.h"
#include "ui/trackeditor.h"
#include "ui/tracklistview.h"
#include "ui/workerview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Pictures of every view, in a light and a dark palette, at a small window's
// size and a large one's, under the build folder (tests/screenshots), for
// anyone to look at; and the checks that make sure each picture shows what it
// should, and that every control on it has a name a screen reader can say.
class TestViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_views"));
        WindowTests::setUpApplication();
        QVERIFY(!qApp->styleSheet().isEmpty());
        lightPalette = QApplication::palette();

        QVERIFY(server.isListening());
        // AcoustID as it answers: 400 to the bare check, and no match for
        // songs it does not know.
        acoustId = std::make_unique<AcoustIdStandIn>(server);
        server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
        qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
        qputenv("SORVANEL_LASTFM_URL", server.baseUrl().toUtf8());

        QVERIFY(dir.isValid());
        music = dir.filePath(QStringLiteral("Music"));
        QVERIFY(QDir().mkpath(music));
        const QString source =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                music,
                                QStringLiteral("00 First"),
                                {{QStringLiteral("title"), QStringLiteral("First")}});
        QVERIFY(!source.isEmpty());
        for (int i = 1; i < 24; ++i)
            QVERIFY(QFile::copy(
                source, music + QStringLiteral("/%1 Song.mp3").arg(i, 2, 10, QLatin1Char('0'))));
    }

    // The walk that every picture makes: what a screen reader could not name.
    void unnamedControlsAreFound()
    {
        QWidget root;
        auto *named = new QPushButton(QStringLiteral("Apply"), &root);
        auto *field = new QLineEdit(&root);
        auto *hidden = new QLineEdit(&root);
        hidden->hide();
        field->setObjectName(QStringLiteral("field"));
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(WindowTests::unnamedControls(&root), QStringList{"QLineEdit field"});
        field->setAccessibleName(QStringLiteral("Title"));
        QVERIFY(WindowTests::unnamedControls(&root).isEmpty());
        named->setText(QString());
        QCOMPARE(WindowTests::unnamedControls(&root).size(), 1);
    }

    void cleanupTestCase() { QApplication::setPalette(lightPalette); }

    void grabEveryView_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void grabEveryView()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        if (dark)
            QApplication::setPalette(WindowTests::darkPalette());
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");

        MainWindow window;
        window.resize(900, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The keyboard's place shows: on a button here, a check box below, as
        // after moving there with Tab.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        window.getStartView()->getChooseFolderButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(grab(window, QStringLiteral("start") + suffix));

        window.showPreferencesView();
        window.getPreferencesView()->findChild<QCheckBox *>()->setFocus(Qt::TabFocusReason);
        QVERIFY(grab(window, QStringLiteral("preferences") + suffix));
        window.goBack();
        window.about();
        QVERIFY(grab(window, QStringLiteral("about") + suffix));
        window.goBack();

        WorkerView *view = window.getWorkerView();
        PacedStage *stage = nullptr;
        WindowTests::holdRuns(view, stage, 14, 10);
        window.messageReceived(music);
        QTRY_VERIFY_WITH_TIMEOUT(stage && stage->isHolding(), 30000);
        // The worker reports once a second; let the picture catch up.
        QTRY_VERIFY_WITH_TIMEOUT(view->getMessageText().contains(QStringLiteral("% Complete")),
                                 10000);
        QTRY_VERIFY(!view->getPieChart()->isAnimating());
        QVERIFY(grab(window, QStringLiteral("worker-working") + suffix));
        // The smallest window meant for, 800 by 600, has room for the view
        // with every stage row.
        window.resize(800, 600);
        QTRY_COMPARE(window.width(), 800);
        const int chrome = window.height() - view->height();
        QVERIFY(view->minimumSizeHint().height() + chrome <= 600);
        QVERIFY(view->minimumSizeHint().width() <= 800);
        window.resize(900, 680);

        stage->release();
        QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
        // The review follows the run.
        QTRY_COMPARE(window.currentView(), window.getResultsView());
        QVERIFY(grab(window, QStringLiteral("results") + suffix));
        window.showView(view);
        QTRY_VERIFY(!view->getPieChart()->isAnimating());
        // One recording copied 24 times: a count of one reads in the singular.
        QCOMPARE(view->getCountText(), QStringLiteral("1 artist - 1 album - 24 tracks"));

        // A large library's first step, as the strip at the top tells it.
        QList<QFileInfo> library;
        for (int i = 0; i < 2400; ++i)
            library << QFileInfo(music + QStringLiteral("/%1/%2.mp3").arg(i % 40).arg(i));
        window.getSession()->getSteps().prepareStep(library);
        view->updateStepsMessage();
        QVERIFY(grab(window, QStringLiteral("worker-steps") + suffix));
        window.getSession()->getSteps().clearStep();

        view->getBackAction()->trigger();
        window.showErrorMessage(QStringLiteral(
            "The AcoustID API is not working at this time. Please try again later."));
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box->grab().save(WindowTests::screenshotFolder() + QStringLiteral("/error-box") +
                                 suffix + QStringLiteral(".png")));
        box->close();

        QApplication::setPalette(before);
    }

    // The review of a library the services know, the editor open in each
    // mode, the reports, and the files written.
    void grabTheReview_data() { grabEveryView_data(); }

    void grabTheReview()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? WindowTests::darkPalette() : lightPalette);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        if (!library)
            library = std::make_unique<StandInLibrary>(libraryServer);
        const QString folder = library->makeInHome();
        QVERIFY(!folder.isEmpty());

        MainWindow window;
        window.resize(900, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.messageReceived(folder);
        QTRY_VERIFY_WITH_TIMEOUT(window.currentView() == window.getResultsView(), 180000);
        ResultsView *review = window.getResultsView();
        auto *list = qobject_cast<TrackListView *>(review->currentMainWidget());
        QVERIFY(list);
        QVERIFY(grab(window, QStringLiteral("review-tracks") + suffix));

        // From the keyboard, as a user without a mouse gets there.
        list->setFocus();
        list->setCurrentIndex(list->trackModel()->index(1));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(list->isEditorSettled());
        // Tab on to the new title, which shows that it has the keyboard.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        list->getEditor()
            ->getTagEditor(QLatin1String(Tags::TITLE))
            ->getDisplayWidget()
            ->setFocus(Qt::TabFocusReason);
        QVERIFY(grab(window, QStringLiteral("review-editor") + suffix));
        list->getEditor()->getAllTagsAction()->trigger();
        QTRY_VERIFY(list->isEditorSettled());
        QVERIFY(grab(window, QStringLiteral("review-editor-all") + suffix));
        list->getEditor()->getInfoAction()->trigger();
        QTRY_VERIFY(list->isEditorSettled());
        QVERIFY(grab(window, QStringLiteral("review-editor-info") + suffix));
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->getEditor());

        review->getAlbumsAction()->trigger();
        auto *grid = qobject_cast<AlbumListView *>(review->currentMainWidget());
        QVERIFY(grid);
        grid->setFocus();
        grid->setCurrentIndex(grid->albumModel()->index(0));
        QVERIFY(grab(window, QStringLiteral("review-albums") + suffix));
        QTest::keyClick(grid, Qt::Key_Return);
        list = qobject_cast<TrackListView *>(review->currentMainWidget());
        QVERIFY(list);
        list->setCurrentIndex(list->trackModel()->index(1));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(list->isEditorSettled());
        QVERIFY(grab(window, QStringLiteral("review-album-editor") + suffix));
        QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(review->currentMainWidget(), grid);

        review->getSidebar()->setCurrentId(Sidebar::Statistics);
        QVERIFY(grab(window, QStringLiteral("statistics") + suffix));
        review->getSidebar()->setCurrentId(Sidebar::Logs);
        QVERIFY(grab(window, QStringLiteral("logs") + suffix));
        review->getSidebar()->setCurrentId(Sidebar::ReadyToFix);

        MessageBoxes::answerNext(QMessageBox::Yes);
        review->getApplyButton()->click();
        FixView *fix = window.getFixView();
        QCOMPARE(window.currentView(), fix);
        // Thirteen files go fast: the picture is of the writing, or of its end.
        QTRY_VERIFY(fix->isWorking() || fix->isDone());
        QVERIFY(grab(window, QStringLiteral("applying") + suffix));
        QTRY_VERIFY_WITH_TIMEOUT(fix->isDone(), 120000);
        QTRY_VERIFY(!fix->isWritingFiles());
        QVERIFY(grab(window, QStringLiteral("done") + suffix));
    }

private:
    // The window at a small size and a large one, each saved as
    // <name>-<width>x<height>.png; false when a picture failed or a control
    // on show has no name.
    static bool grab(QWidget &window, const QString &name)
    {
        const QStringList unnamed = WindowTests::unnamedControls(&window);
        if (!unnamed.isEmpty()) {
            qWarning() << name << "has controls without a name:" << unnamed;
            return false;
        }
        const QSize before = window.size();
        bool saved = true;
        for (const QSize &size : {QSize(800, 600), QSize(1440, 900)}) {
            window.resize(size);
            // The layouts follow the new size before the picture is taken.
            QCoreApplication::sendPostedEvents();
            saved =
                WindowTests::saveScreenshot(
                    window, name + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height())) &&
                saved;
        }
        window.resize(before);
        QCoreApplication::sendPostedEvents();
        return saved;
    }

    QPalette lightPalette;
    TestHttpServer libraryServer;
    std::unique_ptr<StandInLibrary> library;
    TestHttpServer server;
    std::unique_ptr<AcoustIdStandIn> acoustId;
    QTemporaryDir dir;
    QString music;
};

QTEST_MAIN(TestViews)
#include "tst_views.moc"
