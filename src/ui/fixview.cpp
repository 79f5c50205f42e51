/*
 * Shows the progress and the outcome of applying a run's changes, or of undoing them from a
 * journal, driven by RunSession signals. start and startUndo reset the view and ask the session to
 * work; while earlier work is still running they leave a pending request instead. applied and
 * undone first call takeUpPending, which serves a pending stop, undo or start before any summary
 * can be shown. finish and finishUndo build the message, the failure list and the end buttons, and
 * showEnd then fades into them and sends a desktop notification. The flags shown, undoing, done,
 * startPending and stopPending, together with pendingUndo, decide which signal still matters.
 */
#include "ui/fixview.h"

#include "app/runsession.h"
#include "base/constants.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "fix/trackremover.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "tagfile/changejournal.h"
#include "ui/desktopactions.h"
#include "ui/extra.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/piechart.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString productName()
{
    return QString::fromLatin1(Constants::NAME);
}

} // namespace

FixView::FixView(RunSession *session, QWidget *parent)
    : ViewWidget(parent)
    , session(session)
{
    // Applying and undoing share one progress bar, whose range is 0..100.
    connect(session, &RunSession::applyProgress, this, &FixView::setProgress);
    connect(session, &RunSession::updatingLibrary, this, &FixView::updatingITunes);
    connect(session, &RunSession::applied, this, &FixView::applied);
    connect(session, &RunSession::undoProgress, this, &FixView::setProgress);
    connect(session, &RunSession::undone, this, &FixView::undone);
    // An undo that cannot start (another run holds the files) says why here,
    // where the user waits for it.
    connect(session, &RunSession::fatal, this, [this](const QString &text) {
        // Acted on only while this view is on screen, waiting for an undo, not yet at its end, and
        // with nothing running.
        if (!shown || !undoing || done || isWorking())
            return;
        continueButton->hide();
        undoButton->hide();
        showFolderButton->hide();
        failureLabel->hide();
        failureList->hide();
        // Escaped for the rich-text label; the unescaped text goes to the notification.
        showEnd(tr("Nothing Was Undone"), text.toHtmlEscaped(), text);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);

    // The summary wraps within the column, which grows with the window up to a
    // comfortable line length; the layout then knows the wrapped height.
    auto *column = new QWidget(this);
    // Between 420 and 600 pixels wide; the row's stretch factors of 1, 3 and 1 give the column
    // three fifths of the spare width.
    column->setMinimumWidth(420);
    column->setMaximumWidth(600);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(30, 0, 30, 0);
    columnLayout->setSpacing(10);

    titleLabel = new QLabel(column);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setTextFormat(Qt::RichText);
    columnLayout->addWidget(titleLabel);

    progressBar = new QProgressBar(column);
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setMaximumHeight(14);
    columnLayout->addWidget(progressBar);

    messageLabel = new QLabel(column);
    messageLabel->setFont(FontUtils::medium());
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::RichText);
    // Only links respond to the mouse and the keyboard; the text itself cannot be selected.
    messageLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    connect(messageLabel, &QLabel::linkActivated, this, [this](const QString &link) {
        // The only link the view writes is "removed", in finish.
        if (link == QLatin1String("removed"))
            showRemovedFolder();
    });
    messageLabel->hide();
    columnLayout->addWidget(messageLabel);

    continueButton = new QPushButton(tr("Continue"), column);
    continueButton->setDefault(true);
    connect(continueButton, &QPushButton::clicked, this, &FixView::continueStep);
    continueButton->hide();
    columnLayout->addWidget(continueButton, 0, Qt::AlignHCenter);

    // What could not be written, each file with its reason; a click opens its
    // log entry in full.
    failureLabel = new QLabel(column);
    failureLabel->setWordWrap(true);
    failureLabel->hide();
    columnLayout->addWidget(failureLabel);
    failureList = new QListWidget(column);
    failureList->setObjectName(QStringLiteral("failureList"));
    // Capped at 110 pixels and scrolling beyond that; with horizontal scrolling off, long lines
    // wrap.
    failureList->setMaximumHeight(110);
    failureList->setWordWrap(true);
    failureList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    failureList->hide();
    connect(failureList, &QListWidget::itemActivated, this, &FixView::openFailure);
    // Both a click and an activation open the entry, so a single click is enough.
    connect(failureList, &QListWidget::itemClicked, this, &FixView::openFailure);
    columnLayout->addWidget(failureList);

    auto *endButtons = new QHBoxLayout;
    endButtons->addStretch(1);
    showFolderButton = new QPushButton(tr("Show in Folder"), column);
    connect(showFolderButton, &QPushButton::clicked, this, &FixView::showMusicFolder);
    showFolderButton->hide();
    endButtons->addWidget(showFolderButton);
    anotherFolderButton = new QPushButton(tr("Fix Another Folder"), column);
    connect(anotherFolderButton, &QPushButton::clicked, this, &FixView::fixAnother);
    anotherFolderButton->hide();
    endButtons->addWidget(anotherFolderButton);
    undoButton = new QPushButton(tr("Undo These Changes"), column);
    connect(undoButton, &QPushButton::clicked, this, &FixView::confirmUndo);
    undoButton->hide();
    endButtons->addWidget(undoButton);
    endButtons->addStretch(1);
    columnLayout->addLayout(endButtons);
    columnLayout->addSpacing(24);

    pieChart = new PieChart(column);
    pieChart->addTrackStatusEntries();
    columnLayout->addWidget(pieChart, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 3);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(2);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backAction = new QAction(tr("Back"), this);
    IconUtils::setIcon(backAction, QStringLiteral("go-previous"));
    // Back goes through stop, which emits stopped at once or only after the running work ends.
    connect(backAction, &QAction::triggered, this, &FixView::stop);
    bar->addAction(backAction);
}

void FixView::appear()
{
    shown = true;
    // UniqueConnection keeps repeated appear calls from connecting twice, which would redraw the
    // pie twice per change.
    if (Run *run = session->getRun())
        connect(run, &Run::statusChanged, this, &FixView::updatePie, Qt::UniqueConnection);
}

void FixView::disappear()
{
    shown = false;
    // Disconnected so a hidden view does not redraw the pie on every status change.
    if (Run *run = session->getRun())
        disconnect(run, &Run::statusChanged, this, &FixView::updatePie);
}

bool FixView::isWorking() const
{
    return session->isApplying() || session->isUndoing();
}

void FixView::reset(const QString &title)
{
    done = false;
    stopPending = false;
    // Back stays disabled until showEnd, or a served stop, enables it again.
    backAction->setEnabled(false);
    messageLabel->hide();
    messageLabel->clear();
    continueButton->hide();
    showFolderButton->hide();
    anotherFolderButton->hide();
    undoButton->hide();
    failureLabel->hide();
    failureList->clear();
    failureList->hide();
    // Emitted after done is cleared, so title() already reads as applying or undoing.
    emit titleChanged();
    setTitle(title);
    titleLabel->show();
    progressBar->setValue(0);
    progressBar->show();
    pieChart->clear();
    // An undo changes files, not the statuses of the run on screen.
    pieChart->setVisible(!undoing);
}

void FixView::start()
{
    // A hidden view starts nothing.
    if (!shown)
        return;
    undoing = false;
    // A start drops any queued undo and forgets the last journal, so the undo button can no longer
    // refer to the earlier apply.
    pendingUndo.clear();
    appliedJournal.clear();
    reset(tr("Applying Changes..."));
    updatePie();
    // The last run's thread still ends (a stopped run finishing its file):
    // the new one waits for it, as two runs must never write at once.
    if (isWorking()) {
        // takeUpPending calls start again once the old run reports its end.
        startPending = true;
        return;
    }
    session->apply();
}

void FixView::startUndo(const QString &journal)
{
    // Nothing happens for a hidden view or an empty journal path.
    if (!shown || journal.isEmpty())
        return;
    undoing = true;
    // An undo replaces any queued start.
    startPending = false;
    const std::unique_ptr<ChangeJournal> kept = ChangeJournal::open(journal);
    // The journal's music folder is read now, for the folder button at the end; a journal that
    // cannot be opened leaves it empty.
    undoFolder = kept ? kept->info().musicFolder : QString();
    reset(tr("Undoing Changes..."));
    if (isWorking()) {
        pendingUndo = journal;
        return;
    }
    session->undo(journal);
}

void FixView::confirmUndo()
{
    // Without a journal there is nothing to take back, and nothing is asked while work runs.
    if (appliedJournal.isEmpty() || isWorking())
        return;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(tr("Undo These Changes"));
    box->setText(tr("Undo These Changes?"));
    box->setInformativeText(
        tr("The files will get back the tags they had before, and the duplicates will return "
           "to their folders. A file changed since by another program is left as it is."));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box->button(QMessageBox::Yes)->setText(tr("Undo Changes"));
    // Return picks Cancel, not the undo.
    box->setDefaultButton(QMessageBox::Cancel);
    // Window-modal and shown without blocking, so the answer arrives through finished.
    box->setWindowModality(Qt::WindowModal);
    // The journal is captured by value: a start before the answer clears appliedJournal.
    const QString journal = appliedJournal;
    connect(box, &QMessageBox::finished, this, [this, journal](int answer) {
        if (answer == QMessageBox::Yes)
            startUndo(journal);
    });
    box->show();
}

bool FixView::takeUpPending()
{
    // A pending stop comes first: stop has already dropped the queued work, and Back is enabled
    // again.
    if (stopPending) {
        stopPending = false;
        backAction->setEnabled(true);
        emit stopped();
        return true;
    }
    // Whatever the last run said on its way out is not this run's news: the
    // view starts over as the run (an apply or an undo) asked for does.
    if (!pendingUndo.isEmpty()) {
        const QString journal = pendingUndo;
        pendingUndo.clear();
        // A view hidden in the meantime still uses up the request but starts nothing; either way
        // true keeps the finished run's summary off screen.
        if (shown)
            session->undo(journal);
        return true;
    }
    if (startPending) {
        startPending = false;
        if (shown)
            start();
        return true;
    }
    return false;
}

void FixView::applied(const RunSession::ApplySummary &summary)
{
    // A summary marked as stopped is not shown, and neither is one whose place a pending request
    // takes.
    if (!takeUpPending() && !summary.stopped)
        finish(summary);
}

void FixView::undone(const RunSession::UndoSummary &summary)
{
    // The undoing check drops the end of an undo that arrives after the view has moved on to an
    // apply.
    if (!takeUpPending() && undoing && !summary.stopped)
        finishUndo(summary);
}

void FixView::stop()
{
    // Queued work is dropped first, so the end of the running work cannot start it.
    startPending = false;
    pendingUndo.clear();
    // With nothing running, stopped is emitted at once.
    if (!isWorking()) {
        emit stopped();
        return;
    }
    // The file in hand is written whole; the view says it stopped when it is,
    // so nothing (a quit, a new run clearing the tracks) can come in between.
    session->stop();
    // takeUpPending emits stopped when the session reports that the run has ended.
    stopPending = true;
    backAction->setEnabled(false);
}

void FixView::setProgress(int percent)
{
    if (progressBar->value() != percent)
        progressBar->setValue(percent);
}

void FixView::updatePie()
{
    pieChart->showTrackCounts(session->getRun());
}

void FixView::updatingITunes()
{
    setTitle(tr("Updating %1 Library...").arg(QStringLiteral("Apple Music")));
}

void FixView::finish(const RunSession::ApplySummary &summary)
{
    undoing = false;
    // Kept for confirmUndo; an empty journal also hides the undo button below.
    appliedJournal = summary.journal;
    QString title;
    // A run made of several steps: step 1 of 3 gives "Step 1 of 3 completed!" and shows Continue.
    if (summary.hasStepsLeft()) {
        title = tr("Step %1 of %2 completed!").arg(summary.step).arg(summary.steps);
        continueButton->show();
    } else {
        title = tr("Done!");
        continueButton->hide();
    }
    QString message =
        tr("%1 fixed %n track(s) for you.", nullptr, summary.fixed).arg(productName());
    QString plainMessage = message;
    const int removed = summary.removed;
    if (removed > 0) {
        // One translation serves twice: with a link for the label, and with the bare folder name
        // for the notification.
        const QString sentence = tr("%n duplicate track(s) were moved to %1.", nullptr, removed);
        // The folder's name leads to it.
        const QString folder = QDir(TrackRemover::removedTracksFolder()).dirName();
        message += QLatin1Char(' ') +
                   sentence.arg(QStringLiteral("<a href='removed' style='color:palette(text)'>") +
                                folder.toHtmlEscaped() + QStringLiteral("</a>"));
        plainMessage += QLatin1Char(' ') + sentence.arg(folder);
    }
    showFailures(tr("%n file(s) could not be written:", nullptr, summary.failures.size()),
                 summary.failures);
    const RunSource source = session->getSource();
    // Shown when the source has either a music location or a file list.
    showFolderButton->setVisible(!source.musicLocation().isEmpty() ||
                                 !source.fileListPath().isEmpty());
    // Only what was changed can be taken back.
    undoButton->setVisible(!appliedJournal.isEmpty() && (summary.fixed > 0 || removed > 0));
    showEnd(title, message, plainMessage);
}

void FixView::finishUndo(const RunSession::UndoSummary &summary)
{
    const QString title = tr("Changes Undone");
    QString message =
        tr("%1 put back %n file(s) as they were.", nullptr, summary.restored).arg(productName());
    if (summary.movedBack > 0)
        message += QLatin1Char(' ') +
                   tr("%n duplicate(s) went back to their folders.", nullptr, summary.movedBack);
    showFailures(tr("%n change(s) could not be undone:", nullptr, summary.failures.size()),
                 summary.failures);
    continueButton->hide();
    undoButton->hide();
    showFolderButton->setVisible(QFileInfo(undoFolder).isDir());
    // The undo message carries no link, so its escaped form goes to the label and the plain form
    // to the notification.
    showEnd(title, message.toHtmlEscaped(), message);
}

void FixView::showEnd(const QString &title, const QString &message, const QString &plainMessage)
{
    // What the view showed dissolves into the summary.
    Extra::fadeInWidget(this, this);
    done = true;
    // While a stop is pending, Back stays off until the stop is served.
    backAction->setEnabled(!stopPending);
    setTitle(title);
    progressBar->hide();
    messageLabel->setText(message);
    messageLabel->show();
    anotherFolderButton->show();
    // The pie shows run statuses and is hidden during an undo, so it is redrawn only after an
    // apply.
    if (!undoing)
        updatePie();
    emit titleChanged();

    // The same id each time, so a later result replaces the earlier notification.
    Extra::notify(title, plainMessage, QStringLiteral("fixed"));
}

void FixView::showFailures(const QString &label, const QVector<QPair<QString, QString>> &failures)
{
    failureList->clear();
    const int count = failures.size();
    // With no failures both the label and the list are hidden.
    failureLabel->setVisible(count > 0);
    failureList->setVisible(count > 0);
    if (count == 0)
        return;
    failureLabel->setText(label);
    for (const auto &failure : failures) {
        // Each item reads "path: reason", or just the path when no reason is given; the bare path
        // goes into the user data for openFailure.
        auto *item = new QListWidgetItem(failure.second.isEmpty()
                                             ? failure.first
                                             : tr("%1: %2").arg(failure.first, failure.second),
                                         failureList);
        item->setData(Qt::UserRole, failure.first);
        item->setToolTip(item->text());
    }
}

void FixView::openFailure(QListWidgetItem *item)
{
    Run *run = session->getRun();
    if (!item || !run)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    // The newest entry about the file's track says what happened to it last.
    QString text = item->text();
    const QVector<Log *> logs = run->getLogs();
    // Walks the log from newest to oldest and takes the first error whose track has the item's
    // run-relative path; when none matches, the item's own text is shown.
    for (auto it = logs.crbegin(); it != logs.crend(); ++it) {
        const auto *track = qobject_cast<const Track *>((*it)->object.data());
        if (track && (*it)->level == &LogLevel::Error &&
            run->relativePath(track->getPath()) == path) {
            text = (*it)->message;
            break;
        }
    }
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(undoing ? tr("Could Not Be Undone") : tr("Could Not Be Written"));
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void FixView::showRemovedFolder()
{
    // The removed-tracks folder itself is opened, not shown inside its parent.
    DesktopActions::open(this, TrackRemover::removedTracksFolder());
}

void FixView::showMusicFolder()
{
    // After an undo, the folder read from the journal is opened.
    if (undoing) {
        DesktopActions::open(this, undoFolder);
        return;
    }
    const RunSource source = session->getSource();
    // A music location is opened directly; a file list's file is shown inside its folder instead.
    if (!source.musicLocation().isEmpty())
        DesktopActions::open(this, source.musicLocation());
    else
        DesktopActions::showInFolder(this, source.fileListPath());
}

QString FixView::title()
{
    // done comes first: an apply or an undo that has ended is titled Done.
    if (done)
        return tr("Done");
    return undoing ? tr("Undoing Changes") : tr("Applying Changes");
}

void FixView::setTitle(const QString &text)
{
    // Wrapped as an h2 heading with font weight 300 for the rich-text title label.
    titleLabel->setText(QStringLiteral("<h2 style='font-weight:300'>") + text +
                        QStringLiteral("</h2>"));
}
