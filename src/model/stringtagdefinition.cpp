/*
 * Treats a null variant, or one whose text is empty, as absent.
 */
#include "model/stringtagdefinition.h"

bool StringTagDefinition::isNull(const QVariant &value) const
{
    return value.isNull() || value.toString().isEmpty();
}
