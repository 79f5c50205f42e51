#include "app/runlock.h"
#include "app/runsession.h"
#include "app/worker.h"
#include "base/option.h"
#include "http/localcache.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackqueue.h"
#include "model/trackstatus.h"
#include "platform/desktopnotifier.h"
#include "scan/steps.h"
#include "support/acoustidstandin.h"
#include "support/audiofixtures.h"
#include "support/pacedstage.h"
#include "support/testhttpserver.h"
#include "support/ui/messageboxes.h"
#include "support/ui/windowtests.h"
#include "ui/mainwindow.h"
#include "ui/messagebar.h"
#include "ui/piechart.h"
#include "ui/resultsview.h"
#include "ui/sidebar.h"
#include "ui/startview.h"
#include "ui/workerview.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QThread>
#include <memory>

#include <algorithm>
#include <atomic>

namespace {

// A stage on a thread of its own that keeps its first track until the test
// lets go, paying no heed to being told to end, as a stage stuck in a slow
// child process would: the run's thread cannot end before it lets go.
struct StubbornRecord
{
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<bool> letGo{false};
};

class StubbornStage : public TrackQueue
{
    Q_OBJECT

public:
    explicit StubbornStage(StubbornRecord *record)
        : record(record)
    {
        setObjectName(QStringLiteral("StubbornStage1"));
    }

    bool needsOwnThread() override { return true; }

    void process(Track *track) override
    {
        if (!held) {
            held = true;
            record->holding.store(true);
            QDeadlineTimer patience(30000);
            while (!record->release.load() && !patience.hasExpired())
                QThread::msleep(5);
            record->letGo.store(true);
        }
        emit processed(track);
    }

private:
    StubbornRecord *record;
    bool held = false;
};

} // namespace

class TestWorkerView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The end of a run must not show up on the desktop of whoever runs the
        // tests: no session bus answers here.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvanel-test-bus");
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_workerview"));
        // The check before reading: both services answer as they do when up.
        QVERIFY(server.isListening());
        // AcoustID as it answers: 400 to the bare check, and no match for
        // songs it does not know.
        acoustId = std::make_unique<AcoustIdStandIn>(server);
        server.setDefaultResponse(QStringLiteral("/2.0/"), TestHttpResponse::withStatus(400));
        qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8());
        qputenv("SORVANEL_LASTFM_URL", server.baseUrl().toUtf8());

        QVERIFY(dir.isValid());
        music = dir.filePath(QStringLiteral("Music"));
        const QString album = music + QStringLiteral("/Nadia Brel/Cold Rivers");
        QVERIFY(QDir().mkpath(album));
        for (int i = 1; i <= 3; ++i) {
            const QVariantMap tags{{QStringLiteral("title"), QStringLiteral("Song %1").arg(i)},
                                   {QStringLiteral("artistString"), QStringLiteral("Nadia Brel")},
                                   {QStringLiteral("albumString"), QStringLiteral("Cold Rivers")},
                                   {QStringLiteral("trackNumber"), i},
                                   {QStringLiteral("year"), 2001}};
            QVERIFY(!AudioFixtures::make(
                         AudioFixtures::Mp3Id3v24, album, QStringLiteral("0%1 Song").arg(i), tags)
                         .isEmpty());
        }
        QVERIFY(!AudioFixtures::make(AudioFixtures::Mp3NoTag, music, QStringLiteral("untagged"))
                     .isEmpty());
        QVERIFY(!AudioFixtures::make(AudioFixtures::Flac, music, QStringLiteral("bare")).isEmpty());
    }

    void etaText_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addRow("unknown") << 0u << "";
        QTest::addRow("1 s") << 1u << "Less than one minute";
        QTest::addRow("59 s") << 59u << "Less than one minute";
        QTest::addRow("60 s") << 60u << "1 minute";
        QTest::addRow("119 s") << 119u << "1 minute";
        QTest::addRow("120 s") << 120u << "2 minutes";
        QTest::addRow("3599 s") << 3599u << "59 minutes";
        QTest::addRow("3600 s") << 3600u << "1 hour";
        QTest::addRow("7199 s") << 7199u << "1 hour";
        QTest::addRow("7200 s") << 7200u << "2 hours";
        QTest::addRow("a day") << 86400u << "24 hours";
    }

    void etaText()
    {
        QFETCH(uint, seconds);
        QFETCH(QString, text);
        QCOMPARE(WorkerView::etaText(seconds), text);
    }

    // A run from a shell works on the step state: the window's run waits for
    // no one and says so.
    void anotherRunIsWorking()
    {
        RunLock other;
        QVERIFY(other.tryLock());
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        window.messageReceived(music);
        QTRY_VERIFY(view->getMessageText().startsWith(QStringLiteral("Another run is working")));
        QVERIFY(!view->getWorker());
        QVERIFY(!view->getPauseAction()->isEnabled());
        view->getBackAction()->trigger();
        other.unlock();
    }

    void progressAndMessageLine()
    {
        RunSession session;
        WorkerView view(&session);
        QProgressBar *bar = view.getProgressBar();
        view.setMessage(QStringLiteral("Working"));
        view.setProgress(0);
        // Busy: the bar has no end yet.
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(view.getMessageText(), QStringLiteral("Working"));

        view.setProgress(42);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 42);
        QCOMPARE(view.getMessageText(), QStringLiteral("Working, 42% Complete"));
        view.setEta(125);
        QCOMPARE(view.getMessageText(), QStringLiteral("Working, 42% Complete - 2 minutes"));
        view.setEta(0);
        QCOMPARE(view.getMessageText(), QStringLiteral("Working, 42% Complete"));
        view.handleError(QStringLiteral("Cannot read x.mp3"));
        QCOMPARE(view.getMessageText(), QStringLiteral("Cannot read x.mp3, 42% Complete"));

        view.setProgress(0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(view.getMessageText(), QStringLiteral("Cannot read x.mp3"));
    }

    void runReachesTheEnd()
    {
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        QSignalSpy finished(view, &WorkerView::finished);
        QSignalSpy shown(DesktopNotifier::instance(), &DesktopNotifier::shown);
        QSignalSpy failed(DesktopNotifier::instance(), &DesktopNotifier::failed);

        window.messageReceived(music);
        QCOMPARE(window.currentView(), view);
        // Busy from the start, before the worker reports anything.
        QTRY_VERIFY(view->isRunning());
        QCOMPARE(view->getProgressBar()->maximum(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(view->getMessageText(),
                 QStringLiteral("Sorvanel is ready to fix your music files"));
        QCOMPARE(view->getProgressBar()->maximum(), 100);
        QCOMPARE(view->getProgressBar()->value(), 100);
        QVERIFY(!view->getPauseAction()->isEnabled());
        QVERIFY(view->getCountText().endsWith(QStringLiteral(" - 5 tracks")));
        QVERIFY(view->getStepsBar()->isHidden());
        // Each stage is named for what it does.
        QStringList labels;
        for (const QLabel *label : view->findChildren<QLabel *>())
            labels << label->text();
        for (const char *stage : {"Fingerprinting",
                                  "Identifying",
                                  "Album information",
                                  "Cover art",
                                  "Genres",
                                  "Artist names",
                                  "Lyrics"})
            QVERIFY2(labels.contains(QLatin1String(stage)), stage);
        QVERIFY(!labels.join(QLatin1Char(' ')).contains(QLatin1String("Queue")));
        // The review of what the run found follows.
        QCOMPARE(window.currentView(), window.getResultsView());

        // The ring ends on where each of the five tracks stands.
        PieChart *pie = view->getPieChart();
        QTRY_VERIFY(!pie->isAnimating());
        QCOMPARE(pie->getTotal(), 5);
        for (int i = 0; i < TrackStatus::size(); ++i) {
            const TrackStatus *status = TrackStatus::at(i);
            QCOMPARE(pie->entryForStatus(status->code)->value,
                     window.getSession()->getRun()->countTracksWithStatus(status->code));
        }

        // The run's thread ends and takes the worker with it.
        QTRY_VERIFY(view->getWorkerThread()->isFinished());
        QTRY_VERIFY(!view->getWorker());
        // One notification asked for; whether a desktop shows it is up to the desktop.
        QTRY_COMPARE(shown.count() + failed.count(), 1);

        // Back from the review, where nothing was changed, returns to the
        // start at once, ready for another run.
        window.getResultsView()->cancelClicked();
        QCOMPARE(window.currentView(), window.getStartView());
        QVERIFY(window.getStartView()->isEnabled());
    }

    void stageRows_data()
    {
        QTest::addColumn<bool>("albumArt");
        QTest::addColumn<bool>("genre");
        QTest::addColumn<bool>("lyrics");
        QTest::addRow("every option on") << true << true << true;
        QTest::addRow("lyrics off") << true << true << false;
        QTest::addRow("cover art off") << false << true << true;
        QTest::addRow("cover art, genres and lyrics off") << false << false << false;
    }

    // What each stage's row says while a run is held in a lookup and once it
    // has ended; and every percentage the run shows on the way, none lower
    // than the one before.
    void stageRows()
    {
        QFETCH(bool, albumArt);
        QFETCH(bool, genre);
        QFETCH(bool, lyrics);
        Option::forKey(QStringLiteral("albumart"))->setValue(albumArt);
        Option::forKey(QStringLiteral("genre"))->setValue(genre);
        Option::forKey(QStringLiteral("lyrics"))->setValue(lyrics);
        const auto restore = qScopeGuard([] { Option::resetAll(); });

        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        PacedStage *stage = nullptr;
        WindowTests::holdRuns(view, stage, 2, 20, QStringLiteral("Checking"));
        QList<int> percents;
        connect(window.getSession(), &RunSession::progress, view, [&percents](int percent) {
            percents << percent;
        });
        QList<int> shown;
        connect(view->getProgressBar(), &QProgressBar::valueChanged, view, [&shown](int value) {
            shown << value;
        });
        window.messageReceived(music);
        QTRY_VERIFY_WITH_TIMEOUT(stage && stage->isHolding(), 30000);

        QCOMPARE(view->getStageTitles(),
                 (QStringList{"Reading tags",
                              "Fingerprinting",
                              "Identifying",
                              "Album information",
                              "Cover art",
                              "Genres",
                              "Artist names",
                              "Lyrics",
                              "Checking"}));
        // The five files are read; the held stage is part-way.
        QTRY_COMPARE(view->getStageState(QStringLiteral("Reading tags")), QStringLiteral("100%"));
        QTRY_VERIFY(view->getStageState(QStringLiteral("Checking")).endsWith(QLatin1Char('%')));
        // No song is known to the services: nothing reached the album stages.
        const QString waitingOrOff[] = {QStringLiteral("Off"), QStringLiteral("Waiting")};
        QCOMPARE(view->getStageState(QStringLiteral("Album information")), waitingOrOff[albumArt]);
        QCOMPARE(view->getStageState(QStringLiteral("Cover art")), waitingOrOff[albumArt]);
        QCOMPARE(view->getStageState(QStringLiteral("Genres")), waitingOrOff[genre]);
        QCOMPARE(view->getStageState(QStringLiteral("Lyrics")), waitingOrOff[lyrics]);
        QCOMPARE(view->getStageState(QStringLiteral("Artist names")), QStringLiteral("Waiting"));

        stage->release();
        QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
        // At the end, what was on is done, and what was off stays off.
        const QString doneOrOff[] = {QStringLiteral("Off"), QStringLiteral("100%")};
        for (const QString &title : view->getStageTitles()) {
            bool on = true;
            if (title == QLatin1String("Album information") || title == QLatin1String("Cover art"))
                on = albumArt;
            else if (title == QLatin1String("Genres"))
                on = genre;
            else if (title == QLatin1String("Lyrics"))
                on = lyrics;
            QCOMPARE(view->getStageState(title), doneOrOff[on]);
        }

        QVERIFY(percents.size() >= 2);
        QCOMPARE(percents.last(), 100);
        QCOMPARE(shown.last(), 100);
        for (const QList<int> &values : {percents, shown}) {
            for (int i = 1; i < values.size(); ++i)
                QVERIFY2(
                    values.at(i) >= values.at(i - 1),
                    qPrintable(
                        QStringLiteral("%1 after %2").arg(values.at(i)).arg(values.at(i - 1))));
        }
    }

    void folderWithoutMusic()
    {
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        QTemporaryDir empty;
        window.messageReceived(empty.path());
        // The window goes back to the start by itself and says why.
        QTRY_COMPARE_WITH_TIMEOUT(window.currentView(), window.getStartView(), 30000);
        QVERIFY(!view->isRunning());
        QVERIFY(!view->isDone());
        QTRY_VERIFY(!view->getWorker());
    }

    void backDuringWorkStopsTheRun()
    {
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        PacedStage *stage = nullptr;
        WindowTests::holdRuns(view, stage, 1);
        QSignalSpy finished(view, &WorkerView::finished);
        QSignalSpy stopped(view, &WorkerView::stopped);
        window.messageReceived(music);
        QTRY_VERIFY_WITH_TIMEOUT(stage && stage->isHolding(), 30000);
        QCOMPARE(view->getMessageText().left(7), QStringLiteral("Working"));

        // Pausing and resuming are heard by the worker.
        view->getPauseAction()->trigger();
        // How far it had got stays on show while paused.
        QTRY_VERIFY(view->getMessageText().startsWith(QStringLiteral("Paused")));
        view->getPauseAction()->trigger();
        QTRY_VERIFY(view->getMessageText().startsWith(QStringLiteral("Working")));

        MessageBoxes::answerNext(QMessageBox::Yes);
        view->getBackAction()->trigger();
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(window.currentView(), window.getStartView());
        QVERIFY(!view->isRunning());
        QTRY_VERIFY(view->getWorkerThread()->isFinished());
        QTRY_VERIFY(!view->getWorker());
        QCOMPARE(finished.count(), 0);
        // Nothing of the stopped run lingers in the view.
        QVERIFY(view->getMessageText().isEmpty());
        QVERIFY(!view->getPauseAction()->isChecked());
    }

    void newRunWaitsForTheLastRunToEnd()
    {
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        StubbornRecord record;
        int runs = 0;
        bool lastRunOverAtSecondStart = false;
        view->setWorkerSetup([&](Worker *worker) {
            ++runs;
            if (runs == 1)
                worker->setupTrackQueue(new StubbornStage(&record));
            else
                lastRunOverAtSecondStart = record.letGo.load();
        });
        window.messageReceived(music);
        QTRY_VERIFY_WITH_TIMEOUT(record.holding.load(), 30000);
        MessageBoxes::answerNext(QMessageBox::Yes);
        view->getBackAction()->trigger();
        QCOMPARE(window.currentView(), window.getStartView());

        // At once a new run, while the stage still holds the first run's thread.
        window.messageReceived(music);
        QCOMPARE(window.currentView(), view);
        QTRY_COMPARE(view->getMessageText(), QStringLiteral("Waiting for the last run to end"));
        QVERIFY(view->isRunning());
        // The last run's thread is still ending: its worker waits for the stage.
        QVERIFY(!view->getWorkerThread()->wait(0));
        QCOMPARE(runs, 1);
        record.release.store(true);
        QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
        QCOMPARE(runs, 2);
        QVERIFY(lastRunOverAtSecondStart);
    }

    void backBeforeTheRunBegins()
    {
        MainWindow window;
        window.show();
        WorkerView *view = window.getWorkerView();
        int runs = 0;
        view->setWorkerSetup([&runs](Worker *) { ++runs; });
        // Back in the same event-loop turn as the choice, before the run starts.
        window.messageReceived(music);
        view->getBackAction()->trigger();
        QCOMPARE(window.currentView(), window.getStartView());
        // A later positive event: a second choice starts exactly one run.
        window.messageReceived(music);
        QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
        QCOMPARE(runs, 1);
    }

    // AcoustID fails during a run: the user reads which service failed and
    // what that means, never its address or a transport's code, and either
    // reviews what was found, the tracks it did not identify apart, or, when
    // nothing could be identified, is back at the start once told.
    void serviceFailures_data()
    {
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<bool>("fatal");
        QTest::addRow("stopped mid-run")
            << 1 << 0 << "AcoustID could not be reached, so 3 tracks could not be identified"
            << false;
        QTest::addRow("down from the start")
            << -1 << 0 << "The AcoustID API is not working at this time. Please try again later."
            << true;
        QTest::addRow("answers errors")
            << 0 << 503
            << "AcoustID answered with an error, so no track could be identified. Please try "
               "again later."
            << true;
    }

    void serviceFailures()
    {
        QFETCH(int, answered);
        QFETCH(int, status);
        QFETCH(QString, headline);
        QFETCH(bool, fatal);
        // Four songs the service knows nothing of, each of its own sound.
        QTemporaryDir library;
        QStringList songs;
        for (int i = 1; i <= 4; ++i) {
            const QVariantMap tags{{QStringLiteral("title"), QStringLiteral("Tune %1").arg(i)},
                                   {QStringLiteral("artistString"), QStringLiteral("Ora Vell")},
                                   {QStringLiteral("albumString"), QStringLiteral("Salt")},
                                   {QStringLiteral("trackNumber"), i},
                                   {QStringLiteral("year"), 1999}};
            songs << AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                         library.path(),
                                         QStringLiteral("Tune %1").arg(i),
                                         tags,
                                         {},
                                         i);
            QVERIFY(!songs.last().isEmpty());
        }
        LocalCache::instance("ai")->clear();
        TestHttpServer service;
        AcoustIdStandIn standIn(service);
        qputenv("SORVANEL_ACOUSTID_URL", service.baseUrl().toUtf8());
        const auto restore =
            qScopeGuard([this] { qputenv("SORVANEL_ACOUSTID_URL", server.baseUrl().toUtf8()); });
        if (answered < 0)
            service.close();
        if (status != 0) {
            for (const QString &song : qAsConst(songs))
                standIn.setResponse(AcoustIdStandIn::fingerprintOf(song),
                                    TestHttpResponse::withStatus(status));
        }
        int lookups = 0;
        if (answered > 0) {
            // One track a request, whichever came together, so that the
            // service goes after answering that many tracks.
            standIn.refuseBatchesOver(1);
            connect(
                &service, &TestHttpServer::requestReceived, this, [&](const TestHttpRequest &r) {
                    if (AcoustIdStandIn::fingerprintCount(r) == 1 && ++lookups == answered)
                        QTimer::singleShot(0, &service, [&service] { service.close(); });
                });
        }

        MainWindow window;
        window.resize(900, 600);
        window.show();
        WorkerView *view = window.getWorkerView();
        QStringList headlines;
        for (auto told : {&RunSession::error, &RunSession::notIdentified}) {
            connect(window.getSession(), told, view, [&] { headlines << view->getMessageText(); });
        }
        connect(window.getSession(), &RunSession::fatal, view, [&] {
            headlines << view->getMessageText();
        });
        window.messageReceived(library.path());

        if (fatal) {
            QMessageBox *box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), 60000);
            QCOMPARE(box->text(), headline);
            QCOMPARE(view->getMessageText(), headline);
            QVERIFY(!view->getPauseAction()->isEnabled());
            QCOMPARE(window.currentView(), view);
            box->button(QMessageBox::Ok)->click();
            QTRY_COMPARE(window.currentView(), window.getStartView());
            QTRY_VERIFY(!view->getWorker());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(window.currentView(), window.getResultsView(), 60000);
            // How far the run has got may follow on the same line.
            QVERIFY2(std::any_of(headlines.cbegin(),
                                 headlines.cend(),
                                 [&](const QString &text) { return text.startsWith(headline); }),
                     qPrintable(headlines.join(QLatin1Char('|'))));
            ResultsView *review = window.getResultsView();
            Sidebar *sidebar = review->getSidebar();
            QListWidgetItem *notIdentified = sidebar->item(Sidebar::NotIdentified);
            QVERIFY(!notIdentified->isHidden());
            QCOMPARE(notIdentified->text(), QStringLiteral("Not Identified"));
            QCOMPARE(notIdentified->data(Sidebar::CountRole).toInt(), 3);
            // The one answered before the service went is where it belongs.
            QCOMPARE(sidebar->item(Sidebar::CannotFix)->data(Sidebar::CountRole).toInt(), 1);
            QVERIFY(review->getTryAgainAction()->isVisible());
            QVERIFY(review->getFailureBar()->isVisible());
            QCOMPARE(review->getFailureBar()->getMessage(), headline);
            const QVector<Track *> tracks =
                window.getSession()->getRun()->getTracksWithStatus(TrackStatus::NotIdentified);
            QCOMPARE(tracks.size(), 3);
            for (const Track *track : tracks)
                QCOMPARE(track->getMessage(), QStringLiteral("AcoustID could not be reached"));
            sidebar->setCurrentId(Sidebar::NotIdentified);
            QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("review-not-identified")));

            // The service is back: Try Again asks it about those three only,
            // and the review shows where they stand now.
            TestHttpServer back;
            AcoustIdStandIn backStandIn(back);
            qputenv("SORVANEL_ACOUSTID_URL", back.baseUrl().toUtf8());
            QSignalSpy finished(view, &WorkerView::finished);
            review->getTryAgainAction()->trigger();
            QCOMPARE(window.currentView(), view);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
            QCOMPARE(window.currentView(), review);
            QCOMPARE(backStandIn.lookups().size(), 3);
            QVERIFY(notIdentified->isHidden());
            QCOMPARE(sidebar->item(Sidebar::CannotFix)->data(Sidebar::CountRole).toInt(), 4);
            QVERIFY(!review->getTryAgainAction()->isVisible());
            QVERIFY(!review->getFailureBar()->isVisible());
            // Leaving the review asks first.
            MessageBoxes::answerNext(QMessageBox::Yes);
            review->cancelClicked();
        }
        for (const QString &text : qAsConst(headlines)) {
            QVERIFY2(!text.contains(QLatin1String("http")) &&
                         !text.contains(QLatin1String("127.0.0.1")) &&
                         !text.contains(QLatin1String(" 0 ")),
                     qPrintable(text));
        }
    }

    void stepMessage()
    {
        RunSession session;
        session.adoptRun(new Run(RunSource::folder(QStringLiteral("/library"))));
        QList<QFileInfo> files;
        for (int i = 0; i < 1500; ++i)
            files << QFileInfo(QStringLiteral("/library/%1/%2.mp3").arg(i % 30).arg(i));
        WorkerView view(&session);
        view.show();

        session.getSteps().prepareStep(files);
        view.updateStepsMessage();
        QVERIFY(view.getStepsBar()->isVisible());
        QCOMPARE(view.getStepsBar()->getMessage(),
                 QStringLiteral("Sorvanel will process %1 tracks in 2 steps.")
                     .arg(QLocale().toString(1500)));

        // The first step written, the library comes back for the second.
        QSettings().setValue(QStringLiteral("stepsNext"), 2);
        session.getSteps().prepareStep(files);
        view.updateStepsMessage();
        QCOMPARE(view.getStepsBar()->getMessage(), QStringLiteral("Step 2 of 2"));

        session.getSteps().prepareStep(files.mid(0, 10));
        view.updateStepsMessage();
        QVERIFY(view.getStepsBar()->isHidden());
        session.getSteps().clearStep();
    }

    void pieChartSlicesAndToolTips()
    {
        PieChart pie;
        pie.resize(pie.sizeHint());
        PieEntry *unsure =
            pie.addEntry(TrackStatus::Unsure, Qt::lightGray, QStringLiteral("Unsure"));
        PieEntry *missing =
            pie.addEntry(TrackStatus::Missing, Qt::darkRed, QStringLiteral("Missing"));
        PieEntry *fixed = pie.addEntry(TrackStatus::Fixed, Qt::blue, QStringLiteral("Fixed"));
        // Nothing yet: no slice answers.
        QVERIFY(pie.toolTipAt(pie.sliceCenter(unsure)).isEmpty());

        QSignalSpy transitions(&pie, &PieChart::transitionFinished);
        pie.setTotal(4);
        unsure->value = 3;
        missing->value = 1;
        pie.updateWithTransition();
        QVERIFY(pie.isAnimating());
        QVERIFY(transitions.wait(5000));
        QVERIFY(!pie.isAnimating());
        QCOMPARE(unsure->shownFraction, 0.75);
        QCOMPARE(missing->shownFraction, 0.25);
        QCOMPARE(fixed->shownFraction, 0.0);

        QCOMPARE(pie.toolTipAt(pie.sliceCenter(unsure)), QStringLiteral("Unsure: 3 tracks"));
        QCOMPARE(pie.toolTipAt(pie.sliceCenter(missing)), QStringLiteral("Missing: 1 track"));
        // The two slices' middles face each other across the ring, whose
        // centre shows the track count and is no slice.
        const QPoint centre = (pie.sliceCenter(unsure) + pie.sliceCenter(missing)) / 2;
        QVERIFY(pie.toolTipAt(centre).isEmpty());

        pie.clear();
        QCOMPARE(pie.getTotal(), 0);
        QCOMPARE(unsure->value, 0);
        QVERIFY(pie.toolTipAt(pie.sliceCenter(unsure)).isEmpty());
    }

private:
    TestHttpServer server;
    std::unique_ptr<AcoustIdStandIn> acoustId;
    QTemporaryDir dir;
    QString music;
};

QTEST_MAIN(TestWorkerView)
#include "tst_workerview.moc"
