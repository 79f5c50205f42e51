/*
 * Gives the defaults that families override: no legacy tags and no separate cover to write, the
 * file's tag() as the only tag to read and write, and TagLib's save() as the write, its bool made
 * into a SaveResult.
 */
#include "tagfile/tagfamily.h"

#include <taglib/tfile.h>

void TagFamily::saveLegacyTags(TagLib::File *file, const TagChanges &changes) const
{
    Q_UNUSED(file)
    Q_UNUSED(changes)
}

void TagFamily::saveCover(TagLib::File *file, const TagChanges &changes) const
{
    Q_UNUSED(file)
    Q_UNUSED(changes)
}

SaveResult TagFamily::writeFile(TagLib::File *file) const
{
    return written(file->save());
}

SaveResult TagFamily::written(bool saved)
{
    return saved ? SaveResult::done()
                 : SaveResult::refused(QStringLiteral("TagLib could not save the file"));
}

QVector<TagLib::Tag *> TagFamily::tagsToWrite(TagLib::File *file) const
{
    return tagsInReadOrder(file);
}

QVector<TagLib::Tag *> TagFamily::tagsInReadOrder(TagLib::File *file) const
{
    // A file without a tag gives an empty list, so callers loop over nothing.
    if (TagLib::Tag *tag = file->tag())
        return {tag};
    return {};
}
