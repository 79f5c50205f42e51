#pragma once

#include "ui/viewwidget.h"

#include <QStringList>
#include <QVector>

#include <functional>

class MessageBar;
class PieChart;
class QAction;
class QGridLayout;
class QLabel;
class QProgressBar;
class QThread;
class QToolBar;
class Queue;
class Run;
class RunSession;
class Worker;

// Shown while a run scans, reads and looks up, which the session drives: the
// overall progress with the time left, how many artists, albums and
// tracks are known, the tracks by status, and one bar per stage.
class WorkerView : public ViewWidget
{
    Q_OBJECT

public:
    explicit WorkerView(RunSession *session, QWidget *parent = nullptr);

    QString title() override;
    QToolBar *toolBar() override { return bar; }
    void appear() override { shown = true; }
    void disappear() override { shown = false; }

    // "1 minute", "3 hours"...: the time left as the message line tells it;
    // empty for 0 (not known, or paused).
    static QString etaText(uint seconds);

    // Called with each new worker before it moves to its thread, where a test
    // adds the stages it needs.
    void setWorkerSetup(const std::function<void(Worker *)> &setup);

    // The user's yes or no to stopping the run under way and losing what it
    // found; yes at once when nothing runs.
    bool stopDialog(bool quitting);

    // For tests and screenshots.
    Worker *getWorker() const;
    QThread *getWorkerThread();
    bool isRunning() const { return running; }
    bool isDone() const { return done; }
    PieChart *getPieChart() const { return pieChart; }
    QProgressBar *getProgressBar() const { return progressBar; }
    QString getMessageText() const;
    QString getCountText() const;
    MessageBar *getStepsBar() const { return stepsBar; }
    QAction *getPauseAction() const { return pauseAction; }
    QAction *getBackAction() const { return backAction; }
    // The titles of the stage rows, in order, and what a row says of its
    // stage: "Waiting", "Off" or how far it has got ("42%").
    QStringList getStageTitles() const;
    QString getStageState(const QString &title) const;

signals:
    void finished();
    void stopped();

public slots:
    void start();
    // Looks up the current run's tracks that were not identified again; the
    // view then follows that as it follows a run.
    void lookUpAgain();
    void stop();
    void togglePause(bool on);
    void setProgress(int percent);
    void setEta(uint seconds);
    void setMessage(const QString &message);
    void handleError(const QString &message);
    void workerFinished();
    void updatePie();
    void updateStepsMessage();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void showFatal(const QString &message);
    void runStarted(Run *run);

private:
    struct StageRow
    {
        QLabel *title = nullptr;
        QProgressBar *bar = nullptr;
        QLabel *state = nullptr;
    };

    void buildQueuePanel(const QVector<Queue *> &stages);
    StageRow addStageRow(QGridLayout *grid, const QString &title, bool off);
    // A stage that has started shows how far it has got; one that never had
    // work shows as done once it has finished.
    static void showStageProgress(const StageRow &row, int percent);
    static void showStageFinished(const StageRow &row);
    void refreshMessage();
    // The run has stopped moving without finishing: the bar stops looking
    // busy and there is nothing to pause.
    void showIdle();
    void refreshCounts();
    void reset();
    // Shows a run starting, by session->start() or session->lookUpAgain().
    void begin(void (RunSession::*startRun)());

    RunSession *session;
    MessageBar *stepsBar = nullptr;
    PieChart *pieChart = nullptr;
    QLabel *countLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QAction *pauseAction = nullptr;
    QAction *backAction = nullptr;
    QToolBar *bar = nullptr;
    QWidget *queuePanel = nullptr;
    QWidget *queueArea = nullptr;
    // The reading of the tags first; the widgets belong to the queue panel.
    QVector<StageRow> stageRows;
    QString message;
    QString eta;
    bool running = false;
    // A start asked for after the view was left (Back before the run began)
    // is void.
    bool shown = false;
    bool done = false;
};
