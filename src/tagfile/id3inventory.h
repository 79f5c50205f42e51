#pragma once

#include "tagfile/taginventory.h"

// The items of ID3 tags (TagInventory): every ID3v2 frame by its id,
// description and language, with its text decoded, and the fields of an
// ID3v1 tag.
class Id3Inventory
{
public:
    // The ID3v2 tag at the start of data (size bytes, which may run past the
    // tag). False, with the reason, when the tag runs past the end.
    static bool
    readId3v2(const uchar *data, qint64 size, QVector<TagInventory::Item> *items, QString *error);
    // The 128 bytes of an ID3v1 tag.
    static void readId3v1(const uchar *data, QVector<TagInventory::Item> *items);

    Id3Inventory() = delete;
};
