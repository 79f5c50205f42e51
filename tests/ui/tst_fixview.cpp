#include "app/loglistmodel.h"
#include "app/runsession.h"
#include "app/worker.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/option.h"
#include "fix/trackremover.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "platform/desktopnotifier.h"
#include "scan/steps.h"
#include "support/libraryrun.h"
#include "support/standinlibrary.h"
#include "support/testhttpserver.h"
#include "support/ui/messageboxes.h"
#include "support/ui/windowtests.h"
#include "tags/genericformat.h"
#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/fixview.h"
#include "ui/iconutils.h"
#include "ui/journalpicker.h"
#include "ui/logitemdelegate.h"
#include "ui/mainwindow.h"
#include "ui/piechart.h"
#include "ui/resultsview.h"
#include "ui/startview.h"
#include "ui/statisticsview.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaProperty>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

Q_DECLARE_METATYPE(const LogLevel *)

namespace {

// A file no one may write, not even root (who ignores the permission bits):
// the file system's immutable flag where it has one. False where neither
// holds.
bool makeReadOnly(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    if (!QFileInfo(path).isWritable())
        return true;
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
    return !QFileInfo(path).isWritable();
}

void makeWritable(const QString &path)
{
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString heading(const char *text)
{
    return QStringLiteral("<h2 style='font-weight:300'>%1</h2>").arg(QLatin1String(text));
}

// Every tag a save may change, as the file reads, and its cover's bytes.
QVariantMap tagsOf(const QString &path)
{
    std::unique_ptr<Tags> tags(GenericFormat::load(path));
    QVariantMap values;
    if (!tags)
        return values;
    const QMetaObject *meta = tags->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (qstrcmp(property.name(), "coverArt") != 0)
            values.insert(QLatin1String(property.name()), property.read(tags.get()));
    }
    values.insert(QStringLiteral("cover"), tags->getCoverArt().readBytes());
    return values;
}

// The library's files as they read now, and each file's audio: what an undo
// must give back.
QHash<QString, QVariantMap> libraryState(const QStringList &files)
{
    QHash<QString, QVariantMap> state;
    for (const QString &file : files)
        state.insert(file, QFile::exists(file) ? tagsOf(file) : QVariantMap());
    return state;
}

} // namespace

// Takes the addresses the desktop would open, instead of the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// The last view of a run, over real files: the worker reads a small library
// over the stand-in services, the view runs the real fixer on it and sums up.
// The runs build on each other as a user's would: the first one writes the
// library and moves its duplicate away, the next ones find it fixed.
class TestFixView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runEndsWithTheSummary();
    void runWithoutRemovals();
    void stepsOfALargeLibrary();
    void logFollowsTheRun();
    void logIconNames_data();
    void logIconNames();
    void failuresReachTheDoneView();
    void undoTheseChanges();
    void undoEarlierChanges();
    // Quits the application: the last test.
    void closingWhileWritingQuitsAfterTheFile();

private:
    // A whole worker run over the library, as the worker view makes it.
    bool readLibrary();
    // The library written anew, every file to be fixed again.
    bool freshLibrary();
    // The library's changes applied from a fix view in the window, to its
    // end; none when the apply does not end.
    FixView *applyInWindow(MainWindow &window);
    // The session of the runs over the library.
    RunSession *session() const { return &libraryRun->getSession(); }

    TestHttpServer server;
    std::unique_ptr<StandInLibrary> library;
    std::unique_ptr<LibraryRun> libraryRun;
    QString music;
};

void TestFixView::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_fixview"));
    WindowTests::setUpApplication();

    QVERIFY(server.isListening());
    Steps().clearStep();
    library = std::make_unique<StandInLibrary>(server);
    music = library->makeInHome();
    QVERIFY(!music.isEmpty());
    libraryRun = std::make_unique<LibraryRun>(RunSource::folder(music));
}

bool TestFixView::readLibrary()
{
    return libraryRun->runWorker();
}

bool TestFixView::freshLibrary()
{
    libraryRun.reset();
    music = library->makeInHome();
    if (music.isEmpty())
        return false;
    libraryRun = std::make_unique<LibraryRun>(RunSource::folder(music));
    return readLibrary();
}

FixView *TestFixView::applyInWindow(MainWindow &window)
{
    auto *view = new FixView(session());
    window.showView(view);
    view->start();
    const bool ended =
        QTest::qWaitFor([view] { return view->isDone() && !view->isWritingFiles(); }, 60000);
    return ended ? view : nullptr;
}

void TestFixView::runEndsWithTheSummary()
{
    QVERIFY(readLibrary());
    Run *run = libraryRun->getRun();
    // Twelve songs to write and the copy of the first one to move away.
    QCOMPARE(run->countTracksWithStatus(TrackStatus::ReadyToFix), 12);
    QCOMPARE(run->countTracksWithStatus(TrackStatus::Duplicate), 1);

    MainWindow window;
    window.resize(900, 680);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *view = new FixView(session());
    window.showView(view);
    // The statistics page follows the same run while it is on screen.
    StatisticsView statistics(run);
    statistics.resize(640, 560);
    statistics.show();
    QCOMPARE(statistics.labelForStatus(TrackStatus::ReadyToFix)->text(),
             QStringLiteral("Ready to Fix: <b>12</b> tracks"));

    QSignalSpy shown(DesktopNotifier::instance(), &DesktopNotifier::shown);
    QSignalSpy failed(DesktopNotifier::instance(), &DesktopNotifier::failed);
    // Stopped at once, the run still writes the file in hand, whole, and
    // says it stopped only then; the rest waits for the next start.
    QSignalSpy stopped(view, &FixView::stopped);
    QSignalSpy applied(session(), &RunSession::applied);
    view->start();
    view->stop();
    QVERIFY(view->isWritingFiles());
    QCOMPARE(stopped.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 30000);
    QVERIFY(!view->isWritingFiles());
    QVERIFY(!view->isDone());
    QCOMPARE(run->countTracksWithStatus(TrackStatus::Fixed), 1);
    QCOMPARE(run->countTracksWithStatus(TrackStatus::ReadyToFix), 11);
    const Track *first = run->getTracksWithStatus(TrackStatus::Fixed).first();
    std::unique_ptr<Tags> written(GenericFormat::load(first->getPath()));
    QVERIFY(written);
    QCOMPARE(written->title, first->getSelectedFix()->title);

    view->start();
    QCOMPARE(view->getTitleLabel()->text(), heading("Applying Changes..."));
    QCOMPARE(window.windowTitle(), QStringLiteral("Applying Changes - Sorvanel"));
    QVERIFY(!view->getBackAction()->isEnabled());
    QVERIFY(view->isWritingFiles());
    QVERIFY(view->getShowFolderButton()->isHidden());

    QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
    QTRY_VERIFY(!view->isWritingFiles());
    QCOMPARE(view->getTitleLabel()->text(), heading("Done!"));
    QVERIFY(view->getContinueButton()->isHidden());
    QVERIFY(view->getBackAction()->isEnabled());
    QCOMPARE(view->getMessageLabel()->text(),
             QStringLiteral("Sorvanel fixed 12 tracks for you. 1 duplicate track was moved to "
                            "<a href='removed' style='color:palette(text)'>Removed by "
                            "Sorvanel</a>."));
    QCOMPARE(window.windowTitle(), QStringLiteral("Done - Sorvanel"));
    QVERIFY(view->getShowFolderButton()->isVisible());
    QCOMPARE(view->getShowFolderButton()->text(), QStringLiteral("Show in Folder"));
    QVERIFY(view->getAnotherFolderButton()->isVisible());
    QCOMPARE(view->getAnotherFolderButton()->text(), QStringLiteral("Fix Another Folder"));
    // Every file was written.
    QVERIFY(view->getFailureList()->isHidden());
    QVERIFY(view->getFailureLabel()->isHidden());
    QTRY_COMPARE(shown.count() + failed.count(), 1);

    QCOMPARE(statistics.labelForStatus(TrackStatus::Fixed)->text(),
             QStringLiteral("Fixed: <b>12</b> tracks"));
    QCOMPARE(statistics.labelForStatus(TrackStatus::Removed)->text(),
             QStringLiteral("Removed: <b>1</b> track"));
    // Only the statuses some track has are listed.
    QVERIFY(statistics.labelForStatus(TrackStatus::Fixed)->isVisible());
    QVERIFY(!statistics.labelForStatus(TrackStatus::ReadyToFix)->isVisible());
    QVERIFY(!statistics.labelForStatus(TrackStatus::Duplicate)->isVisible());
    QCOMPARE(statistics.getPieChart()->getTotal(), 13);
    QTRY_VERIFY(!statistics.getPieChart()->isAnimating());
    const PieEntry *fixedSlice = statistics.getPieChart()->entryForStatus(TrackStatus::Fixed);
    QCOMPARE(statistics.getPieChart()->toolTipAt(statistics.getPieChart()->sliceCenter(fixedSlice)),
             QStringLiteral("Fixed: 12 tracks"));
    QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("fix-done-light")));
    QVERIFY(WindowTests::saveScreenshot(statistics, QStringLiteral("statistics-light")));
    {
        // The same pages as they are made under a dark palette.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(WindowTests::darkPalette());
        MainWindow darkWindow;
        darkWindow.resize(900, 680);
        darkWindow.show();
        auto *darkView = new FixView(session());
        darkWindow.showView(darkView);
        QVERIFY(!applied.isEmpty());
        darkView->finish(applied.last().at(0).value<RunSession::ApplySummary>());
        QCOMPARE(darkView->getMessageLabel()->text(), view->getMessageLabel()->text());
        QVERIFY(WindowTests::saveScreenshot(darkWindow, QStringLiteral("fix-done-dark")));
        StatisticsView darkStatistics(run);
        darkStatistics.resize(640, 560);
        darkStatistics.show();
        QVERIFY(WindowTests::saveScreenshot(darkStatistics, QStringLiteral("statistics-dark")));
        QApplication::setPalette(before);
    }

    // The number of removed tracks leads to where they went.
    UrlCatcher desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    emit view->getMessageLabel()->linkActivated(QStringLiteral("removed"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(TrackRemover::removedTracksFolder())});
    // Show in Folder opens the music folder.
    desktop.urls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    view->getShowFolderButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(music)});
    // A desktop with nothing to open folders says so.
    view->getShowFolderButton()->click();
    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QCOMPARE(box->text(),
             QString(QStringLiteral("No application on this desktop can open ") + music + '.'));
    box->accept();
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QSignalSpy another(view, &FixView::fixAnother);
    view->getAnotherFolderButton()->click();
    QCOMPARE(another.count(), 1);

    // Back after the end leaves at once.
    view->getBackAction()->trigger();
    QCOMPARE(stopped.count(), 2);
}

void TestFixView::runWithoutRemovals()
{
    // The library as the first run left it: nothing to move away.
    QVERIFY(readLibrary());
    Run *run = libraryRun->getRun();
    QCOMPARE(run->countTracksWithStatus(TrackStatus::Duplicate), 0);
    QCOMPARE(run->countTracksWithStatus(TrackStatus::ReadyToFix), 0);

    MainWindow window;
    window.show();
    auto *view = new FixView(session());
    window.showView(view);
    view->start();
    QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
    QCOMPARE(view->getTitleLabel()->text(), heading("Done!"));
    QCOMPARE(view->getMessageLabel()->text(), QStringLiteral("Sorvanel fixed 0 tracks for you."));
    QTRY_VERIFY(!view->isWritingFiles());

    view->updatingITunes();
    QCOMPARE(view->getTitleLabel()->text(), heading("Updating Apple Music Library..."));

    // The window starts a run a moment after showing the view; a user who
    // went on meanwhile starts nothing.
    window.showStartView();
    view->start();
    QVERIFY(!view->isWritingFiles());

    // The window goes while a run works (the application quits): its session
    // ends the run before its thread goes.
    {
        MainWindow other;
        other.show();
        other.getSession()->adoptRun(new Run(RunSource::folder(music)));
        auto *started = new FixView(other.getSession());
        other.showView(started);
        started->start();
        QVERIFY(started->isWritingFiles());
    }
}

void TestFixView::stepsOfALargeLibrary()
{
    // The library's folder as one of more than a thousand files: the first
    // of two steps is written, then the second.
    QList<QFileInfo> files;
    for (int i = 0; i < 1500; ++i)
        files << QFileInfo(music + QStringLiteral("/Other/%1/%2.mp3").arg(i % 30).arg(i));
    Steps &steps = session()->getSteps();
    steps.prepareStep(files);
    QCOMPARE(steps.getTotal(), 2);

    MainWindow window;
    window.resize(900, 680);
    window.show();
    auto *view = new FixView(session());
    window.showView(view);
    view->start();
    QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
    QCOMPARE(view->getTitleLabel()->text(), heading("Step 1 of 2 completed!"));
    QVERIFY(view->getContinueButton()->isVisible());
    // The step is recorded as done: the next run takes the second.
    QCOMPARE(Steps::getNext(), 2);
    QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("fix-step")));
    QSignalSpy continued(view, &FixView::continueStep);
    view->getContinueButton()->click();
    QCOMPARE(continued.count(), 1);

    steps.prepareStep(files);
    QCOMPARE(steps.getCurrent(), 2);
    view->start();
    QVERIFY(view->getContinueButton()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
    QCOMPARE(view->getTitleLabel()->text(), heading("Done!"));
    QVERIFY(view->getContinueButton()->isHidden());
    // The series is over.
    QCOMPARE(Steps::getLastTotal(), 0);
    QTRY_VERIFY(!view->isWritingFiles());
}

void TestFixView::logFollowsTheRun()
{
    Run *run = libraryRun->getRun();
    LogListModel model(run);
    QAbstractItemModelTester tester(&model);
    // The last run's entries, oldest first.
    QVERIFY(model.rowCount() >= 2);
    QCOMPARE(model.logAt(0)->message, QStringLiteral("Started"));

    QListView list;
    list.setModel(&model);
    list.setItemDelegate(new LogItemDelegate(&list));
    list.resize(520, 220);
    list.show();

    // Entries made on another thread, as the worker and the fixer make them.
    const int before = model.rowCount();
    QThread thread;
    connect(
        &thread,
        &QThread::started,
        &thread,
        [run, &thread] {
            for (const LogLevel *level : {&LogLevel::Debug,
                                          &LogLevel::Info,
                                          &LogLevel::Warning,
                                          &LogLevel::Error,
                                          &LogLevel::Fatal})
                run->addLog(
                    new Log(QStringLiteral("Entry at level %1").arg(level->getName()), *level));
            thread.quit();
        },
        Qt::DirectConnection);
    thread.start();
    QVERIFY(thread.wait(10000));
    QTRY_COMPARE(model.rowCount(), before + 5);
    Log *error = model.logAt(before + 3);
    QCOMPARE(error->level, &LogLevel::Error);
    const QModelIndex errorIndex = model.index(before + 3);
    QCOMPARE(errorIndex.data(Qt::UserRole).value<LogPointer>().data(), error);
    QCOMPARE(errorIndex.data().toString(), QStringLiteral("Entry at level error"));
    list.scrollToBottom();
    QVERIFY(WindowTests::saveScreenshot(list, QStringLiteral("log-list")));

    // The run goes with its log: the rows shown read as empty. A new run's
    // log starts with its own first entry.
    libraryRun.reset();
    QVERIFY(!errorIndex.data(Qt::UserRole).value<LogPointer>());
    QVERIFY(!list.grab().isNull());
    Run next(RunSource::folder(music));
    LogListModel nextModel(&next);
    QAbstractItemModelTester nextTester(&nextModel);
    list.setModel(&nextModel);
    QCOMPARE(nextModel.rowCount(), 0);
    next.addLog(new Log(QStringLiteral("Started"), LogLevel::Info));
    QTRY_COMPARE(nextModel.rowCount(), 1);
    QCOMPARE(nextModel.logAt(0)->message, QStringLiteral("Started"));
    QVERIFY(!list.grab().isNull());
    list.setModel(nullptr);
}

void TestFixView::logIconNames_data()
{
    QTest::addColumn<const LogLevel *>("level");
    QTest::addColumn<QString>("icon");
    QTest::addRow("debug") << &LogLevel::Debug << "log-debug";
    QTest::addRow("info") << &LogLevel::Info << "log-info";
    QTest::addRow("warning") << &LogLevel::Warning << "log-warning";
    QTest::addRow("error") << &LogLevel::Error << "log-error";
    QTest::addRow("fatal") << &LogLevel::Fatal << "log-fatal";
}

void TestFixView::logIconNames()
{
    QFETCH(const LogLevel *, level);
    QFETCH(QString, icon);
    QCOMPARE(LogItemDelegate::iconName(*level), icon);
    QVERIFY(!IconUtils::fromResources(icon).isNull());
}

void TestFixView::failuresReachTheDoneView()
{
    QVERIFY(freshLibrary());
    Run *run = libraryRun->getRun();
    const QString locked = library->getAlbumA().at(0);
    const QString changed = library->getAlbumA().at(1);
    QCOMPARE(libraryRun->tracksByPath().value(locked)->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(libraryRun->tracksByPath().value(changed)->getStatus(), TrackStatus::ReadyToFix);
    // Another program adds to a file after the check read it.
    {
        QFile file(changed);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(64, '\0'));
    }
    const bool lockable = makeReadOnly(locked);
    const auto unlock = qScopeGuard([locked] { makeWritable(locked); });
    if (!lockable)
        qWarning("No file can be made read-only here; only the changed file is tried");

    // The question before applying counts what will not be written.
    MainWindow window;
    window.resize(900, 680);
    window.show();
    {
        QString question;
        MessageBoxes::answerNext(QMessageBox::No, &question);
        ResultsView review(session());
        review.appear();
        review.getApplyButton()->click();
        QCOMPARE(
            question,
            QString(QStringLiteral("Sorvanel will apply changes to your music files. 12 "
                                   "files will change. 1 duplicate will be moved.") +
                    (lockable ? QStringLiteral(" 1 file cannot be written and will be skipped.")
                              : QString()) +
                    QStringLiteral("\nDo you want to continue?")));
    }
    // The duplicate is deleted by hand before it can be moved away.
    const QString duplicate = library->getDuplicate();
    QVERIFY(QFile::remove(duplicate));

    auto *view = new FixView(session());
    window.showView(view);
    view->start();
    QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
    QTRY_VERIFY(!view->isWritingFiles());
    const int saveFailures = lockable ? 2 : 1;
    const int failures = saveFailures + 1;
    QCOMPARE(view->getMessageLabel()->text(),
             QStringLiteral("Sorvanel fixed %1 tracks for you.").arg(12 - saveFailures));
    QVERIFY(view->getFailureLabel()->isVisible());
    QCOMPARE(view->getFailureLabel()->text(),
             lockable ? QStringLiteral("3 files could not be written:")
                      : QStringLiteral("2 files could not be written:"));
    QListWidget *list = view->getFailureList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), failures);
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    const QString changedRow = QDir(music).relativeFilePath(changed) +
                               QStringLiteral(": the file was changed by another program since "
                                              "it was read");
    QVERIFY2(rows.contains(changedRow), qPrintable(rows.join(QLatin1Char('\n'))));
    if (lockable)
        QVERIFY2(rows.contains(QDir(music).relativeFilePath(locked) +
                               QStringLiteral(": the file is read-only")),
                 qPrintable(rows.join(QLatin1Char('\n'))));
    const QString duplicateRow =
        QDir(music).relativeFilePath(duplicate) + QStringLiteral(": the file is no longer there");
    QVERIFY2(rows.contains(duplicateRow), qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("fix-failures")));

    // A click on a file shows its log entry in full.
    QListWidgetItem *item = list->item(rows.indexOf(changedRow));
    emit list->itemClicked(item);
    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QCOMPARE(
        box->text(),
        QString(QStringLiteral("Cannot save ") + changed +
                QStringLiteral(": the file was changed by another program since it was read")));
    box->accept();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // And one on the duplicate that could not be moved away.
    emit list->itemClicked(list->item(rows.indexOf(duplicateRow)));
    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QCOMPARE(box->text(),
             QStringLiteral("Cannot move %1 to %2: the file is no longer there")
                 .arg(duplicate, TrackRemover::removedTracksFolder()));
    box->accept();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(run->countTracksWithStatus(TrackStatus::ErrorFixing), failures);
}

void TestFixView::undoTheseChanges()
{
    QVERIFY(freshLibrary());
    const QHash<QString, QVariantMap> before = libraryState(library->allFiles());
    for (const QVariantMap &tags : before)
        QVERIFY(!tags.isEmpty());

    MainWindow window;
    window.resize(900, 680);
    window.show();
    FixView *view = applyInWindow(window);
    QVERIFY(view);
    QVERIFY(!QFile::exists(library->getDuplicate()));
    QVERIFY(tagsOf(library->getAlbumA().at(0)) != before.value(library->getAlbumA().at(0)));
    QVERIFY(view->getUndoButton()->isVisible());
    QCOMPARE(view->getUndoButton()->text(), QStringLiteral("Undo These Changes"));

    // Asked first; a "Cancel" changes nothing.
    MessageBoxes::answerNext(QMessageBox::Cancel);
    view->getUndoButton()->click();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(view->isDone());
    QVERIFY(!view->isUndoing());

    QString question;
    MessageBoxes::answerNext(QMessageBox::Yes, &question);
    view->getUndoButton()->click();
    QTRY_VERIFY(view->isUndoing());
    QVERIFY(question.startsWith(QStringLiteral("Undo These Changes?\n")));
    QTRY_VERIFY_WITH_TIMEOUT(view->isDone(), 60000);
    QTRY_VERIFY(!view->isWritingFiles());
    QCOMPARE(view->getTitleLabel()->text(), heading("Changes Undone"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Done - Sorvanel"));
    QCOMPARE(view->getMessageLabel()->text(),
             QStringLiteral("Sorvanel put back 12 files as they were. 1 duplicate went back to "
                            "its folder."));
    QVERIFY(view->getFailureList()->isHidden());
    QVERIFY(view->getUndoButton()->isHidden());
    QVERIFY(view->getPieChart()->isHidden());
    QVERIFY(WindowTests::saveScreenshot(window, QStringLiteral("undo-done")));

    // The library as it was, the duplicate back in its place.
    QVERIFY(QFile::exists(library->getDuplicate()));
    const QHash<QString, QVariantMap> after = libraryState(library->allFiles());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void TestFixView::undoEarlierChanges()
{
    // A library applied from the window, then, at the next start, taken back
    // from the start view; a file another program changed after the apply
    // stays as that program left it.
    QVERIFY(freshLibrary());
    const QHash<QString, QVariantMap> before = libraryState(library->allFiles());
    MainWindow window;
    window.resize(900, 680);
    window.show();
    FixView *view = applyInWindow(window);
    QVERIFY(view);
    const QString edited = library->getAlbumB().at(0);
    {
        QFile file(edited);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(16, '\0'));
    }
    const QVariantMap editedTags = tagsOf(edited);

    // The next start, while another run still holds the files: nothing is
    // undone, and the view says why.
    MainWindow next;
    next.resize(900, 680);
    next.show();
    next.showStartView();
    StartView *start = next.getStartView();
    QTRY_VERIFY(start->getUndoEarlierButton()->isVisible());
    QCOMPARE(start->getUndoEarlierButton()->text(), QStringLiteral("Undo Earlier Changes…"));
    QVERIFY(WindowTests::saveScreenshot(next, QStringLiteral("undo-start")));
    start->getUndoEarlierButton()->click();
    QTRY_VERIFY(qobject_cast<JournalPicker *>(QApplication::activeModalWidget()));
    auto *picker = qobject_cast<JournalPicker *>(QApplication::activeModalWidget());
    // The newest first, chosen already: the apply just made, over this library.
    QTreeWidget *list = picker->getList();
    QVERIFY(list->topLevelItemCount() >= 1);
    QCOMPARE(list->topLevelItem(0)->text(1), QDir::toNativeSeparators(music));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("12 files, 1 duplicate moved"));
    QVERIFY(list->topLevelItem(0)->isSelected());
    QVERIFY(picker->getUndoButton()->isEnabled());
    // Changes taken back before are listed, and cannot be chosen again.
    bool undoneListed = false;
    for (int i = 1; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->text(2).endsWith(QStringLiteral(" (undone)"))) {
            undoneListed = true;
            QVERIFY(!(item->flags() & Qt::ItemIsEnabled));
        }
    }
    QVERIFY(undoneListed);
    QVERIFY(WindowTests::saveScreenshot(*picker, QStringLiteral("undo-earlier")));
    picker->getUndoButton()->click();
    QTRY_VERIFY(qobject_cast<FixView *>(next.currentView()));
    auto *undoView = qobject_cast<FixView *>(next.currentView());
    QTRY_VERIFY(undoView->isDone());
    QCOMPARE(undoView->getTitleLabel()->text(), heading("Nothing Was Undone"));
    QVERIFY2(
        undoView->getMessageLabel()->text().startsWith(QStringLiteral("Another run is working")),
        qPrintable(undoView->getMessageLabel()->text()));
    const QString first = library->getAlbumA().at(0);
    QVERIFY(tagsOf(first) != before.value(first));

    session()->releaseLock();
    next.showStartView();
    QTRY_VERIFY(next.currentView() == start);
    start->getUndoEarlierButton()->click();
    QTRY_VERIFY(qobject_cast<JournalPicker *>(QApplication::activeModalWidget()));
    // A small undo may be over between two looks at the view: its end is
    // what is waited for.
    QSignalSpy undone(next.getSession(), &RunSession::undone);
    qobject_cast<JournalPicker *>(QApplication::activeModalWidget())->getUndoButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(undone.count(), 1, 60000);
    QCOMPARE(next.currentView(), undoView);
    QTRY_VERIFY(undoView->isDone());
    QTRY_VERIFY(!undoView->isWritingFiles());
    QCOMPARE(undoView->getMessageLabel()->text(),
             QStringLiteral("Sorvanel put back 11 files as they were. 1 duplicate went back to "
                            "its folder."));
    QCOMPARE(undoView->getFailureLabel()->text(), QStringLiteral("1 change could not be undone:"));
    QCOMPARE(undoView->getFailureList()->count(), 1);
    QVERIFY2(undoView->getFailureList()->item(0)->text().startsWith(
                 QDir(music).relativeFilePath(edited) + QStringLiteral(": ")),
             qPrintable(undoView->getFailureList()->item(0)->text()));
    QVERIFY(WindowTests::saveScreenshot(next, QStringLiteral("undo-failures")));

    const QHash<QString, QVariantMap> after = libraryState(library->allFiles());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.key() == edited ? editedTags : it.value());
}

void TestFixView::closingWhileWritingQuitsAfterTheFile()
{
    QVERIFY(freshLibrary());
    Run *run = libraryRun->getRun();
    const int toWrite = run->countTracksWithStatus(TrackStatus::ReadyToFix);
    QVERIFY(toWrite > 2);
    QHash<QString, QString> oldTitles;
    for (const Track *track : run->getTracksWithStatus(TrackStatus::ReadyToFix)) {
        std::unique_ptr<Tags> tags(GenericFormat::load(track->getPath()));
        QVERIFY(tags);
        oldTitles.insert(track->getPath(), tags->title);
    }

    QSettings().remove(QStringLiteral("geometry"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *view = new FixView(session());
    window.showView(view);
    view->start();
    QVERIFY(view->isWritingFiles());
    // Not at once: the file in hand is written first, and the user is told.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    QCOMPARE(qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->text(),
             QStringLiteral("Sorvanel will quit as soon as the file it is writing is saved."));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
    QVERIFY(!view->isWritingFiles());
    QVERIFY(QSettings().contains(QStringLiteral("geometry")));

    // Every file whole: the written ones with their new title, the rest as they were.
    const int fixed = run->countTracksWithStatus(TrackStatus::Fixed);
    QVERIFY(fixed >= 1);
    QVERIFY(fixed < toWrite);
    for (auto it = oldTitles.cbegin(); it != oldTitles.cend(); ++it) {
        const Track *track = libraryRun->tracksByPath().value(it.key());
        std::unique_ptr<Tags> tags(GenericFormat::load(it.key()));
        QVERIFY2(tags, qPrintable(it.key()));
        QCOMPARE(tags->title,
                 track->getStatus() == TrackStatus::Fixed ? track->getSelectedFix()->title
                                                          : it.value());
    }
}

QTEST_MAIN(TestFixView)
#include "tst_fixview.moc"
