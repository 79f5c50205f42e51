#pragma once

#include "tagfile/saveresult.h"

#include <QString>
#include <QVariant>

class Fix;
class TagChanges;
class Tags;

namespace TagLib {
class FileRef;
}

// Reads and writes every file type TagLib knows: TagLib's generic view first,
// then the mapping of the file's own tag family for what that view lacks.
// Stateless, so callers on any thread may use it at once.
class GenericFormat
{
public:
    // A new record owned by the caller, or none when the file cannot be read
    // as music. The file is opened once, for TagLib and for the questions
    // asked before it reads. With blank given, a file whose first bytes are
    // all zero (FileUtils::isBlank) is not handed to TagLib, which would
    // search it for minutes: blank says so, and none is returned.
    static Tags *load(const QString &path, bool *blank = nullptr);
    // Writes the fix into the file through a guarded helper process
    // (GuardedSave).
    static SaveResult save(const QString &path, Fix *fix);
    // Writes the changes into the file, as the fix's save does. read, when
    // given, is the record the changes were made against: a file changed
    // since it was read is not saved, and after a save the record knows the
    // file as the save left it.
    static SaveResult save(const QString &path, const TagChanges &changes, Tags *read);
    // Whether the record holds the property's value as a save that wrote it
    // would read it back: texts trimmed, identifiers as identifiers, no value
    // the same as none. A property no fix knows is held.
    static bool holds(const Tags *tags, const QString &name, const QVariant &value);

    // The record of a file already open, as load() makes it; none when it
    // holds no music. Its embedded cover is described here, once, so that
    // nothing later opens the file again to ask what the cover is.
    static Tags *read(const TagLib::FileRef &ref, const QString &path);

    GenericFormat() = delete;
};
