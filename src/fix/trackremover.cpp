#include "fix/trackremover.h"

#include "base/fileutils.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "model/folder.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "scan/directoryfilesource.h"
#include "tagfile/changejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TrackRemover", text);
}

bool isInside(const QString &path, const QString &root)
{
    return path.startsWith(root + QLatin1Char('/'));
}

// The removed-tracks folder as the user sees it in the file manager.
QString removedFolderName()
{
    return QDir(DirectoryFileSource::removedTracksFolder()).dirName();
}

// Why a move failed, for the user: the done view and the shell's report list
// it beside the file.
QString reasonInWords(int failure, const QString &source, const QString &destination)
{
    if (failure == EEXIST)
        return tr("%1 already holds a file of that name").arg(removedFolderName());
    if (failure == ENOENT && !QFileInfo::exists(source))
        return tr("the file is no longer there");
    if (failure == EACCES || failure == EPERM || failure == EROFS) {
        // Moving takes writing both where the file leaves and where it goes.
        if (!QFileInfo(QFileInfo(destination).absolutePath()).isWritable())
            return tr("%1 cannot be written").arg(removedFolderName());
        return tr("the file's folder cannot be written");
    }
    return tr("it cannot be moved (%1)").arg(QString::fromLocal8Bit(std::strerror(failure)));
}

// Copies without replacing (the destination is created exclusively), then
// flushes, so the source is removed only once its copy is on the disk.
bool copyAcrossFileSystems(const QString &source, const QString &destination, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    const QByteArray target = QFile::encodeName(destination);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && out.flush() && ::fsync(fd) == 0;
    if (!ok)
        *error = out.errorString().isEmpty() ? in.errorString() : out.errorString();
    out.close();
    ::close(fd);
    if (ok && QFileInfo(destination).size() == in.size()) {
        // Keep what the user set on the file.
        QFile::setPermissions(destination, in.permissions());
        in.close();
        if (QFile::remove(source))
            return true;
        *error = tr("the copy was made but the original could not be removed");
        QFile::remove(destination);
        return false;
    }
    ::unlink(target.constData());
    if (error->isEmpty())
        *error = tr("the copy is incomplete");
    return false;
}

} // namespace

TrackRemover::TrackRemover(Run *run)
    : run(run)
{
}

void TrackRemover::setJournal(ChangeJournal *journal, const QString &missing)
{
    this->journal = journal;
    missingJournal = missing;
}

QString TrackRemover::journalFailure(const QString &why)
{
    return tr("the undo journal cannot be written: %1").arg(why);
}

bool TrackRemover::move(const QString &source,
                        const QString &destination,
                        bool folder,
                        QString *error)
{
    if (!journal && !missingJournal.isEmpty()) {
        *error = missingJournal;
        return false;
    }
    if (journal && !journal->aboutToMove(source, destination, folder, error)) {
        *error = journalFailure(*error);
        return false;
    }
    if (!moveWithoutReplacing(source, destination, error))
        return false;
    QString why;
    if (journal && !journal->moved(&why))
        log(tr("The undo journal cannot record the move of %1: %2").arg(source, why),
            LogLevel::Warning);
    return true;
}

void TrackRemover::log(const QString &message, const LogLevel &level, QObject *object) const
{
    run->addLog(new Log(message, level, object));
}

QString TrackRemover::removedTracksFolder()
{
    return DirectoryFileSource::removedTracksFolder();
}

bool TrackRemover::moveWithoutReplacing(const QString &source,
                                        const QString &destination,
                                        QString *error)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    // A plain rename replaces a file that is already there; this one fails
    // instead, with no window between a check and the move.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int failure = errno;
    if (failure == EXDEV && QFileInfo(source).isFile() && !QFileInfo(source).isSymLink())
        return copyAcrossFileSystems(source, destination, error);
    *error = reasonInWords(failure, source, destination);
    return false;
}

QString TrackRemover::prepareDestination(const QString &relative, QString *error)
{
    const QString root = QDir::cleanPath(removedTracksFolder());
    const QString destination = QDir::cleanPath(root + QLatin1Char('/') + relative);
    // ".." in a path, or a line of a file list such as "../../etc", must not
    // take a file anywhere else.
    const QString leads = tr("its path would lead out of %1").arg(removedFolderName());
    if (!isInside(destination, root)) {
        *error = leads;
        return QString();
    }
    const QString parent = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(parent)) {
        *error = tr("%1 cannot be written").arg(removedFolderName());
        return QString();
    }
    // A symbolic link inside the removed-tracks folder could still lead out.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    if (canonicalRoot.isEmpty() ||
        (canonicalParent != canonicalRoot && !isInside(canonicalParent, canonicalRoot))) {
        *error = leads;
        return QString();
    }
    return destination;
}

void TrackRemover::removeTracks()
{
    if (tracks.isEmpty())
        return;
    processFolder(run->getRootFolder());
    const QVector<Track *> remaining = tracks;
    for (Track *track : remaining)
        moveTrack(track);
}

void TrackRemover::moveTrack(Track *track)
{
    // Moved with its folder meanwhile.
    if (track->getStatus() == TrackStatus::Removed)
        return;
    const QString source = track->getPath();
    QString error;
    const QString destination = prepareDestination(run->relativePath(source), &error);
    if (!destination.isEmpty() && move(source, destination, false, &error)) {
        track->setStatus(TrackStatus::Removed);
        return;
    }
    // Told as a failed save is: the reason beside the file in the apply's
    // summary, the whole story in the log.
    track->setMessage(error);
    log(tr("Cannot move %1 to %2: %3").arg(source, removedTracksFolder(), error),
        LogLevel::Error,
        track);
    track->setStatus(TrackStatus::ErrorFixing);
}

bool TrackRemover::isWhollyDuplicate(const Folder *folder) const
{
    for (const Track *track : folder->getTracks()) {
        if (track->getStatus() != TrackStatus::Duplicate)
            return false;
    }
    for (const Folder *child : folder->getChildren()) {
        if (!isWhollyDuplicate(child))
            return false;
    }
    return true;
}

void TrackRemover::collectDuplicatePaths(const Folder *folder, QSet<QString> &paths)
{
    for (const Track *track : folder->getTracks()) {
        const QString canonical = QFileInfo(track->getPath()).canonicalFilePath();
        if (!canonical.isEmpty())
            paths.insert(canonical);
    }
    for (const Folder *child : folder->getChildren())
        collectDuplicatePaths(child, paths);
}

bool TrackRemover::holdsOnlyDuplicatesOnDisk(const Folder *folder) const
{
    QSet<QString> duplicates;
    collectDuplicatePaths(folder, duplicates);
    const QString absolute = QFileInfo(folder->getAbsolutePath()).canonicalFilePath();
    if (duplicates.isEmpty() || absolute.isEmpty())
        return false;
    // A tree node that is not where its tracks lie (a track reached through a
    // link, or outside the music folder) is no folder to move.
    for (const QString &path : qAsConst(duplicates)) {
        if (!isInside(path, absolute))
            return false;
    }
    QDirIterator it(folder->getAbsolutePath(),
                    QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!DirectoryFileSource::mayBeMusic(info))
            continue;
        if (!duplicates.contains(info.canonicalFilePath()))
            return false;
    }
    return true;
}

void TrackRemover::markMoved(Folder *folder)
{
    for (Track *track : folder->getTracks()) {
        tracks.removeAll(track);
        track->setStatus(TrackStatus::Removed);
    }
    for (Folder *child : folder->getChildren())
        markMoved(child);
}

void TrackRemover::processFolder(Folder *folder)
{
    if (!folder)
        return;
    // The music folder itself never goes: the library would vanish with it.
    const bool root = folder->getParent() == nullptr;
    if (root || !isWhollyDuplicate(folder) || folder->isEmpty() ||
        !holdsOnlyDuplicatesOnDisk(folder)) {
        for (Folder *child : folder->getChildren())
            processFolder(child);
        return;
    }
    const QString source = folder->getAbsolutePath();
    QString error;
    const QString destination = prepareDestination(folder->getPath(), &error);
    if (!destination.isEmpty() && move(source, destination, true, &error)) {
        markMoved(folder);
        return;
    }
    log(tr("Cannot move %1 to %2: %3").arg(source, removedTracksFolder(), error),
        LogLevel::Warning);
    // Its files may still go one by one (a folder cannot move to another disk
    // in one step, a file can); whatever fails there says so per track.
}
