#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Questions about files that the rest of the program must ask before handing
// them to Qt's directory listing or to TagLib.
class FileUtils
{
public:
    // How much of a file is looked at to tell a placeholder from music.
    static constexpr qint64 BLANK_PROBE_SIZE = 64 * 1024;

    // True when the first BLANK_PROBE_SIZE bytes (or the whole file, when it
    // is shorter) are all zero: a download that was pre-allocated and never
    // filled. TagLib hunts through such a file for a frame header byte by
    // byte, which takes minutes for a large one, or takes the zeros for a
    // valid header and reports a track of many hours. False when the file
    // cannot be opened: that is for the reader to find out.
    static bool isBlank(const QString &path);
    // The same of a file the reader already has open, looked at where it
    // stands without moving its offset. A read that fails, even after some
    // zeros, is not evidence of zeros.
    static bool isBlank(int fd);

    // The raw names in the folder that do not survive a decode and re-encode
    // in the file-name encoding. Qt lists such a name decoded with
    // replacement characters, which names no file, so the entry (and a whole
    // folder below it) would otherwise disappear without a word. "." and ".."
    // are left out; an unreadable folder has none.
    static QList<QByteArray> undecodableNames(const QString &folder);

    // A name fit for a log line: valid text as it is, every byte that cannot
    // be decoded written as \xHH.
    static QString displayName(const QByteArray &rawName);

    // Writes or reads all of length bytes at offset of an open file, however
    // the system cuts the transfer; false on an error or the end of the file.
    static bool writeAt(int fd, const char *data, qint64 length, qint64 offset);
    static bool readAt(int fd, char *data, qint64 length, qint64 offset);
    // Flushes a folder, so that a file just made in it, and its name, are
    // there after a power cut.
    static void syncFolder(const QString &folder);

    FileUtils() = delete;
};
