#pragma once

#include <QByteArray>

// Files whose names Qt cannot spell: made from the raw bytes of their paths,
// as another program or an old disk leaves them.
class RawFiles
{
public:
    // Creates the file (or, with a path ending in '/', the folder) and
    // returns whether that worked.
    static bool make(const QByteArray &path, const QByteArray &content = QByteArray("music"));

    RawFiles() = delete;
};
