#pragma once

#include <QString>

// A library for the folder walk, of 100,000 entries: 250 artists of eight
// albums of twelve tracks, each album with a cover image, a text file and a
// hidden file, and loose singles beside the albums. Every file holds one
// byte: the walk looks at names, never at contents.
class WalkLibrary
{
public:
    // The entries made (folders and files); musicFiles is set to the files
    // the walk is expected to keep.
    static int make(const QString &root, int *musicFiles);

    WalkLibrary() = delete;
};
