#pragma once

#include <QString>
#include <QVariant>

// The program-wide description of one tag property: its name (the property
// name shared by Tags, Fix and the format layer), its display label and what
// counts as an absent value or a change for its kind of value. How a property
// is spelled in a file is the tag layer's business. Instances are created once
// and never change.
class TagDefinition
{
public:
    enum Type { ImageType = 0, StringType, IntType, BoolType };

    TagDefinition(const QString &name, const QString &label, bool primary);
    virtual ~TagDefinition();

    TagDefinition(const TagDefinition &) = delete;
    TagDefinition &operator=(const TagDefinition &) = delete;

    virtual Type type() const = 0;
    virtual bool isNull(const QVariant &value) const;
    virtual bool isModified(const QVariant &oldValue, const QVariant &newValue) const;

    const QString &getName() const { return name; }
    const QString &getLabel() const { return label; }
    // Summarised in the track list with a badge when modified.
    bool isPrimary() const { return primary; }

private:
    QString name;
    QString label;
    bool primary = false;
};
