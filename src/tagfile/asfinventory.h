#pragma once

#include "tagfile/taginventory.h"

// The items of an ASF (WMA) file (TagInventory): the content description's
// fields, every attribute of the extended content description, metadata and
// metadata library objects, and every other header object but padding.
class AsfInventory
{
public:
    static bool
    read(const uchar *data, qint64 size, QVector<TagInventory::Item> *items, QString *error);

    AsfInventory() = delete;
};
