#include "model/imagetagdefinition.h"

#include <QImage>

bool ImageTagDefinition::isNull(const QVariant &value) const
{
    return value.isNull() || value.value<QImage>().isNull();
}

bool ImageTagDefinition::isModified(const QVariant &oldValue, const QVariant &newValue) const
{
    const QImage oldImage = oldValue.value<QImage>();
    const QImage newImage = newValue.value<QImage>();
    if (oldImage.width() > newImage.width())
        return false;
    return oldImage != newImage;
}
