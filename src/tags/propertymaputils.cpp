#include "tags/propertymaputils.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "tags/taglibutils.h"

#include <taglib/tag.h>

void PropertyMapUtils::applyModifications(TagLib::PropertyMap &map, Fix *fix)
{
    for (Tag *tag : fix->getTags()) {
        const TagDefinition *definition = tag->getDefinition();
        // The counts have no key (they travel with the numbers, written by
        // the tag families) and a picture is no text: either would only leave
        // a stray empty-named or empty text field behind.
        if (definition->getKey().isEmpty() || definition->type() == TagDefinition::ImageType)
            continue;
        if (!tag->isModified())
            continue;
        const QVariant value = tag->getValue();
        QString text;
        if (definition->type() == TagDefinition::BoolType)
            // TagLib's own convention, which is also what every family reads.
            text = QLatin1String(value.toBool() ? "1" : "0");
        else if (definition->type() == TagDefinition::IntType)
            text = QString::number(value.toInt());
        else
            text = value.toString();
        if (text.isEmpty())
            map.erase(definition->getKey());
        else
            map.replace(definition->getKey(), TagLib::StringList(TagLibUtils::tlString(text)));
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
            if (!map.contains(key) && properties.contains(key) && !properties[key].isEmpty())
                map.replace(key, properties[key]);
        }
    }
}
