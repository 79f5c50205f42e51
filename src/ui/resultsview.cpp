/*
 * Shows a finished run for review: a sidebar of categories chooses what the stacked main area
 * holds, which may be a track list, an album grid, the statistics or the log. mainHistory works as
 * a stack. setMainWidget replaces it, activating an album pushes a track list onto it, and Back
 * pops one level, or at the bottom asks the user and emits cancel. appear and disappear connect
 * and cut the run's status signals, which keep the apply button, sidebar counts and failure bar
 * current. userChanged records manual edits, so that going back, quitting or trying again asks
 * first. cleanUp resets all of this once the view is left.
 */
#include "ui/resultsview.h"

#include "app/loglistmodel.h"
#include "app/runsession.h"
#include "app/worker.h"
#include "base/constants.h"
#include "model/album.h"
#include "model/albumlistmodel.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "model/trackstatus.h"
#include "scan/steps.h"
#include "services/acoustid/acoustidqueue.h"
#include "ui/albumlistview.h"
#include "ui/iconutils.h"
#include "ui/logitemdelegate.h"
#include "ui/mainwindow.h"
#include "ui/messagebar.h"
#include "ui/sidebar.h"
#include "ui/statisticsview.h"
#include "ui/tracklistview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString productName()
{
    return QString::fromLatin1(Constants::NAME);
}

// At least this many tracks over at least two albums show as a grid.
const int gridMinimumTracks = 20;
// Both limits must hold: 25 tracks in one album stay a list, and so do 19 tracks over three
// albums.
const int gridMinimumAlbums = 2;

} // namespace

ResultsView::ResultsView(RunSession *session, QWidget *parent)
    : ViewWidget(parent)
    , session(session)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sidebar = new Sidebar(this);
    // The lists take what room they need; the categories keep theirs.
    sidebar->setFixedWidth(sidebar->sizeHint().width());
    layout->addWidget(sidebar);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setObjectName(QStringLiteral("sidebarLine"));
    layout->addWidget(line);
    auto *mainColumn = new QVBoxLayout;
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    failureBar = new MessageBar(this);
    failureBar->setObjectName(QStringLiteral("failureBar"));
    failureBar->hide();
    mainColumn->addWidget(failureBar);
    mainArea = new QStackedWidget(this);
    mainColumn->addWidget(mainArea, 1);
    layout->addLayout(mainColumn, 1);
    connect(sidebar, &QListWidget::currentItemChanged, this, &ResultsView::sidebarItemChanged);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backAction = new QAction(tr("Back"), this);
    IconUtils::setIcon(backAction, QStringLiteral("go-previous"));
    backAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    MainWindow::setupAction(backAction);
    // Back pops a drilled-in list first and only leaves the view from the bottom level.
    connect(backAction, &QAction::triggered, this, &ResultsView::cancelClicked);
    bar->addAction(backAction);
    tryAgainAction = new QAction(tr("Try Again"), this);
    tryAgainAction->setObjectName(QStringLiteral("tryAgain"));
    tryAgainAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    // shortcut() returns the first of the two, F5, so that is the one the tooltip names.
    tryAgainAction->setToolTip(
        tr("Look up the tracks that were not identified again (%1)")
            .arg(tryAgainAction->shortcut().toString(QKeySequence::NativeText)));
    IconUtils::setIcon(tryAgainAction, QStringLiteral("refresh"));
    // updateFailure shows it only while some tracks are not identified.
    tryAgainAction->setVisible(false);
    connect(tryAgainAction, &QAction::triggered, this, [this] {
        // The lookup goes on with the run as the user left it.
        if (this->session->isWorking() || this->session->isApplying())
            return;
        // The albums are grouped afresh around what the lookup finds.
        if (!askToLoseChanges(tr("Looking the tracks up again groups the albums afresh: manual "
                                 "changes you made may be lost."),
                              tr("Do you want to try again?")))
            return;
        // The receiver starts the new lookup; this view only checks the session state and asks
        // about edits.
        emit tryAgain();
    });
    bar->addAction(tryAgainAction);
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    // Exclusive, so checking one view action unchecks the other.
    viewGroup = new QActionGroup(this);
    viewGroup->setExclusive(true);
    tracksAction = new QAction(tr("Tracks"), viewGroup);
    tracksAction->setCheckable(true);
    IconUtils::setIcon(tracksAction, QStringLiteral("view-list"));
    connect(tracksAction, &QAction::triggered, this, &ResultsView::viewActionTracks);
    albumsAction = new QAction(tr("Albums"), viewGroup);
    albumsAction->setCheckable(true);
    IconUtils::setIcon(albumsAction, QStringLiteral("view-grid"));
    connect(albumsAction, &QAction::triggered, this, &ResultsView::viewActionAlbums);
    bar->addAction(tracksAction);
    bar->addAction(albumsAction);
    // The separator is kept so that it hides along with the two view actions when a category has
    // no tracks.
    tracksAlbumsSeparator = bar->addSeparator();

    // Its text, icon and role come from updateApplyButton.
    applyButton = new QPushButton(bar);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    connect(applyButton, &QPushButton::clicked, this, &ResultsView::onButtonClicked);
    auto *buttonBox = new QWidget(bar);
    auto *buttonLayout = new QHBoxLayout(buttonBox);
    buttonLayout->setContentsMargins(6, 0, 6, 0);
    buttonLayout->addWidget(applyButton);
    bar->addWidget(buttonBox);
}

QString ResultsView::title()
{
    return tr("Review Changes");
}

void ResultsView::appear()
{
    // The choices between list and grid were made for the last run's tracks.
    if (shownRun != session->getRun()) {
        // For a new run, the edit flag and the per-status view choices are reset; showing the same
        // run again keeps them.
        userChanged = false;
        gridChosen.clear();
    }
    shownRun = session->getRun();
    sidebar->setRun(shownRun);
    sidebar->updateVisibility();
    if (shownRun) {
        // appear can run again for the same run, and UniqueConnection stops each status change
        // from reaching a slot twice.
        connect(shownRun,
                &Run::statusChanged,
                this,
                &ResultsView::updateApplyButton,
                Qt::UniqueConnection);
        connect(shownRun,
                &Run::statusChanged,
                sidebar,
                &Sidebar::scheduleCountUpdate,
                Qt::UniqueConnection);
        connect(
            shownRun, &Run::statusChanged, this, &ResultsView::updateFailure, Qt::UniqueConnection);
    }
    // Selecting the first category shows it; selecting the one already
    // current would not, so start from none.
    {
        QSignalBlocker blocker(sidebar);
        // The blocker keeps this change to none from running sidebarItemChanged on an empty
        // selection.
        sidebar->setCurrentItem(nullptr);
    }
    // When selectFirst reports false, the main area is built directly, so it never keeps the last
    // run's content.
    if (!sidebar->selectFirst())
        sidebarItemChanged();
    updateApplyButton();
    updateFailure();
}

void ResultsView::updateFailure()
{
    const Run *run = session->getRun();
    const QVector<Track *> tracks =
        run ? run->getTracksWithStatus(TrackStatus::NotIdentified) : QVector<Track *>();
    tryAgainAction->setVisible(!tracks.isEmpty());
    failureBar->setVisible(!tracks.isEmpty());
    if (tracks.isEmpty())
        return;
    // The first unidentified track's message speaks for all of them; an empty message falls back
    // to failureReason(0).
    QString reason = tracks.first()->getMessage();
    if (reason.isEmpty())
        reason = AcoustIDQueue::failureReason(0);
    // The text is HTML-escaped before the bar receives it.
    failureBar->setMessage(Worker::notIdentifiedText(reason, tracks.size()).toHtmlEscaped());
}

void ResultsView::disappear()
{
    if (shownRun) {
        // This drops every connection from the run to this view and to the sidebar, including the
        // three that appear makes.
        disconnect(shownRun, nullptr, this, nullptr);
        disconnect(shownRun, nullptr, sidebar, nullptr);
    }
}

QWidget *ResultsView::currentMainWidget() const
{
    return mainHistory.isEmpty() ? nullptr : mainHistory.last();
}

void ResultsView::updateApplyButton()
{
    const Run *run = session->getRun();
    // Missing tracks count as changes along with ready and duplicate ones.
    const int changes = !run ? 0
                             : run->countTracksWithStatus(TrackStatus::ReadyToFix) +
                                   run->countTracksWithStatus(TrackStatus::Duplicate) +
                                   run->countTracksWithStatus(TrackStatus::Missing);
    Steps &steps = session->getSteps();
    if (changes > 0) {
        buttonRole = ButtonRole::Apply;
        applyButton->setText(tr("Apply Changes"));
        applyButton->setIcon(IconUtils::icon(QStringLiteral("object-select")));
        applyButton->setDefault(true);
        applyButton->setEnabled(true);
    } else if (steps.getTotal() < 2) {
        buttonRole = ButtonRole::None;
        applyButton->setText(tr("No Changes"));
        applyButton->setIcon(QIcon());
        applyButton->setDefault(false);
        applyButton->setEnabled(false);
    } else {
        applyButton->setIcon(QIcon());
        applyButton->setDefault(true);
        applyButton->setEnabled(true);
        if (steps.getCurrent() < steps.getTotal()) {
            buttonRole = ButtonRole::NextStep;
            applyButton->setText(tr("No changes, proceed to step %1").arg(steps.getCurrent() + 1));
        } else {
            buttonRole = ButtonRole::FinishSteps;
            applyButton->setText(tr("No changes, finish last step"));
        }
    }
}

void ResultsView::onButtonClicked()
{
    switch (buttonRole) {
    case ButtonRole::Apply:
        applyClicked();
        break;
    case ButtonRole::NextStep:
        goToNextStep();
        break;
    case ButtonRole::FinishSteps:
        finishSteps();
        break;
    // None leaves the button disabled, so a click does nothing.
    case ButtonRole::None:
        break;
    }
}

void ResultsView::sidebarItemChanged()
{
    const Sidebar::ItemId id = sidebar->currentId();
    const quint32 status = Sidebar::statusFor(id);
    // statusFor gives 0 for categories that are not a track status; those hide the Tracks and
    // Albums actions.
    const bool tracks = status != 0;
    tracksAction->setVisible(tracks);
    albumsAction->setVisible(tracks);
    tracksAlbumsSeparator->setVisible(tracks);
    if (tracks) {
        showTracks(status);
        return;
    }
    shownStatus = 0;
    Run *run = session->getRun();
    // Without a run, every category falls to the default empty list, so run is never dereferenced
    // below.
    switch (run ? id : Sidebar::TracksHeader) {
    case Sidebar::Incomplete:
        showAlbums(run->getIncompleteAlbums());
        break;
    case Sidebar::MissingCover:
        showAlbums(run->getAlbumsWithoutCover());
        break;
    case Sidebar::Statistics:
        setMainWidget(new StatisticsView(run));
        break;
    case Sidebar::Logs: {
        auto *logs = new QListView;
        logs->setObjectName(QStringLiteral("logList"));
        logs->setAccessibleName(tr("Log"));
        // The model is parented to the list and is deleted along with it.
        logs->setModel(new LogListModel(run, logs));
        logs->setItemDelegate(new LogItemDelegate(logs));
        logs->setFrameShape(QFrame::NoFrame);
        logs->setSelectionMode(QAbstractItemView::NoSelection);
        logs->setEditTriggers(QAbstractItemView::NoEditTriggers);
        logs->setUniformItemSizes(true);
        setMainWidget(logs);
        break;
    }
    default:
        setMainWidget(makeTrackList({}));
        break;
    }
}

void ResultsView::showTracks(quint32 status)
{
    shownStatus = status;
    const Run *run = session->getRun();
    QVector<Track *> tracks = run ? run->getTracksWithStatus(status) : QVector<Track *>();
    Run::sortTracks(tracks);
    albums.clear();
    // albumize returns the list rows and fills albums with the albums it finds.
    items = Run::albumize(tracks, albums);
    // A view the user picked for this status wins; otherwise the grid is used when both thresholds
    // are met.
    const bool grid = gridChosen.value(
        status, albums.size() >= gridMinimumAlbums && tracks.size() >= gridMinimumTracks);
    if (grid) {
        albumsAction->setChecked(true);
        setMainWidget(makeAlbumGrid(albums));
        return;
    }
    if (albums.size() == 1) {
        // The album's own order puts its tracks by disk and number.
        albums.first()->sortAssignedTracks();
    }
    tracksAction->setChecked(true);
    setMainWidget(makeTrackList(items));
}

void ResultsView::showAlbums(const QVector<Album *> &list)
{
    albums = list;
    items.clear();
    setMainWidget(makeAlbumGrid(albums));
}

void ResultsView::viewActionTracks()
{
    // There is no status to remember a choice for in album, statistics or log categories.
    if (!shownStatus)
        return;
    // The choice lasts until a new run appears or cleanUp runs.
    gridChosen.insert(shownStatus, false);
    setMainWidget(makeTrackList(items));
}

void ResultsView::viewActionAlbums()
{
    if (!shownStatus)
        return;
    gridChosen.insert(shownStatus, true);
    setMainWidget(makeAlbumGrid(albums));
}

TrackListView *ResultsView::makeTrackList(const QVector<QObject *> &rows)
{
    auto *list = new TrackListView;
    list->trackModel()->setItems(rows);
    connect(list, &TrackListView::changed, this, &ResultsView::userChange);
    // A move in the category's own list is what its grid shows next too.
    connect(list, &TrackListView::regrouped, this, [this, list](const QVector<Album *> &found) {
        // Only the category's own list, the bottom of mainHistory, feeds the grid; a drilled-in
        // album list changes nothing here.
        if (shownStatus && mainHistory.value(0) == list) {
            items = list->trackModel()->getItems();
            albums = found;
        }
    });
    return list;
}

AlbumListView *ResultsView::makeAlbumGrid(const QVector<Album *> &list)
{
    auto *grid = new AlbumListView;
    grid->albumModel()->setAlbums(list);
    connect(grid, &AlbumListView::albumActivated, this, &ResultsView::albumActivated);
    connect(grid, &AlbumListView::changed, this, &ResultsView::userChange);
    return grid;
}

void ResultsView::setMainWidget(QWidget *widget)
{
    // Focus is checked before the old widgets go, because once they are removed the focus may no
    // longer lie inside mainArea.
    const bool hadFocus = mainArea->isAncestorOf(QApplication::focusWidget());
    for (QWidget *old : qAsConst(mainHistory)) {
        mainArea->removeWidget(old);
        // deleteLater lets any signal handler still running in the old widget return first.
        old->deleteLater();
    }
    mainHistory.clear();
    pushMainWidget(widget);
    if (hadFocus)
        widget->setFocus(Qt::OtherFocusReason);
}

void ResultsView::pushMainWidget(QWidget *widget)
{
    // The keyboard's place follows the list that replaces the one it was in.
    const bool hadFocus = mainArea->isAncestorOf(QApplication::focusWidget());
    mainArea->addWidget(widget);
    mainArea->setCurrentWidget(widget);
    mainHistory.append(widget);
    if (hadFocus)
        widget->setFocus(Qt::OtherFocusReason);
}

void ResultsView::albumActivated(const QModelIndex &index)
{
    Album *album = index.data(TrackListModel::ObjectRole).value<AlbumPointer>();
    if (!album)
        return;
    // The album's tracks in the category on show; all its tracks for the
    // album categories.
    QVector<Track *> tracks;
    // In a status category, an album's tracks are those with that status whose selected fix points
    // to the album; an album category shows all its tracks.
    if (shownStatus) {
        for (Track *track : session->getRun()->getTracksWithStatus(shownStatus)) {
            const Fix *fix = track->getSelectedFix();
            if (fix && fix->getAlbum() == album)
                tracks.append(track);
        }
    } else {
        tracks = album->getTracks();
    }
    Run::sortTracks(tracks);
    QVector<Album *> found;
    // The list is pushed rather than set, so Back returns to the grid; the albums found here are
    // not kept.
    pushMainWidget(makeTrackList(Run::albumize(tracks, found)));
}

void ResultsView::cancelClicked()
{
    if (mainHistory.size() >= 2) {
        const bool hadFocus = mainArea->isAncestorOf(QApplication::focusWidget());
        QWidget *top = mainHistory.takeLast();
        mainArea->removeWidget(top);
        top->deleteLater();
        mainArea->setCurrentWidget(mainHistory.last());
        // The grid shows what changed in the list meanwhile.
        mainHistory.last()->update();
        if (hadFocus)
            mainHistory.last()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // At the bottom level, leaving asks about manual edits, then emits cancel and clears the view.
    if (!goBackDialog(false))
        return;
    emit cancel();
    cleanUp();
}

void ResultsView::userChange()
{
    userChanged = true;
    updateApplyButton();
}

bool ResultsView::goBackDialog(bool quitting)
{
    if (quitting)
        return askToLoseChanges(tr("If you quit you'll lose any manual changes you made."),
                                tr("Do you want to quit?"));
    return askToLoseChanges(tr("If you go back you'll lose any manual changes you made."),
                            tr("Do you want to go back?"));
}

bool ResultsView::askToLoseChanges(const QString &text, const QString &question)
{
    // With no manual edits, nothing can be lost and no question is asked.
    if (!userChanged)
        return true;
    QMessageBox box(window());
    box.setIcon(QMessageBox::Question);
    box.setWindowModality(Qt::WindowModal);
    box.setText(text);
    box.setInformativeText(question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The edits are lost for good: a stray Return keeps them.
    box.setDefaultButton(QMessageBox::No);
    // Any answer except Yes, closing the box included, keeps the edits.
    return box.exec() == QMessageBox::Yes;
}

int ResultsView::countUnwritable(const Run *run)
{
    int count = 0;
    if (!run)
        return count;
    for (const Track *track : run->getTracksWithStatus(TrackStatus::ReadyToFix)) {
        // A save works on a copy it makes beside the file, which the folder
        // must allow as well as the file.
        const QFileInfo file(track->getPath());
        // For example, a writable file in a read-only folder still counts, because the copy made
        // beside it cannot be created.
        if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable())
            ++count;
    }
    return count;
}

void ResultsView::applyClicked()
{
    const Run *run = session->getRun();
    // Missing tracks are not named in the message lines, although they enable the button.
    const int files = run ? run->countTracksWithStatus(TrackStatus::ReadyToFix) : 0;
    const int duplicates = run ? run->countTracksWithStatus(TrackStatus::Duplicate) : 0;
    QStringList lines;
    if (files > 0)
        lines << tr("%n file(s) will change.", nullptr, files);
    if (duplicates > 0)
        lines << tr("%n duplicate(s) will be moved.", nullptr, duplicates);
    const int unwritable = countUnwritable(run);
    if (unwritable > 0)
        lines << tr("%n file(s) cannot be written and will be skipped.", nullptr, unwritable);

    QMessageBox box(window());
    box.setIcon(QMessageBox::Question);
    box.setWindowModality(Qt::WindowModal);
    // With 3 files ready and 1 duplicate, the text goes on: "3 files will change. 1 duplicate will
    // be moved."
    box.setText(tr("%1 will apply changes to your music files.").arg(productName()) +
                (lines.isEmpty() ? QString() : QLatin1Char(' ') + lines.join(QLatin1Char(' '))));
    box.setInformativeText(tr("Do you want to continue?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // The signal goes out before cleanUp, while the run's state is still as shown.
    emit apply();
    cleanUp();
}

void ResultsView::goToNextStep()
{
    // Nothing to write: the step is done as it stands.
    session->getSteps().finishCurrentStep();
    // continueStep lets the receiver begin the next step once this one is marked finished.
    emit continueStep();
    cleanUp();
}

void ResultsView::finishSteps()
{
    session->getSteps().finishCurrentStep();
    // Finishing the last step leaves the view the same way Back does, through cancel.
    emit cancel();
    cleanUp();
}

void ResultsView::cleanUp()
{
    // Resets everything tied to the run that was shown, so the next appear starts from an empty
    // stack.
    userChanged = false;
    albums.clear();
    items.clear();
    shownStatus = 0;
    gridChosen.clear();
    for (QWidget *old : qAsConst(mainHistory)) {
        mainArea->removeWidget(old);
        old->deleteLater();
    }
    mainHistory.clear();
}
