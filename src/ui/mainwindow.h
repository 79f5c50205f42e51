#pragma once

#include <QHash>
#include <QMainWindow>
#include <QVector>

class AboutView;
class FixView;
class PreferencesView;
class QAction;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QToolBar;
class ResultsView;
class RunSession;
class StartView;
class ViewWidget;
class WorkerView;

// The single top-level window: one view at a time, a history for "Back", the
// application's actions and menus. A folder or a file list, from the command
// line or from a later launch, starts a run here.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static MainWindow *instance();

    QAction *getAction(const char *name) const;
    QMenu *getMenu(const char *name) const;
    void addNamedAction(const QByteArray &name, QAction *action);
    // Adds the shortcut to the tool tip, so hovering teaches it.
    static void setupAction(QAction *action);

    // A modal box with the message; it does not hold up the event loop. The
    // box deletes itself when closed.
    QMessageBox *showErrorMessage(const QString &message);
    // True when a network is up; otherwise asks the user to retry or give up.
    bool isOnline();

    // Makes the view current and appends it to the history.
    void showView(ViewWidget *view);
    ViewWidget *currentView() const;
    RunSession *getSession() const { return session; }
    const QVector<ViewWidget *> &getHistory() const { return history; }

    // Views are made on first use.
    StartView *getStartView();
    WorkerView *getWorkerView();
    ResultsView *getResultsView();
    FixView *getFixView();
    PreferencesView *getPreferencesView();
    AboutView *getAboutView();

public slots:
    void showStartView();
    void showWorkerView();
    // The processing view, looking up again what the review shows as not
    // identified; the review follows again.
    void lookUpAgain();
    void showResultsView();
    void showFixView();
    // The fix view, taking back the changes the journal kept.
    void undoChanges(const QString &journal);
    void showPreferencesView();
    void about();
    void goBack();
    void musicLocationChosen();
    void lazyInit();
    // The command-line argument, and every argument a later instance sends.
    void messageReceived(const QString &message);
    void quit();
    void restore();
    void reportIssue();
    void visitSite();
    // A source without music: back to the start, saying where nothing was found.
    void noMusicFound();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void restoreSettings();
    void saveSettings();
    // True while a file is being written: quitting then waits for it.
    bool isWritingFiles() const;
    // True unless a run or the review would be lost and the user would rather stay.
    bool mayBeLeft() const;
    // True when the program may end at once; otherwise it ends once the file
    // in hand is written, or not at all as the user chose.
    bool mayQuitNow();
    // Tells the user, stops the writing after the file in hand and quits then.
    void quitAfterWriting();
    void finishQuit();
    void updateTitle();

    QStackedWidget *views = nullptr;
    // Made before the views, which listen to it.
    RunSession *session = nullptr;
    QVector<ViewWidget *> history;
    StartView *startView = nullptr;
    WorkerView *workerView = nullptr;
    ResultsView *resultsView = nullptr;
    FixView *fixView = nullptr;
    PreferencesView *preferencesView = nullptr;
    AboutView *aboutView = nullptr;
    QHash<QByteArray, QAction *> actions;
    QHash<QByteArray, QMenu *> menus;
    QAction *quitAction = nullptr;
    QAction *aboutAction = nullptr;
    QToolBar *dockedToolBar = nullptr;
    bool quitting = false;
    // Quitting waits for the file being written.
    bool quitPending = false;
    QString lastRunError;
};
