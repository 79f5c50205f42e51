#pragma once

#include "tagfile/taginventory.h"

// The items of an APE tag (TagInventory): one per item key, whatever its case.
class ApeInventory
{
public:
    // The tag whose footer ends at end; false, with the reason, when it runs
    // past the start or its items past their tag. begin is set to where the
    // tag (with its header, if any) starts.
    static bool read(const uchar *data,
                     qint64 end,
                     qint64 *begin,
                     QVector<TagInventory::Item> *items,
                     QString *error);

    ApeInventory() = delete;
};
