#pragma once

#include "tags/format.h"

namespace TagLib {
class FileRef;
}

// Reads and writes every file type TagLib knows: TagLib's generic view first,
// then the mapping of the file's own tag family for what that view lacks.
class GenericFormat : public Format
{
public:
    Tags *load(const QString &path) override;
    // Saves through a guarded helper process (GuardedSave).
    bool save(const QString &path, Fix *fix) override;
    QString lastError() const override;

    // Saves with TagLib in this process, trusting it with the file: for the
    // helper that runs the guarded saves, and to compare against.
    static bool saveInProcess(const QString &path, Fix *fix);

    // The record of a file already open, as load() makes it; none when it
    // holds no music.
    static Tags *read(const TagLib::FileRef &ref, const QString &path);
};
