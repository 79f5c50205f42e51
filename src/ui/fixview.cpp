#include "ui/fixview.h"

#include "app/runsession.h"
#include "base/constants.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "fix/trackremover.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "ui/desktopactions.h"
#include "ui/extra.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/piechart.h"

#include <QAction>
#include <QDir>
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
    connect(session, &RunSession::applyProgress, this, &FixView::setProgress);
    connect(session, &RunSession::updatingLibrary, this, &FixView::updatingITunes);
    connect(session, &RunSession::applied, this, &FixView::applied);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);

    // The summary wraps within the column, which grows with the window up to a
    // comfortable line length; the layout then knows the wrapped height.
    auto *column = new QWidget(this);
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
    messageLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    connect(messageLabel, &QLabel::linkActivated, this, [this](const QString &link) {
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
    failureList->setMaximumHeight(110);
    failureList->setWordWrap(true);
    failureList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    failureList->hide();
    connect(failureList, &QListWidget::itemActivated, this, &FixView::openFailure);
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
    connect(backAction, &QAction::triggered, this, &FixView::stop);
    bar->addAction(backAction);
}

void FixView::appear()
{
    shown = true;
    if (Run *run = session->getRun())
        connect(run, &Run::statusChanged, this, &FixView::updatePie, Qt::UniqueConnection);
}

void FixView::disappear()
{
    shown = false;
    if (Run *run = session->getRun())
        disconnect(run, &Run::statusChanged, this, &FixView::updatePie);
}

bool FixView::isWorking() const
{
    return session->isApplying();
}

void FixView::start()
{
    if (!shown)
        return;
    done = false;
    stopPending = false;
    backAction->setEnabled(false);
    messageLabel->hide();
    messageLabel->clear();
    continueButton->hide();
    showFolderButton->hide();
    anotherFolderButton->hide();
    failureLabel->hide();
    failureList->clear();
    failureList->hide();
    emit titleChanged();
    setTitle(tr("Applying Changes..."));
    titleLabel->show();
    progressBar->setValue(0);
    progressBar->show();
    pieChart->clear();
    updatePie();
    // The last run's thread still ends (a stopped run finishing its file):
    // the new one waits for it, as two runs must never write at once.
    if (session->isApplying()) {
        startPending = true;
        return;
    }
    session->apply();
}

void FixView::applied(const RunSession::ApplySummary &summary)
{
    if (stopPending) {
        stopPending = false;
        backAction->setEnabled(true);
        emit stopped();
        return;
    }
    // Whatever the last run said on its way out is not this run's news: the
    // view starts over as the run does.
    if (startPending) {
        startPending = false;
        if (shown)
            start();
        return;
    }
    if (!summary.stopped)
        finish(summary);
}

void FixView::stop()
{
    startPending = false;
    if (!session->isApplying()) {
        emit stopped();
        return;
    }
    // The file in hand is written whole; the view says it stopped when it is,
    // so nothing (a quit, a new run clearing the tracks) can come in between.
    session->stop();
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
    // What the view showed dissolves into the summary.
    Extra::fadeInWidget(this, this);
    done = true;
    backAction->setEnabled(!stopPending);

    QString title;
    if (summary.hasStepsLeft()) {
        title = tr("Step %1 of %2 completed!").arg(summary.step).arg(summary.steps);
        continueButton->show();
    } else {
        title = tr("Done!");
        continueButton->hide();
    }
    setTitle(title);

    QString message =
        tr("%1 fixed %n track(s) for you.", nullptr, summary.fixed).arg(productName());
    QString plainMessage = message;
    const int removed = summary.removed;
    if (removed > 0) {
        const QString sentence = tr("%n duplicate track(s) were moved to %1.", nullptr, removed);
        // The folder's name leads to it.
        const QString folder = QDir(TrackRemover::removedTracksFolder()).dirName();
        message += QLatin1Char(' ') +
                   sentence.arg(QStringLiteral("<a href='removed' style='color:palette(text)'>") +
                                folder.toHtmlEscaped() + QStringLiteral("</a>"));
        plainMessage += QLatin1Char(' ') + sentence.arg(folder);
    }
    progressBar->hide();
    messageLabel->setText(message);
    messageLabel->show();
    showFailures(summary);
    const RunSource source = session->getSource();
    showFolderButton->setVisible(!source.musicLocation().isEmpty() ||
                                 !source.fileListPath().isEmpty());
    anotherFolderButton->show();
    updatePie();
    emit titleChanged();

    Extra::notify(title, plainMessage, QStringLiteral("fixed"));
}

void FixView::showFailures(const RunSession::ApplySummary &summary)
{
    failureList->clear();
    const int count = summary.failures.size();
    failureLabel->setVisible(count > 0);
    failureList->setVisible(count > 0);
    if (count == 0)
        return;
    failureLabel->setText(tr("%n file(s) could not be written:", nullptr, count));
    for (const auto &failure : summary.failures) {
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
    box->setWindowTitle(tr("Could Not Be Written"));
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void FixView::showRemovedFolder()
{
    DesktopActions::open(this, TrackRemover::removedTracksFolder());
}

void FixView::showMusicFolder()
{
    const RunSource source = session->getSource();
    if (!source.musicLocation().isEmpty())
        DesktopActions::open(this, source.musicLocation());
    else
        DesktopActions::showInFolder(this, source.fileListPath());
}

QString FixView::title()
{
    return done ? tr("Done") : tr("Applying Changes");
}

void FixView::setTitle(const QString &text)
{
    titleLabel->setText(QStringLiteral("<h2 style='font-weight:300'>") + text +
                        QStringLiteral("</h2>"));
}
