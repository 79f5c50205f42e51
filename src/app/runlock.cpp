#include "app/runlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

RunLock::RunLock()
    : file(path())
{
    // A run may last hours: the lock is never stale while its holder lives,
    // and one whose holder died is recognised by its process id.
    file.setStaleLockTime(0);
}

QString RunLock::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/run.lock");
}

bool RunLock::tryLock()
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    return file.tryLock(0);
}

void RunLock::unlock()
{
    file.unlock();
}

QString RunLock::errorMessage() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (file.error() == QLockFile::LockFailedError && file.getLockInfo(&pid, &host, &application))
        return QCoreApplication::translate("RunLock",
                                           "Another run is working (process %1); "
                                           "try again when it has ended")
            .arg(pid);
    return QCoreApplication::translate("RunLock", "Cannot create the run lock %1").arg(path());
}
