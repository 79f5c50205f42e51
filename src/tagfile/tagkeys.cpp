/*
 * Looks up a family's key table by record property or by TagLib property-map key. Each lookup is a
 * linear scan that returns the first matching entry or null.
 */
#include "tagfile/tagkeys.h"

#include <taglib/tstring.h>

#include <cstring>

TagKeys::TagKeys(std::initializer_list<Key> keys)
    : keys(keys)
{
}

const TagKeys::Key *TagKeys::forProperty(const char *property) const
{
    for (const Key &entry : keys) {
        if (std::strcmp(entry.property, property) == 0)
            return &entry;
    }
    return nullptr;
}

const TagKeys::Key *TagKeys::forKey(const TagLib::String &key) const
{
    for (const Key &entry : keys) {
        // Count entries have a null key and are skipped, so a key never finds them.
        if (entry.key && key == entry.key)
            return &entry;
    }
    return nullptr;
}

const char *TagKeys::item(const char *property) const
{
    const Key *entry = forProperty(property);
    return entry ? entry->items[0] : nullptr;
}

bool TagKeys::isNumbering(const TagLib::String &key)
{
    return key == "TRACKNUMBER" || key == "DISCNUMBER";
}
