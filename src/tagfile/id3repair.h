#pragma once

#include <QByteArray>

// Mends what keeps TagLib from reading an ID3v2 tag whole, where that loses
// nothing. TagLib stops at an empty frame (a size of 0, which some encoders
// write for a field they leave blank) and drops every frame after it when it
// saves the tag.
class Id3Repair
{
public:
    // Takes the empty frames out of the tag at the start of bytes, moving the
    // frames after them up and leaving the room as padding, so the tag keeps
    // its size. Returns how many were taken out; 0 leaves bytes as they were
    // (also for a tag this cannot follow, which the save's check then judges).
    static int dropEmptyFrames(QByteArray *bytes);

    Id3Repair() = delete;
};
