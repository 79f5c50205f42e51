#pragma once

#include "model/tagdefinition.h"

// The cover art. A replacement narrower than the cover already in the file is
// never a change: the web services often have only smaller images than the
// ones users embedded themselves.
class ImageTagDefinition : public TagDefinition
{
public:
    using TagDefinition::TagDefinition;

    Type type() const override { return ImageType; }
    bool isNull(const QVariant &value) const override;
    bool isModified(const QVariant &oldValue, const QVariant &newValue) const override;
};
