/*
 * Number properties count 0, or a value that does not convert to an int, as absent.
 */
#include "model/inttagdefinition.h"

IntTagDefinition::IntTagDefinition(
    const QString &name, const QString &label, bool primary, int minimum, int maximum)
    : TagDefinition(name, label, primary)
    , minimum(minimum)
    , maximum(maximum)
{
}

bool IntTagDefinition::isNull(const QVariant &value) const
{
    return value.toInt() == 0;
}
