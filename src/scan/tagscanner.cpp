#include "scan/tagscanner.h"

#include "model/tags.h"
#include "model/track.h"
#include "tags/format.h"
#include "tags/formatfactory.h"

#include <QDebug>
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
    auto *track = new Track();
    if (info.exists()) {
        Tags *tags = FormatFactory::formatForFilename(path)->load(path);
        if (!tags) {
            // Not music after all: skipped without a word, and not counted.
            delete track;
            scheduleNext();
            return;
        }
        track->setTags(tags);
    } else {
        auto *tags = new Tags();
        tags->path = info.filePath().isEmpty() ? QString() : path;
        track->setTags(tags);
        track->setStatus(TrackStatus::Missing);
    }

    ++trackCount;
    emit trackAdded(track);

    if (!paused)
        scheduleNext();
}
