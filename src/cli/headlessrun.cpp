/*
 * Runs the program from a shell without a window. exec() parses the arguments into a Request and
 * answers --undo-list at once; any other mode gets a HeadlessRun that a zero-delay timer starts
 * inside the event loop. From there the run drives a RunSession through its signals: a check ends
 * in a report, an apply moves on to the fixer and a summary, and an undo ends in its own summary.
 * Every ending goes through quit(), and exec() then returns exitCode. exitCode keeps the first
 * code other than Finished that it is given. SIGINT and SIGTERM reach the loop through a pipe
 * watched by a QSocketNotifier.
 */
#include "cli/headlessrun.h"

#include "app/commandline.h"
#include "app/runreport.h"
#include "app/runsession.h"
#include "base/constants.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/option.h"
#include "fix/trackremover.h"
#include "model/run.h"
#include "scan/steps.h"
#include "tagfile/changejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Written by the signal handler, read by the event loop: the only things a
// handler may safely do are write a byte and return.
int signalPipe[2] = {-1, -1};

// Sends the signal number through the pipe as one byte, which is enough for SIGINT and SIGTERM;
// the result of write is discarded because a handler has nowhere to report it.
void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    Q_UNUSED(written)
}

// Flushes after every write, so progress on standard error and the report on standard output come
// out in the order they were written.
void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("HeadlessRun", text);
}

// Zero means no estimate: the empty result makes showProgress leave the part out. Minutes round
// up, so 61 s gives (61+59)/60 = 2 min; hours drop the remainder, so 3725 s gives 1 h and 125/60 =
// 2 min.
QString formatTimeLeft(uint seconds)
{
    if (seconds == 0)
        return QString();
    if (seconds < 60)
        return tr("%1 s left").arg(seconds);
    if (seconds < 3600)
        return tr("%1 min left").arg((seconds + 59) / 60);
    return tr("%1 h %2 min left").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

// How often a progress line is written when standard error is a file or a
// pipe, where an updating line would fill the log.
const int secondsBetweenLines = 5;

} // namespace

// Scans the raw argv before any application object exists, starting at 1 to skip the program name;
// one listed flag anywhere is enough, and a path on its own is not.
bool HeadlessRun::isHeadless(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--check") == 0 || qstrcmp(argv[i], "--apply") == 0 ||
            qstrcmp(argv[i], "--json") == 0 || qstrcmp(argv[i], "--set") == 0 ||
            qstrcmp(argv[i], "--undo") == 0 || qstrcmp(argv[i], "--undo-list") == 0)
            return true;
    }
    return false;
}

// One pass over the arguments; modeGiven records that a mode flag was seen, and the combinations
// are checked after the loop.
bool HeadlessRun::parse(const QStringList &arguments, Request *request, QString *error)
{
    bool modeGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--check") || argument == QLatin1String("--apply")) {
            const Mode mode = argument == QLatin1String("--check") ? Check : Apply;
            // Repeating a mode is allowed, so "--apply --apply" passes, while "--check --apply"
            // fails.
            if (modeGiven && request->mode != mode) {
                *error = tr("--check and --apply cannot be used together");
                return false;
            }
            modeGiven = true;
            request->mode = mode;
        } else if (argument == QLatin1String("--undo") ||
                   argument == QLatin1String("--undo-list")) {
            // Any mode flag seen before an undo flag is an error, even the same undo flag.
            if (modeGiven) {
                *error = tr("%1 goes alone").arg(argument);
                return false;
            }
            modeGiven = true;
            // After --undo, a next argument that does not start with '-' becomes the journal, so
            // "--undo abc" sets journal to "abc".
            request->mode = argument == QLatin1String("--undo") ? UndoLast : UndoList;
            // A journal named from the list.
            if (request->mode == UndoLast && i + 1 < arguments.size() &&
                !arguments.at(i + 1).startsWith(QLatin1Char('-')))
                request->journal = arguments.at(++i);
        } else if (argument == QLatin1String("--json")) {
            request->json = true;
        } else if (argument == QLatin1String("--set") ||
                   argument.startsWith(QLatin1String("--set="))) {
            QString assignment;
            if (argument == QLatin1String("--set")) {
                if (i + 1 >= arguments.size()) {
                    *error = tr("--set needs KEY=on or KEY=off");
                    return false;
                }
                assignment = arguments.at(++i);
            } else {
                // mid(6) drops the six characters of "--set=".
                assignment = argument.mid(6);
            }
            // Without '=', equals is -1, and left(-1) and mid(0) both return the whole text; the
            // error below then quotes the whole assignment, e.g. "foo" for "--set foo".
            const int equals = assignment.indexOf(QLatin1Char('='));
            const QString key = assignment.left(equals);
            // The value is lowercased, so "ON" and "Off" are accepted; the key must match exactly.
            const QString value = assignment.mid(equals + 1).toLower();
            bool known = false;
            for (const Option *option : Option::all())
                known = known || option->getKey() == key;
            if (equals < 0 || !known) {
                QStringList keys;
                for (const Option *option : Option::all())
                    keys << option->getKey();
                *error = tr("Unknown option \"%1\"; the options are: %2")
                             .arg(equals < 0 ? assignment : key, keys.join(QStringLiteral(", ")));
                return false;
            }
            if (value != QLatin1String("on") && value != QLatin1String("off")) {
                *error = tr("The value of %1 must be on or off, not \"%2\"").arg(key, value);
                return false;
            }
            // A key given twice is appended twice, in the order given.
            request->overrides.append(qMakePair(key, value == QLatin1String("on")));
        } else if (argument.startsWith(QLatin1String("-")) && argument.size() > 1) {
            *error = tr("Unknown argument %1").arg(argument);
            return false;
        } else if (request->path.isEmpty()) {
            request->path = argument;
        } else {
            *error = tr("Only one folder or file list can be given");
            return false;
        }
    }
    // A path alone never gets this far through isHeadless, so a missing mode means only --json or
    // --set was given.
    if (!modeGiven) {
        *error = tr("--json and --set need --check or --apply");
        return false;
    }
    // The undo modes take no path, --json or --set.
    if (request->mode == UndoLast || request->mode == UndoList) {
        if (!request->path.isEmpty() || request->json || !request->overrides.isEmpty()) {
            *error = tr("%1 goes alone")
                         .arg(request->mode == UndoLast ? QStringLiteral("--undo")
                                                        : QStringLiteral("--undo-list"));
            return false;
        }
        return true;
    }
    if (request->path.isEmpty()) {
        *error = tr("Give the folder or the .txt file list to work on");
        return false;
    }
    // Checking for --json with --apply only after the loop makes the error the same whatever the
    // argument order.
    if (request->json && request->mode == Apply) {
        // Applying prints a summary, not the proposed changes.
        *error = tr("--json goes with --check");
        return false;
    }
    return true;
}

// Returns UsageError (1) with the help text on standard error for a bad command line.
int HeadlessRun::exec(QCoreApplication &app)
{
    Request request;
    QString error;
    if (!parse(app.arguments().mid(1), &request, &error)) {
        writeTo(stderr, error + QLatin1Char('\n') + QLatin1Char('\n') + CommandLine::helpText());
        return UsageError;
    }

    // Listing needs no session or event loop.
    if (request.mode == UndoList)
        return listJournals();
    HeadlessRun run(request);
    // start runs only once the event loop is running, and the run outlives the loop, so its
    // destructor runs only after the loop has ended.
    QTimer::singleShot(0, &run, &HeadlessRun::start);
    QCoreApplication::exec();
    return run.getExitCode();
}

HeadlessRun::HeadlessRun(const Request &request, QObject *parent)
    : QObject(parent)
    , request(request)
{
    // Decides between redrawing one line in place and writing a full line every few seconds.
    terminal = ::isatty(::fileno(stderr)) == 1;
}

// The handlers go back to the default only when catchSignals got as far as creating the notifier.
HeadlessRun::~HeadlessRun()
{
    // The session stops and waits for its threads as it goes.
    delete session;
    // Runs in every case, including when start failed before it applied any override.
    Option::clearRunOverrides();
    if (signalNotifier) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
}

// Checks the path before it catches signals or makes a session, so a bad path ends with nothing
// started.
void HeadlessRun::start()
{
    if (request.mode == UndoLast) {
        startUndo();
        return;
    }
    const QFileInfo info(QDir::current().absoluteFilePath(request.path));
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    // The suffix test ignores case, so "list.TXT" is taken as a file list; anything else must be a
    // folder.
    const bool list =
        info.isFile() && info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
    if (!info.exists()) {
        fail(CannotRun, tr("%1 does not exist").arg(request.path));
        return;
    }
    if (!info.isDir() && !list) {
        fail(CannotRun, tr("%1 is neither a folder nor a .txt file list").arg(request.path));
        return;
    }

    // parse accepted only keys found in Option::all(). The overrides are set before the session
    // exists, so the whole run sees them.
    for (const auto &override : qAsConst(request.overrides))
        Option::forKey(override.first)->setRunOverride(override.second);

    catchSignals();
    session = new RunSession;
    session->setSource(list ? RunSource::fileList(path) : RunSource::folder(path));
    // Each run's log entries are queued, so they are handled on this object's thread.
    connect(session, &RunSession::runStarted, this, [this](Run *run) {
        connect(run, &Run::logAdded, this, &HeadlessRun::logAdded, Qt::QueuedConnection);
    });
    // A new stage message forces a line out even between timed lines.
    connect(session, &RunSession::message, this, [this](const QString &text) {
        stage = text;
        showProgress(true);
    });
    connect(session, &RunSession::progress, this, [this](int value) {
        percent = value;
        showProgress();
    });
    connect(
        session, &RunSession::etaChanged, this, [this](uint seconds) { secondsLeft = seconds; });
    connect(session, &RunSession::error, this, &HeadlessRun::warn);
    connect(session, &RunSession::fatal, this, &HeadlessRun::workerFatal);
    connect(session, &RunSession::noMusicFound, this, &HeadlessRun::noMusic);
    connect(session, &RunSession::checked, this, &HeadlessRun::workerFinished);
    connect(session, &RunSession::workerEnded, this, &HeadlessRun::threadFinished);
    // The step notice is written only when the work is split into two or more steps.
    connect(session, &RunSession::stepsReady, this, [this] {
        const Steps &steps = session->getSteps();
        if (steps.getTotal() < 2)
            return;
        endProgressLine();
        writeTo(stderr,
                tr("%n file(s): this run does step %1 of %2 (%3 after it)",
                   nullptr,
                   steps.getTotalFiles())
                        .arg(steps.getCurrent())
                        .arg(steps.getTotal())
                        .arg(steps.getTotal() - steps.getCurrent()) +
                    QLatin1Char('\n'));
    });
    connect(session, &RunSession::applyProgress, this, [this](int value) {
        percent = value;
        showProgress();
    });
    connect(session, &RunSession::updatingLibrary, this, [this] {
        stage = tr("Updating the library");
        showProgress(true);
    });
    connect(session, &RunSession::applied, this, &HeadlessRun::applied);
    // Starts the timer, so in file or pipe mode the first unforced line comes only after
    // secondsBetweenLines.
    sinceLine.start();
    session->start();
}

void HeadlessRun::catchSignals()
{
    // If the pipe cannot be made, the signals keep their default action and end the process.
    if (::pipe(signalPipe) != 0)
        return;
    ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
    // The notifier turns a byte on the pipe into a handleSignal call on the event loop's thread.
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier, &QSocketNotifier::activated, this, &HeadlessRun::handleSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that a signal interrupts resume rather than fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Only the first signal stops the session; a later one just asks the user to wait.
void HeadlessRun::handleSignal()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) != 1)
        return;
    const int number = byte;
    // A code that was already set is kept, so Ctrl+C after a failure still exits with CannotRun;
    // otherwise SIGTERM gives 143 and SIGINT 130.
    if (exitCode == Finished)
        exitCode = number == SIGTERM ? Terminated : Interrupted;
    endProgressLine();
    if (stopping) {
        writeTo(stderr, tr("Stopping, please wait") + QLatin1Char('\n'));
        return;
    }
    // stopping makes threadFinished quit without printing a report.
    stopping = true;
    writeTo(stderr, tr("Stopping") + QLatin1Char('\n'));
    // The file in hand is saved to the end; no other is touched.
    if (session && (session->isWorking() || session->isApplying() || session->isUndoing()))
        session->stop();
    else
        quit();
}

void HeadlessRun::workerFinished()
{
    workerDone = true;
    // The worker's thread ends after it has said so; the report waits for it so
    // that every stage has let go of the tracks.
}

// The session's worker thread has ended, and this picks what comes next. An ending that was asked
// for just quits; an end without the checked signal is a failure; an apply moves on to the fixer,
// and a check prints its report.
void HeadlessRun::threadFinished()
{
    endProgressLine();
    if (stopping || ending) {
        quit();
        return;
    }
    if (!workerDone) {
        fail(CannotRun, tr("The run ended before it finished"));
        return;
    }
    if (request.mode == Apply) {
        startFixer();
        return;
    }
    printReport();
    quit();
}

void HeadlessRun::startFixer()
{
    // Resets percent and secondsLeft so that apply progress starts from 0 without an estimate left
    // over from the check.
    stage = tr("Applying changes");
    percent = 0;
    secondsLeft = 0;
    showProgress(true);
    session->apply();
}

void HeadlessRun::applied(const RunSession::ApplySummary &summary)
{
    endProgressLine();
    // A signal's code set earlier is kept, so Ctrl+C during an apply still exits with 130.
    if (summary.stopped && exitCode == Finished)
        exitCode = CannotRun;
    QString text;
    text += tr("Fixed: %1").arg(summary.fixed) + QLatin1Char('\n');
    text += tr("Duplicates moved: %1").arg(summary.removed);
    if (summary.removed > 0)
        text += tr(" (to %1)").arg(TrackRemover::removedTracksFolder());
    text += QLatin1Char('\n');
    text += tr("Errors: %1").arg(summary.failures.size()) + QLatin1Char('\n');
    for (const auto &failure : summary.failures)
        text += QStringLiteral("  ") + failure.first +
                (failure.second.isEmpty() ? QString() : QStringLiteral(": ") + failure.second) +
                QLatin1Char('\n');
    if (summary.stopped)
        text += tr("Stopped before every change was applied") + QLatin1Char('\n');
    else if (summary.hasStepsLeft())
        text += tr("Step %1 of %2 done; run again for the next one")
                    .arg(summary.step)
                    .arg(summary.steps) +
                QLatin1Char('\n');
    writeTo(stdout, text);
    quit();
}

// With no journals the message goes to standard error and the exit code is still Finished.
int HeadlessRun::listJournals()
{
    const QVector<ChangeJournal::Info> journals = ChangeJournal::list();
    if (journals.isEmpty()) {
        writeTo(stderr, tr("There are no applied changes to undo") + QLatin1Char('\n'));
        return Finished;
    }
    QString text;
    for (const ChangeJournal::Info &info : journals) {
        QStringList parts{info.id,
                          info.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                          info.musicFolder,
                          tr("%n file(s) changed", nullptr, info.files) + QStringLiteral(", ") +
                              tr("%n duplicate(s) moved", nullptr, info.moves)};
        if (info.undone)
            parts << tr("undone");
        text += parts.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    writeTo(stdout, text);
    return Finished;
}

void HeadlessRun::startUndo()
{
    // Without an id, the last apply: the list is newest first. A journal named
    // is read alone; the others may hold hundreds of megabytes of covers.
    ChangeJournal::Info info;
    if (request.journal.isEmpty()) {
        const QVector<ChangeJournal::Info> journals = ChangeJournal::list();
        if (journals.isEmpty()) {
            fail(CannotRun, tr("There are no applied changes to undo"));
            return;
        }
        // The list is newest first, so the first entry is the last apply.
        info = journals.first();
    } else {
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(request.journal);
        if (!journal) {
            fail(CannotRun,
                 tr("There is no journal %1 to undo; --undo-list lists them").arg(request.journal));
            return;
        }
        info = journal->info();
    }
    catchSignals();
    session = new RunSession;
    connect(session, &RunSession::undoProgress, this, [this](int value) {
        percent = value;
        showProgress();
    });
    connect(session, &RunSession::fatal, this, &HeadlessRun::workerFatal);
    connect(session, &RunSession::undone, this, &HeadlessRun::undone);
    writeTo(stderr,
            tr("Undoing the changes applied to %1 on %2")
                    .arg(info.musicFolder,
                         info.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))) +
                QLatin1Char('\n'));
    stage = tr("Undoing changes");
    sinceLine.start();
    showProgress(true);
    // Only undoProgress, fatal and undone are connected, so undone is what ends an undo that does
    // not fail.
    session->undo(info.id);
}

void HeadlessRun::undone(const RunSession::UndoSummary &summary)
{
    endProgressLine();
    // As in applied, an earlier signal code wins over CannotRun.
    if (summary.stopped && exitCode == Finished)
        exitCode = CannotRun;
    // Each failure is written to standard error; standard output gets only the count.
    for (const auto &failure : summary.failures)
        writeTo(stderr,
                tr("Cannot undo %1: %2").arg(failure.first, failure.second) + QLatin1Char('\n'));
    QString text;
    text += tr("Restored: %1").arg(summary.restored) + QLatin1Char('\n');
    text += tr("Duplicates moved back: %1").arg(summary.movedBack) + QLatin1Char('\n');
    text += tr("Left alone: %1").arg(summary.failures.size()) + QLatin1Char('\n');
    if (summary.stopped)
        text += tr("Stopped before every change was undone") + QLatin1Char('\n');
    writeTo(stdout, text);
    quit();
}

void HeadlessRun::workerFatal(const QString &message)
{
    // Setting ending means that when the worker thread ends later, threadFinished quits instead of
    // reporting.
    ending = true;
    fail(CannotRun, message);
}

void HeadlessRun::noMusic()
{
    ending = true;
    fail(CannotRun,
         tr("%1 couldn't find any music files in %2")
             .arg(QLatin1String(Constants::NAME), request.path));
}

// Writes the message unless it is empty and keeps the first exit code set. A working session is
// stopped, and its thread ending then quits through threadFinished, since ending is set; otherwise
// the quit is queued at once.
void HeadlessRun::fail(int code, const QString &message)
{
    endProgressLine();
    if (!message.isEmpty())
        writeTo(stderr, tr("Error: %1").arg(message) + QLatin1Char('\n'));
    if (exitCode == Finished)
        exitCode = code;
    ending = true;
    if (session && session->isWorking())
        session->stop();
    else
        quit();
}

void HeadlessRun::warn(const QString &message)
{
    // Each distinct text is written once per run; logAdded's errors use the same set, so a text
    // written as a warning is not written again as an error.
    if (message.isEmpty() || warned.contains(message))
        return;
    warned.insert(message);
    endProgressLine();
    writeTo(stderr, tr("Warning: %1").arg(message) + QLatin1Char('\n'));
}

// Levels are compared by address, so only the Warning, Error and Fatal objects count; entries at
// any other level are ignored.
void HeadlessRun::logAdded(Log *log)
{
    if (!log || !log->level)
        return;
    if (log->level == &LogLevel::Warning)
        warn(log->message);
    else if (log->level == &LogLevel::Error || log->level == &LogLevel::Fatal) {
        if (warned.contains(log->message))
            return;
        warned.insert(log->message);
        endProgressLine();
        writeTo(stderr, tr("Error: %1").arg(log->message) + QLatin1Char('\n'));
    }
}

// Builds "stage · done of N files · percent · time left", leaving out the file part when the run
// has no files and the time part when there is no estimate.
void HeadlessRun::showProgress(bool force)
{
    const Run *run = session ? session->getRun() : nullptr;
    const int files = run ? run->getFiles().size() : 0;
    QStringList parts{stage};
    if (files > 0)
        parts << tr("%1 of %n file(s)", nullptr, files).arg(run->getTracks().size());
    parts << QStringLiteral("%1%").arg(percent);
    const QString left = formatTimeLeft(secondsLeft);
    if (!left.isEmpty())
        parts << left;
    const QString line = parts.join(QStringLiteral(" \u00b7 "));
    // On a terminal every change is redrawn at once and the timer is not used.
    if (terminal) {
        if (line == lastPrinted)
            return;
        lastPrinted = line;
        // Back to the start of the line, and clear what a longer line left.
        writeTo(stderr, QStringLiteral("\r\033[K") + line);
        progressLineOpen = true;
        return;
    }
    // In file or pipe mode an unforced update 2 s after the last line is dropped; a forced one
    // passes the timer, but a line the same as the last is still skipped.
    if (!force && sinceLine.elapsed() < secondsBetweenLines * 1000)
        return;
    if (line == lastPrinted)
        return;
    lastPrinted = line;
    sinceLine.restart();
    writeTo(stderr, line + QLatin1Char('\n'));
}

// Only terminal mode leaves a line open. The newline lets the next message start on a fresh line,
// and clearing lastPrinted lets the same progress be drawn again afterwards.
void HeadlessRun::endProgressLine()
{
    if (!progressLineOpen)
        return;
    progressLineOpen = false;
    lastPrinted.clear();
    writeTo(stderr, QStringLiteral("\n"));
}

void HeadlessRun::printReport()
{
    // Reads the run and steps from the session, so it needs the session that made the run.
    const QJsonObject report = RunReport::build(session->getRun(), session->getSteps());
    if (request.json)
        writeTo(stdout, QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)));
    else
        writeTo(stdout, RunReport::toText(report));
}

void HeadlessRun::quit()
{
    // The quit is queued, so it takes effect only after the slot that asked for it has returned.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
