#pragma once

#include <QString>
#include <QVariant>

class Fix;
class TagDefinition;

// One property of one fix: the value the file had when the tag was created,
// the value the fix proposes, the user's override and whether writing it would
// change anything. The comparison is cached because it can mean reading and
// hashing two covers; it is recomputed only when reset.
class Tag
{
public:
    enum Status { NotComputed = 0, Unchanged, Changed, Added, Removed };

    Tag(const TagDefinition *definition, Fix *fix, const QVariant &value);

    Tag(const Tag &) = delete;
    Tag &operator=(const Tag &) = delete;

    const TagDefinition *getDefinition() const { return definition; }
    Fix *getFix() const { return fix; }
    // The file's value, frozen when the fix's tags were created.
    const QVariant &getOldValue() const { return value; }

    // The user's override if there is one, else what the fix proposes.
    QVariant getValue() const;
    QVariant getPropertyValue() const;
    void setPropertyValue(const QVariant &value);

    bool hasCustomValue() const;
    const QVariant &getCustomValue() const { return customValue; }
    void setCustomValue(const QVariant &value);
    void clearCustomValue();

    void maybeComputeStatus();
    Status getStatus();
    void setStatus(Status value) { status = value; }
    // Forgets the cached comparison so the next question recomputes it from
    // the fix's current values; an override still counts as a change.
    void resetStatus() { status = NotComputed; }
    bool isModified();
    QString getSymbol() const;

private:
    const TagDefinition *definition = nullptr;
    Fix *fix = nullptr;
    QVariant value;
    QVariant customValue;
    Status status = NotComputed;
};
