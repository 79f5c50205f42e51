/*
 * Translates a Fix into edits of TagLib's generic PropertyMap, and fills gaps in such a map from
 * other tags. keyFor gives each property's map key. applyModifications walks the fix's tags and
 * replaces or erases only the modified entries that have a key. addGenericFields copies basic
 * fields the map lacks from a list of tags, with earlier tags winning.
 */
#include "tags/propertymaputils.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "tags/taglibutils.h"

#include <QHash>

#include <taglib/tag.h>

TagLib::String PropertyMapUtils::keyFor(const QString &name)
{
    // The table is built once. A name not listed makes value() return an empty String, which
    // applyModifications treats as having no key.
    static const QHash<QString, TagLib::String> keys{
        {QLatin1String(Tags::COVER_ART), "COVER"},
        {QLatin1String(Tags::TITLE), "TITLE"},
        {QLatin1String(Tags::ARTIST_STRING), "ARTIST"},
        {QLatin1String(Tags::ARTIST_SORT), "ARTISTSORT"},
        {QLatin1String(Tags::ALBUM_STRING), "ALBUM"},
        {QLatin1String(Tags::ALBUM_ARTIST), "ALBUMARTIST"},
        {QLatin1String(Tags::ALBUM_ARTIST_SORT), "ALBUMARTISTSORT"},
        {QLatin1String(Tags::COMPOSER), "COMPOSER"},
        {QLatin1String(Tags::COMPOSER_SORT), "COMPOSERSORT"},
        {QLatin1String(Tags::GENRE), "GENRE"},
        {QLatin1String(Tags::LYRICS), "LYRICS"},
        {QLatin1String(Tags::TRACK_NUMBER), "TRACKNUMBER"},
        {QLatin1String(Tags::DISK_NUMBER), "DISCNUMBER"},
        // TagLib's generic name for the year.
        {QLatin1String(Tags::YEAR), "DATE"},
        {QLatin1String(Tags::COMPILATION), "COMPILATION"},
        {QLatin1String(Tags::COMMENT), "COMMENT"},
    };
    return keys.value(name);
}

void PropertyMapUtils::applyModifications(TagLib::PropertyMap &map, Fix *fix)
{
    for (Tag *tag : fix->getTags()) {
        const TagDefinition *definition = tag->getDefinition();
        const TagLib::String key = keyFor(definition->getName());
        // The counts have no key (they travel with the numbers, written by
        // the tag families) and a picture is no text: either would only leave
        // a stray empty-named or empty text field behind.
        if (key.isEmpty() || definition->type() == TagDefinition::ImageType)
            continue;
        if (!tag->isModified())
            continue;
        const QVariant value = tag->getValue();
        QString text;
        // Each type becomes text first: a modified track number of 7 becomes "7", and an IntType
        // value of 0 becomes "0", which is not erased.
        if (definition->type() == TagDefinition::BoolType)
            // TagLib's own convention, which is also what every family reads.
            text = QLatin1String(value.toBool() ? "1" : "0");
        else if (definition->type() == TagDefinition::IntType)
            text = QString::number(value.toInt());
        else
            text = value.toString();
        // Empty text erases the key instead of storing an empty value.
        if (text.isEmpty())
            map.erase(key);
        else
            map.replace(key, TagLib::StringList(TagLibUtils::tlString(text)));
    }
}

void PropertyMapUtils::addGenericFields(TagLib::PropertyMap &map,
                                        const QVector<TagLib::Tag *> &tags)
{
    static const char *const keys[] = {
        "TITLE", "ARTIST", "ALBUM", "DATE", "TRACKNUMBER", "GENRE", "COMMENT"};
    for (const TagLib::Tag *tag : tags) {
        const TagLib::PropertyMap properties = tag->properties();
        for (const char *key : keys) {
            // A key the map already has, including one set by applyModifications, is never
            // overwritten. An empty list in one tag is passed over, so a later tag can still
            // supply that field.
            if (!map.contains(key) && properties.contains(key) && !properties[key].isEmpty())
                map.replace(key, properties[key]);
        }
    }
}
