#pragma once

#include <QByteArray>
#include <QString>

#include <taglib/tfilestream.h>

#include <memory>

// A music file opened once for reading. What is asked of it before TagLib
// reads it (whether it holds only zeros, its size and time) is asked of the
// descriptor TagLib then reads through: a reader that opened the file again
// for each question spent a fifth of its time opening files.
class OpenFile : public TagLib::FileStream
{
public:
    // None for anything but a regular file that can be opened for reading.
    // A named pipe is looked at without waiting for a writer, and left alone.
    static std::unique_ptr<OpenFile> open(const QString &path);

    ~OpenFile() override;

    // TagLib picks a reader by the name's suffix before it looks at the
    // bytes, so a stream opened from a descriptor must still have one.
    TagLib::FileName name() const override;

    int descriptor() const { return fd; }

private:
    OpenFile(const QByteArray &fileName, int fd);

    QByteArray fileName;
    int fd = -1;
};
