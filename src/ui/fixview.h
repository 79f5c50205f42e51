#pragma once

#include "ui/viewwidget.h"

class Fixer;
class PieChart;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QToolBar;

// Shown while the accepted changes are written: the fixer on a thread of its
// own, its progress, the tracks by status, and at the end what was fixed and
// removed, with the way on to the next step of a large library.
class FixView : public ViewWidget
{
    Q_OBJECT

public:
    explicit FixView(QWidget *parent = nullptr);
    ~FixView() override;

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
    void finish();
    void setProgress(int percent);
    void updatePie();
    void updatingITunes();
    void showRemovedFolder();

private slots:
    void threadEnded();

private:
    void startFixer();
    void setTitle(const QString &text);

    QAction *backAction = nullptr;
    // Owned by the view; it lives on the thread, and both go once the thread
    // has ended, never while a file is being written.
    Fixer *fixer = nullptr;
    QThread *thread = nullptr;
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
