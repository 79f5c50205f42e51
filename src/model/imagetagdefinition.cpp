#include "model/imagetagdefinition.h"

#include "model/coverart.h"

bool ImageTagDefinition::isNull(const QVariant &value) const
{
    return CoverArt::fromVariant(value).isNull();
}

bool ImageTagDefinition::isModified(const QVariant &oldValue, const QVariant &newValue) const
{
    // Described covers compare by their bytes' hash and size, never by
    // decoding both pictures.
    const CoverArt oldCover = CoverArt::fromVariant(oldValue);
    const CoverArt newCover = CoverArt::fromVariant(newValue);
    if (oldCover.getWidth() > newCover.getWidth())
        return false;
    return oldCover != newCover;
}
