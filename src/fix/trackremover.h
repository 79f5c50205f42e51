#pragma once

#include <QSet>
#include <QString>
#include <QVector>

class ChangeJournal;
class Folder;
class LogLevel;
class QObject;
class Run;
class Track;

// Moves duplicate tracks out of the library into the removed-tracks folder in
// the home directory, keeping their paths relative to the music folder, so the
// user can look at them and put them back. A folder whose every music file is
// a duplicate of this run moves whole; otherwise files move one by one.
//
// Nothing is ever overwritten or deleted: a destination that exists, or one
// that would lie outside the removed-tracks folder, is refused and the file
// stays where it is. A file that stays ends "Error Fixing" with the reason in
// words as its message, and an error in the run's log.
class TrackRemover
{
public:
    // Moves the run's duplicates, under its music folder's tree, and logs
    // into it.
    explicit TrackRemover(Run *run);

    // Records each move in the journal before it is made and once it is; a
    // move the journal cannot record is not made. Without a journal, a
    // non-empty missing is why no move is made.
    void setJournal(ChangeJournal *journal, const QString &missing);
    // Why a change is not made when its record cannot be written.
    static QString journalFailure(const QString &why);

    // The tracks to move, filled by the caller; not owned.
    QVector<Track *> tracks;

    void removeTracks();
    // Moves the folder whole when it and everything below it are duplicates,
    // else looks at its child folders.
    void processFolder(Folder *folder);

    static QString removedTracksFolder();

    // Moves source to destination without ever replacing what is there; across
    // file systems a file is copied, flushed and only then removed. False with
    // the reason in error, in words.
    static bool
    moveWithoutReplacing(const QString &source, const QString &destination, QString *error);

private:
    void log(const QString &message, const LogLevel &level, QObject *object = nullptr) const;
    bool isWhollyDuplicate(const Folder *folder) const;
    // The folder tree holds only what this run read: a folder may also hold
    // music of other steps or files never listed, which must stay.
    bool holdsOnlyDuplicatesOnDisk(const Folder *folder) const;
    static void collectDuplicatePaths(const Folder *folder, QSet<QString> &paths);
    // Every track in and below the folder whose file went with it.
    void markMoved(Folder *folder);
    // The destination for a path relative to the removed-tracks folder, made
    // with its parent folders; empty, with the reason in error, when it would
    // leave the removed-tracks folder or cannot be made.
    static QString prepareDestination(const QString &relative, QString *error);
    void moveTrack(Track *track);
    // Moves source to destination, recorded in the journal.
    bool move(const QString &source, const QString &destination, bool folder, QString *error);

    Run *run;
    ChangeJournal *journal = nullptr;
    QString missingJournal;
};
