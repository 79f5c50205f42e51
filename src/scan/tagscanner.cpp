#include "scan/tagscanner.h"

#include "model/tags.h"
#include "model/track.h"
#include "tags/genericformat.h"
#include "tags/unreadablefile.h"

#include <QDebug>
#include <QDir>
#include <QMetaObject>

#include <atomic>

namespace {
// Workers and scanners may be made on different threads.
std::atomic<int> scannerCounter{0};
} // namespace

TagScanner::TagScanner(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("TagScanner") + QString::number(++scannerCounter));
}

void TagScanner::start()
{
    if (running) {
        qWarning() << "A scanning task is already running";
        return;
    }
    running = true;
    stopped = false;
    trackCount = 0;
    totalFiles = files.size();
    popFromQueue();
}

void TagScanner::stop()
{
    if (!running)
        return;
    running = false;
    stopped = true;
}

void TagScanner::pause()
{
    paused = true;
}

void TagScanner::resume()
{
    if (!paused)
        return;
    paused = false;
    if (!turnScheduled)
        popFromQueue();
}

void TagScanner::scheduleNext()
{
    turnScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            turnScheduled = false;
            // A pause that arrived between two files holds the next one.
            if (!paused)
                popFromQueue();
        },
        Qt::QueuedConnection);
}

void TagScanner::popFromQueue()
{
    if (stopped)
        return;
    if (files.isEmpty()) {
        running = false;
        emit finished(trackCount);
        return;
    }

    const QFileInfo info = files.takeFirst();
    emit progress((totalFiles - files.size()) * 100 / totalFiles);

    const QString path = info.absoluteFilePath();
    // Asked afresh: what the source saw when it listed the file may be long
    // out of date, and a file that went away since must show as missing.
    const QFileInfo current(path);
    Tags *tags = nullptr;
    QString unreadable;
    if (current.isFile()) {
        bool blank = false;
        tags = GenericFormat::load(path, &blank);
        if (blank) {
            emit skipped(tr("%1 holds only zero bytes (an unfinished download?), skipped")
                             .arg(QDir::toNativeSeparators(path)));
            scheduleNext();
            return;
        }
        if (!tags && QFileInfo(path).isFile()) {
            unreadable = UnreadableFile::reason(path);
            if (unreadable.isEmpty()) {
                // Neither named nor made as music: skipped without a word,
                // and not counted.
                scheduleNext();
                return;
            }
        }
    }
    auto *track = new Track();
    if (tags) {
        track->setTags(tags);
    } else if (!unreadable.isEmpty()) {
        // Music that cannot be read stays in the run, so the user learns
        // which files were left alone and why; nothing can be done for it.
        tags = new Tags();
        tags->path = path;
        track->setTags(tags);
        track->setStatus(TrackStatus::CannotFix);
        track->setMessage(unreadable);
        emit skipped(tr("%1 was not read (%2)").arg(QDir::toNativeSeparators(path), unreadable));
    } else {
        // Gone, or no longer a file, between listing and reading.
        tags = new Tags();
        tags->path = info.filePath().isEmpty() ? QString() : path;
        track->setTags(tags);
        track->setStatus(TrackStatus::Missing);
    }

    ++trackCount;
    emit trackAdded(track);

    if (!paused)
        scheduleNext();
}
