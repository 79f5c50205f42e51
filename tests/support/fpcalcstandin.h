#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Puts a stand-in fpcalc first on the PATH for as long as the object lives and
// restores the PATH afterwards. Every call is noted (the file it was given),
// and the stand-in does one of four things:
//   - by default it runs the real fpcalc, so the answers are real;
//   - passThroughSlowly(): waits first, then runs the real fpcalc, and notes
//     how many runs are under way when it starts;
//   - setOutput(): prints the given text and exits with the given code;
//   - hang(): notes its process id and sleeps for ten minutes, as fpcalc stuck
//     on a file would.
class FpcalcStandIn
{
public:
    FpcalcStandIn();
    ~FpcalcStandIn();

    FpcalcStandIn(const FpcalcStandIn &) = delete;
    FpcalcStandIn &operator=(const FpcalcStandIn &) = delete;

    bool isValid() const { return valid; }

    void passThrough();
    // Each run waits the file's own time in msByFile, else ms.
    void passThroughSlowly(int ms, const QHash<QString, int> &msByFile = {});
    void setOutput(const QByteArray &standardOutput, int exitCode = 0);
    void hang();

    // The files it was asked about, in order.
    QStringList calls() const;
    // The process ids noted by hang().
    QList<qint64> hangingProcesses() const;
    // The most runs of passThroughSlowly() under way at once.
    int mostAtOnce() const;

    // The real fpcalc, found on the PATH as it was before any stand-in.
    static QString realFpcalc();
    // Whether a process with that id is alive (a zombie is not).
    static bool isRunning(qint64 pid);
    // Whether no process has that id, not even a zombie nobody has waited for.
    static bool isGone(qint64 pid);

private:
    bool writeScript(const QByteArray &body);

    QTemporaryDir dir;
    QByteArray oldPath;
    QString real;
    bool valid = false;
};
