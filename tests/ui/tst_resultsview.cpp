/*
 * Exercises ResultsView, the review a run ends on, in two halves. initTestCase builds a
 * StandInLibrary, opens one MainWindow, sends it the library's folder and waits up to three
 * minutes for the run to reach the results view. The slots up to applyWritesTheFiles share that
 * run and window in declaration order, and each one's changes carry into the next unless it undoes
 * them; cleanup only resets which category and layout show. From gridOrList on, each test first
 * leaves that review with leaveRun and then builds its own ResultsView or TrackListView over a
 * session holding a Run made with ModelBuilder. pickAlbum moves a track the way the user does,
 * through its editor and the album picker.
 */
#include "app/runsession.h"
#include "base/option.h"
#include "fix/trackremover.h"
#include "model/album.h"
#include "model/albumlistmodel.h"
#include "model/albumutils.h"
#include "model/fix.h"
#include "model/release.h"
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
#include "ui/albumpicker.h"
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
#include "ui/tageditor.h"
#include "ui/trackeditor.h"
#include "ui/trackitemdelegate.h"
#include "ui/tracklistview.h"
#include "ui/workerview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace {

// The texts of the rows that are not hidden, in row order: the categories the sidebar offers.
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

    // Declared before view, whose initializer takes its address. Members are built in declaration
    // order, so the session exists before the view and is destroyed after it.
    RunSession session;
    // Built in the initializer list, then given to the session in the constructor body.
    Run *made;
    ResultsView view{&session};
};

// One album of one track ready to fix, whose file has no tags, in a list of
// its own.
struct BeeSongsList
{
    // Album "bees" with the given title and year 2001, and one track at number 2 whose fix sets
    // its title and artist. The list gets only that album and that track, so row 0 is the header
    // and row 1 the track.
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
        // The list's delegate as a TrackItemDelegate, so the tests can ask it for row layouts
        // directly.
        return qobject_cast<TrackItemDelegate *>(list.itemDelegate());
    }
    // A row as wide as so many "m", so that what fits holds for any font.
    QRect rowRect(int ems, int height) const
    {
        // With an "m" 9 px wide, for example, 14 ems give a row 126 px wide.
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
    // Qt runs the slots in this order. The first group works on the window's one run, and
    // goingBackAndQuittingAsk, for one, relies on the change askedOnlyAfterAChange left behind.
    void initTestCase();
    void cleanup();
    void sidebarShowsTheNonEmptyCategories();
    void askedOnlyAfterAChange();
    void tracksUnderTheirAlbums();
    void albumBoxTogglesItsTracks();
    void trackOpensItsEditorBelowIt();
    void movingATrack_data();
    void movingATrack();
    void editorScrollsIntoSight();
    void albumGridDrillsIntoTracks();
    void keys_data();
    void keys();
    void escapeFromAValueClosesTheEditor();
    void applyAsksFirst();
    void goingBackAndQuittingAsk();
    void screenshots_data();
    void screenshots();
    void reports();
    void smallWindow_data();
    void smallWindow();
    // The last of the shared group: it applies and leaves for the fix view, after which leaveRun
    // finds nothing to leave.
    void applyWritesTheFiles();
    // From here each test reviews a run of made-up tracks instead.
    void gridOrList_data();
    void gridOrList();
    void missingTrackOpensNoEditor();
    void reasonsAndClashesOnTheRows();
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
    // The run's track of that file.
    Track *trackAt(const QString &path) const;
    // Moves the track as the user does: its row, its editor's button beside
    // the album, the album in the picker.
    static void pickAlbum(TrackListView *list, Track *track, const QString &title);

    TestHttpServer server;
    std::unique_ptr<StandInLibrary> library;
    // One window for all the tests, built in initTestCase.
    std::unique_ptr<MainWindow> window;
    // The window's results view, set once the run reaches it; cleanup checks it for null.
    ResultsView *view = nullptr;
    // The library's folder, which is also the source of every made-up run.
    QString music;
};

void TestResultsView::initTestCase()
{
    WindowTests::setUpApplication();
    QVERIFY(server.isListening());
    library = std::make_unique<StandInLibrary>(server);
    // An empty path means there is no library, and nothing below can run without it.
    music = library->makeInHome();
    QVERIFY(!music.isEmpty());

    window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The user picks the folder; the run ends on the review.
    window->messageReceived(music);
    // Up to 180 seconds for the whole run to reach the review.
    QTRY_VERIFY_WITH_TIMEOUT(window->currentView() == window->getResultsView(), 180000);
    view = window->getResultsView();
    // Thirteen: the twelve tracks of the two albums and the duplicate copy.
    QCOMPARE(run()->getTracks().size(), 13);
}

void TestResultsView::cleanup()
{
    // Every test starts from the first category with nothing pushed, as a
    // list, which twelve tracks are shown as unless the user chose the grid.
    if (view && window->currentView() == view) {
        view->disappear();
        view->appear();
        // Tracks is triggered only when the grid shows.
        if (view->getAlbumsAction()->isChecked())
            view->getTracksAction()->trigger();
    }
}

TrackListView *TestResultsView::trackList() const
{
    // Null whenever the main widget is a grid, a report or nothing.
    return qobject_cast<TrackListView *>(view->currentMainWidget());
}

Run *TestResultsView::run() const
{
    return window->getSession()->getRun();
}

Album *TestResultsView::albumTitled(const QString &title) const
{
    // The first match in the run's order wins.
    for (Album *album : run()->getAlbums()) {
        if (album->getTitle() == title)
            return album;
    }
    return nullptr;
}

Track *TestResultsView::trackAt(const QString &path) const
{
    // Compared by the exact path string.
    for (Track *track : run()->getTracks()) {
        if (track->getPath() == path)
            return track;
    }
    return nullptr;
}

void TestResultsView::pickAlbum(TrackListView *list, Track *track, const QString &title)
{
    // The track's row in the list's current model; an invalid index means the track is not in this
    // list.
    const QModelIndex row = list->trackModel()->index(list->trackModel()->rowOf(track));
    QVERIFY(row.isValid());
    // Clicked only when the editor is not already open on this track.
    if (!list->getEditor() || list->getEditor()->getTrack() != track) {
        // Scrolled into sight first, or the visualRect of an unseen row would lie outside the
        // viewport and the click would miss.
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(),
                          Qt::LeftButton,
                          {},
                          list->visualRect(row).topLeft() + QPoint(200, 10));
    }
    // Waits until the editor has finished opening before using its widgets.
    QTRY_VERIFY(list->isEditorSettled());
    TrackEditor *editor = list->getEditor();
    QCOMPARE(editor->getTrack(), track);
    // showAll is called before the album's tag editor is looked up.
    editor->showAll();
    TagEditor *album = editor->getTagEditor(QStringLiteral("albumString"));
    QVERIFY(album && album->getPickAlbumButton());
    QTest::mouseClick(album->getPickAlbumButton(), Qt::LeftButton);
    AlbumPicker *picker = album->getAlbumPicker();
    QVERIFY(picker);
    QTRY_VERIFY(picker->isVisible());
    // The same-artist list is searched before the others, and the first item whose text starts
    // with title is taken, so a title that is the start of another album's title may match that
    // album instead.
    for (QListWidget *choices : {picker->getSameArtistList(), picker->getOtherList()}) {
        for (int i = 0; i < choices->count(); ++i) {
            if (!choices->item(i)->text().startsWith(title))
                continue;
            // That list's tab is made current so the item is shown and its rect can be clicked.
            picker->getTabs()->setCurrentWidget(choices);
            QTest::mouseClick(choices->viewport(),
                              Qt::LeftButton,
                              {},
                              choices->visualItemRect(choices->item(i)).center());
            // Deferred deletes run before the other posted events, so whatever the pick scheduled
            // with deleteLater is gone by the time the caller looks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            return;
        }
    }
    // Reached only when no item matched; QFAIL returns from this helper and marks the calling test
    // as failed.
    QFAIL(qPrintable(QStringLiteral("No album %1 to pick").arg(title)));
}

void TestResultsView::sidebarShowsTheNonEmptyCategories()
{
    // Twelve tracks to fix, one copy to remove, both albums complete with a
    // cover: nothing else to look at but the reports.
    QCOMPARE(
        visibleSidebarTexts(view->getSidebar()),
        (QStringList{"Tracks", "Ready to Fix", "Duplicates", "Reports", "Statistics", "Logs"}));
    // Each sidebar row carries its count in CountRole: 12 to fix and 1 duplicate.
    QCOMPARE(view->getSidebar()->item(Sidebar::ReadyToFix)->data(Sidebar::CountRole).toInt(), 12);
    QCOMPARE(view->getSidebar()->item(Sidebar::Duplicates)->data(Sidebar::CountRole).toInt(), 1);
    // The first category is on show.
    QCOMPARE(view->getSidebar()->currentId(), Sidebar::ReadyToFix);
    QCOMPARE(view->getApplyButton()->text(), QStringLiteral("Apply Changes"));
    QVERIFY(view->getApplyButton()->isEnabled());
    QCOMPARE(window->windowTitle(), QStringLiteral("Review Changes - Sorvanel"));
}

void TestResultsView::askedOnlyAfterAChange()
{
    // Nothing changed yet: nothing to lose, nothing to ask.
    QVERIFY(view->goBackDialog(false));
    QVERIFY(view->goBackDialog(true));

    // A track left out and taken back in is the user's doing all the same.
    TrackListView *list = trackList();
    QVERIFY(list);
    // Row 1 is the first song of Harbour Lights, row 0 being its header.
    const QModelIndex row = list->trackModel()->index(1);
    const QPoint box =
        TrackListView::checkBoxRect(list->visualRect(row), list->baseHeight(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    // The track left out is found under Don't Fix at once.
    QTRY_VERIFY(visibleSidebarTexts(view->getSidebar()).contains(QStringLiteral("Don't Fix")));
    QCOMPARE(view->getSidebar()->item(Sidebar::DontFix)->data(Sidebar::CountRole).toInt(), 1);
    // Clicked again, the track is back to ReadyToFix, yet the review now counts as changed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(list->trackModel()->trackAt(1)->getStatus(), TrackStatus::ReadyToFix);
    QTRY_VERIFY(!visibleSidebarTexts(view->getSidebar()).contains(QStringLiteral("Don't Fix")));

    // Now the question comes, with the safe answer as its default.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QTimer answer;
    answer.setInterval(20);
    // The timer stops itself at the first box it finds, so No is clicked only once.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!question)
            return;
        answer.stop();
        defaultButton = question->standardButton(question->defaultButton());
        question->button(QMessageBox::No)->click();
    });
    answer.start();
    // false because No was answered: the going back does not happen.
    QVERIFY(!view->goBackDialog(false));
    // The default button is No, so pressing Return alone keeps the changes.
    QCOMPARE(defaultButton, QMessageBox::No);
}

void TestResultsView::tracksUnderTheirAlbums()
{
    // Twelve tracks are too few for a grid.
    TrackListView *list = trackList();
    QVERIFY(list);
    QVERIFY(view->getTracksAction()->isChecked());
    const TrackListModel *model = list->trackModel();
    // Fourteen rows: two album headers with six tracks under each; the duplicate copy is not among
    // them.
    QCOMPARE(model->rowCount(), 14);
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        // albumAt is null on a track row, which is then read through trackAt.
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
    // ObjectRole hands out the row's object as an AlbumPointer or a TrackPointer.
    QVERIFY(model->index(0).data(TrackListModel::ObjectRole).value<AlbumPointer>());
    QVERIFY(model->index(1).data(TrackListModel::ObjectRole).value<TrackPointer>());

    // The duplicates have a list of their own.
    view->getSidebar()->setCurrentId(Sidebar::Duplicates);
    QVERIFY(trackList());
    // The header and the one copy.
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
    // Six of the album's tracks are ReadyToFix; the copy is in the album too, as a Duplicate.
    QCOMPARE(tracks.size(), 6);
    Track *copy = nullptr;
    for (Track *track : run()->getTracks()) {
        if (track->getPath() == library->getDuplicate())
            copy = track;
    }
    QVERIFY(copy);
    // Row 0 is the Harbour Lights header.
    const QModelIndex header = list->trackModel()->index(0);
    const QPoint box =
        TrackListView::checkBoxRect(list->visualRect(header), list->baseHeight(header)).center();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    for (Track *track : tracks)
        QCOMPARE(track->getStatus(), TrackStatus::DontFix);
    QVERIFY(!harbour->isChecked());
    // The copy keeps its status: the album's box leaves it alone.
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

    // Reads the header's check state again on each call, so it reflects the latest clicks.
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
    // Failing to save the screenshot fails the test.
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
    // A click on an unchecked album checks it again, which leaves the run as it was for the tests
    // after.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(harbour->isChecked());
}

void TestResultsView::trackOpensItsEditorBelowIt()
{
    TrackListView *list = trackList();
    QVERIFY(list);
    const QModelIndex row = list->trackModel()->index(2);
    // Row 2, the album's second track.
    Track *track = list->trackModel()->trackAt(2);
    // Rects taken before the editor opens, to measure how far the rows below move.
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
    // The frame starts right under the row's own part; visualRect of the row now covers the editor
    // too.
    QCOMPARE(frame->geometry().top(), grown.top() + list->baseHeight(row));
    // The frame is exactly as tall as the editor's size hint.
    QCOMPARE(frame->height(), list->getEditor()->sizeHint().height());
    // The next row moved down by exactly the frame's height.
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
    // Back to the base height, with no room kept for the editor.
    QCOMPARE(list->visualRect(other).height(), list->baseHeight(other));
}

void TestResultsView::movingATrack_data()
{
    // Songs by album and number ("A1" is the first song of Harbour Lights,
    // "B2" the second of Night Trains); a move the user made before, then
    // the one looked at.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("beforeTo");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("leftNote");
    QTest::addRow("no place free: after the disk's last")
        << QString() << QString() << "A1"
        << "Night Trains" << 1 << 4 << "Incomplete: 5 of 6 tracks";
    // B2 first moves to Harbour Lights, which frees place 2 on Night Trains for A1.
    QTest::addRow("a place free: that place")
        << "B2"
        << "Harbour Lights"
        << "A1"
        << "Night Trains" << 1 << 2 << "Incomplete: 5 of 6 tracks";
    // A3 first goes to Night Trains and then back: it gets number 3 again, and Harbour Lights,
    // whole once more, has no note.
    QTest::addRow("back on the release it is on: its place there")
        << "A3"
        << "Night Trains"
        << "A3"
        << "Harbour Lights" << 1 << 3 << QString();
}

void TestResultsView::movingATrack()
{
    QFETCH(QString, before);
    QFETCH(QString, beforeTo);
    QFETCH(QString, moved);
    QFETCH(QString, to);
    QFETCH(int, disk);
    QFETCH(int, number);
    QFETCH(QString, leftNote);
    // For example "B5" reads album B's list at index 5 - 1 = 4 and finds that track by its path.
    auto song = [this](const QString &name) {
        const QStringList &album =
            name.startsWith(QLatin1Char('A')) ? library->getAlbumA() : library->getAlbumB();
        return trackAt(album.at(name.mid(1).toInt() - 1));
    };
    TrackListView *list = trackList();
    QVERIFY(list);
    // Each track's album and status before the move, to check that nothing but the move changed
    // and to undo it afterwards.
    QHash<Track *, Album *> homes;
    QHash<Track *, TrackStatus::Code> boxes;
    for (Track *each : run()->getTracks()) {
        homes.insert(each, each->getSelectedFix()->getAlbum());
        boxes.insert(each, each->getStatus());
    }
    // One song left out beforehand stays left out.
    Track *unchecked = song(QStringLiteral("B5"));
    // B5 is unchecked through toggleChecked, not by a click; DontFix is its expected status from
    // here on.
    unchecked->toggleChecked();
    boxes[unchecked] = TrackStatus::DontFix;
    if (!before.isEmpty())
        pickAlbum(list, song(before), beforeTo);

    Track *track = song(moved);
    Album *from = track->getSelectedFix()->getAlbum();
    pickAlbum(list, track, to);

    const Fix *fix = track->getSelectedFix();
    QCOMPARE(fix->getAlbum()->getTitle(), to);
    QCOMPARE(fix->diskNumber, disk);
    QCOMPARE(fix->trackNumber, number);
    // After each of these moves, the moved track clashes with no other.
    QCOMPARE(list->trackModel()
                 ->index(list->trackModel()->rowOf(track))
                 .data(TrackListModel::ClashRole)
                 .toBool(),
             false);
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        QCOMPARE(it.key()->getStatus(), it.value());
    // Regrouped at once: the song sits under its new album's header, and its
    // editor is still open on it.
    const TrackListModel *model = list->trackModel();
    int header = model->rowOf(track);
    // Walks up from the track's row to the nearest album header.
    while (header > 0 && !model->albumAt(header))
        --header;
    QCOMPARE(model->albumAt(header)->getTitle(), to);
    QVERIFY(list->getEditor());
    QCOMPARE(list->getEditor()->getTrack(), track);
    QTRY_VERIFY(list->isEditorSettled());
    QCOMPARE(list->getEditor()->parentWidget()->geometry().top(),
             list->visualRect(model->index(model->rowOf(track))).top() +
                 list->baseHeight(model->index(model->rowOf(track))));
    // The album it left says what it lacks, in its header.
    QCOMPARE(model->index(model->rowOf(from)).data(TrackListModel::NoteRole).toString(), leftNote);

    // Everything back as it was for the tests that follow.
    QMetaObject::invokeMethod(list->getEditor(), "close");
    // The screenshot is taken only for rows where an album was left incomplete.
    if (!leftNote.isEmpty()) {
        list->scrollToTop();
        QVERIFY(WindowTests::saveScreenshot(*window, QStringLiteral("results-moved")));
    }
    for (auto it = homes.cbegin(); it != homes.cend(); ++it) {
        if (it.key()->getSelectedFix()->getAlbum() != it.value())
            AlbumUtils::moveTrack(it.key(), it.value());
    }
    unchecked->toggleChecked();
    // The run files the track under its status again before the next test
    // lists them.
    QTRY_COMPARE(run()->countTracksWithStatus(TrackStatus::ReadyToFix), 12);
    // Both albums are whole again, as the tests after this one expect.
    QCOMPARE(albumTitled(QStringLiteral("Harbour Lights"))->getCompleteness(),
             Album::Completeness::Complete);
    QCOMPARE(albumTitled(QStringLiteral("Night Trains"))->getCompleteness(),
             Album::Completeness::Complete);
}

void TestResultsView::editorScrollsIntoSight()
{
    // The smaller window of a laptop, as small as the window goes.
    const QSize size = window->size();
    window->resize(900, 600);
    QCoreApplication::processEvents();
    TrackListView *list = trackList();
    QVERIFY(list);
    // The last row, the last song of Night Trains, so the editor opening below it needs the list
    // to scroll.
    const QModelIndex last = list->trackModel()->index(list->trackModel()->rowCount() - 1);
    list->scrollTo(last);
    // The scroll position before the editor opens.
    const int scrolled = list->verticalScrollBar()->value();
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualRect(last).topLeft() + QPoint(200, 10));
    QTRY_VERIFY(list->isEditorSettled());
    // The list moved up to show the grown editor whole, its row above it.
    QVERIFY(list->verticalScrollBar()->value() > scrolled);
    const QRect frame = list->getEditor()->parentWidget()->geometry();
    QCOMPARE(frame.height(), list->getEditor()->sizeHint().height());
    // The editor shows whole where the list has room for it under its row;
    // where it has not, the row stays in sight and the editor fills the rest.
    const int rowHeight = list->visualRect(last).height() - frame.height();
    if (rowHeight + frame.height() <= list->viewport()->height())
        QVERIFY(frame.bottom() < list->viewport()->height());
    else
        QCOMPARE(list->visualRect(last).top(), 0);
    // The row's top is never scrolled above the viewport.
    QVERIFY(list->visualRect(last).top() >= 0);
    QMetaObject::invokeMethod(list->getEditor(), "close");
    QTRY_VERIFY(!list->getEditor());
    // The window's size is restored for the tests after.
    window->resize(size);
}

void TestResultsView::albumGridDrillsIntoTracks()
{
    view->getAlbumsAction()->trigger();
    auto *grid = qobject_cast<AlbumListView *>(view->currentMainWidget());
    QVERIFY(grid);
    QCOMPARE(grid->albumModel()->rowCount(), 2);
    QCOMPARE(grid->gridSize(), QSize(170, 200));
    // Night Trains is found in the grid's model by pointer, not by position.
    const int trainsRow =
        grid->albumModel()->getAlbums().indexOf(albumTitled(QStringLiteral("Night Trains")));
    QVERIFY(trainsRow >= 0);

    QTest::mouseClick(grid->viewport(),
                      Qt::LeftButton,
                      {},
                      grid->visualRect(grid->albumModel()->index(trainsRow)).center());
    // The track list is pushed over the grid, two deep.
    QCOMPARE(view->mainHistorySize(), 2);
    TrackListView *list = trackList();
    QVERIFY(list);
    // The album's six tracks under its header, and nothing of the other album.
    QCOMPARE(list->trackModel()->rowCount(), 7);
    QCOMPARE(list->trackModel()->albumAt(0)->getTitle(), QStringLiteral("Night Trains"));

    // Back returns to the grid without a question.
    QSignalSpy cancelled(view, &ResultsView::cancel);
    // With a list pushed, cancelClicked pops it instead of emitting cancel.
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
    // A click on the box does not drill into the album.
    QCOMPARE(view->mainHistorySize(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box);
    QVERIFY(trains->isChecked());

    // A track left out shows on the album's cell as partly checked.
    const QModelIndex cell = grid->albumModel()->index(trainsRow);
    QCOMPARE(cell.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // Toggled on the track itself; the cell's check state follows without any click.
    trains->getTracks().first()->toggleChecked();
    QCOMPARE(cell.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    // Toggled back for the tests after.
    trains->getTracks().first()->toggleChecked();
}

void TestResultsView::keys_data()
{
    // The keys go, one after another, wherever the keyboard's focus is: the
    // list (or grid) on show, with its current row set first.
    QTest::addColumn<bool>("grid");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("editorRow");
    QTest::addColumn<int>("depth");
    // Rows of the list: 0 Harbour Lights, 1-6 its songs, 7 Night Trains, 8-13.
    QTest::addRow("Space leaves a track out") << false << 2 << "Space" << false << -1 << 1;
    QTest::addRow("Space again puts it back") << false << 2 << "Space, Space" << true << -1 << 1;
    QTest::addRow("Space on an album leaves it out") << false << 0 << "Space" << false << -1 << 1;
    // Down first moves from row 1 to row 2, so Space lands on the album's second track.
    QTest::addRow("Down, then Space on the next track")
        << false << 1 << "Down, Space" << false << -1 << 1;
    // editorRow is the model row the editor must be open on, or -1 for none; depth is the view's
    // history size after the keys.
    QTest::addRow("Return opens the editor") << false << 2 << "Return" << true << 2 << 1;
    QTest::addRow("Return on an album opens nothing") << false << 0 << "Return" << true << -1 << 1;
    QTest::addRow("Escape closes the editor") << false << 2 << "Return, Esc" << true << -1 << 1;
    QTest::addRow("Space with the editor open") << false << 2 << "Return, Space" << false << 2 << 1;
    QTest::addRow("grid: Space leaves the album out") << true << 0 << "Space" << false << -1 << 1;
    // Return on a cell pushes that album's tracks, hence depth 2.
    QTest::addRow("grid: Return opens the album") << true << 0 << "Return" << true << -1 << 2;
    // Alt+Left pops back to the grid.
    QTest::addRow("grid: Alt+Left goes back to the grid")
        << true << 0 << "Return, Alt+Left" << true << -1 << 1;
}

void TestResultsView::keys()
{
    QFETCH(bool, grid);
    QFETCH(int, row);
    QFETCH(QString, keys);
    QFETCH(bool, checked);
    QFETCH(int, editorRow);
    QFETCH(int, depth);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    QAbstractItemView *start = nullptr;
    QObject *item = nullptr;
    if (grid) {
        view->getAlbumsAction()->trigger();
        auto *albums = qobject_cast<AlbumListView *>(view->currentMainWidget());
        QVERIFY(albums);
        item = albums->albumModel()->albumAt(row);
        start = albums;
    } else {
        TrackListView *list = trackList();
        QVERIFY(list);
        // The row the keys end on, after any move.
        const int target = keys.startsWith(QLatin1String("Down")) ? row + 1 : row;
        item = list->trackModel()->trackAt(target);
        // trackAt is null on a header row, in which case the album is watched instead.
        if (!item)
            item = list->trackModel()->albumAt(target);
        start = list;
    }
    QVERIFY(item);
    const auto isChecked = [item] {
        if (auto *track = qobject_cast<Track *>(item))
            return track->getStatus() == TrackStatus::ReadyToFix;
        return qobject_cast<Album *>(item)->isChecked();
    };
    // The next row finds everything as it was.
    const auto restore = qScopeGuard([&] {
        if (!isChecked()) {
            if (auto *track = qobject_cast<Track *>(item))
                track->toggleChecked();
            else
                qobject_cast<Album *>(item)->toggleChecked();
        }
    });
    // Every row starts from a checked item.
    QVERIFY(isChecked());

    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // The current index is set after the focus, so the keys act on that row.
    start->setCurrentIndex(start->model()->index(row, 0));
    // fromString splits "Return, Esc" into two keys, each of which is pressed in turn.
    const QKeySequence sequence = QKeySequence::fromString(keys);
    for (int i = 0; i < int(sequence.count()); ++i) {
        const int key = sequence[uint(i)];
        // Sent to whichever widget has the focus now: after Return, that can be inside the editor.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus,
                        Qt::Key(key & ~int(Qt::KeyboardModifierMask)),
                        Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
    }

    QCOMPARE(isChecked(), checked);
    QCOMPARE(view->mainHistorySize(), depth);
    TrackListView *list = trackList();
    if (editorRow < 0) {
        QVERIFY(!list || !list->getEditor());
    } else {
        QVERIFY(list && list->getEditor());
        QCOMPARE(list->getEditor()->getTrack(), list->trackModel()->trackAt(editorRow));
    }
    // The keyboard is never left nowhere.
    QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
}

void TestResultsView::escapeFromAValueClosesTheEditor()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    TrackListView *list = trackList();
    QVERIFY(list);
    list->setFocus();
    // Row 2 is a track, so Return opens its editor.
    list->setCurrentIndex(list->trackModel()->index(2));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(list->getEditor());
    TagEditor *title = list->getEditor()->getTagEditor(QLatin1String(Tags::TITLE));
    QVERIFY(title);

    // Tab goes from the track on to its first value (the cover above it is
    // not edited here), and Return edits it.
    QWidget *value = title->getDisplayWidget();
    // Tab on the list passes the focus on into the editor.
    QTest::keyClick(list, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), value);
    QTest::keyClick(value, Qt::Key_Return);
    QVERIFY(title->isEditing());
    auto *line = qobject_cast<QLineEdit *>(title->getEditorWidget());
    QVERIFY(line);
    QTRY_COMPARE(QApplication::focusWidget(), line);

    QTest::keyClick(line, Qt::Key_Escape);
    // Escape in the line edit closes the whole editor, not only the edit.
    QTRY_VERIFY(!list->getEditor());
    // The focus goes back to the list.
    QCOMPARE(QApplication::focusWidget(), list);
}

void TestResultsView::applyAsksFirst()
{
    QSignalSpy applied(view, &ResultsView::apply);
    QString question;
    MessageBoxes::answerNext(QMessageBox::No, &question);
    view->getApplyButton()->click();
    // The question carries the counts: 12 files to change and 1 duplicate.
    QCOMPARE(
        question,
        QStringLiteral("Sorvanel will apply changes to your music files. 12 files will change. "
                       "1 duplicate will be moved.\nDo you want to continue?"));
    // No was answered, so apply is never emitted and the review stays.
    QCOMPARE(applied.count(), 0);
    QVERIFY(view->currentMainWidget());
}

void TestResultsView::goingBackAndQuittingAsk()
{
    QString question;
    MessageBoxes::answerNext(QMessageBox::No, &question);
    // quit asks because earlier tests changed the review; No keeps the window on it.
    window->quit();
    QCOMPARE(question,
             QStringLiteral(
                 "If you quit you'll lose any manual changes you made.\nDo you want to quit?"));
    QCOMPARE(window->currentView(), view);

    QSignalSpy cancelled(view, &ResultsView::cancel);
    MessageBoxes::answerNext(QMessageBox::No, &question);
    // Back asks the same way, in its own words.
    view->cancelClicked();
    QCOMPARE(
        question,
        QStringLiteral(
            "If you go back you'll lose any manual changes you made.\nDo you want to go back?"));
    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(window->currentView(), view);

    // Looking tracks up again groups the albums afresh.
    QSignalSpy triedAgain(view, &ResultsView::tryAgain);
    MessageBoxes::answerNext(QMessageBox::No, &question);
    view->getTryAgainAction()->trigger();
    QCOMPARE(question,
             QStringLiteral("Looking the tracks up again groups the albums afresh: manual changes "
                            "you made may be lost.\nDo you want to try again?"));
    QCOMPARE(triedAgain.count(), 0);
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
    // The palette to put back, as the tests after this one share the application.
    const QPalette before = QApplication::palette();
    if (dark)
        QApplication::setPalette(WindowTests::darkPalette());
    const QString suffix = dark ? QStringLiteral("-dark") : QString();
    if (grid)
        view->getAlbumsAction()->trigger();
    // qWait(0) lets the switch to the grid take effect before the shot.
    QTest::qWait(0);
    QVERIFY(WindowTests::saveScreenshot(
        *window,
        (grid ? QStringLiteral("results-grid") : QStringLiteral("results-list")) + suffix));
    if (!grid) {
        TrackListView *list = trackList();
        // Row 1, the first song of Harbour Lights, opens the editor for a further shot.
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
        // Answers Yes to the question that the earlier tests' changes make Back ask.
        MessageBoxes::answerNext(QMessageBox::Yes);
        view->cancelClicked();
        QCOMPARE(window->currentView(), window->getStartView());
        // Leaving lets go of every widget the review showed.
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
    // One row for each log entry of the run.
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
    // Row 1, the first song of Harbour Lights.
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
    // Yes sends the window straight to the fix view.
    QCOMPARE(window->currentView(), window->getFixView());
    // The review let go of everything it showed.
    QCOMPARE(view->currentMainWidget(), nullptr);
    FixView *fix = window->getFixView();
    // Up to 120 seconds for the fix to finish.
    QTRY_VERIFY_WITH_TIMEOUT(fix->isDone(), 120000);
    // The end of file writing is waited for on its own.
    QTRY_VERIFY(!fix->isWritingFiles());

    // Eleven files rewritten, the unchecked one as it was, the copy moved.
    for (const QString &path : library->getAlbumA() + library->getAlbumB()) {
        std::unique_ptr<Tags> tags(GenericFormat::load(path));
        QVERIFY(tags);
        // Every file but the unchecked one has a title starting "Song " after the apply; the
        // unchecked one does not.
        QCOMPARE(tags->title.startsWith(QLatin1String("Song ")), path != leftPath);
    }
    QVERIFY(!QFileInfo::exists(library->getDuplicate()));
    // Eleven: the twelve tracks less the one left out.
    QCOMPARE(run()->countTracksWithStatus(TrackStatus::Fixed), 11);
    // The chart's values are read only once its animation is over.
    QTRY_VERIFY(!fix->getPieChart()->isAnimating());
    QCOMPARE(fix->getPieChart()->entryForStatus(TrackStatus::Fixed)->value, 11);
    QVERIFY(WindowTests::saveScreenshot(*window, QStringLiteral("fix-after-review")));
}

void TestResultsView::gridOrList_data()
{
    QTest::addColumn<int>("firstAlbum");
    QTest::addColumn<int>("secondAlbum");
    QTest::addColumn<bool>("grid");
    // Twenty tracks over two albums give the grid; 19 do not, and neither do 25 on one album.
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
    // The window's review is left before a standalone review is built.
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
        // Numbers count from 1 on each album: with 10 and 9, track i = 10 is the first on Two.
        ModelBuilder::addFix(track, first ? one : two, first ? i + 1 : i - firstAlbum + 1);
        made->addTrack(track);
        track->setStatus(TrackStatus::ReadyToFix);
    }
    // Events are processed so the run's changes reach the view before appear.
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
    // Missing is the first category that has anything in it.
    QCOMPARE(standalone.getSidebar()->currentId(), Sidebar::Missing);
    // A missing track is a change to apply: it leaves the library's list.
    QCOMPARE(standalone.getApplyButton()->text(), QStringLiteral("Apply Changes"));
    TrackListView *list = qobject_cast<TrackListView *>(standalone.currentMainWidget());
    QVERIFY(list);
    // Row 0 is the header and row 1 the track.
    QCOMPARE(list->trackModel()->trackAt(1), track);
    QTest::mouseClick(list->viewport(),
                      Qt::LeftButton,
                      {},
                      list->visualRect(list->trackModel()->index(1)).center());
    // A click on a missing track opens no editor.
    QVERIFY(!list->getEditor());
}

void TestResultsView::reasonsAndClashesOnTheRows()
{
    leaveRun();
    RunSession session;
    Run *made = new Run(RunSource::folder(music));
    session.adoptRun(made);
    ResultsView standalone(&session);
    standalone.resize(900, 600);
    standalone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&standalone));
    // Three songs on a release of three, a fourth the lookups matched on it
    // at the second place but grouped elsewhere, and one nobody knows.
    Album *one = ModelBuilder::makeAlbum(
        made, QStringLiteral("one"), QStringLiteral("Three Songs"), QStringLiteral("Ann"));
    Album *two = ModelBuilder::makeAlbum(
        made, QStringLiteral("two"), QStringLiteral("Elsewhere"), QStringLiteral("Ann"));
    std::unique_ptr<Release> release(ModelBuilder::makeRelease(QStringLiteral("r"), 3));
    one->addRelease(release.get());
    // Selected as the album's release, which the recording ids below point into.
    one->setSelectedRelease(release.get());
    auto add = [made](Album *album, int number, const QString &title, TrackStatus::Code status) {
        Track *track = ModelBuilder::makeTrack(QStringLiteral("/m/%1.mp3").arg(title));
        Fix *fix = ModelBuilder::addFix(track, album, number);
        fix->title = title;
        made->addTrack(track);
        track->setStatus(status);
        return track;
    };
    for (int i = 1; i <= 3; ++i) {
        Track *track = add(one, i, QStringLiteral("Song %1").arg(i), TrackStatus::ReadyToFix);
        // Song i carries the recording id of place i on disk 1 of release "r".
        track->getSelectedFix()->setRecordingId(
            ModelBuilder::recordingId(QStringLiteral("r"), 1, i));
    }
    Track *stray = add(two, 7, QStringLiteral("Stray"), TrackStatus::ReadyToFix);
    // A further fix for Stray on Three Songs, numbered 0, carrying the recording id of place 2.
    Fix *there = ModelBuilder::addFix(stray, one, 0, 1, false);
    there->title = QStringLiteral("Stray");
    there->setRecordingId(ModelBuilder::recordingId(QStringLiteral("r"), 1, 2));
    Track *unknown = add(two, 8, QStringLiteral("Unknown"), TrackStatus::CannotFix);
    unknown->setReason(QStringLiteral("AcoustID knows no recording that sounds like it"));
    QCoreApplication::processEvents();
    standalone.appear();

    // The row of a track nothing can be done for says why.
    standalone.getSidebar()->setCurrentId(Sidebar::CannotFix);
    auto *list = qobject_cast<TrackListView *>(standalone.currentMainWidget());
    QVERIFY(list);
    QModelIndex row = list->trackModel()->index(list->trackModel()->rowOf(unknown));
    QCOMPARE(row.data(TrackListModel::NoteRole).toString(),
             QStringLiteral("AcoustID knows no recording that sounds like it"));
    // On a line of its own, under the title.
    QCOMPARE(list->baseHeight(row),
             list->lineHeight(row) + TrackItemDelegate::noteHeight(list->fontMetrics()));
    // No editor is open, so the row is just its base height.
    QCOMPARE(list->visualRect(row).height(), list->baseHeight(row));
    QVERIFY(WindowTests::saveScreenshot(standalone, QStringLiteral("results-reason")));

    // The song the lookups placed second on the release goes there: both it
    // and the song already there show the clash.
    standalone.getSidebar()->setCurrentId(Sidebar::ReadyToFix);
    list = qobject_cast<TrackListView *>(standalone.currentMainWidget());
    QVERIFY(list);
    pickAlbum(list, stray, QStringLiteral("Three Songs"));
    // Moved onto Three Songs, Stray takes number 2, the place Song 2 already holds.
    QCOMPARE(stray->getSelectedFix()->trackNumber, 2);
    // value(1) gives null rather than reading out of range if the album had fewer tracks.
    Track *second = one->getTracks().value(1);
    QCOMPARE(second->getSelectedFix()->title, QStringLiteral("Song 2"));
    for (Track *each : {stray, second}) {
        row = list->trackModel()->index(list->trackModel()->rowOf(each));
        QVERIFY(row.data(TrackListModel::ClashRole).toBool());
        QCOMPARE(row.data(TrackListModel::NoteRole).toString(),
                 QStringLiteral("Same disk and track number as \u201c%1\u201d")
                     .arg(each == stray ? QStringLiteral("Song 2") : QStringLiteral("Stray")));
    }
    // The editor, still open on Stray after the pick, shows the clash too.
    QCOMPARE(list->getEditor()->getReasonLabel()->text(),
             QStringLiteral("Same disk and track number as \u201cSong 2\u201d"));
    QVERIFY(WindowTests::saveScreenshot(standalone, QStringLiteral("results-clash")));
    // Nobody's box changed.
    for (Track *each : one->getTracks())
        QCOMPARE(each->getStatus(), TrackStatus::ReadyToFix);
    list->closeEditor();
}

void TestResultsView::applyButtonStates_data()
{
    QTest::addColumn<int>("stepsFiles");
    QTest::addColumn<int>("finishedSteps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // finishedSteps is how many steps are committed before the view appears.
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
    // AlreadyFixed leaves nothing to write, so the steps alone decide the button.
    track->setStatus(TrackStatus::AlreadyFixed);
    QCoreApplication::processEvents();

    Steps &steps = session.getSteps();
    // Any steps an earlier test left behind are cleared.
    steps.clearStep();
    QList<QFileInfo> files;
    for (int i = 0; i < stepsFiles; ++i)
        files << QFileInfo(music + QStringLiteral("/%1/%2.mp3").arg(i % 50).arg(i));
    QList<QFileInfo> step = steps.prepareStep(files);
    // Each pass commits the prepared step and prepares the next one, so with 2 passes the session
    // is at its third step.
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
        // Steps::getNext is static, so it is read before the click and compared after.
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
    // Cleared again so the tests after see no series of steps.
    steps.clearStep();
}

void TestResultsView::trackRowAtWidths_data()
{
    // The row's width in widths of an "m", so the table holds for any font.
    QTest::addColumn<int>("ems");
    QTest::addColumn<bool>("wholeTitle");
    QTest::addColumn<QString>("badges");
    // In ems: 140 fits every badge, while 14 fits none and cuts the title.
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
    // As tall as a track row is for this font.
    const QRect rect =
        bees.rowRect(ems, TrackItemDelegate::trackRowHeight(bees.list.fontMetrics()));
    const TrackItemDelegate::TrackRow row =
        bees.delegate()->trackRow(rect, bees.list.font(), bees.list.trackModel()->index(1));

    QCOMPARE(row.shownTitle == QStringLiteral("Bee Song 2"), wholeTitle);
    const int hidden = row.hiddenBadges.size();
    // When badges are hidden, the last badge shown is the "+N" marker, so it is taken off before
    // the hidden ones are added: 3 shown plus "+2" gives 4 - 1 + 2 = 5.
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
    // artist may be a null rect, and is then left out of the parts.
    if (!row.artist.isNull())
        parts << row.artist;
    for (const TrackItemDelegate::Badge &badge : row.badges)
        parts << badge.rect;
    for (int i = 0; i < parts.size(); ++i) {
        QVERIFY2(rect.contains(parts.at(i)), qPrintable(QString::number(i)));
        // Each pair is checked once, j after i, and a failure names the two indexes.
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
    // 60 px tall, and as wide as the row's ems.
    const QRect rect = bees.rowRect(ems, 60);
    const QModelIndex header = bees.list.trackModel()->index(0);
    const TrackItemDelegate::AlbumRow row =
        bees.delegate()->albumRow(rect, bees.list.font(), header);
    QCOMPARE(row.shownName == name, wholeName);
    // The year is there whole, after the name and inside the row.
    QCOMPARE(row.yearText, QStringLiteral(" (2001)"));
    // The year lies right of the name, inside the row, and never overlaps the name.
    QVERIFY(row.year.left() > row.name.left());
    QVERIFY(rect.contains(row.year));
    QVERIFY(!row.year.intersects(row.name));
    QCOMPARE(row.shownArtist, QStringLiteral("Nadia Brel"));
    // Over the name, toolTipAt gives the whole name and year only when the name is cut.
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
    // At its minimum size the list cuts the long title and hides all five badges.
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
        // Up to 5 seconds for the last tooltip to go; if it stays, that text is returned so the
        // comparison fails with it.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
            return QStringLiteral("(the last tooltip stays)");
        QHelpEvent event(QEvent::ToolTip, pos, itemView.viewport()->mapToGlobal(pos));
        // A ToolTip help event is sent straight to the viewport, as hovering there would send.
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
    // The album's short title fits whole, so there is no tooltip.
    QCOMPARE(hover(list, albumRow.name.center()), QString());

    // The same in a cell of the grid.
    AlbumListView grid;
    const QString longName = QStringLiteral("Bee Songs from the Long Summer at the Harbour");
    // The album is renamed to a long title before the grid shows it, so its cell cuts the name.
    bees.album->setTitle(longName);
    grid.albumModel()->setAlbums({bees.album});
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(grid.albumModel()->index(0));
    QCOMPARE(hover(grid, AlbumItemDelegate::nameRect(cell).center()), longName);
    // The cover has no tooltip.
    QCOMPARE(hover(grid, AlbumListView::coverRect(cell).center()), QString());
    // Hidden at the end so no tooltip is left over for the next test.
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
        // i % 2 alternates the albums and i / 2 + 1 numbers them: i = 0 is Two's first track, i =
        // 1 One's first, i = 21 One's eleventh.
        ModelBuilder::addFix(track, i % 2 ? one : two, i / 2 + 1);
        review.made->addTrack(track);
        // Tracks 20 to 22 are the three already fixed.
        track->setStatus(i < 20 ? TrackStatus::ReadyToFix : TrackStatus::AlreadyFixed);
    }
    QCoreApplication::processEvents();
    ResultsView &standalone = review.view;
    standalone.appear();
    Sidebar *sidebar = standalone.getSidebar();
    // What shows and what the toolbar says agree.
    const auto showsGrid = [&standalone] {
        // The widget shown and both toolbar actions must agree.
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
    // AlreadyFixed has a choice of its own.
    sidebar->setCurrentId(Sidebar::AlreadyFixed);
    QVERIFY(showsList());
    standalone.getAlbumsAction()->trigger();
    QVERIFY(showsGrid());

    // Each category brings back the choice last made in it.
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
    // 800 by 600, the smallest window the review is meant for.
    window->resize(800, 600);

    QTRY_COMPARE(window->size(), QSize(800, 600));
    if (grid)
        view->getAlbumsAction()->trigger();
    // One turn of the event loop so the layout settles.
    QTest::qWait(0);
    QWidget *main = view->currentMainWidget();
    QVERIFY(main);
    // The lists take what the sidebar leaves, inside the window.
    QVERIFY(view->getSidebar()->geometry().right() < main->mapTo(view, QPoint(0, 0)).x());
    // Its whole rect, mapped into the view, lies inside the view.
    QVERIFY(view->rect().contains(QRect(main->mapTo(view, QPoint(0, 0)), main->size())));
    QVERIFY(main->width() >= 400);
    // Every action of the toolbar shows, none pushed into an overflow menu.
    QToolBar *bar = view->toolBar();
    for (QAction *action : bar->actions()) {
        // Actions hidden on purpose, like Tracks and Albums on a report, are skipped.
        if (!action->isVisible())
            continue;
        QWidget *button = bar->widgetForAction(action);
        QVERIFY(button);
        QVERIFY2(button->isVisible(), qPrintable(action->text()));
        // The button lies inside the toolbar's rect, not pushed out into an extension.
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(action->text()));
    }
    QVERIFY(view->getApplyButton()->isVisible());
    QVERIFY(WindowTests::saveScreenshot(*window,
                                        grid ? QStringLiteral("results-grid-800x600")
                                             : QStringLiteral("results-list-800x600")));
    // The size is restored for the tests after.
    window->resize(before);
}

QTEST_MAIN(TestResultsView)
#include "tst_resultsview.moc"
