#include "support/libraryrun.h"

#include "app/core.h"
#include "app/worker.h"
#include "fix/fixer.h"
#include "model/album.h"
#include "model/track.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

template <typename Object> bool runOnThread(Object *object, void (Object::*slot)(), QThread &thread)
{
    object->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, object, &QObject::deleteLater);
    QObject::connect(&thread, &QThread::started, object, slot);
    thread.start();
    // The thread may end before a spy would start listening: ask it.
    return QTest::qWaitFor([&thread] { return thread.isFinished(); }, 180000);
}

} // namespace

bool LibraryRun::runWorker()
{
    QThread thread;
    auto *worker = new Worker;
    QSignalSpy finished(worker, &Worker::finished);
    QSignalSpy errors(worker, &Worker::error);
    if (!runOnThread(worker, &Worker::start, thread)) {
        qWarning() << "The worker did not end";
        return false;
    }
    // The status moves the core hears of through queued calls.
    QCoreApplication::processEvents();
    if (!errors.isEmpty()) {
        qWarning() << "The worker failed:" << errors.value(0).value(0).toString();
        return false;
    }
    return finished.count() == 1;
}

bool LibraryRun::runFixer()
{
    QThread thread;
    thread.setObjectName(QStringLiteral("Fixer thread"));
    auto *fixer = new Fixer;
    QSignalSpy finished(fixer, &Fixer::finished);
    QObject::connect(
        &thread, &QThread::started, fixer, [&thread] { thread.quit(); }, Qt::QueuedConnection);
    if (!runOnThread(fixer, &Fixer::start, thread)) {
        qWarning() << "The fixer did not end";
        return false;
    }
    QCoreApplication::processEvents();
    return finished.count() == 1;
}

Album *LibraryRun::albumTitled(const QString &title)
{
    for (Album *album : Core::instance()->getAlbums()) {
        if (album->getTitle() == title)
            return album;
    }
    return nullptr;
}

QHash<QString, Track *> LibraryRun::tracksByPath()
{
    QHash<QString, Track *> tracks;
    for (Track *track : Core::instance()->getTracks())
        tracks.insert(track->getPath(), track);
    return tracks;
}
