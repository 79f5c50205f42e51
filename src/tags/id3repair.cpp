/*
 * Removes zero-length frames from an ID3v2 tag at the start of a file's bytes without changing the
 * tag's total size. It reads the version, flags and synchsafe size from the header, skips any
 * extended header, and walks the frame headers up to the padding or the tag's end. Frames with a
 * body are copied; empty ones are counted. The kept frames are written back from the first frame
 * position, followed by zero padding, so the audio after the tag does not move.
 */
#include "tags/id3repair.h"

namespace {

// Each of the four bytes carries seven bits; bytes 00 00 02 01 give 2<<7 | 1 = 257.
quint32 syncSafe(const uchar *data)
{
    return (quint32(data[0] & 0x7f) << 21) | (quint32(data[1] & 0x7f) << 14) |
           (quint32(data[2] & 0x7f) << 7) | quint32(data[3] & 0x7f);
}

quint32 bigEndian(const uchar *data, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | data[i];
    return value;
}

} // namespace

int Id3Repair::dropEmptyFrames(QByteArray *bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes->constData());
    // A return of 0 means the bytes were left unchanged.
    if (bytes->size() < 10 || !bytes->startsWith("ID3"))
        return 0;
    const int version = data[3];
    const int flags = data[5];
    // The size field excludes the 10-byte tag header, so end is the offset just past the tag.
    const qint64 end = 10 + qint64(syncSafe(data + 6));
    // A tag unsynchronised as a whole counts its frames in other bytes than
    // it stores; such tags are left to the check.
    if (version < 2 || version > 4 || end > bytes->size() || ((flags & 0x80) && version < 4))
        return 0;
    qint64 offset = 10;
    if (flags & 0x40) {
        // In version 3, four bytes are added to the stored extended-header size; in version 4, the
        // stored size is used as it is.
        if (version == 3)
            offset += 4 + bigEndian(data + 10, 4);
        else if (version == 4)
            offset += syncSafe(data + 10);
        else
            return 0;
    }
    // Version 2 frame headers store a 3-byte length at +3; later versions store a 4-byte length at
    // +4.
    const int headerLength = version == 2 ? 6 : 10;
    QByteArray frames;
    int dropped = 0;
    const qint64 start = offset;
    // A zero byte where a frame id should start marks the padding.
    while (offset + headerLength <= end && data[offset] != 0) {
        const qint64 length = version == 2   ? bigEndian(data + offset + 3, 3)
                              : version == 3 ? bigEndian(data + offset + 4, 4)
                                             : syncSafe(data + offset + 4);
        // A frame that runs past the tag makes the walk unreliable, so nothing is changed.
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
    // The padding fills the rest up to the tag's end, so the replacement is exactly as long as the
    // frame area it overwrites.
    frames.append(QByteArray(int(end - start - frames.size()), '\0'));
    bytes->replace(int(start), frames.size(), frames);
    return dropped;
}
