#pragma once

#include "model/tagdefinition.h"

// An on/off property; false is a value like any other, so it is never absent.
class BoolTagDefinition : public TagDefinition
{
public:
    using TagDefinition::TagDefinition;

    Type type() const override { return BoolType; }
};
