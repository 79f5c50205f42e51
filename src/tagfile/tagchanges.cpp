/*
 * Answers a save's questions about its changes by a linear search of the property list by name.
 * Where two properties share a name, the one added first answers; the cover is kept apart, in its
 * own flag and bytes.
 */
#include "tagfile/tagchanges.h"

#include "tagfile/tagnames.h"

const TagChanges::Property *TagChanges::find(const char *name) const
{
    const QLatin1String wanted(name);
    for (const Property &property : items) {
        if (property.name == wanted)
            return &property;
    }
    return nullptr;
}

bool TagChanges::isModified(const char *name) const
{
    // The cover is no property: its name reads coverModified, whatever the list holds.
    if (QLatin1String(name) == QLatin1String(TagNames::COVER_ART))
        return coverModified;
    const Property *property = find(name);
    return property && property->modified;
}

bool TagChanges::isTrackModified() const
{
    return isModified(TagNames::TRACK_NUMBER) || isModified(TagNames::TRACK_COUNT);
}

bool TagChanges::isDiskModified() const
{
    return isModified(TagNames::DISK_NUMBER) || isModified(TagNames::DISK_COUNT);
}

bool TagChanges::isTrackCleared() const
{
    // A null, non-numeric, zero or negative value counts as cleared, because toInt gives 0 for the
    // first two.
    return isModified(TagNames::TRACK_NUMBER) && value(TagNames::TRACK_NUMBER).toInt() <= 0;
}

bool TagChanges::isDiskCleared() const
{
    return isModified(TagNames::DISK_NUMBER) && value(TagNames::DISK_NUMBER).toInt() <= 0;
}

QVariant TagChanges::value(const char *name) const
{
    const Property *property = find(name);
    return property ? property->value : QVariant();
}

QVariant TagChanges::writeValue(const char *name) const
{
    const Property *property = find(name);
    if (!property)
        return QVariant();
    // An unknown property gives a null QVariant, as value() does.
    return property->modified ? property->value : property->oldValue;
}

void TagChanges::setCover(bool modified, const QByteArray &bytes)
{
    coverModified = modified;
    coverBytes = bytes;
}
