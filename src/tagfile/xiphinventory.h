#pragma once

#include "tagfile/taginventory.h"

// The items of Vorbis comments and of the containers that carry them
// (TagInventory): a comment's fields, a FLAC file's metadata blocks, and an
// Ogg file's logical streams.
class XiphInventory
{
public:
    // A Vorbis comment (vendor, then fields), without any framing.
    static bool
    readComment(const QByteArray &comment, QVector<TagInventory::Item> *items, QString *error);
    // The metadata blocks of a FLAC stream starting at its "fLaC" marker;
    // end is set to where the audio frames start.
    static bool readFlac(const uchar *data,
                         qint64 size,
                         qint64 *end,
                         QVector<TagInventory::Item> *items,
                         QString *error);
    // The comment and other header packets of the stream that carries the
    // audio's comment, and every other logical stream as a whole, byte for
    // byte, each as one item keyed "stream <serial>".
    static bool
    readOgg(const uchar *data, qint64 size, QVector<TagInventory::Item> *items, QString *error);

    XiphInventory() = delete;
};
