#pragma once

#include "services/acoustid/chromaprint.h"

#include <QObject>
#include <QString>

class QProcess;
class QTimer;

// One run of fpcalc over one file that blocks no thread: start() launches the
// tool and returns, and the run says finished() exactly once, from the event
// loop of its thread, with what fpcalc printed (the DURATION= and
// FINGERPRINT= lines; whatever it did not print is left empty). fpcalc still
// prints both for a file shorter than it would like (with exit code 3), which
// is as good as any, so the exit code does not count. No fpcalc at all, one
// that cannot be started, and one still running after the time allowed (it
// is killed) give the empty result.
//
// Deleting a run that is still going kills fpcalc and waits for it to go,
// without a word: a stopped run leaves no process behind, running or not yet
// reaped.
class FpcalcRun : public QObject
{
    Q_OBJECT

public:
    explicit FpcalcRun(const QString &path, QObject *parent = nullptr);
    ~FpcalcRun() override;

    const QString &getPath() const { return path; }

    // timeoutMs: the longest fpcalc may take over the file.
    void start(int timeoutMs);

    // The lines fpcalc printed about one file: a later line of a kind replaces
    // an earlier one, other lines are ignored.
    static Chromaprint read(const QByteArray &output);

signals:
    void finished(const Chromaprint &chromaprint);

private:
    void processFinished();
    void timedOut();
    void finish(const Chromaprint &chromaprint);

    const QString path;
    QProcess *process = nullptr;
    QTimer *timer = nullptr;
    bool done = false;
};
