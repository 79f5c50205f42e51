/*
 * Implements the shared duplicate check of the file sources, keeping files and canonicalIndex in
 * step so each index names the entry for that canonical path.
 */
#include "scan/filesource.h"

FileSource::FileSource(QObject *parent)
    : QObject(parent)
{
}

void FileSource::addFile(const QFileInfo &info)
{
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        files.append(info);
        return;
    }
    const auto found = canonicalIndex.constFind(canonical);
    if (found == canonicalIndex.constEnd()) {
        canonicalIndex.insert(canonical, files.size());
        files.append(info);
        return;
    }
    QFileInfo &kept = files[found.value()];
    // Replaced in place, so the stored index stays valid; a later link to a file already kept
    // under its own path changes nothing.
    if (info.absoluteFilePath() == canonical && kept.absoluteFilePath() != canonical)
        kept = info;
}
