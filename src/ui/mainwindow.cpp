/*
 * Holds one RunSession shared by all views, creates each view on first need inside a stacked
 * widget, and switches between them through showView, which keeps the history that goBack walks
 * and docks the current view's tool bar. A path from the command line or a file-open event starts
 * a run only while the start view is current. Quitting and closing both go through mayQuitNow: a
 * file being written is finished first, with the quit completed on the fix view's stopped signal,
 * and leaving a run or its review asks the user. The window geometry is saved on quit and restored
 * at start.
 */
#include "ui/mainwindow.h"

#include "app/commandline.h"
#include "app/runsession.h"
#include "base/configuration.h"
#include "base/constants.h"
#include "http/http.h"
#include "model/run.h"
#include "services/httputils.h"
#include "ui/aboutview.h"
#include "ui/extra.h"
#include "ui/fixview.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/preferencesview.h"
#include "ui/resultsview.h"
#include "ui/startview.h"
#include "ui/viewwidget.h"
#include "ui/workerview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {

// Set by the constructor and cleared by the same window's destructor, so instance() is null before
// and after.
MainWindow *mainWindow = nullptr;

const char *const geometryKey = "geometry";

QString productName()
{
    return QString::fromLatin1(Constants::NAME);
}

// Checks only the state of local interfaces: any non-loopback one that is up, running and has an
// address counts; no connection is made.
bool networkIsUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    mainWindow = this;
    session = new RunSession(this);
    connect(session, &RunSession::noMusicFound, this, &MainWindow::noMusicFound);
    // What the run said went wrong before it found nothing (unreadable
    // names, the Music application refusing) explains the empty result.
    connect(session, &RunSession::runStarted, this, [this] { lastRunError.clear(); });
    connect(
        session, &RunSession::error, this, [this](const QString &text) { lastRunError = text; });
    setWindowIcon(IconUtils::appIcon());
    setUnifiedTitleAndToolBarOnMac(true);
    views = new QStackedWidget(this);
    setCentralWidget(views);
    createActions();
    createMenus();
    // Lets eventFilter receive the FileOpen events sent to the application.
    QCoreApplication::instance()->installEventFilter(this);
    showStartView();
    restoreSettings();
    // Deferred to the first pass of the event loop, so the arguments are handled after
    // construction has finished.
    QTimer::singleShot(0, this, &MainWindow::lazyInit);
}

MainWindow::~MainWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (mainWindow == this)
        mainWindow = nullptr;
}

MainWindow *MainWindow::instance()
{
    return mainWindow;
}

void MainWindow::createActions()
{
    // Each action gets a tool tip naming its shortcut and is added to the window under its name,
    // where getAction finds it.
    const auto add = [this](const char *name, const QString &text, const QKeySequence &shortcut) {
        auto *action = new QAction(text, this);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        setupAction(action);
        addNamedAction(name, action);
        return action;
    };

    // Where the platform has no key of its own for it, the common Ctrl+,.
    QKeySequence preferencesKey(QKeySequence::Preferences);
    if (preferencesKey.isEmpty())
        preferencesKey = QKeySequence(Qt::CTRL | Qt::Key_Comma);
    QAction *preferences = add("preferences", tr("Preferences..."), preferencesKey);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &MainWindow::showPreferencesView);

    quitAction = add("quit", tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Some desktops' themes have no quit key, others one more.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    // Example: when Ctrl+Q is not among the platform's keys it is put first, ahead of them; when
    // it is, the list stays as given.
    if (!quitKeys.contains(quitAction->shortcut()))
        quitKeys.prepend(quitAction->shortcut());
    quitAction->setShortcuts(quitKeys);
    quitAction->setStatusTip(tr("Bye"));
    quitAction->setMenuRole(QAction::QuitRole);
    connect(quitAction, &QAction::triggered, this, &MainWindow::quit);

    aboutAction = add("about", tr("&About %1").arg(productName()), QKeySequence());
    aboutAction->setStatusTip(tr("Info about %1").arg(productName()));
    aboutAction->setMenuRole(QAction::AboutRole);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::about);

    QAction *closeAction = add("close", tr("&Close"), QKeySequence(QKeySequence::Close));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    QAction *restoreAction =
        add("restore", productName(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));
    connect(restoreAction, &QAction::triggered, this, &MainWindow::restore);

    QAction *report = add("report-issue", tr("&Report an Issue..."), QKeySequence());
    connect(report, &QAction::triggered, this, &MainWindow::reportIssue);
}

void MainWindow::createMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    menus.insert("file", file);
    file->addAction(getAction("quit"));

    QMenu *settings = menuBar()->addMenu(tr("&Settings"));
    menus.insert("settings", settings);
    settings->addAction(getAction("preferences"));

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    menus.insert("help", help);
    help->addAction(getAction("report-issue"));
    help->addAction(getAction("about"));

#ifdef Q_OS_MACOS
    QMenu *windowMenu = menuBar()->addMenu(tr("&Window"));
    menus.insert("window", windowMenu);
    windowMenu->addAction(tr("&Minimize"), this, &QWidget::showMinimized);
#endif
}

QAction *MainWindow::getAction(const char *name) const
{
    return actions.value(QByteArray(name));
}

QMenu *MainWindow::getMenu(const char *name) const
{
    return menus.value(QByteArray(name));
}

void MainWindow::addNamedAction(const QByteArray &name, QAction *action)
{
    action->setObjectName(QString::fromLatin1(name));
    actions.insert(name, action);
    // Shortcuts work whether or not a menu shows the action.
    addAction(action);
}

// Only actions with a shortcut get a tool tip: "&Quit" with Ctrl+Q becomes "Quit (Ctrl+Q)" in the
// platform's key notation.
void MainWindow::setupAction(QAction *action)
{
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty())
        return;
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    action->setToolTip(text + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) +
                       QLatin1Char(')'));
}

StartView *MainWindow::getStartView()
{
    // Each view is built once and kept, and its connections are made only here, so they are never
    // made twice.
    if (!startView) {
        startView = new StartView(session, this);
        views->addWidget(startView);
        connect(startView, &StartView::directoryChosen, this, &MainWindow::musicLocationChosen);
        connect(startView, &StartView::iTunesChosen, this, &MainWindow::musicLocationChosen);
        connect(startView, &StartView::showPreferences, this, &MainWindow::showPreferencesView);
        connect(startView, &StartView::undoChosen, this, &MainWindow::undoChanges);
    }
    return startView;
}

WorkerView *MainWindow::getWorkerView()
{
    if (!workerView) {
        workerView = new WorkerView(session, this);
        views->addWidget(workerView);
        connect(workerView, &WorkerView::finished, this, &MainWindow::showResultsView);
        connect(workerView, &WorkerView::stopped, this, &MainWindow::goBack);
    }
    return workerView;
}

ResultsView *MainWindow::getResultsView()
{
    if (!resultsView) {
        resultsView = new ResultsView(session, this);
        views->addWidget(resultsView);
        connect(resultsView, &ResultsView::cancel, this, &MainWindow::showStartView);
        connect(resultsView, &ResultsView::continueStep, this, &MainWindow::musicLocationChosen);
        connect(resultsView, &ResultsView::apply, this, &MainWindow::showFixView);
        connect(resultsView, &ResultsView::tryAgain, this, &MainWindow::lookUpAgain);
    }
    return resultsView;
}

FixView *MainWindow::getFixView()
{
    if (!fixView) {
        fixView = new FixView(session, this);
        views->addWidget(fixView);
        connect(fixView, &FixView::stopped, this, &MainWindow::showStartView);
        connect(fixView, &FixView::fixAnother, this, &MainWindow::showStartView);
        connect(fixView, &FixView::continueStep, this, &MainWindow::musicLocationChosen);
    }
    return fixView;
}

PreferencesView *MainWindow::getPreferencesView()
{
    if (!preferencesView) {
        preferencesView = new PreferencesView(this);
        views->addWidget(preferencesView);
        connect(preferencesView, &PreferencesView::done, this, &MainWindow::goBack);
    }
    return preferencesView;
}

AboutView *MainWindow::getAboutView()
{
    if (!aboutView) {
        aboutView = new AboutView(this);
        views->addWidget(aboutView);
        connect(aboutView, &AboutView::done, this, &MainWindow::goBack);
    }
    return aboutView;
}

ViewWidget *MainWindow::currentView() const
{
    return history.isEmpty() ? nullptr : history.last();
}

void MainWindow::showView(ViewWidget *view)
{
    auto *old = qobject_cast<ViewWidget *>(views->currentWidget());
    // The old view dissolves into the new one: a picture of it lies on top
    // and fades.
    if (old && old != view && isVisible())
        Extra::fadeInWidget(views, views);
    if (old) {
        // Painting is held off while the views swap, then turned on again once the new view is
        // current.
        setUpdatesEnabled(false);
        old->disappear();
        // The hidden view is disabled, so its shortcuts and inputs no longer act.
        old->setEnabled(false);
    }
    if (views->indexOf(view) < 0)
        views->addWidget(view);
    view->setEnabled(true);
    // A unique connection, since the same view is shown many times.
    connect(view, &ViewWidget::titleChanged, this, &MainWindow::updateTitle, Qt::UniqueConnection);
    view->appear();
    views->setCurrentWidget(view);
    setUpdatesEnabled(true);

    QToolBar *toolBar = view->toolBar();
    if (toolBar != dockedToolBar) {
        if (dockedToolBar) {
            removeToolBar(dockedToolBar);
            // The tool bar leaving the window goes back under the view it was stored with, so it
            // lives on with that view.
            dockedToolBar->setParent(dockedToolBar->property("view").value<QWidget *>());
        }
        if (toolBar) {
            toolBar->setProperty("view", QVariant::fromValue<QWidget *>(view));
            toolBar->setFloatable(false);
            toolBar->setMovable(false);
            addToolBar(toolBar);
            toolBar->show();
        }
        dockedToolBar = toolBar;
    }

    // Going back appends too: with [start, worker, results], goBack drops results, takes worker,
    // and showView appends it again, giving [start, worker].
    history.append(view);
    updateTitle();
    aboutAction->setEnabled(view != aboutView);
}

void MainWindow::updateTitle()
{
    ViewWidget *view = currentView();
    const QString title = view ? view->title() : QString();
    // Example: a view titled "Results" shows "Results - " before the product name; an empty title
    // shows the product name alone.
    setWindowTitle(title.isEmpty() ? productName() : title + QStringLiteral(" - ") + productName());
}

void MainWindow::showStartView()
{
    session->releaseLock();
    showView(getStartView());
}

void MainWindow::showWorkerView()
{
    showView(getWorkerView());
    // Queued, so the run starts after the view has appeared.
    QTimer::singleShot(0, workerView, &WorkerView::start);
}

void MainWindow::lookUpAgain()
{
    showView(getWorkerView());
    QTimer::singleShot(0, workerView, &WorkerView::lookUpAgain);
}

void MainWindow::showResultsView()
{
    showView(getResultsView());
}

void MainWindow::showFixView()
{
    showView(getFixView());
    // The view has settled in before the first file changes.
    QTimer::singleShot(500, fixView, &FixView::start);
}

void MainWindow::undoChanges(const QString &journal)
{
    showView(getFixView());
    // The journal is captured by value; with fixView as the timer's context the call is dropped if
    // that view is destroyed first.
    QTimer::singleShot(500, fixView, [view = fixView, journal] { view->startUndo(journal); });
}

void MainWindow::showPreferencesView()
{
    // Showing the current view again would append it to the history a second time; the null check
    // stops a missing view from matching an empty history.
    if (currentView() == preferencesView && preferencesView)
        return;
    showView(getPreferencesView());
}

void MainWindow::about()
{
    if (currentView() == aboutView && aboutView)
        return;
    showView(getAboutView());
}

void MainWindow::goBack()
{
    // With one entry or none there is nothing to go back to.
    if (history.size() < 2)
        return;
    history.removeLast();
    ViewWidget *previous = history.takeLast();
    showView(previous);
}

void MainWindow::musicLocationChosen()
{
    showWorkerView();
}

void MainWindow::lazyInit()
{
    // The services ask that every client names itself. A client in use is not
    // to be changed, so only once.
    const QByteArray agent = HttpUtils::userAgent().toUtf8();
    Http &http = Http::instance();
    if (http.getRequestHeaders().value(QByteArrayLiteral("User-Agent")) != agent)
        http.addRequestHeader(QByteArrayLiteral("User-Agent"), agent);
    // Recorded so views can read back, through FontUtils, the font of the central area.
    FontUtils::setContentFont(views->font());
    const QStringList arguments = QCoreApplication::arguments();
    // Only the first argument after the program's name is used.
    if (arguments.size() >= 2)
        messageReceived(arguments.at(1));
}

void MainWindow::messageReceived(const QString &message)
{
    // Anything starting with "--" prints the help and is never taken as a path.
    if (message.startsWith(QLatin1String("--"))) {
        CommandLine::printHelp();
        return;
    }
    // A run already under way, or under review, is never replaced unasked.
    if (!startView || currentView() != startView)
        return;
    // A ".txt" path is taken as a file list without further checks; any other existing directory
    // becomes a folder run; anything else is ignored.
    if (message.endsWith(QLatin1String(".txt"))) {
        session->setSource(RunSource::fileList(message));
    } else if (!message.isEmpty() && QFileInfo(message).isDir()) {
        session->setSource(RunSource::folder(message));
    } else {
        return;
    }
    // The start view is disabled so it cannot start a second run while the worker view comes up.
    startView->setEnabled(false);
    showWorkerView();
    raise();
    activateWindow();
}

bool MainWindow::isWritingFiles() const
{
    // The fixer may still finish its file after its view was left.
    if (fixView && fixView->isWritingFiles())
        return true;
    const ViewWidget *view = currentView();
    return view && view->isWritingFiles();
}

bool MainWindow::mayBeLeft() const
{
    // Leaving the run or the review loses what it found and the user's
    // edits: the user says whether.
    if (workerView && currentView() == workerView)
        return workerView->stopDialog(true);
    // True unless the results view is current and the user declines its dialog.
    return !resultsView || currentView() != resultsView || resultsView->goBackDialog(true);
}

bool MainWindow::mayQuitNow()
{
    // A quit already waiting for a file answers no again, so the message and the connection are
    // not made twice.
    if (quitPending)
        return false;
    if (isWritingFiles()) {
        quitAfterWriting();
        return false;
    }
    return mayBeLeft();
}

void MainWindow::quit()
{
    if (mayQuitNow())
        finishQuit();
}

void MainWindow::quitAfterWriting()
{
    // A file cut off half way would be lost: the one in hand is finished
    // first, and nothing after it is begun.
    FixView *writer =
        fixView && fixView->isWritingFiles() ? fixView : qobject_cast<FixView *>(currentView());
    if (!writer)
        return;
    quitPending = true;
    showErrorMessage(
        tr("%1 will quit as soon as the file it is writing is saved.").arg(productName()));
    // The view says it stopped once the file in hand is whole.
    connect(writer, &FixView::stopped, this, &MainWindow::finishQuit, Qt::UniqueConnection);
    writer->stop();
}

void MainWindow::finishQuit()
{
    quitPending = false;
    saveSettings();
    // Set before close(), so closeEvent accepts without asking again or saving the settings a
    // second time.
    quitting = true;
    close();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program here.
    if (!quitting && !mayQuitNow()) {
        event->ignore();
        return;
    }
    if (!quitting)
        saveSettings();
    event->accept();
}

void MainWindow::noMusicFound()
{
    // A report arriving after the worker view was left is ignored.
    if (!workerView || currentView() != workerView)
        return;
    const RunSource source = session->getSource();
    QString place = source.isAppleMusic() ? tr("the Apple Music library")
                                          : QDir::toNativeSeparators(source.musicLocation());
    // A file-list run has no music location, so the list file's path names the place.
    if (place.isEmpty())
        place = QDir::toNativeSeparators(source.fileListPath());
    workerView->stop();
    if (currentView() != startView)
        showStartView();
    QString message = tr("%1 couldn't find any music files in %2").arg(productName(), place);
    if (!lastRunError.isEmpty())
        message += QStringLiteral("\n\n") + lastRunError;
    showErrorMessage(message);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A folder dropped on the program's icon, where the desktop sends one.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::FileOpen) {
        messageReceived(static_cast<QFileOpenEvent *>(event)->file());
        // Returning true consumes the event.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::restore()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::reportIssue()
{
    QDesktopServices::openUrl(QUrl(Configuration::getWebsiteUrl() + QStringLiteral("/support/")));
}

void MainWindow::visitSite()
{
    QDesktopServices::openUrl(QUrl(Configuration::getWebsiteUrl()));
}

void MainWindow::restoreSettings()
{
    const QByteArray geometry = QSettings().value(QLatin1String(geometryKey)).toByteArray();
    // When nothing is stored or restoring fails, the window gets 900 by 680, centred on the
    // primary screen.
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        return;
    resize(900, 680);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::saveSettings()
{
    QSettings().setValue(QLatin1String(geometryKey), saveGeometry());
}

QMessageBox *MainWindow::showErrorMessage(const QString &message)
{
    auto *box = new QMessageBox(this);
    // Deleted on close and shown without blocking; the returned box stays usable only until the
    // user closes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowTitle(productName());
    box->setIconPixmap(IconUtils::appIcon().pixmap(64, 64));
    box->setText(message);
    box->setStandardButtons(QMessageBox::Ok);
    box->show();
    return box;
}

bool MainWindow::isOnline()
{
    // Loops until an interface is up or the user picks anything but Retry; each Retry checks
    // again.
    while (!networkIsUp()) {
        QMessageBox box(this);
        box.setWindowTitle(productName());
        box.setIconPixmap(IconUtils::appIcon().pixmap(64, 64));
        box.setText(tr("Unable to connect to the Internet"));
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Retry);
        if (box.exec() != QMessageBox::Retry)
            return false;
    }
    return true;
}
