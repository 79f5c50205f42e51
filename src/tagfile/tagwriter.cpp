#include "tagfile/tagwriter.h"

#include "tagfile/propertymaputils.h"
#include "tagfile/tagchanges.h"
#include "tagfile/tagfamilies.h"
#include "tagfile/tagfamily.h"
#include "tagfile/taglibutils.h"

#include <QDebug>

#include <taglib/fileref.h>

SaveResult TagWriter::write(const QString &path, const TagChanges &changes)
{
    // The helper has one word for whatever stops TagLib here.
    const SaveResult refused =
        SaveResult::refused(QStringLiteral("TagLib could not save the file"));
    TagLib::FileRef ref = TagLibUtils::openFile(path);
    if (!TagLibUtils::hasAudio(ref))
        return refused;
    TagLib::File *file = ref.file();
    // TagLib opens what it may not write read-only; nothing is touched then.
    if (file->readOnly()) {
        qWarning() << "Taglib cannot save" << path;
        return refused;
    }

    // Each of the file's tags gets what the save modifies and nothing else,
    // item by item; what has no key of its own follows from the family.
    const TagFamily *family = TagFamilies::forFile(file);
    for (TagLib::Tag *tag :
         family ? family->tagsToWrite(file) : QVector<TagLib::Tag *>{file->tag()}) {
        if (tag)
            PropertyMapUtils::applyToTag(tag, changes);
    }
    if (family) {
        family->save(file, changes);
        family->saveLegacyTags(file, changes);
        family->saveCover(file, changes);
    }

    const SaveResult result =
        family ? family->writeFile(file) : (file->save() ? SaveResult::done() : refused);
    if (!result.isDone())
        qWarning() << "Taglib cannot save" << path;
    return result;
}
