/*
 * Compares one property's frozen file value with the value its fix proposes, and caches the result
 * as a status. The proposed value is read live from the fix's dynamic property named after the
 * definition, and a user override replaces it in getValue and counts as a change. The status is
 * computed lazily by getStatus and isModified, and is reset by clearCustomValue or resetStatus.
 */
#include "model/tag.h"

#include "model/fix.h"
#include "model/tagdefinition.h"

Tag::Tag(const TagDefinition *definition, Fix *fix, const QVariant &value)
    : definition(definition)
    , fix(fix)
    , value(value)
{
}

QVariant Tag::getValue() const
{
    return hasCustomValue() ? customValue : getPropertyValue();
}

QVariant Tag::getPropertyValue() const
{
    // The property name is converted to Latin-1 because QObject::property takes a char string.
    return fix->property(definition->getName().toLatin1().constData());
}

void Tag::setPropertyValue(const QVariant &newValue)
{
    fix->setProperty(definition->getName().toLatin1().constData(), newValue);
}

bool Tag::hasCustomValue() const
{
    return customValue.isValid();
}

void Tag::setCustomValue(const QVariant &newValue)
{
    customValue = newValue;
    // An override marks the tag changed at once, with no comparison.
    status = Changed;
}

void Tag::clearCustomValue()
{
    customValue = QVariant();
    status = NotComputed;
    maybeComputeStatus();
}

void Tag::maybeComputeStatus()
{
    if (status != NotComputed)
        return;
    if (hasCustomValue()) {
        status = Changed;
        return;
    }
    // Absence is judged by the definition, so for string tags an empty text also counts as absent.
    const bool oldNull = definition->isNull(value);
    const QVariant newValue = getPropertyValue();
    const bool newNull = definition->isNull(newValue);
    if (!oldNull && !newNull)
        status = definition->isModified(value, newValue) ? Changed : Unchanged;
    else if (newNull)
        // A fix never erases what the file has: an absent new value is not
        // written, whatever the old one was.
        status = Removed;
    else
        status = Added;
}

Tag::Status Tag::getStatus()
{
    maybeComputeStatus();
    return status;
}

bool Tag::isModified()
{
    maybeComputeStatus();
    return status == Changed || status == Added;
}

QString Tag::getSymbol() const
{
    // Reads the cached status without computing it, so NotComputed gives an empty symbol.
    switch (status) {
    case Unchanged:
        return QStringLiteral("=");
    case Changed:
        return QStringLiteral("\u2192");
    case Added:
        return QStringLiteral("+");
    case Removed:
        return QStringLiteral("\u2190");
    default:
        return {};
    }
}
