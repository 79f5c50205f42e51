#pragma once

#include "app/runsession.h"
#include "ui/viewwidget.h"

class PieChart;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolBar;

// Shown while the session writes the accepted changes: the progress, the tracks by status, and at
// the end what was fixed and removed, with the way on to the next step of a large library.
class FixView : public ViewWidget
{
    Q_OBJECT

public:
    explicit FixView(RunSession *session, QWidget *parent = nullptr);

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
    QProgressBar *getProgressBar() const { return progressBar; }
    PieChart *getPieChart() const { return pieChart; }
    bool isDone() const { return done; }

signals:
    void stopped();
    void continueStep();

public slots:
    void start();
    void stop();
    void finish(const RunSession::ApplySummary &summary);
    void setProgress(int percent);
    void updatePie();
    void updatingITunes();
    void showRemovedFolder();

private slots:
    void applied(const RunSession::ApplySummary &summary);

private:
    void setTitle(const QString &text);

    QAction *backAction = nullptr;
    RunSession *session;
    PieChart *pieChart = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *continueButton = nullptr;
    QToolBar *bar = nullptr;
    // The window starts the run a moment after showing the view: a start
    // asked for once the view was left again is void.
    bool shown = false;
    // A run asked for while the last one's thread still ends.
    bool startPending = false;
    // The view says it stopped once the file in hand is written.
    bool stopPending = false;
    bool done = false;
};
