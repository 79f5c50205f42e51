#pragma once

#include <QVector>

#include <initializer_list>

namespace TagLib {
class String;
}

// How one tag family spells the properties it keeps: the table its load and
// its save both go by, so that what a save writes is what a load reads.
class TagKeys
{
public:
    struct Key
    {
        // The record's property (TagNames).
        const char *property;
        // TagLib's property-map key, which a save's changes come by; null
        // for the counts, which travel with the numbers.
        const char *key;
        // The family's own names for it: the first is the one a save
        // writes, a second one that other programs write beside it; null
        // where there is none.
        const char *items[2];
    };

    TagKeys(std::initializer_list<Key> keys);

    // Null when the family does not spell the property or key itself.
    const Key *forProperty(const char *property) const;
    const Key *forKey(const TagLib::String &key) const;
    // The name a save writes the property under; null when there is none.
    const char *item(const char *property) const;

    // The numbering keys a family writes in save(), each number with its
    // count, rather than item by item.
    static bool isNumbering(const TagLib::String &key);

private:
    QVector<Key> keys;
};
