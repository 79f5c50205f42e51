#pragma once

#include "tagfile/saveresult.h"

#include <QString>

#include <functional>

class TagChanges;

namespace TagLib {
class FileRef;
}

// Saves tag changes without trusting TagLib with the user's file. TagLib loads
// some damaged files that play normally and then, saving them, loops while
// the file grows, takes gigabytes of memory, or reports success over a file
// whose audio it scrambled. So the save runs in a helper process under
// memory, file-size and time limits, into a hidden copy beside the file; the
// copy must read back with the new tags, the same audio properties and the
// same audio bytes before its bytes go into the original.
//
// The original is written in place, so it keeps its inode, and with it its
// hard links, owner, permissions and extended attributes. Only the blocks that
// differ are written, and they are first recorded in the journal of saves
// (SaveJournal) and flushed there: a save interrupted while it writes is
// completed at the next start, one interrupted before never touched the file.
// A full backup beside the file would cost a copy and a flush of the whole
// file on every save and still need a journal to be found after a crash.
class GuardedSave
{
public:
    // What a save must leave as it was.
    struct AudioShape
    {
        int seconds = 0;
        int sampleRate = 0;
        int channels = 0;
        // Whether the file has a tag family of its own, beyond TagLib's
        // generic view.
        bool family = false;
    };
    static AudioShape shapeOf(const TagLib::FileRef &ref);

    // What tells a file changed by another program: its size (-1 when it
    // cannot be asked) and the time of its last change, in nanoseconds.
    struct FileState
    {
        qint64 size = -1;
        qint64 modified = 0;
    };
    static FileState stateOf(const QString &path);
    // The same of a file already open.
    static FileState stateOf(int fd);

    // Why the saved copy, opened as music, does not read back with the
    // changes; empty when it does. The caller reads it as it reads any file,
    // which this layer cannot: it knows no record of a file.
    using ReadBack = std::function<QString(const TagLib::FileRef &copy, const QString &path)>;

    // Refused with why the file was left exactly as it was. read is the
    // state of the file the changes were made against, if known: a file
    // changed since it was read is not saved, and after a save it holds the
    // file as the save left it. growthLimit is the most the save may add to
    // the file; before is the shape of the file as it is now.
    static SaveResult save(const QString &path,
                           const TagChanges &changes,
                           FileState *read,
                           qint64 growthLimit,
                           const AudioShape &before,
                           const ReadBack &readBack);

    // Seconds a save may take before its helper is stopped; 0 restores the
    // default, which grows with the file's size.
    static void setTimeLimit(int seconds);
    // Stops the helper; the next save starts a new one.
    static void stopHelper();
    // The helper's process id, or 0 when none runs.
    static qint64 helperProcessId();

    // The helper program: beside the application, else the one of the build.
    static QString helperPath();

    GuardedSave() = delete;
};
