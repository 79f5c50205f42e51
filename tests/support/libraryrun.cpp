/*
 * Drives a RunSession in tests: the constructor hands it the source, runWorker starts it and waits
 * for its signals, and runFixer applies and keeps the summary. The lookups return null or an empty
 * hash while the session has no run.
 */
#include "support/libraryrun.h"

#include "model/album.h"
#include "model/run.h"
#include "model/track.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSignalSpy>
#include <QTest>

LibraryRun::LibraryRun(const RunSource &source)
{
    session.setSource(source);
}

bool LibraryRun::runWorker()
{
    // The spies exist before start(), so signals emitted during start() itself are caught.
    QSignalSpy checked(&session, &RunSession::checked);
    QSignalSpy errors(&session, &RunSession::error);
    QSignalSpy fatal(&session, &RunSession::fatal);
    QSignalSpy ended(&session, &RunSession::workerEnded);
    session.start();
    // A fatal signal during start() fails at once; otherwise it waits up to 180 s for workerEnded.
    if (!fatal.isEmpty() || !ended.wait(180000)) {
        qWarning() << "The worker did not end" << fatal;
        return false;
    }
    // The status moves the run hears of through queued calls.
    QCoreApplication::processEvents();
    if (!errors.isEmpty()) {
        qWarning() << "The worker failed:" << errors.value(0).value(0).toString();
        return false;
    }
    // Success needs exactly one checked emission.
    return checked.count() == 1;
}

bool LibraryRun::runFixer()
{
    QSignalSpy applied(&session, &RunSession::applied);
    session.apply();
    if (!applied.wait(180000)) {
        qWarning() << "The fixer did not end";
        return false;
    }
    QCoreApplication::processEvents();
    // The summary comes from the first argument of the first applied emission; a stopped apply
    // returns false.
    summary = applied.value(0).value(0).value<RunSession::ApplySummary>();
    return !summary.stopped;
}

Album *LibraryRun::albumTitled(const QString &title) const
{
    if (!getRun())
        return nullptr;
    // The first album with the title wins if several share it.
    for (Album *album : getRun()->getAlbums()) {
        if (album->getTitle() == title)
            return album;
    }
    return nullptr;
}

QHash<QString, Track *> LibraryRun::tracksByPath() const
{
    QHash<QString, Track *> tracks;
    if (!getRun())
        return tracks;
    // With duplicate paths, the later track replaces the earlier one.
    for (Track *track : getRun()->getTracks())
        tracks.insert(track->getPath(), track);
    return tracks;
}
