#pragma once

#include "app/runsession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

class Log;
class QCoreApplication;
class QSocketNotifier;

// A run from a shell, without a window: `--check` runs the whole pipeline over
// a folder or a file list and prints what it would change; `--apply` then
// writes those changes as "Apply Changes" would with everything checked;
// `--undo` takes the last apply back and `--undo-list` lists the applies kept.
// Progress, warnings and errors go to standard error, the report to standard
// output, so the report can be piped on.
class HeadlessRun : public QObject
{
    Q_OBJECT

public:
    enum Mode { Check, Apply, UndoLast, UndoList };
    enum ExitCode {
        Finished = 0,
        UsageError = 1,
        CannotRun = 2,
        Interrupted = 130, // SIGINT
        Terminated = 143   // SIGTERM
    };

    struct Request
    {
        Mode mode = Check;
        bool json = false;
        QString path;
        QVector<QPair<QString, bool>> overrides;
        // The journal --undo takes back; empty for the newest.
        QString journal;
    };

    // True when the arguments ask for a run without a window; main() must then
    // not create a graphical application.
    static bool isHeadless(int argc, char **argv);
    // Parses the arguments after the program name. Returns false with the
    // reason in error for a usage error.
    static bool parse(const QStringList &arguments, Request *request, QString *error);
    // The whole headless program, given the application object: parses the
    // arguments, runs and returns the exit status.
    static int exec(QCoreApplication &app);

    explicit HeadlessRun(const Request &request, QObject *parent = nullptr);
    ~HeadlessRun() override;

    // Starts the run; the application's event loop then ends with the exit
    // status once the run has ended.
    void start();
    int getExitCode() const { return exitCode; }

private slots:
    void handleSignal();
    void workerFinished();
    void workerFatal(const QString &message);
    void noMusic();
    void threadFinished();
    void applied(const RunSession::ApplySummary &summary);
    void undone(const RunSession::UndoSummary &summary);
    void logAdded(Log *log);

private:
    void catchSignals();
    void fail(int code, const QString &message);
    void warn(const QString &message);
    void showProgress(bool force = false);
    void endProgressLine();
    void printReport();
    // The kept journals, one a line, newest first.
    static int listJournals();
    void startUndo();
    void startFixer();
    void quit();

    Request request;
    int exitCode = Finished;
    RunSession *session = nullptr;
    QSocketNotifier *signalNotifier = nullptr;
    bool workerDone = false;
    bool stopping = false;
    bool ending = false;

    bool terminal = false;
    bool progressLineOpen = false;
    QElapsedTimer sinceLine;
    QString stage;
    int percent = 0;
    uint secondsLeft = 0;
    QString lastPrinted;
    QSet<QString> warned;
};
