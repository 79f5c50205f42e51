/*
 * Default rules for tag values: absent means a null variant, and a change means the variants
 * compare unequal. Subclasses may override either rule.
 */
#include "model/tagdefinition.h"

TagDefinition::TagDefinition(const QString &name, const QString &label, bool primary)
    : name(name)
    , label(label)
    , primary(primary)
{
}

TagDefinition::~TagDefinition() = default;

bool TagDefinition::isNull(const QVariant &value) const
{
    return value.isNull();
}

bool TagDefinition::isModified(const QVariant &oldValue, const QVariant &newValue) const
{
    return oldValue != newValue;
}
