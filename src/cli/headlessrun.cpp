#include "cli/headlessrun.h"

#include "app/commandline.h"
#include "app/core.h"
#include "app/runlock.h"
#include "app/runreport.h"
#include "app/worker.h"
#include "base/constants.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/option.h"
#include "fix/fixer.h"
#include "fix/trackremover.h"
#include "model/track.h"
#include "model/trackstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read by the event loop: the only things a
// handler may safely do are write a byte and return.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    Q_UNUSED(written)
}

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

bool HeadlessRun::isHeadless(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--check") == 0 || qstrcmp(argv[i], "--apply") == 0 ||
            qstrcmp(argv[i], "--json") == 0 || qstrcmp(argv[i], "--set") == 0)
            return true;
    }
    return false;
}

bool HeadlessRun::parse(const QStringList &arguments, Request *request, QString *error)
{
    bool modeGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--check") || argument == QLatin1String("--apply")) {
            const Mode mode = argument == QLatin1String("--check") ? Check : Apply;
            if (modeGiven && request->mode != mode) {
                *error = tr("--check and --apply cannot be used together");
                return false;
            }
            modeGiven = true;
            request->mode = mode;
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
                assignment = argument.mid(6);
            }
            const int equals = assignment.indexOf(QLatin1Char('='));
            const QString key = assignment.left(equals);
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
    if (!modeGiven) {
        *error = tr("--json and --set need --check or --apply");
        return false;
    }
    if (request->path.isEmpty()) {
        *error = tr("Give the folder or the .txt file list to work on");
        return false;
    }
    if (request->json && request->mode == Apply) {
        // Applying prints a summary, not the proposed changes.
        *error = tr("--json goes with --check");
        return false;
    }
    return true;
}

int HeadlessRun::main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(Constants::NAME));
    QCoreApplication::setOrganizationName(QLatin1String(Constants::ORG_NAME));
    QCoreApplication::setOrganizationDomain(QLatin1String(Constants::ORG_DOMAIN));
    QCoreApplication::setApplicationVersion(QLatin1String(Constants::VERSION));

    Request request;
    QString error;
    if (!parse(app.arguments().mid(1), &request, &error)) {
        writeTo(stderr, error + QLatin1Char('\n') + QLatin1Char('\n') + CommandLine::helpText());
        return UsageError;
    }

    HeadlessRun run(request);
    QTimer::singleShot(0, &run, &HeadlessRun::start);
    app.exec();
    return run.getExitCode();
}

HeadlessRun::HeadlessRun(const Request &request, QObject *parent)
    : QObject(parent)
    , request(request)
{
    terminal = ::isatty(::fileno(stderr)) == 1;
    thread.setObjectName(QStringLiteral("Worker thread"));
    connect(&thread, &QThread::finished, this, &HeadlessRun::threadFinished);
    fixerThread.setObjectName(QStringLiteral("Fixer thread"));
    connect(&fixerThread, &QThread::finished, this, &HeadlessRun::fixerThreadFinished);
}

HeadlessRun::~HeadlessRun()
{
    if (worker)
        QMetaObject::invokeMethod(worker, &Worker::stop, Qt::QueuedConnection);
    thread.quit();
    thread.wait();
    if (fixer)
        fixer->stop();
    fixerThread.quit();
    fixerThread.wait();
    Option::clearRunOverrides();
    if (signalNotifier) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
}

void HeadlessRun::start()
{
    const QFileInfo info(QDir::current().absoluteFilePath(request.path));
    const QString path = QDir::cleanPath(info.absoluteFilePath());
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

    static RunLock lock;
    if (!lock.isLocked() && !lock.tryLock()) {
        fail(CannotRun, lock.errorMessage());
        return;
    }

    for (const auto &override : qAsConst(request.overrides))
        Option::forKey(override.first)->setRunOverride(override.second);

    if (::pipe(signalPipe) == 0) {
        ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
        signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(signalNotifier, &QSocketNotifier::activated, this, &HeadlessRun::handleSignal);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    Core *core = Core::instance();
    if (list)
        core->setFileListPath(path);
    else
        core->setMusicLocation(path);
    connect(core, &Core::logAdded, this, &HeadlessRun::logAdded, Qt::QueuedConnection);

    worker = new Worker;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &Worker::start);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &Worker::message, this, [this](const QString &text) {
        stage = text;
        showProgress(true);
    });
    connect(worker, &Worker::progress, this, [this](int value) {
        percent = value;
        showProgress();
    });
    connect(worker, &Worker::etaChanged, this, [this](uint seconds) { secondsLeft = seconds; });
    connect(worker, &Worker::error, this, &HeadlessRun::warn);
    connect(worker, &Worker::fatal, this, &HeadlessRun::workerFatal);
    connect(worker, &Worker::noMusicFound, this, &HeadlessRun::noMusic);
    connect(worker, &Worker::finished, this, &HeadlessRun::workerFinished);
    connect(worker, &Worker::stepsReady, this, [this] {
        const Steps &steps = Core::instance()->getSteps();
        if (steps.getTotal() < 2)
            return;
        endProgressLine();
        writeTo(stderr,
                tr("%1 files: this run does step %2 of %3 (%4 after it)")
                        .arg(steps.getTotalFiles())
                        .arg(steps.getCurrent())
                        .arg(steps.getTotal())
                        .arg(steps.getTotal() - steps.getCurrent()) +
                    QLatin1Char('\n'));
    });
    sinceLine.start();
    thread.start();
}

void HeadlessRun::handleSignal()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) != 1)
        return;
    const int number = byte;
    if (exitCode == Finished)
        exitCode = number == SIGTERM ? Terminated : Interrupted;
    endProgressLine();
    if (stopping) {
        writeTo(stderr, tr("Stopping, please wait") + QLatin1Char('\n'));
        return;
    }
    stopping = true;
    writeTo(stderr, tr("Stopping") + QLatin1Char('\n'));
    if (fixer) {
        // The file in hand is saved to the end; no other is touched.
        fixer->stop();
        return;
    }
    if (worker)
        QMetaObject::invokeMethod(worker, &Worker::stop, Qt::QueuedConnection);
    else
        quit();
}

void HeadlessRun::workerFinished()
{
    workerDone = true;
    // The worker's thread ends after it has said so; the report waits for it so
    // that every stage has let go of the tracks.
}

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
    stage = tr("Applying changes");
    percent = 0;
    secondsLeft = 0;
    showProgress(true);
    fixer = new Fixer;
    fixer->moveToThread(&fixerThread);
    connect(&fixerThread, &QThread::finished, fixer, &QObject::deleteLater);
    connect(fixer, &Fixer::progress, this, [this](int value) {
        percent = value;
        showProgress();
    });
    connect(fixer, &Fixer::updatingITunes, this, [this] {
        stage = tr("Updating the library");
        showProgress(true);
    });
    connect(fixer, &Fixer::error, this, &HeadlessRun::warn);
    connect(fixer, &Fixer::finished, this, [this] { fixerDone = true; });
    // The fixer runs its whole list in one call, finished or stopped; its
    // thread ends with it.
    connect(&fixerThread, &QThread::started, fixer, [this] {
        fixer->start();
        fixerThread.quit();
    });
    fixerThread.start();
}

void HeadlessRun::fixerThreadFinished()
{
    endProgressLine();
    if (!fixerDone && exitCode == Finished)
        exitCode = CannotRun;
    printSummary();
    quit();
}

void HeadlessRun::printSummary()
{
    Core *core = Core::instance();
    QString text;
    const int fixed = core->countTracksWithStatus(TrackStatus::Fixed);
    const int failed = core->countTracksWithStatus(TrackStatus::ErrorFixing);
    const int removed = core->countTracksWithStatus(TrackStatus::Removed);
    text += tr("Fixed: %1").arg(fixed) + QLatin1Char('\n');
    text += tr("Duplicates moved: %1").arg(removed);
    if (removed > 0)
        text += tr(" (to %1)").arg(TrackRemover::removedTracksFolder());
    text += QLatin1Char('\n');
    text += tr("Errors: %1").arg(failed) + QLatin1Char('\n');
    for (Track *track : core->getTracksWithStatus(TrackStatus::ErrorFixing))
        text += QStringLiteral("  ") + core->relativePath(track->getPath()) +
                (track->getMessage().isEmpty() ? QString()
                                               : QStringLiteral(": ") + track->getMessage()) +
                QLatin1Char('\n');
    if (!fixerDone)
        text += tr("Stopped before every change was applied") + QLatin1Char('\n');
    else {
        const Steps &steps = core->getSteps();
        if (steps.getTotal() >= 2 && steps.getCurrent() < steps.getTotal())
            text += tr("Step %1 of %2 done; run again for the next one")
                        .arg(steps.getCurrent())
                        .arg(steps.getTotal()) +
                    QLatin1Char('\n');
    }
    writeTo(stdout, text);
}

void HeadlessRun::workerFatal(const QString &message)
{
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

void HeadlessRun::fail(int code, const QString &message)
{
    endProgressLine();
    if (!message.isEmpty())
        writeTo(stderr, tr("Error: %1").arg(message) + QLatin1Char('\n'));
    if (exitCode == Finished)
        exitCode = code;
    ending = true;
    if (worker && thread.isRunning())
        QMetaObject::invokeMethod(worker, &Worker::stop, Qt::QueuedConnection);
    else
        quit();
}

void HeadlessRun::warn(const QString &message)
{
    if (message.isEmpty() || warned.contains(message))
        return;
    warned.insert(message);
    endProgressLine();
    writeTo(stderr, tr("Warning: %1").arg(message) + QLatin1Char('\n'));
}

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

void HeadlessRun::showProgress(bool force)
{
    Core *core = Core::instance();
    const int files = core->getFiles().size();
    QStringList parts{stage};
    if (files > 0)
        parts << tr("%1 of %2 files").arg(core->getTracks().size()).arg(files);
    parts << QStringLiteral("%1%").arg(percent);
    const QString left = formatTimeLeft(secondsLeft);
    if (!left.isEmpty())
        parts << left;
    const QString line = parts.join(QStringLiteral(" \u00b7 "));
    if (terminal) {
        if (line == lastPrinted)
            return;
        lastPrinted = line;
        // Back to the start of the line, and clear what a longer line left.
        writeTo(stderr, QStringLiteral("\r\033[K") + line);
        progressLineOpen = true;
        return;
    }
    if (!force && sinceLine.elapsed() < secondsBetweenLines * 1000)
        return;
    if (line == lastPrinted)
        return;
    lastPrinted = line;
    sinceLine.restart();
    writeTo(stderr, line + QLatin1Char('\n'));
}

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
    const QJsonObject report = RunReport::build(Core::instance());
    if (request.json)
        writeTo(stdout, QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)));
    else
        writeTo(stdout, RunReport::toText(report));
}

void HeadlessRun::quit()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
