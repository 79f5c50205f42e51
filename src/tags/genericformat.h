#pragma once

#include "tags/format.h"

// Reads and writes every file type TagLib knows: TagLib's generic view first,
// then the mapping of the file's own tag family for what that view lacks.
class GenericFormat : public Format
{
public:
    Tags *load(const QString &path) override;
    bool save(const QString &path, Fix *fix) override;
};
