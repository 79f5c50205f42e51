#pragma once

#include <QByteArray>
#include <QString>

// A whole file's bytes, read or written in one go, for the checks of tests
// that a file is byte for byte what it should be.
class FileBytes
{
public:
    // Empty when the file cannot be read.
    static QByteArray read(const QString &path);
    static bool write(const QString &path, const QByteArray &bytes);

    FileBytes() = delete;
};
