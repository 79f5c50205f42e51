#pragma once

#include "tagfile/saveresult.h"

#include <QString>

class TagChanges;

// Writes the changes into the file with TagLib, in this process, trusting it
// with the file: what the save helper runs for a guarded save (GuardedSave),
// and what a test compares against. Each of the file's tags gets what the
// save modifies and nothing else.
class TagWriter
{
public:
    static SaveResult write(const QString &path, const TagChanges &changes);

    TagWriter() = delete;
};
