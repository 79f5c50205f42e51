#pragma once

#include <QString>

class Format;

// The one place where a file name chooses how the file is read and written.
class FormatFactory
{
public:
    // Shared and stateless, so callers on any thread may use it at once.
    static Format *formatForFilename(const QString &path);

    FormatFactory() = delete;
};
