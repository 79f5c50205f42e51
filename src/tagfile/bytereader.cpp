/*
 * Gives an item's content as its own bytes, or, past 64 MiB, as the SHA-1 of those bytes instead,
 * so a huge chunk is never copied whole.
 */
#include "tagfile/bytereader.h"

#include <QCryptographicHash>

namespace {

const qint64 largest = 64 * 1024 * 1024;

} // namespace

QByteArray ByteReader::bytes(qint64 offset, qint64 length) const
{
    if (length <= largest)
        return QByteArray(reinterpret_cast<const char *>(data + offset), int(length));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Hashed in pieces of at most largest bytes, so each length fits the int that addData takes.
    for (qint64 done = 0; done < length; done += largest)
        hash.addData(reinterpret_cast<const char *>(data + offset + done),
                     int(qMin(largest, length - done)));
    return hash.result();
}
