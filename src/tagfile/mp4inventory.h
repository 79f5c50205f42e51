#pragma once

#include "tagfile/taginventory.h"

// The items of an MP4 file (TagInventory): every atom under ilst, and every
// other leaf atom of the file but the media data and padding; the chunk
// offsets of every track as where they point into the media data, so a save
// that moved the audio without updating them is caught.
class Mp4Inventory
{
public:
    static bool
    read(const uchar *data, qint64 size, QVector<TagInventory::Item> *items, QString *error);

    Mp4Inventory() = delete;
};
