#pragma once

#include "app/runsession.h"
#include "ui/viewwidget.h"

class PieChart;
class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QToolBar;

// Shown while the session writes the accepted changes: the progress, the tracks by status, and at
// the end what was fixed and moved away, every file that could not be written with its reason,
// and the ways on: the next step of a large library, the folder, another folder, or taking the
// changes back. Taking back the changes of an apply (these, or earlier ones chosen at the start)
// shows here the same way.
class FixView : public ViewWidget
{
    Q_OBJECT

public:
    explicit FixView(RunSession *session, QWidget *parent = nullptr);

    QString title() override;
    QToolBar *toolBar() override { return bar; }
    void appear() override;
    void disappear() override;

    // True from the start of a run until its thread has ended: a stopped run
    // still finishes the file in hand.
    bool isWorking() const;
    bool isWritingFiles() const override { return isWorking(); }

    // For tests and screenshots.
    QAction *getBackAction() const { return backAction; }
    QLabel *getTitleLabel() const { return titleLabel; }
    QLabel *getMessageLabel() const { return messageLabel; }
    QPushButton *getContinueButton() const { return continueButton; }
    QPushButton *getShowFolderButton() const { return showFolderButton; }
    QPushButton *getAnotherFolderButton() const { return anotherFolderButton; }
    QPushButton *getUndoButton() const { return undoButton; }
    bool isUndoing() const { return undoing; }
    QLabel *getFailureLabel() const { return failureLabel; }
    QListWidget *getFailureList() const { return failureList; }
    QProgressBar *getProgressBar() const { return progressBar; }
    PieChart *getPieChart() const { return pieChart; }
    bool isDone() const { return done; }

signals:
    void stopped();
    void continueStep();
    // The user is done here and wants to start over with other music.
    void fixAnother();

public slots:
    void start();
    void stop();
    void finish(const RunSession::ApplySummary &summary);
    // Takes back the changes of the apply that wrote the journal.
    void startUndo(const QString &journal);
    void finishUndo(const RunSession::UndoSummary &summary);
    // Asks first, then takes back the apply just shown.
    void confirmUndo();
    void setProgress(int percent);
    void updatePie();
    void updatingITunes();
    void showRemovedFolder();
    void showMusicFolder();
    // The full log entry of a file that could not be written.
    void openFailure(QListWidgetItem *item);

private slots:
    void applied(const RunSession::ApplySummary &summary);
    void undone(const RunSession::UndoSummary &summary);

private:
    // What the view was asked for while the last run ended (a stop, another
    // apply, an undo) now that it has; false when nothing was.
    bool takeUpPending();
    // The view as a run of either kind starts.
    void reset(const QString &title);
    // A summary's end: the message, the files left as they were, the ways on.
    void showEnd(const QString &title, const QString &message, const QString &plainMessage);
    void setTitle(const QString &text);
    void showFailures(const QString &label, const QVector<QPair<QString, QString>> &failures);

    QAction *backAction = nullptr;
    RunSession *session;
    PieChart *pieChart = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *continueButton = nullptr;
    QPushButton *showFolderButton = nullptr;
    QPushButton *anotherFolderButton = nullptr;
    QPushButton *undoButton = nullptr;
    QLabel *failureLabel = nullptr;
    QListWidget *failureList = nullptr;
    QToolBar *bar = nullptr;
    // The window starts the run a moment after showing the view: a start
    // asked for once the view was left again is void.
    bool shown = false;
    // A run asked for while the last one's thread still ends.
    bool startPending = false;
    // The view says it stopped once the file in hand is written.
    bool stopPending = false;
    bool done = false;
    // The view shows an undo, not an apply.
    bool undoing = false;
    // The journal of the apply shown, which "Undo These Changes" takes back.
    QString appliedJournal;
    // The journal an undo asked for while the last run's thread still ends.
    QString pendingUndo;
    // The music folder of the changes an undo takes back.
    QString undoFolder;
};
