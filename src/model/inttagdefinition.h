#pragma once

#include "model/tagdefinition.h"

// A number property. 0 always counts as absent: no file has track 0 or the
// year 0, and a fix must never erase a number it does not know.
class IntTagDefinition : public TagDefinition
{
public:
    IntTagDefinition(
        const QString &name, const QString &label, bool primary, int minimum, int maximum);

    Type type() const override { return IntType; }
    bool isNull(const QVariant &value) const override;

    // The range offered by the numeric editor.
    int getMinimum() const { return minimum; }
    int getMaximum() const { return maximum; }

private:
    int minimum = 0;
    int maximum = 0;
};
