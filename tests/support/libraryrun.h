#pragma once

#include "app/runsession.h"

#include <QHash>
#include <QString>

class Album;
class Run;
class Track;

// A run driven as the window and the shell drive one, through a session: the
// worker over the source, then the fixer over what the review left ready.
class LibraryRun
{
public:
    explicit LibraryRun(const RunSource &source);

    // False after a warning when the worker reported an error or never ended.
    bool runWorker();
    bool runFixer();

    RunSession &getSession() { return session; }
    Run *getRun() const { return session.getRun(); }
    const RunSession::ApplySummary &getSummary() const { return summary; }

    // The run's album of that title, or none.
    Album *albumTitled(const QString &title) const;
    // The run's tracks by file path.
    QHash<QString, Track *> tracksByPath() const;

private:
    RunSession session;
    RunSession::ApplySummary summary;
};
