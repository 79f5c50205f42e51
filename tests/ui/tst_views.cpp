#include "app/runsession.h"
#include "app/worker.h"
#include "scan/steps.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/pacedstage.h"
#include "support/testhttpserver.h"
#include "support/ui/windowtests.h"
#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/iconutils.h"
#include "ui/mainwindow.h"
#include "ui/piechart.h"
#include "ui/resultsview.h"
#include "ui/workerview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Pictures of every view, in a light and a dark palette, under the build
// folder (tests/screenshots), for anyone to look at; and the checks that make
// sure each picture shows what it should.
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
        QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("start") + suffix));

        window.showPreferencesView();
        QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("preferences") + suffix));
        window.goBack();
        window.about();
        QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("about") + suffix));
        window.goBack();

        WorkerView *view = window.getWorkerView();
        PacedStage *stage = nullptr;
        view->setWorkerSetup([&stage](Worker *worker) {
            stage = new PacedStage(10);
            stage->holdAfter(14);
            worker->setupTrackQueue(stage);
        });
        window.messageReceived(music);
        QTRY_VERIFY_WITH_TIMEOUT(stage && stage->isHolding(), 30000);
        // The worker reports once a second; let the picture catch up.
        QTRY_VERIFY_WITH_TIMEOUT(view->getMessageText().contains(QStringLiteral("% Complete")),
                                 10000);
        QTRY_VERIFY(!view->getPieChart()->isAnimating());
        QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("worker-working") + suffix));
        // The smallest window meant for, 800 by 600, has room for the view
        // with every stage row.
        window.resize(800, 600);
        QTRY_COMPARE(window.width(), 800);
        const int chrome = window.height() - view->height();
        QVERIFY(view->minimumSizeHint().height() + chrome <= 600);
        QVERIFY(view->minimumSizeHint().width() <= 800);
        QVERIFY(
            WindowTests::saveScreenshot(window, QStringLiteral("worker-working-800x600") + suffix));
        window.resize(900, 680);

        stage->release();
        QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
        // The review follows the run.
        QTRY_COMPARE(window.currentView(), window.getResultsView());
        QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("results") + suffix));
        window.showView(view);
        QTRY_VERIFY(!view->getPieChart()->isAnimating());

        // A large library's first step, as the strip at the top tells it.
        QList<QFileInfo> library;
        for (int i = 0; i < 2400; ++i)
            library << QFileInfo(music + QStringLiteral("/%1/%2.mp3").arg(i % 40).arg(i));
        window.getSession()->getSteps().prepareStep(library);
        view->updateStepsMessage();
        QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("worker-steps") + suffix));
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

private:
    TestHttpServer server;
    std::unique_ptr<AcoustIdStandIn> acoustId;
    QTemporaryDir dir;
    QString music;
};

QTEST_MAIN(TestViews)
#include "tst_views.moc"
