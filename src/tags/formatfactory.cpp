#include "tags/formatfactory.h"

#include "tags/genericformat.h"

Format *FormatFactory::formatForFilename(const QString &path)
{
    Q_UNUSED(path)
    // TagLib itself tells the file types apart, so one format serves them all.
    static GenericFormat format;
    return &format;
}
