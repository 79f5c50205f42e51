/*
 * Follows one run that a RunSession drives. begin() clears the widgets, turns the bar busy and
 * starts the session. runStarted() builds one stage row per queue and ties the run's status and
 * track signals to the pie chart. Session signals then feed the progress bar, the time left, the
 * message line and the counts, but only while the view is running or done. workerFinished()
 * freezes the outcome on screen, and stop() stops the session, frees its lock and resets the view.
 * refreshMessage() builds the message line each time from the stored message, the bar's percent
 * and the time left.
 */
#include "ui/workerview.h"

#include "app/runsession.h"
#include "app/worker.h"
#include "base/constants.h"
#include "base/queue.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "scan/steps.h"
#include "ui/extra.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/mainwindow.h"
#include "ui/messagebar.h"
#include "ui/painterutils.h"
#include "ui/piechart.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The name in Constants::NAME, read as Latin-1. It fills several user texts and is also part of
// the text setMessage compares against.
QString productName()
{
    return QString::fromLatin1(Constants::NAME);
}

// The message line and the counts never need to follow more often than this.
const int pieCoalesceMs = 150;

} // namespace

WorkerView::WorkerView(RunSession *session, QWidget *parent)
    : ViewWidget(parent)
    , session(session)
{
    connect(session, &RunSession::runStarted, this, &WorkerView::runStarted);
    connect(session, &RunSession::waitingForLastRun, this, [this] {
        setMessage(tr("Waiting for the last run to end"));
    });
    // The session speaks for the current run only; the view listens while a
    // run of its own is under way or on show.
    const auto current = [this] {
        // After stop() both flags are false, so anything the stopped run still sends is dropped
        // here. After workerFinished() done stays true, so late counts still reach the view.
        return running || done;
    };
    connect(session, &RunSession::stepsReady, this, [this, current] {
        if (current())
            updateStepsMessage();
    });
    connect(session, &RunSession::readingProgress, this, [this, current](int percent) {
        // Reading progress always goes to the first row, which buildQueuePanel reserves for
        // reading tags. The empty check covers progress that comes before runStarted built the
        // rows, or after reset cleared them.
        if (current() && !stageRows.isEmpty())
            showStageProgress(stageRows.first(), percent);
    });
    connect(session, &RunSession::progress, this, [this, current](int percent) {
        if (current())
            setProgress(percent);
    });
    connect(session, &RunSession::etaChanged, this, [this, current](uint seconds) {
        if (current())
            setEta(seconds);
    });
    connect(session, &RunSession::checked, this, [this, current] {
        if (current())
            workerFinished();
    });
    connect(session, &RunSession::message, this, [this, current](const QString &text) {
        if (current())
            setMessage(text);
    });
    // Errors and tracks not identified end the same way: they only replace the message line, and
    // the run goes on.
    connect(session, &RunSession::error, this, [this, current](const QString &text) {
        if (current())
            handleError(text);
    });
    connect(session, &RunSession::notIdentified, this, [this, current](const QString &text) {
        if (current())
            handleError(text);
    });
    // Gated on running alone, unlike the others: a finished run that is still on show ignores a
    // fatal error.
    connect(session, &RunSession::fatal, this, [this](const QString &text) {
        if (running)
            showFatal(text);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    stepsBar = new MessageBar(this);
    stepsBar->hide();
    layout->addWidget(stepsBar);
    layout->addStretch(1);

    auto *column = new QWidget(this);
    column->setMaximumWidth(600);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(30, 0, 30, 0);
    columnLayout->setSpacing(6);

    messageLabel = new QLabel(column);
    messageLabel->setFont(FontUtils::medium());
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::PlainText);
    // Two lines' room, so a longer message does not push the bar about.
    messageLabel->setMinimumHeight(QFontMetrics(FontUtils::medium()).lineSpacing() * 2);
    columnLayout->addWidget(messageLabel);

    progressBar = new QProgressBar(column);
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setMaximumHeight(14);
    columnLayout->addWidget(progressBar);

    countLabel = new QLabel(column);
    countLabel->setFont(FontUtils::small());
    countLabel->setAlignment(Qt::AlignCenter);
    PainterUtils::setSecondaryText(countLabel);
    columnLayout->addWidget(countLabel);
    columnLayout->addSpacing(6);

    pieChart = new PieChart(column);
    pieChart->addTrackStatusEntries();
    columnLayout->addWidget(pieChart, 0, Qt::AlignHCenter);

    layout->addWidget(column, 0, Qt::AlignHCenter);

    queueArea = new QWidget(this);
    auto *queueAreaLayout = new QVBoxLayout(queueArea);
    queueAreaLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(queueArea);
    layout->addStretch(2);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backAction = new QAction(tr("Back"), this);
    IconUtils::setIcon(backAction, QStringLiteral("go-previous"));
    // stopDialog says yes at once when nothing is working. Otherwise stop() runs only if the user
    // answers Yes.
    connect(backAction, &QAction::triggered, this, [this] {
        if (stopDialog(false))
            stop();
    });
    bar->addAction(backAction);
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    pauseAction = new QAction(tr("Pause"), this);
    IconUtils::setIcon(pauseAction, QStringLiteral("media-playback-pause"));
    pauseAction->setCheckable(true);
    // Connected to toggled, so any setChecked reaches the session too. That is why reset, showIdle
    // and workerFinished uncheck the action under a QSignalBlocker.
    connect(pauseAction, &QAction::toggled, this, &WorkerView::togglePause);
    bar->addAction(pauseAction);
}

void WorkerView::changeEvent(QEvent *event)
{
    // The secondary colour comes from the palette, so it is applied again whenever the palette
    // changes.
    if (event->type() == QEvent::PaletteChange)
        PainterUtils::setSecondaryText(countLabel);
    ViewWidget::changeEvent(event);
}

QString WorkerView::title()
{
    return tr("Processing");
}

QString WorkerView::etaText(uint seconds)
{
    // Integer division rounds down. For example, 59 gives the less-than-a-minute text, 150 gives 2
    // minutes and 7199 gives 1 hour.
    if (seconds == 0)
        return QString();
    if (seconds < 60)
        return tr("Less than one minute");
    if (seconds < 3600)
        return tr("%n minute(s)", nullptr, int(seconds / 60));
    return tr("%n hour(s)", nullptr, int(seconds / 3600));
}

Worker *WorkerView::getWorker() const
{
    return session->getWorker();
}

QThread *WorkerView::getWorkerThread()
{
    return session->getWorkerThread();
}

QString WorkerView::getMessageText() const
{
    return messageLabel->text();
}

QString WorkerView::getCountText() const
{
    return countLabel->text();
}

void WorkerView::start()
{
    begin(&RunSession::start);
}

void WorkerView::lookUpAgain()
{
    begin(&RunSession::lookUpAgain);
}

void WorkerView::begin(void (RunSession::*startRun)())
{
    // A start asked for while the view is not shown does nothing, not even reset.
    if (!shown)
        return;
    reset();
    // A 0..0 range shows a busy bar until setProgress gets a first percent of 1 or more.
    progressBar->setRange(0, 0);
    running = true;
    done = false;
    pauseAction->setEnabled(true);
    (session->*startRun)();
}

void WorkerView::setWorkerSetup(const std::function<void(Worker *)> &setup)
{
    session->setWorkerSetup(setup);
}

void WorkerView::runStarted(Run *run)
{
    if (!running)
        return;
    // The panel is rebuilt from the session's stages on every announcement, including a run that
    // is looked up again.
    buildQueuePanel(session->getStages());
    // A run looked up again is announced again.
    connect(run, &Run::statusChanged, this, &WorkerView::updatePie, Qt::UniqueConnection);
    // The timer is found by name, so it is created once per view and reused for every run.
    auto *coalesce = findChild<QTimer *>(QStringLiteral("pieTimer"));
    if (!coalesce) {
        coalesce = new QTimer(this);
        coalesce->setObjectName(QStringLiteral("pieTimer"));
        coalesce->setSingleShot(true);
        coalesce->setInterval(pieCoalesceMs);
        connect(coalesce, &QTimer::timeout, this, &WorkerView::updatePie);
    }
    // A lambda cannot be made unique by Qt::UniqueConnection. Removing the old connections first
    // keeps exactly one lambda per run, even when the same run is announced again.
    disconnect(run, &Run::trackAdded, coalesce, nullptr);
    // In a burst of added tracks, the first starts the timer and the rest leave it running.
    // updatePie therefore runs at most once every 150 ms for additions.
    connect(run, &Run::trackAdded, coalesce, [coalesce] {
        if (!coalesce->isActive())
            coalesce->start();
    });
}

void WorkerView::buildQueuePanel(const QVector<Queue *> &stages)
{
    // Deleting the panel deletes every row widget, so stageRows is cleared with it. Deleting a
    // null panel does nothing.
    delete queuePanel;
    stageRows.clear();
    queuePanel = new QWidget(queueArea);
    auto *grid = new QGridLayout(queuePanel);
    // Close rows, so that the whole view fits a window 600 high.
    grid->setContentsMargins(50, 10, 50, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // The scan of the files comes before every stage.
    stageRows.append(addStageRow(grid, tr("Reading tags"), false));
    for (Queue *queue : stages) {
        const StageRow row = addStageRow(grid, queue->getTitle(), queue->isSwitchedOff());
        // The connections use the row's bar as context, so they go away when the panel is deleted.
        connect(queue, &Queue::progress, row.bar, [row](int percent) {
            showStageProgress(row, percent);
        });
        connect(queue, &Queue::finished, row.bar, [row] { showStageFinished(row); });
        stageRows.append(row);
    }
    // Only the bars' column takes spare width; the titles and states keep their size.
    grid->setColumnStretch(1, 1);
    queueArea->layout()->addWidget(queuePanel);
}

WorkerView::StageRow WorkerView::addStageRow(QGridLayout *grid, const QString &title, bool off)
{
    StageRow row;
    // Every widget's parent is queuePanel, so buildQueuePanel must create the panel before adding
    // rows.
    row.title = new QLabel(title, queuePanel);
    row.title->setFont(FontUtils::small());
    row.bar = new QProgressBar(queuePanel);
    row.bar->setTextVisible(false);
    row.bar->setRange(0, 100);
    row.bar->setValue(0);
    row.bar->setMaximumHeight(18);
    row.state = new QLabel(queuePanel);
    row.state->setFont(FontUtils::small());
    row.state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for any state, so that the bars line up and keep still.
    const QFontMetrics metrics(row.state->font());
    // The widest of "100%", "Waiting" and "Off" in the row's small font.
    int width = metrics.horizontalAdvance(QStringLiteral("100%"));
    for (const QString &text : {tr("Waiting"), tr("Off")})
        width = qMax(width, metrics.horizontalAdvance(text));
    row.state->setMinimumWidth(width);
    // Left out by the options: the whole row is greyed.
    row.state->setText(off ? tr("Off") : tr("Waiting"));
    for (QWidget *widget : {static_cast<QWidget *>(row.title),
                            static_cast<QWidget *>(row.bar),
                            static_cast<QWidget *>(row.state)})
        widget->setEnabled(!off);
    // Each row is placed below the last one added to the grid.
    const int line = grid->rowCount();
    grid->addWidget(row.title, line, 0);
    grid->addWidget(row.bar, line, 1);
    grid->addWidget(row.state, line, 2);
    return row;
}

void WorkerView::showStageProgress(const StageRow &row, int percent)
{
    // A stage the options left out that gets work after all (the options
    // changed during the run) is no longer off.
    row.title->setEnabled(true);
    row.bar->setEnabled(true);
    row.state->setEnabled(true);
    row.bar->setValue(percent);
    // For example, 42 shows as "42%".
    row.state->setText(tr("%1%").arg(percent));
}

void WorkerView::showStageFinished(const StageRow &row)
{
    // Only a row still waiting becomes 100%. A row that showed a percent keeps its last one, and
    // an "Off" row that never got work stays off.
    if (row.state->text() == tr("Waiting"))
        showStageProgress(row, 100);
}

QStringList WorkerView::getStageTitles() const
{
    QStringList titles;
    for (const StageRow &row : stageRows)
        titles << row.title->text();
    return titles;
}

QString WorkerView::getStageState(const QString &title) const
{
    // The first row whose title matches; empty when none does.
    for (const StageRow &row : stageRows) {
        if (row.title->text() == title)
            return row.state->text();
    }
    return QString();
}

void WorkerView::stop()
{
    // Whatever the stopped run still says is no longer news.
    session->stop();
    running = false;
    done = false;
    // The lock is released only after the session was told to stop.
    session->releaseLock();
    emit stopped();
    // Reset comes after stopped is emitted, and clears the widgets and rows for the next run.
    reset();
}

bool WorkerView::stopDialog(bool quitting)
{
    // A run that never got going (the lock was taken) has nothing to lose.
    if (!running || !session->isWorking())
        return true;
    // Modal to the window; exec() blocks until the user answers, and only Yes returns true.
    QMessageBox box(window());
    box.setIcon(QMessageBox::Question);
    box.setWindowModality(Qt::WindowModal);
    box.setText(tr("%1 is still looking through your music. What it found so far will be lost.")
                    .arg(productName()));
    box.setInformativeText(quitting ? tr("Do you want to quit?") : tr("Do you want to stop?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // A stray Return keeps the run going.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void WorkerView::togglePause(bool on)
{
    if (on)
        session->pause();
    else
        session->resume();
}

void WorkerView::setProgress(int percent)
{
    // For example, 0 makes the bar busy, and 37 sets the range back to 0..100 with the value 37.
    // Values set while the range is 0..0 do not show.
    if (percent >= 1 && progressBar->maximum() != 100)
        progressBar->setRange(0, 100);
    else if (percent == 0)
        progressBar->setRange(0, 0);
    if (progressBar->value() != percent)
        progressBar->setValue(percent);
    // The percent also shows in the message line, and counts can change with progress, so both are
    // rebuilt.
    refreshMessage();
    refreshCounts();
}

void WorkerView::setEta(uint seconds)
{
    eta = etaText(seconds);
    refreshMessage();
}

void WorkerView::setMessage(const QString &text)
{
    message = text;
    // A source without music ends the run's progress, though the worker
    // stays until the user goes back: nothing is busy any more.
    if (text == QCoreApplication::translate("Worker", "%1 couldn't find any music files")
                    .arg(productName()))
        showIdle();
    refreshMessage();
}

void WorkerView::showIdle()
{
    progressBar->setRange(0, 100);
    // Unchecking must not reach togglePause, which would resume the session.
    const QSignalBlocker blocker(pauseAction);
    pauseAction->setChecked(false);
    pauseAction->setEnabled(false);
}

void WorkerView::handleError(const QString &text)
{
    setMessage(text);
}

void WorkerView::showFatal(const QString &text)
{
    // Nothing moves any more, nor will.
    showIdle();
    // A value of 0 keeps refreshMessage from adding any percent to the fatal text.
    progressBar->setValue(0);
    eta.clear();
    setMessage(text);
    MainWindow *window = MainWindow::instance();
    // Without a main window the error shows only in the message line, and the run stays until the
    // user goes back.
    if (!window)
        return;
    // A run that cannot go on has nothing more to show: once the user has
    // read why, back to where another can start. Unless the user went back
    // already.
    QMessageBox *box = window->showErrorMessage(text);
    // If Back was used before the box closed, running is already false and stop() is not called
    // twice.
    connect(box, &QMessageBox::finished, this, [this] {
        if (running)
            stop();
    });
}

void WorkerView::workerFinished()
{
    running = false;
    // done keeps the session's signals flowing to the view, so the counts and pie stay current.
    done = true;
    const QString text = tr("%1 is ready to fix your music files").arg(productName());
    Extra::notify(productName(), text, QStringLiteral("finished"));
    // The run's outcome stays on show until the user moves on.
    QSignalBlocker blocker(pauseAction);
    pauseAction->setChecked(false);
    pauseAction->setEnabled(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(100);
    eta.clear();
    // Set directly, without the percent and time-left suffixes that refreshMessage would add.
    message = text;
    messageLabel->setText(text);
    refreshCounts();
    updatePie();
    emit finished();
}

void WorkerView::refreshMessage()
{
    QString text = message;
    // A maximum of 0 means the bar is busy, and its value is no percent. For example, "Looking
    // up", 42 and "3 minutes" give "Looking up, 42% Complete - 3 minutes".
    const int percent = progressBar->maximum() > 0 ? progressBar->value() : 0;
    if (percent > 0 && !done)
        text += QLatin1String(", ") + tr("%1% Complete").arg(percent);
    if (!eta.isEmpty())
        text += QLatin1String(" - ") + eta;
    // Setting the same text again is skipped.
    if (messageLabel->text() != text)
        messageLabel->setText(text);
}

void WorkerView::refreshCounts()
{
    const Run *run = session->getRun();
    // Before the session has a run, the counts keep their last text.
    if (!run)
        return;
    // One counted text each, so that every count finds its own singular.
    const QString text = tr("%1 - %2 - %3", "artists, albums, tracks")
                             .arg(tr("%Ln artist(s)", nullptr, run->artistCount()),
                                  tr("%Ln album(s)", nullptr, run->albumCount()),
                                  tr("%Ln track(s)", nullptr, run->countTracksWithStatus(0)));
    if (countLabel->text() != text)
        countLabel->setText(text);
}

void WorkerView::updatePie()
{
    // Reached from the timer or a status change after stop() too; a reset view stays empty.
    if (!running && !done)
        return;
    refreshCounts();
    pieChart->showTrackCounts(session->getRun());
}

void WorkerView::updateStepsMessage()
{
    const Steps &steps = session->getSteps();
    // A single step, or none, needs no steps bar.
    if (steps.getTotal() < 2) {
        stepsBar->hide();
        return;
    }
    // From the second step on, the bar shows "Step 2 of 3" style text instead of the introduction.
    if (steps.getCurrent() <= 1)
        // Shown from two steps on, so the steps are never one.
        stepsBar->setMessage(
            tr("%1 will process %Ln track(s) in %2 steps.", nullptr, steps.getTotalFiles())
                .arg(productName(), QString::number(steps.getTotal())));
    else
        stepsBar->setMessage(tr("Step %1 of %2").arg(steps.getCurrent()).arg(steps.getTotal()));
    stepsBar->show();
}

void WorkerView::reset()
{
    {
        QSignalBlocker blocker(pauseAction);
        pauseAction->setChecked(false);
    }
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    message.clear();
    eta.clear();
    messageLabel->clear();
    countLabel->clear();
    pieChart->clear();
    stepsBar->hide();
    // Cleared before the panel is deleted, so no entry is left pointing to deleted widgets.
    stageRows.clear();
    delete queuePanel;
    queuePanel = nullptr;
}
