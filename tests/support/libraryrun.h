#pragma once

#include <QHash>
#include <QString>

class Album;
class Track;

// The two halves of a run as the window makes them, each on a thread of its
// own: the worker over the core's music location, then the fixer over what
// the review left ready.
class LibraryRun
{
public:
    // False after a warning when the worker reported an error or never ended.
    static bool runWorker();
    static bool runFixer();

    // The core's album of that title, or none.
    static Album *albumTitled(const QString &title);
    // The core's tracks by file path.
    static QHash<QString, Track *> tracksByPath();

    LibraryRun() = delete;
};
