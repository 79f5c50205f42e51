#include "services/acoustid/fpcalcrun.h"

#include "services/acoustid/acoustid.h"

#include <QDebug>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>

namespace {

// Long enough for a killed process to go even on a loaded machine; the kill
// itself cannot be refused.
const int reapMs = 5000;

} // namespace

FpcalcRun::FpcalcRun(const QString &path, QObject *parent)
    : QObject(parent)
    , path(path)
{
}

FpcalcRun::~FpcalcRun()
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // Nobody is waiting for the answer any more.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(reapMs);
}

void FpcalcRun::start(int timeoutMs)
{
    const QString program = AcoustID::fpcalcPath();
    if (program.isEmpty()) {
        qWarning() << "fpcalc"
                   << "not found beside the program nor on the PATH";
        // Answered from the event loop like every other run, never from within start().
        QMetaObject::invokeMethod(
            this, [this] { finish({}); }, Qt::QueuedConnection);
        return;
    }

    process = new QProcess(this);
    process->setProgram(program);
    // A file name starting with "-" would be taken for an option.
    process->setArguments({path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path});
    process->setStandardInputFile(QProcess::nullDevice());
    // fpcalc's complaints (every short file has one) are of no use here.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process,
            QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
            this,
            &FpcalcRun::processFinished);
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Every other error is followed by finished().
        if (error != QProcess::FailedToStart)
            return;
        qWarning() << "fpcalc" << process->errorString();
        finish({});
    });
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &FpcalcRun::timedOut);
    timer->start(timeoutMs);
    process->start(QIODevice::ReadOnly);
}

void FpcalcRun::processFinished()
{
    if (process->exitStatus() == QProcess::CrashExit)
        qWarning() << "fpcalc" << process->errorString() << "on" << path;
    finish(read(process->readAllStandardOutput()));
}

void FpcalcRun::timedOut()
{
    qWarning() << "fpcalc"
               << "still running after" << timer->interval() / 1000 << "s on" << path;
    // Whatever it printed before it got stuck is not to be trusted.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(reapMs);
    finish({});
}

void FpcalcRun::finish(const Chromaprint &chromaprint)
{
    if (done)
        return;
    done = true;
    if (timer)
        timer->stop();
    emit finished(chromaprint);
}

Chromaprint FpcalcRun::read(const QByteArray &output)
{
    Chromaprint result;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("DURATION=")) {
            bool ok = false;
            const int seconds = line.mid(9).trimmed().toInt(&ok);
            result.duration = ok ? seconds : 0;
        } else if (line.startsWith("FINGERPRINT=")) {
            result.fingerprint = line.mid(12).trimmed();
        }
    }
    return result;
}
