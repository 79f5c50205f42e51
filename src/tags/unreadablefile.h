#pragma once

#include <QString>

// Why a file that does not read as music was not read, told from its first
// bytes. Audio that TagLib has no reader for is named for what it is, and a
// file named as music that holds none is said to be damaged or to be
// something else: such files show in a run as tracks that cannot be fixed,
// rather than going unnoticed.
class UnreadableFile
{
public:
    // "not supported: DSD audio", "not readable as music: its format chunk
    // is empty" and the like. Empty for a file neither named nor made as
    // music: the notes, playlists and pictures beside the music are no
    // concern of a run.
    static QString reason(const QString &path);

    // Whether the file's name says it is music: what TagLib reads, and the
    // kinds of audio it does not.
    static bool hasMusicSuffix(const QString &path);

    UnreadableFile() = delete;
};
