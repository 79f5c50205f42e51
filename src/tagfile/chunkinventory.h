#pragma once

#include "tagfile/taginventory.h"

// The items of a RIFF WAVE or AIFF file (TagInventory): the fields of a RIFF
// INFO list, the frames of an ID3v2 chunk, and every other chunk but the
// audio data and padding, byte for byte.
class ChunkInventory
{
public:
    static bool
    readRiff(const uchar *data, qint64 size, QVector<TagInventory::Item> *items, QString *error);
    static bool
    readAiff(const uchar *data, qint64 size, QVector<TagInventory::Item> *items, QString *error);

    ChunkInventory() = delete;
};
