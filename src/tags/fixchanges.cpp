#include "tags/fixchanges.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

// The cover to embed: the user's chosen image, else the album's own image
// file, else the fix's image. JPEG and PNG bytes stay as they are, other
// pictures become JPEG. Empty when there is none or it is no picture.
QByteArray coverOf(Fix *fix)
{
    Tag *tag = fix->getTag(QLatin1String(TagNames::COVER_ART));
    QImage image;
    QByteArray bytes;
    if (tag && tag->hasCustomValue()) {
        const QVariant custom = tag->getCustomValue();
        if (custom.type() == QVariant::ByteArray)
            bytes = custom.toByteArray();
        else if (custom.userType() == qMetaTypeId<CoverArt>())
            bytes = custom.value<CoverArt>().readBytes();
        else
            image = custom.value<QImage>();
    } else {
        // The album's cover keeps the bytes as downloaded; re-encoding them
        // would only lose quality.
        bytes = fix->getCoverArt().readBytes();
    }
    if (!bytes.isEmpty()) {
        // Every player shows JPEG and PNG; anything else is converted, and
        // what is no picture at all (an error page saved as the cover) is
        // never embedded in place of a real one.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        if (format == "jpeg" || format == "png")
            return bytes;
        image = QImage::fromData(bytes);
    }
    if (image.isNull())
        return QByteArray();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 90))
        return QByteArray();
    return encoded;
}

TagChanges::Kind kindOf(const TagDefinition *definition)
{
    switch (definition->type()) {
    case TagDefinition::BoolType:
        return TagChanges::Flag;
    case TagDefinition::IntType:
        return TagChanges::Number;
    default:
        return TagChanges::Text;
    }
}

} // namespace

TagChanges FixChanges::of(Fix *fix)
{
    TagChanges changes;
    for (Tag *tag : fix->getTags()) {
        const TagDefinition *definition = tag->getDefinition();
        if (definition->type() == TagDefinition::ImageType) {
            // A proposed cover that is no picture leaves the file's cover as
            // it is: an empty cover would remove it.
            const QByteArray bytes = tag->isModified() ? coverOf(fix) : QByteArray();
            changes.setCover(!bytes.isEmpty(), bytes);
            continue;
        }
        changes.addProperty({definition->getName(),
                             kindOf(definition),
                             tag->getOldValue(),
                             tag->getValue(),
                             tag->isModified()});
    }
    return changes;
}
