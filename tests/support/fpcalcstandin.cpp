/*
 * Stands in for fpcalc by writing a shell script named fpcalc into a temporary bin directory and
 * putting that directory first on PATH until the object is destroyed. Every script begins by
 * appending its first argument to calls.log, then runs a body that each mode setter writes over
 * the last one. The readers parse the log files the scripts leave in the same temporary directory.
 */
#include "support/fpcalcstandin.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

namespace {

// Wraps the text in single quotes for sh, turning each embedded quote into close, escaped quote,
// reopen: it's becomes 'it'\''s'.
QByteArray quoted(const QString &text)
{
    QByteArray bytes = QFile::encodeName(text);
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

} // namespace

FpcalcStandIn::FpcalcStandIn()
    : oldPath(qgetenv("PATH"))
    , real(realFpcalc())
{
    // PATH is left alone and valid stays false unless the temporary directory, the real fpcalc and
    // the bin directory all exist.
    if (!dir.isValid() || real.isEmpty() || !QDir().mkpath(dir.filePath(QStringLiteral("bin"))))
        return;
    if (!writeScript("exec " + quoted(real) + " \"$@\"\n"))
        return;
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ':' + oldPath);
    valid = true;
}

FpcalcStandIn::~FpcalcStandIn()
{
    qputenv("PATH", oldPath);
}

QString FpcalcStandIn::realFpcalc()
{
    // Looked up only on the first call; the constructor makes that call before it changes PATH.
    static const QString found = QStandardPaths::findExecutable(QStringLiteral("fpcalc"));
    return found;
}

bool FpcalcStandIn::isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "<pid> (<name>) <state> ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    // The last parenthesis is used because the name may itself contain ')'; the state letter sits
    // two bytes after it, past the space, and Z (zombie) or X (dead) count as not running.
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' &&
           line.at(close + 2) != 'X';
}

bool FpcalcStandIn::isGone(qint64 pid)
{
    // Signal 0 only checks that the process exists; EPERM means it exists, so only ESRCH counts as
    // gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool FpcalcStandIn::writeScript(const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("bin/fpcalc"));
    // QSaveFile writes to a temporary file and renames it on commit, so a run starting mid-rewrite
    // reads either the old script or the new one.
    QSaveFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> " +
                 quoted(dir.filePath(QStringLiteral("calls.log"))) + "\n" + body);
    if (!script.commit())
        return false;
    // Owner read, write and execute only.
    return QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void FpcalcStandIn::passThrough()
{
    writeScript("exec " + quoted(real) + " \"$@\"\n");
}

void FpcalcStandIn::passThroughSlowly(int ms, const QHash<QString, int> &msByFile)
{
    // Each run leaves a mark while it is under way and counts the marks when
    // it starts: of runs that overlap, the last to start sees them all.
    const QByteArray running = quoted(dir.filePath(QStringLiteral("running")));
    // $$ is the shell's own pid, so each run's mark is a distinct file.
    const QByteArray mark = running + "/$$";
    QByteArray body = "mkdir -p " + running + "\ntouch " + mark + "\nls " + running +
                      " | wc -l >> " + quoted(dir.filePath(QStringLiteral("atonce.log"))) +
                      "\ncase \"$1\" in\n";
    const auto seconds = [](int wait) {
        // For example, 1500 ms becomes "1.500".
        return QByteArray::number(wait / 1000.0, 'f', 3);
    };
    // Keys are quoted so they match $1 literally, and only when the caller passed exactly that
    // path.
    for (auto it = msByFile.cbegin(); it != msByFile.cend(); ++it)
        body += quoted(it.key()) + ") sleep " + seconds(it.value()) + " ;;\n";
    // The real fpcalc runs without exec, so the script lives on to remove its mark and pass on
    // fpcalc's exit status.
    body += "*) sleep " + seconds(ms) + " ;;\nesac\n" + quoted(real) +
            " \"$@\"\nstatus=$?\nrm -f " + mark + "\nexit $status\n";
    writeScript(body);
}

void FpcalcStandIn::setOutput(const QByteArray &standardOutput, int exitCode)
{
    // The bytes go into a file that the script cats, so they never need shell quoting.
    const QString outputPath = dir.filePath(QStringLiteral("output.txt"));
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    output.write(standardOutput);
    output.close();
    writeScript("cat " + quoted(outputPath) + "\nexit " + QByteArray::number(exitCode) + "\n");
}

void FpcalcStandIn::hang()
{
    // exec turns the shell into sleep under the same pid, so the noted pid is the sleeping
    // process.
    writeScript("echo $$ >> " + quoted(dir.filePath(QStringLiteral("pids.log"))) +
                "\nexec sleep 600\n");
}

QStringList FpcalcStandIn::calls() const
{
    QFile log(dir.filePath(QStringLiteral("calls.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            files << QFile::decodeName(line);
    }
    return files;
}

int FpcalcStandIn::mostAtOnce() const
{
    QFile log(dir.filePath(QStringLiteral("atonce.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int most = 0;
    // Empty or non-numeric lines give 0 from toInt and never raise the maximum.
    for (const QByteArray &line : log.readAll().split('\n'))
        most = qMax(most, line.trimmed().toInt());
    return most;
}

QList<qint64> FpcalcStandIn::hangingProcesses() const
{
    QFile log(dir.filePath(QStringLiteral("pids.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QList<qint64> pids;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}
