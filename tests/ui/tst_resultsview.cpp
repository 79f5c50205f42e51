#include "app/runsession.h"
#include "base/option.h"
#include "fix/trackremover.h"
#include "model/album.h"
#include "model/albumlistmodel.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "model/trackstatus.h"
#include "scan/steps.h"
#include "support/modelbuilder.h"
#include "support/standinlibrary.h"
#include "support/testhttpserver.h"
#include "support/ui/messageboxes.h"
#include "support/ui/windowtests.h"
#include "tags/genericformat.h"
#include "ui/albumitemdelegate.h"
#include "ui/albumlistview.h"
#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/fixview.h"
#include "ui/iconutils.h"
#include "ui/mainwindow.h"
#include "ui/piechart.h"
#include "ui/resultsview.h"
#include "ui/sidebar.h"
#include "ui/startview.h"
#include "ui/statisticsview.h"
#include "ui/trackeditor.h"
#include "ui/trackitemdelegate.h"
#include "ui/tracklistview.h"
#include "ui/workerview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include <memory>

namespace {

QStringList visibleSidebarTexts(Sidebar *sidebar)
{
    QStringList texts;
    for (int row = 0; row < sidebar->count(); ++row) {
        const QListWidgetItem *item = sidebar->item(row);
        if (!item->isHidden())
            texts << item->text();
    }
    return texts;
}

// A review of made-up tracks, away from the window.
struct MadeUpReview
{
    explicit MadeUpReview(const QString &music)
        : made(new Run(RunSource::folder(music)))
    {
        session.adoptRun(made);
        view.resize(900, 600);
        view.show();
    }

    RunSession session;
    Run *made;
    ResultsView view{&session};
};

// One album of one track ready to fix, whose file has no tags, in a list of
// its own.
struct BeeSongsList
{
    BeeSongsList(const QString &music, const QString &albumTitle, const QString &trackTitle)
        : made(new Run(RunSource::folder(music)))
    {
        session.adoptRun(made);
        album = ModelBuilder::makeAlbum(
            made, QStringLiteral("bees"), albumTitle, QStringLiteral("Nadia Brel"));
        album->setYear(2001);
        Track *track = ModelBuilder::makeTrack(QStringLiteral("/m/bee.mp3"));
        Fix *fix = ModelBuilder::addFix(track, album, 2);
        fix->title = trackTitle;
        fix->setArtists({made->artistNamed(QStringLiteral("Nadia Brel"))});
        made->addTrack(track);
        track->setStatus(TrackStatus::ReadyToFix);
        list.trackModel()->setItems({album, track});
    }

    TrackItemDelegate *delegate() const
    {
        return qobject_cast<TrackItemDelegate *>(list.itemDelegate());
    }
    // A row as wide as so many "m", so that what fits holds for any font.
    QRect rowRect(int ems, int height) const
    {
        return QRect(0, 0, ems * list.fontMetrics().horizontalAdvance(QLatin1Char('m')), height);
    }

    RunSession session;
    Run *made;
    Album *album = nullptr;
    TrackListView list;
};

} // namespace

// The review of a real run: a folder of two albums and a duplicate, read,
// identified and enriched over the stand-in services, then shown for review.
class TestResultsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sidebarShowsTheNonEmptyCategories();
    void tracksUnderTheirAlbums();
    void albumBoxTogglesItsTracks();
    void trackOpensItsEditorBelowIt();
    void albumGridDrillsIntoTracks();
    void applyAsksFirst();
    void goingBackAndQuittingAsk();
    void screenshots_data();
    void screenshots();
    void reports();
    void smallWindow_data();
    void smallWindow();
    void applyWritesTheFiles();
    // From here each test reviews a run of made-up tracks instead.
    void gridOrList_data();
    void gridOrList();
    void missingTrackOpensNoEditor();
    void applyButtonStates_data();
    void applyButtonStates();
    void trackRowAtWidths_data();
    void trackRowAtWidths();
    void albumHeaderKeepsItsYear_data();
    void albumHeaderKeepsItsYear();
    void cutTextsHaveTooltips();
    void viewChoiceKeptPerCategory();

private:
    // Leaves the run's review, as Back does, for runs of made-up tracks.
    void leaveRun();
    TrackListView *trackList() const;
    // The window's current run.
    Run *run() const;
    // The run's album of that title, or none.
    Album *albumTitled(const QString &title) const;

    TestHttpServer server;
    std::unique_ptr<StandInLibrary> library;
    std::unique_ptr<MainWindow> window;
    ResultsView *view = nullptr;
    QString music;
};

void TestResultsView::initTestCase()
{
    WindowTests::setUpApplication();
    QVERIFY(server.isListening());
    library = std::make_unique<StandInLibrary>(server);
    music = library->makeInHome();
    QVERIFY(!music.isEmpty());

    window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The user picks the folder; the run ends on the review.
    window->messageReceived(music);
    QTRY_VERIFY_WITH_TIMEOUT(window->currentView() == window->getResultsView(), 180000);
    view = window->getResultsView();
    QCOMPARE(run()->getTracks().size(), 13);
}

void TestResultsView::cleanup()
{
    // Every test starts from the first category with nothing pushed, as a
    // list, which twelve tracks are shown as unless the user chose the grid.
    if (view && window->currentView() == view) {
        view->disappear();
        view->appear();
        if (view->getAlbumsAction()->isChecked())
            view->getTracksAction()->trigger();
    }
}

TrackListView *TestResultsView::trackList() const
{
    return qobject_cast<TrackListView *>(view->currentMainWidget());
}

Run *TestResultsView::run() const
{
    return window->getSession()->getRun();
}

Album *TestResultsView::albumTitled(const QString &title) const
{
    for (Album *album : run()->getAlbums()) {
        if (album->getTitle() == title)
            return album;
    }
    return nullptr;
}

void TestResultsView::sidebarShowsTheNonEmptyCategories()
{
    // Twelve tracks to fix, one copy to remove, both albums complete with a
    // cover: nothing else to look at but the reports.
    QCOMPARE(
        visibleSidebarTexts(view->getSidebar()),
        (QStringList{"Tracks", "Ready to Fix", "Duplicates", "Reports", "Statistics", "Logs"}));
    QCOMPARE(view->getSidebar()->item(Sidebar::ReadyToFix)->data(Sidebar::CountRole).toInt(), 12);
    QCOMPARE(view->getSidebar()->item(Sidebar::Duplicates)->data(Sidebar::CountRole).toInt(), 1);
    // The first category is on show.
    QCOMPARE(view->getSidebar()->currentId(), Sidebar::ReadyToFix);
    QCOMPARE(view->getApplyButton()->text(), QStringLiteral("Apply Changes"));
    QVERIFY(view->getApplyButton()->isEnabled());
    QCOMPARE(window->windowTitle(), QStringLiteral("Review Changes - Sorvanel"));
}

void TestResultsView::tracksUnderTheirAlbums()
{
    // Twelve tracks are too few for a grid.
    TrackListView *list = trackList();
    QVERIFY(list);
    QVERIFY(view->getTracksAction()->isChecked());
    const TrackListModel *model = list->trackModel();
    QCOMPARE(model->rowCount(), 14);
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (Album *album = model->albumAt(row))
            rows << album->getTitle();
        else
            rows << model->trackAt(row)->getSelectedFix()->title;
    }
    // Albums by artist, tracks by disk and number.
    QCOMPARE(rows,
             (QStringList{"Harbour Lights",
                          "Song A1",
                          "Song A2",
                          "Song A3",
                          "Song A4",
                          "Song A5",
                          "Song A6",
                          "Night Trains",
                          "Song B1",
                          "Song B2",
                          "Song B3",
                          "Song B4",
                          "Song B5",
                          "Song B6"}));
    QCOMPARE(model->typeForRow(0), QStringLiteral("Album"));
    QCOMPARE(model->typeForRow(1), QStringLiteral("Track"));
    QVERIFY(model->index(0).data(TrackListModel::ObjectRole).value<AlbumPointer>());
    QVERIFY(model->index(1).data(TrackListModel::ObjectRole).value<TrackPointer>());

    // The duplicates have a list of their own.
    view->getSidebar()->setCurrentId(Sidebar::Duplicates);
    QVERIFY(trackList());
    QCOMPARE(trackList()->trackModel()->rowCount(), 2);
    QCOMPARE(trackList()->trackModel()->trackAt(1)->getPath(), library->getDuplicate());
}

void TestResultsView::albumBoxTogglesItsTracks()
{
    TrackListView *list = trackList();
    QVERIFY(list);
    Album *harbour = albumTitled(QStringLiteral("Harbour Lights"));
    QVERIFY(harbour && harbour->isChecked());
    // The album's copy is a duplicate: its box is its own.
    QVector<Track *> tracks;
    for (Track *track : harbour->getTracks()) {
        if (track->getStatus() == TrackStatus::ReadyToFix)
            tracks.append(track);
    }
    QCOMPARE(tracks.size(), 6);
    Track *copy = nullptr;
    for (Track *track : run()->getTracks()) {
        if (track->getPath() == library->getDuplicate())
            copy = track;
    }
    QVERIFY(copy);
    const QModelIndex header = list->trackModel()->index(0);
    const QPoint box =
        TrackListView::checkBoxRect(list->visualRect(header), list->baseHeight(header)).center();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    for (Track *track : tracks)
        QCOMPARE(track->getStatus(), TrackStatus::DontFix);
    QVERIFY(!harbour->isChecked());
    QCOMPARE(copy->getStatus(), TrackStatus::Duplicate);
    // The other album stays as it was, and there is still work to apply.
    QCOMPARE(albumTitled(QStringLiteral("Night Trains"))->getTracks().first()->getStatus(),
             TrackStatus::ReadyToFix);
    QTRY_COMPARE(view->getApplyButton()->text(), QStringLiteral("Apply Changes"));
    // Unchecking an album opens no editor.
    QVERIFY(!list->getEditor());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    for (Track *track : tracks)
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
    QVERIFY(harbour->isChecked());

    const auto headerState = [&header] {
        return header.data(Qt::CheckStateRole).value<Qt::CheckState>();
    };
    QCOMPARE(headerState(), Qt::Checked);

    // One track unchecked by its own box: the album shows partly checked.
    const QModelIndex second = list->trackModel()->index(2);
    const QPoint trackBox =
        TrackListView::checkBoxRect(list->visualRect(second), list->baseHeight(second)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, trackBox);
    QCOMPARE(tracks.at(1)->getStatus(), TrackStatus::DontFix);
    QVERIFY(!harbour->isChecked());
    QCOMPARE(headerState(), Qt::PartiallyChecked);
    QVERIFY(WindowTests::saveScreenshot(*window, QStringLiteral("results-album-partly-checked")));
    // A click on a partly checked album checks all of its tracks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(tracks.at(1)->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(headerState(), Qt::Checked);
    // All unchecked one by one: the album is unchecked.
    for (int row = 1; row <= tracks.size(); ++row) {
        const QModelIndex index = list->trackModel()->index(row);
        QTest::mouseClick(
            list->viewport(),
            Qt::LeftButton,
            {},
            TrackListView::checkBoxRect(list->visualRect(index), list->baseHeight(index)).center());
    }
    QCOMPARE(headerState(), Qt::Unchecked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(harbour->isChecked());
}

void TestResultsView::trackOpensItsEditorBelowIt()
{
    TrackListView *list = trackList();
    QVERIFY(list);
    const QModelIndex row = list->trackModel()->index(2);
    Track *track = list->trackModel()->trackAt(2);
    const QRect before = list->visualRect(row);
    const QRect nextBefore = list->visualRect(list->trackModel()->index(3));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, before.center());
    QVERIFY(list->getEditor());
    QCOMPARE(list->getEditor()->getTrack(), track);
    // The status did not change: a click on the row is not a click on its box.
    QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
    QTRY_VERIFY(list->isEditorSettled());
    // The editor lies under the row, and the rows below made room for it.
    QWidget *frame = list->getEditor()->parentWidget();
    const QRect grown = list->visualRect(row);
    QCOMPARE(frame->geometry().top(), grown.top() + list->baseHeight(row));
    QCOMPARE(frame->height(), list->getEditor()->sizeHint().height());
    QCOMPARE(list->visualRect(list->trackModel()->index(3)).top(),
             nextBefore.top() + frame->height());

    // Another track takes the editor along.
    const QModelIndex other = list->trackModel()->index(10);
    list->scrollTo(other);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(other).center());
    QTRY_VERIFY(list->getEditor() &&
                list->getEditor()->getTrack() == list->trackModel()->trackAt(10));
    // Closing it gives the room back.
    QMetaObject::invokeMethod(list->getEditor(), "close");
    QTRY_VERIFY(!list->getEditor());
    QCOMPARE(list->visualRect(other).height(), list->baseHeight(other));
}

void TestResultsView::albumGridDrillsIntoTracks()
{
    view->getAlbumsAction()->trigger();
    auto *grid = qobject_cast<AlbumListView *>(view->currentMainWidget());
    QVERIFY(grid);
    QCOMPARE(grid->albumModel()->rowCount(), 2);
    QCOMPARE(grid->gridSize(), QSize(170, 200));
    const int trainsRow =
        grid->albumModel()->getAlbums().indexOf(albumTitled(QStringLiteral("Night Trains")));
    QVERIFY(trainsRow >= 0);

    QTest::mouseClick(grid->viewport(),
                      Qt::LeftButton,
                      {},
                      grid->visualRect(grid->albumModel()->index(trainsRow)).center());
    QCOMPARE(view->mainHistorySize(), 2);
    TrackListView *list = trackList();
    QVERIFY(list);
    // The album's six tracks under its header, and nothing of the other album.
    QCOMPARE(list->trackModel()->rowCount(), 7);
    QCOMPARE(list->trackModel()->albumAt(0)->getTitle(), QStringLiteral("Night Trains"));

    // Back returns to the grid without a question.
    QSignalSpy cancelled(view, &ResultsView::cancel);
    view->cancelClicked();
    QCOMPARE(view->mainHistorySize(), 1);
    QCOMPARE(view->currentMainWidget(), grid);
    QCOMPARE(cancelled.count(), 0);

    // The grid's box toggles the album.
    Album *trains = grid->albumModel()->albumAt(trainsRow);
    const QPoint box =
        AlbumListView::checkBoxRect(grid->visualRect(grid->albumModel()->index(trainsRow)))
            .center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(!trains->isChecked());
    QCOMPARE(trains->getTracks().first()->getStatus(), TrackStatus::DontFix);
    QCOMPARE(view->mainHistorySize(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(trains->isChecked());

    // A track left out shows on the album's cell as partly checked.
    const QModelIndex cell = grid->albumModel()->index(trainsRow);
    QCOMPARE(cell.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    trains->getTracks().first()->toggleChecked();
    QCOMPARE(cell.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    trains->getTracks().first()->toggleChecked();
}

void TestResultsView::applyAsksFirst()
{
    QSignalSpy applied(view, &ResultsView::apply);
    QString question;
    MessageBoxes::answerNext(QMessageBox::No, &question);
    view->getApplyButton()->click();
    QCOMPARE(question,
             QStringLiteral(
                 "Sorvanel will apply changes to your music files.\nDo you want to continue?"));
    QCOMPARE(applied.count(), 0);
    QVERIFY(view->currentMainWidget());
}

void TestResultsView::goingBackAndQuittingAsk()
{
    QString question;
    MessageBoxes::answerNext(QMessageBox::No, &question);
    window->quit();
    QCOMPARE(question,
             QStringLiteral(
                 "If you quit you'll lose any manual changes you made.\nDo you want to quit?"));
    QCOMPARE(window->currentView(), view);

    QSignalSpy cancelled(view, &ResultsView::cancel);
    MessageBoxes::answerNext(QMessageBox::No, &question);
    view->cancelClicked();
    QCOMPARE(
        question,
        QStringLiteral(
            "If you go back you'll lose any manual changes you made.\nDo you want to go back?"));
    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(window->currentView(), view);
}

void TestResultsView::screenshots_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("dark");
    QTest::addRow("list") << false << false;
    QTest::addRow("grid") << true << false;
    QTest::addRow("list, dark") << false << true;
    QTest::addRow("grid, dark") << true << true;
}

void TestResultsView::screenshots()
{
    QFETCH(bool, grid);
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark)
        QApplication::setPalette(WindowTests::darkPalette());
    const QString suffix = dark ? QStringLiteral("-dark") : QString();
    if (grid)
        view->getAlbumsAction()->trigger();
    QTest::qWait(0);
    QVERIFY(WindowTests::saveScreenshot(
        *window,
        (grid ? QStringLiteral("results-grid") : QStringLiteral("results-list")) + suffix));
    if (!grid) {
        TrackListView *list = trackList();
        QTest::mouseClick(list->viewport(),
                          Qt::LeftButton,
                          {},
                          list->visualRect(list->trackModel()->index(1)).center());
        QTRY_VERIFY(list->isEditorSettled());
        QVERIFY(WindowTests::saveScreenshot(*window, QStringLiteral("results-editor") + suffix));
    }
    QApplication::setPalette(before);
}

void TestResultsView::leaveRun()
{
    if (window->currentView() == view) {
        MessageBoxes::answerNext(QMessageBox::Yes);
        view->cancelClicked();
        QCOMPARE(window->currentView(), window->getStartView());
        QCOMPARE(view->currentMainWidget(), nullptr);
    }
}

void TestResultsView::reports()
{
    view->getSidebar()->setCurrentId(Sidebar::Statistics);
    QVERIFY(qobject_cast<StatisticsView *>(view->currentMainWidget()));
    // No Tracks/Albums choice for a report.
    QVERIFY(!view->getTracksAction()->isVisible());
    view->getSidebar()->setCurrentId(Sidebar::Logs);
    auto *logs = qobject_cast<QListView *>(view->currentMainWidget());
    QVERIFY(logs);
    QCOMPARE(logs->model()->rowCount(), run()->getLogs().size());
    QVERIFY(logs->model()->rowCount() > 0);
    view->getSidebar()->setCurrentId(Sidebar::ReadyToFix);
    QVERIFY(view->getTracksAction()->isVisible());
}

void TestResultsView::applyWritesTheFiles()
{
    // One track left out by its box.
    TrackListView *list = trackList();
    QVERIFY(list);
    Track *left = list->trackModel()->trackAt(1);
    const QModelIndex row = list->trackModel()->index(1);
    QTest::mouseClick(
        list->viewport(),
        Qt::LeftButton,
        {},
        TrackListView::checkBoxRect(list->visualRect(row), list->baseHeight(row)).center());
    QCOMPARE(left->getStatus(), TrackStatus::DontFix);
    const QString leftPath = left->getPath();

    MessageBoxes::answerNext(QMessageBox::Yes);
    view->getApplyButton()->click();
    QCOMPARE(window->currentView(), window->getFixView());
    // The review let go of everything it showed.
    QCOMPARE(view->currentMainWidget(), nullptr);
    FixView *fix = window->getFixView();
    QTRY_VERIFY_WITH_TIMEOUT(fix->isDone(), 120000);
    QTRY_VERIFY(!fix->isWritingFiles());

    // Eleven files rewritten, the unchecked one as it was, the copy moved.
    for (const QString &path : library->getAlbumA() + library->getAlbumB()) {
        std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        QCOMPARE(tags->title.startsWith(QLatin1String("Song ")), path != leftPath);
    }
    QVERIFY(!QFileInfo::exists(library->getDuplicate()));
    QCOMPARE(run()->countTracksWithStatus(TrackStatus::Fixed), 11);
    QTRY_VERIFY(!fix->getPieChart()->isAnimating());
    QCOMPARE(fix->getPieChart()->entryForStatus(TrackStatus::Fixed)->value, 11);
    QVERIFY(WindowTests::saveScreenshot(*window, QStringLiteral("fix-after-review")));
}

void TestResultsView::gridOrList_data()
{
    QTest::addColumn<int>("firstAlbum");
    QTest::addColumn<int>("secondAlbum");
    QTest::addColumn<bool>("grid");
    QTest::addRow("20 tracks, 2 albums") << 10 << 10 << true;
    QTest::addRow("19 tracks, 2 albums") << 10 << 9 << false;
    QTest::addRow("25 tracks, 1 album") << 25 << 0 << false;
    QTest::addRow("no tracks") << 0 << 0 << false;
}

void TestResultsView::gridOrList()
{
    QFETCH(int, firstAlbum);
    QFETCH(int, secondAlbum);
    QFETCH(bool, grid);
    leaveRun();
    RunSession session;
    Run *made = new Run(RunSource::folder(music));
    session.adoptRun(made);
    ResultsView standalone(&session);
    standalone.resize(900, 600);
    standalone.show();
    Album *one = ModelBuilder::makeAlbum(
        made, QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("A"));
    Album *two = ModelBuilder::makeAlbum(
        made, QStringLiteral("two"), QStringLiteral("Two"), QStringLiteral("B"));
    for (int i = 0; i < firstAlbum + secondAlbum; ++i) {
        Track *track = ModelBuilder::makeTrack(QStringLiteral("/m/%1.mp3").arg(i));
        const bool first = i < firstAlbum;
        ModelBuilder::addFix(track, first ? one : two, first ? i + 1 : i - firstAlbum + 1);
        made->addTrack(track);
        track->setStatus(TrackStatus::ReadyToFix);
    }
    QCoreApplication::processEvents();
    standalone.appear();
    if (firstAlbum + secondAlbum == 0) {
        // Nothing to review: no category shows, and nothing to apply.
        QCOMPARE(visibleSidebarTexts(standalone.getSidebar()), QStringList());
        QCOMPARE(standalone.getApplyButton()->text(), QStringLiteral("No Changes"));
        QVERIFY(!standalone.getApplyButton()->isEnabled());
        return;
    }
    QCOMPARE(standalone.getSidebar()->currentId(), Sidebar::ReadyToFix);
    QCOMPARE(qobject_cast<AlbumListView *>(standalone.currentMainWidget()) != nullptr, grid);
    QCOMPARE(qobject_cast<TrackListView *>(standalone.currentMainWidget()) != nullptr, !grid);
    QCOMPARE(standalone.getAlbumsAction()->isChecked(), grid);
    QCOMPARE(standalone.getTracksAction()->isChecked(), !grid);
}

void TestResultsView::missingTrackOpensNoEditor()
{
    leaveRun();
    RunSession session;
    Run *made = new Run(RunSource::folder(music));
    session.adoptRun(made);
    ResultsView standalone(&session);
    standalone.resize(900, 600);
    standalone.show();
    Album *album = ModelBuilder::makeAlbum(
        made, QStringLiteral("m"), QStringLiteral("Gone"), QStringLiteral("A"));
    Track *track = ModelBuilder::makeTrack(QStringLiteral("/nowhere/gone.mp3"));
    ModelBuilder::addFix(track, album, 1);
    made->addTrack(track);
    track->setStatus(TrackStatus::Missing);
    QCoreApplication::processEvents();
    standalone.appear();
    QCOMPARE(standalone.getSidebar()->currentId(), Sidebar::Missing);
    // A missing track is a change to apply: it leaves the library's list.
    QCOMPARE(standalone.getApplyButton()->text(), QStringLiteral("Apply Changes"));
    TrackListView *list = qobject_cast<TrackListView *>(standalone.currentMainWidget());
    QVERIFY(list);
    QCOMPARE(list->trackModel()->trackAt(1), track);
    QTest::mouseClick(list->viewport(),
                      Qt::LeftButton,
                      {},
                      list->visualRect(list->trackModel()->index(1)).center());
    QVERIFY(!list->getEditor());
}

void TestResultsView::applyButtonStates_data()
{
    QTest::addColumn<int>("stepsFiles");
    QTest::addColumn<int>("finishedSteps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addRow("single run") << 10 << 0 << "No Changes" << false;
    QTest::addRow("step 1 of 3") << 2500 << 0 << "No changes, proceed to step 2" << true;
    QTest::addRow("step 3 of 3") << 2500 << 2 << "No changes, finish last step" << true;
}

void TestResultsView::applyButtonStates()
{
    QFETCH(int, stepsFiles);
    QFETCH(int, finishedSteps);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    leaveRun();
    // Away from the window: the button's signals lead nowhere.
    RunSession session;
    Run *made = new Run(RunSource::folder(music));
    session.adoptRun(made);
    ResultsView standalone(&session);
    Track *track = ModelBuilder::makeTrack(QStringLiteral("/m/fine.mp3"));
    made->addTrack(track);
    track->setStatus(TrackStatus::AlreadyFixed);
    QCoreApplication::processEvents();

    Steps &steps = session.getSteps();
    steps.clearStep();
    QList<QFileInfo> files;
    for (int i = 0; i < stepsFiles; ++i)
        files << QFileInfo(music + QStringLiteral("/%1/%2.mp3").arg(i % 50).arg(i));
    QList<QFileInfo> step = steps.prepareStep(files);
    for (int i = 0; i < finishedSteps; ++i) {
        steps.commitStep(step);
        step = steps.prepareStep(files);
    }
    standalone.appear();
    QCOMPARE(standalone.getApplyButton()->text(), text);
    QCOMPARE(standalone.getApplyButton()->isEnabled(), enabled);

    if (enabled) {
        // Nothing to write: the button closes the step as it stands.
        QSignalSpy continued(&standalone, &ResultsView::continueStep);
        QSignalSpy cancelled(&standalone, &ResultsView::cancel);
        const int next = Steps::getNext();
        standalone.getApplyButton()->click();
        if (text.contains(QLatin1String("proceed"))) {
            QCOMPARE(continued.count(), 1);
            QCOMPARE(Steps::getNext(), next + 1);
        } else {
            QCOMPARE(cancelled.count(), 1);
            // The series is over.
            QCOMPARE(Steps::getLastTotal(), 0);
        }
    }
    steps.clearStep();
}

void TestResultsView::trackRowAtWidths_data()
{
    // The row's width in widths of an "m", so the table holds for any font.
    QTest::addColumn<int>("ems");
    QTest::addColumn<bool>("wholeTitle");
    QTest::addColumn<QString>("badges");
    QTest::addRow("maximised") << 140 << true << "all";
    QTest::addRow("half a screen") << 60 << true << "all";
    QTest::addRow("narrow") << 32 << true << "some";
    QTest::addRow("very narrow") << 14 << false << "none";
}

// The track's title, artist, album, number and year are all new: five badges.
void TestResultsView::trackRowAtWidths()
{
    QFETCH(int, ems);
    QFETCH(bool, wholeTitle);
    QFETCH(QString, badges);
    leaveRun();
    BeeSongsList bees(music, QStringLiteral("Bee Songs"), QStringLiteral("Bee Song 2"));
    bees.list.show();
    const QRect rect =
        bees.rowRect(ems, TrackItemDelegate::trackRowHeight(bees.list.fontMetrics()));
    const TrackItemDelegate::TrackRow row =
        bees.delegate()->trackRow(rect, bees.list.font(), bees.list.trackModel()->index(1));

    QCOMPARE(row.shownTitle == QStringLiteral("Bee Song 2"), wholeTitle);
    const int hidden = row.hiddenBadges.size();
    QCOMPARE(row.badges.size() - (hidden > 0 ? 1 : 0) + hidden, 5);
    if (badges == QLatin1String("all"))
        QCOMPARE(hidden, 0);
    else if (badges == QLatin1String("some"))
        QVERIFY(hidden > 0 && hidden < 5);
    else
        QCOMPARE(hidden, 5);
    if (hidden > 0)
        QCOMPARE(row.badges.last().text, QStringLiteral("+%1").arg(hidden));
    if (wholeTitle)
        QCOMPARE(row.shownArtist, QStringLiteral("Nadia Brel"));

    // Nothing overlaps, and everything lies in the row.
    QVector<QRect> parts{row.box, row.status, row.number, row.title};
    if (!row.artist.isNull())
        parts << row.artist;
    for (const TrackItemDelegate::Badge &badge : row.badges)
        parts << badge.rect;
    for (int i = 0; i < parts.size(); ++i) {
        QVERIFY2(rect.contains(parts.at(i)), qPrintable(QString::number(i)));
        for (int j = i + 1; j < parts.size(); ++j)
            QVERIFY2(!parts.at(i).intersects(parts.at(j)),
                     qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }
}

void TestResultsView::albumHeaderKeepsItsYear_data()
{
    QTest::addColumn<int>("ems");
    QTest::addColumn<bool>("wholeName");
    QTest::addRow("maximised") << 140 << true;
    QTest::addRow("narrow") << 40 << false;
    QTest::addRow("very narrow") << 20 << false;
}

void TestResultsView::albumHeaderKeepsItsYear()
{
    QFETCH(int, ems);
    QFETCH(bool, wholeName);
    leaveRun();
    const QString name = QStringLiteral("Bee Songs from the Long Summer at the Harbour");
    BeeSongsList bees(music, name, QStringLiteral("Bee Song 2"));
    const QRect rect = bees.rowRect(ems, 60);
    const QModelIndex header = bees.list.trackModel()->index(0);
    const TrackItemDelegate::AlbumRow row =
        bees.delegate()->albumRow(rect, bees.list.font(), header);
    QCOMPARE(row.shownName == name, wholeName);
    // The year is there whole, after the name and inside the row.
    QCOMPARE(row.yearText, QStringLiteral(" (2001)"));
    QVERIFY(row.year.left() > row.name.left());
    QVERIFY(rect.contains(row.year));
    QVERIFY(!row.year.intersects(row.name));
    QCOMPARE(row.shownArtist, QStringLiteral("Nadia Brel"));
    QCOMPARE(bees.delegate()->toolTipAt(rect, bees.list.font(), header, row.name.center()),
             wholeName ? QString() : name + QStringLiteral(" (2001)"));
}

// Hovering a text cut short shows it whole; a text shown whole has no tooltip.
void TestResultsView::cutTextsHaveTooltips()
{
    leaveRun();
    const QString title =
        QStringLiteral("Bee Song 2 (Live at the Harbour Hall on the Longest Night of the Year, "
                       "Extended)");
    BeeSongsList bees(music, QStringLiteral("Bee Songs"), title);
    TrackListView &list = bees.list;
    list.resize(list.minimumSize());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QModelIndex index = list.trackModel()->index(1);
    const TrackItemDelegate::TrackRow row =
        bees.delegate()->trackRow(list.visualRect(index), list.font(), index);
    QVERIFY(row.shownTitle != title);
    QCOMPARE(row.hiddenBadges.size(), 5);

    const auto hover = [](QAbstractItemView &itemView, const QPoint &pos) {
        // A tooltip fades out: the next one is asked for once the last is gone.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
            return QStringLiteral("(the last tooltip stays)");
        QHelpEvent event(QEvent::ToolTip, pos, itemView.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(itemView.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hover(list, row.title.center()), title);
    // The "+5" names the tags behind it.
    QCOMPARE(hover(list, row.badges.last().rect.center()),
             QStringLiteral("TITLE, ARTIST, ALBUM, TRACK #, YEAR"));
    // The album header is shown whole.
    const QModelIndex header = list.trackModel()->index(0);
    const TrackItemDelegate::AlbumRow albumRow =
        bees.delegate()->albumRow(list.visualRect(header), list.font(), header);
    QCOMPARE(hover(list, albumRow.name.center()), QString());

    // The same in a cell of the grid.
    AlbumListView grid;
    const QString longName = QStringLiteral("Bee Songs from the Long Summer at the Harbour");
    bees.album->setTitle(longName);
    grid.albumModel()->setAlbums({bees.album});
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(grid.albumModel()->index(0));
    QCOMPARE(hover(grid, AlbumItemDelegate::nameRect(cell).center()), longName);
    QCOMPARE(hover(grid, AlbumListView::coverRect(cell).center()), QString());
    QToolTip::hideText();
}

// The list or the grid, as chosen, comes back with its category.
void TestResultsView::viewChoiceKeptPerCategory()
{
    leaveRun();
    MadeUpReview review(music);
    Album *one = ModelBuilder::makeAlbum(review.made, QStringLiteral("one"), QStringLiteral("One"));
    Album *two = ModelBuilder::makeAlbum(review.made, QStringLiteral("two"), QStringLiteral("Two"));
    // Twenty tracks to fix over two albums, a grid at first; three already
    // fixed, a list at first.
    for (int i = 0; i < 23; ++i) {
        Track *track = ModelBuilder::makeTrack(QStringLiteral("/m/%1.mp3").arg(i));
        ModelBuilder::addFix(track, i % 2 ? one : two, i / 2 + 1);
        review.made->addTrack(track);
        track->setStatus(i < 20 ? TrackStatus::ReadyToFix : TrackStatus::AlreadyFixed);
    }
    QCoreApplication::processEvents();
    ResultsView &standalone = review.view;
    standalone.appear();
    Sidebar *sidebar = standalone.getSidebar();
    // What shows and what the toolbar says agree.
    const auto showsGrid = [&standalone] {
        const bool grid = qobject_cast<AlbumListView *>(standalone.currentMainWidget());
        return grid && standalone.getAlbumsAction()->isChecked() &&
               !standalone.getTracksAction()->isChecked();
    };
    const auto showsList = [&standalone] {
        const bool list = qobject_cast<TrackListView *>(standalone.currentMainWidget());
        return list && standalone.getTracksAction()->isChecked() &&
               !standalone.getAlbumsAction()->isChecked();
    };
    QCOMPARE(sidebar->currentId(), Sidebar::ReadyToFix);
    QVERIFY(showsGrid());

    standalone.getTracksAction()->trigger();
    QVERIFY(showsList());
    sidebar->setCurrentId(Sidebar::AlreadyFixed);
    QVERIFY(showsList());
    standalone.getAlbumsAction()->trigger();
    QVERIFY(showsGrid());

    sidebar->setCurrentId(Sidebar::ReadyToFix);
    QVERIFY(showsList());
    sidebar->setCurrentId(Sidebar::AlreadyFixed);
    QVERIFY(showsGrid());
    // Coming back to the review of the same run keeps the choices too.
    standalone.disappear();
    standalone.appear();
    QCOMPARE(sidebar->currentId(), Sidebar::ReadyToFix);
    QVERIFY(showsList());
}

void TestResultsView::smallWindow_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addRow("list") << false;
    QTest::addRow("grid") << true;
}

// The smallest window the review is meant for: every part in its place.
void TestResultsView::smallWindow()
{
    QFETCH(bool, grid);
    const QSize before = window->size();
    window->resize(800, 600);

    QTRY_COMPARE(window->size(), QSize(800, 600));
    if (grid)
        view->getAlbumsAction()->trigger();
    QTest::qWait(0);
    QWidget *main = view->currentMainWidget();
    QVERIFY(main);
    // The lists take what the sidebar leaves, inside the window.
    QVERIFY(view->getSidebar()->geometry().right() < main->mapTo(view, QPoint(0, 0)).x());
    QVERIFY(view->rect().contains(QRect(main->mapTo(view, QPoint(0, 0)), main->size())));
    QVERIFY(main->width() >= 400);
    // Every action of the toolbar shows, none pushed into an overflow menu.
    QToolBar *bar = view->toolBar();
    for (QAction *action : bar->actions()) {
        if (!action->isVisible())
            continue;
        QWidget *button = bar->widgetForAction(action);
        QVERIFY(button);
        QVERIFY2(button->isVisible(), qPrintable(action->text()));
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(action->text()));
    }
    QVERIFY(view->getApplyButton()->isVisible());
    QVERIFY(WindowTests::saveScreenshot(*window,
                                        grid ? QStringLiteral("results-grid-800x600")
                                             : QStringLiteral("results-list-800x600")));
    window->resize(before);
}

QTEST_MAIN(TestResultsView)
#include "tst_resultsview.moc"
