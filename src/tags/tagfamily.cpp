/*
 * Default TagFamily behaviour: no legacy tags or separate cover to save, a plain TagLib save, and
 * only the file's generic tag, or none, in both read and write order.
 */
#include "tags/tagfamily.h"

#include <taglib/tfile.h>

void TagFamily::saveLegacyTags(TagLib::File *file, Fix *fix) const
{
    Q_UNUSED(file)
    Q_UNUSED(fix)
}

void TagFamily::saveCover(TagLib::File *file, Fix *fix) const
{
    Q_UNUSED(file)
    Q_UNUSED(fix)
}

bool TagFamily::writeFile(TagLib::File *file) const
{
    return file->save();
}

QVector<TagLib::Tag *> TagFamily::tagsToWrite(TagLib::File *file) const
{
    return tagsInReadOrder(file);
}

QVector<TagLib::Tag *> TagFamily::tagsInReadOrder(TagLib::File *file) const
{
    if (TagLib::Tag *tag = file->tag())
        return {tag};
    return {};
}
