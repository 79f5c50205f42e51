#pragma once

#include <QString>

// A library for the tag scanner: size files in four formats (MP3, FLAC, Ogg
// Vorbis, M4A) in folders of twelve songs under artists of five albums, each
// a copy of one encoded tone with its title, artist, album, number and year
// rewritten through TagLib.
class ScannerCorpus
{
public:
    // False when a tool failed or a file could not be copied.
    static bool make(const QString &root, int size);

    ScannerCorpus() = delete;
};
