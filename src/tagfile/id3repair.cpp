/*
 * Removes frames of size 0 from an ID3v2 tag at the start of bytes. It walks the frame headers
 * from the end of any extended header up to the padding, copying each non-empty frame into a new
 * run. That run is then written back over the frame area, filled up with zero bytes to the old
 * length. A header it cannot follow, or a frame running past the tag, leaves the bytes untouched.
 */
#include "tagfile/id3repair.h"

#include "tagfile/bytereader.h"

int Id3Repair::dropEmptyFrames(QByteArray *bytes)
{
    const ByteReader r(*bytes);
    if (bytes->size() < 10 || !bytes->startsWith("ID3"))
        return 0;
    const int version = r.data[3];
    const int flags = r.data[5];
    const qint64 end = 10 + qint64(r.syncSafe(6));
    // A tag unsynchronised as a whole counts its frames in other bytes than
    // it stores; such tags are left to the check.
    if (version < 2 || version > 4 || end > bytes->size() || ((flags & 0x80) && version < 4))
        return 0;
    qint64 offset = 10;
    if (flags & 0x40) {
        // Version 2.3 counts the extended header without its 4-byte size field, hence the added 4;
        // version 2.4 counts it whole. Version 2.2 has no extended header this can step over.
        if (end < 14)
            return 0;
        if (version == 3)
            offset += 4 + qint64(r.be(10, 4));
        else if (version == 4)
            offset += r.syncSafe(10);
        else
            return 0;
    }
    const int headerLength = version == 2 ? 6 : 10;
    QByteArray frames;
    int dropped = 0;
    const qint64 start = offset;
    // A zero byte where a frame id should start is the padding.
    while (offset + headerLength <= end && r.data[offset] != 0) {
        const qint64 length = version == 2   ? qint64(r.be(offset + 3, 3))
                              : version == 3 ? qint64(r.be(offset + 4, 4))
                                             : qint64(r.syncSafe(offset + 4));
        if (offset + headerLength + length > end)
            return 0;
        if (length == 0)
            ++dropped;
        else
            frames.append(bytes->constData() + offset, int(headerLength + length));
        offset += headerLength + length;
    }
    if (dropped == 0)
        return 0;
    // For example, with end minus start at 100 and two 10-byte empty frames dropped, frames is 80
    // bytes; 20 zero bytes bring it back to 100, so replace keeps the tag's length.
    frames.append(QByteArray(int(end - start - frames.size()), '\0'));
    bytes->replace(int(start), frames.size(), frames);
    return dropped;
}
