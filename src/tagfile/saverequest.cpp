/*
 * Turns a SaveRequest into bytes and back with QDataStream. encode writes a magic number, the
 * path, the growth limit, the cover flag and bytes, a property count and then each property's five
 * fields; decode reads them in that same order and rejects bytes that start otherwise or fail to
 * read.
 */
#include "tagfile/saverequest.h"

#include <QDataStream>
#include <QIODevice>

namespace {

const quint32 magic = 0x53564532; // "SVE2"

} // namespace

QByteArray SaveRequest::encode() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Both sides set the same stream version, so encode and decode agree on how QString,
    // QByteArray and QVariant are laid out.
    stream.setVersion(QDataStream::Qt_5_15);
    const QVector<TagChanges::Property> properties = changes.properties();
    stream << magic << path << growthLimit << changes.isCoverModified() << changes.cover()
           << quint32(properties.size());
    for (const TagChanges::Property &property : properties)
        stream << property.name << quint8(property.kind) << property.oldValue << property.value
               << property.modified;
    return bytes;
}

bool SaveRequest::decode(const QByteArray &bytes, SaveRequest *request)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 check = 0;
    quint32 count = 0;
    bool coverModified = false;
    QByteArray cover;
    stream >> check;
    if (check != magic)
        return false;
    stream >> request->path >> request->growthLimit >> coverModified >> cover >> count;
    // A stream that ran short fails here, and a count above 1000 is refused before any property is
    // read.
    if (stream.status() != QDataStream::Ok || count > 1000)
        return false;
    request->changes = TagChanges();
    request->changes.setCover(coverModified, cover);
    for (quint32 i = 0; i < count; ++i) {
        TagChanges::Property property;
        quint8 kind = 0;
        stream >> property.name >> kind >> property.oldValue >> property.value >> property.modified;
        // Kind travels as a quint8, and any value past Flag, the last enumerator, is no Kind.
        if (kind > TagChanges::Flag)
            return false;
        property.kind = TagChanges::Kind(kind);
        request->changes.addProperty(property);
    }
    return stream.status() == QDataStream::Ok;
}
