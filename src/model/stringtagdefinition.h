#pragma once

#include "model/tagdefinition.h"

// A text property; an empty text counts as absent.
class StringTagDefinition : public TagDefinition
{
public:
    using TagDefinition::TagDefinition;

    Type type() const override { return StringType; }
    bool isNull(const QVariant &value) const override;
};
