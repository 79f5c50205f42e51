#include "tags/coverutils.h"

// TODO(tag I/O): read the embedded front cover per tag type.
QImage CoverUtils::getCoverArt(const QString &path)
{
    Q_UNUSED(path)
    return {};
}
