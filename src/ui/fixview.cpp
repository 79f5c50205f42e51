#include "ui/fixview.h"

#include "app/runsession.h"
#include "base/constants.h"
#include "fix/trackremover.h"
#include "model/run.h"
#include "model/trackstatus.h"
#include "ui/extra.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/piechart.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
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

    const QLocale locale;
    const int fixed = summary.fixed;
    const int removed = summary.removed;
    QString message = tr("%1 fixed %2 tracks for you.").arg(productName(), locale.toString(fixed));
    QString plainMessage = message;
    if (removed > 0) {
        const QString sentence = tr("%1 duplicate tracks were removed.");
        message += QLatin1Char(' ') +
                   sentence.arg(QStringLiteral("<a href='removed' style='color:palette(text)'>") +
                                locale.toString(removed) + QStringLiteral("</a>"));
        plainMessage += QLatin1Char(' ') + sentence.arg(locale.toString(removed));
    }
    progressBar->hide();
    messageLabel->setText(message);
    messageLabel->show();
    updatePie();

    Extra::notify(title, plainMessage, QStringLiteral("fixed"));
}

void FixView::showRemovedFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(TrackRemover::removedTracksFolder()));
}

void FixView::setTitle(const QString &text)
{
    titleLabel->setText(QStringLiteral("<h2 style='font-weight:300'>") + text +
                        QStringLiteral("</h2>"));
}
