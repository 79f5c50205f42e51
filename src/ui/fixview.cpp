#include "ui/fixview.h"

#include "app/core.h"
#include "app/steps.h"
#include "base/constants.h"
#include "fix/fixer.h"
#include "fix/trackremover.h"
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
#include <QThread>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString productName()
{
    return QString::fromLatin1(Constants::NAME);
}

} // namespace

FixView::FixView(QWidget *parent)
    : ViewWidget(parent)
{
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

FixView::~FixView()
{
    if (!thread)
        return;
    // The window goes (the application quits) while files are written: the
    // file in hand is finished, then the run ends, before its thread object
    // does. The direct call covers a run already under way, the queued one a
    // run whose start is still on its way (it clears the flag as it begins).
    fixer->stop();
    QMetaObject::invokeMethod(fixer, &Fixer::stop, Qt::QueuedConnection);
    thread->quit();
    thread->wait();
    delete fixer;
    delete thread;
}

void FixView::appear()
{
    shown = true;
    connect(
        Core::instance(), &Core::statusChanged, this, &FixView::updatePie, Qt::UniqueConnection);
}

void FixView::disappear()
{
    shown = false;
    disconnect(Core::instance(), &Core::statusChanged, this, &FixView::updatePie);
}

bool FixView::isWorking() const
{
    return fixer != nullptr;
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
    if (thread) {
        startPending = true;
        return;
    }
    startFixer();
}

void FixView::startFixer()
{
    startPending = false;
    fixer = new Fixer;
    thread = new QThread;
    thread->setObjectName(QStringLiteral("Fixer thread"));
    fixer->moveToThread(thread);
    connect(fixer, &Fixer::finished, this, &FixView::finish);
    connect(fixer, &Fixer::updatingITunes, this, &FixView::updatingITunes);
    connect(fixer, &Fixer::progress, this, &FixView::setProgress);
    // Delivered after everything the fixer said.
    connect(thread, &QThread::finished, this, &FixView::threadEnded);
    thread->start(QThread::InheritPriority);
    // The thread ends with the run, finished or stopped: a stopped fixer says
    // nothing more, and its thread would otherwise wait for ever.
    QMetaObject::invokeMethod(
        fixer,
        [run = fixer] {
            run->start();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}

void FixView::threadEnded()
{
    if (!thread || thread->isRunning())
        return;
    thread->wait();
    delete fixer;
    fixer = nullptr;
    delete thread;
    thread = nullptr;
    if (stopPending) {
        stopPending = false;
        backAction->setEnabled(true);
        emit stopped();
        return;
    }
    // Whatever the last run said on its way out is not this run's news: the
    // view starts over as the run does.
    const bool pending = startPending && shown;
    startPending = false;
    if (pending)
        start();
}

void FixView::stop()
{
    startPending = false;
    if (!fixer) {
        emit stopped();
        return;
    }
    // The file in hand is written whole; the view says it stopped when it is,
    // so nothing (a quit, a new run clearing the tracks) can come in between.
    QMetaObject::invokeMethod(fixer, &Fixer::stop, Qt::QueuedConnection);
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
    pieChart->showTrackCounts();
}

void FixView::updatingITunes()
{
    setTitle(tr("Updating %1 Library...").arg(QStringLiteral("Apple Music")));
}

void FixView::finish()
{
    // What the view showed dissolves into the summary.
    Extra::fadeInWidget(this, this);
    done = true;
    backAction->setEnabled(!stopPending);

    const Steps &steps = Core::instance()->getSteps();
    QString title;
    if (steps.getTotal() >= 2 && steps.getCurrent() < steps.getTotal()) {
        title = tr("Step %1 of %2 completed!").arg(steps.getCurrent()).arg(steps.getTotal());
        continueButton->show();
    } else {
        title = tr("Done!");
        continueButton->hide();
    }
    setTitle(title);

    const QLocale locale;
    Core *core = Core::instance();
    const int fixed = core->countTracksWithStatus(TrackStatus::Fixed);
    const int removed = core->countTracksWithStatus(TrackStatus::Removed);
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
