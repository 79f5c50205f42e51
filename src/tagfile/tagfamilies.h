#pragma once

#include <QVector>

namespace TagLib {
class File;
}

class TagFamily;

// The table of tag families, tried in order until one takes the file. A new
// kind of file is one more entry here.
class TagFamilies
{
public:
    // Shared and stateless, so callers on any thread may use them at once.
    static const QVector<const TagFamily *> &all();
    // None for files TagLib's generic view alone serves (tracker modules).
    static const TagFamily *forFile(TagLib::File *file);

    TagFamilies() = delete;
};
