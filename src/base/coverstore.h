#pragma once

#include <QByteArray>
#include <QString>

// Keeps each album's cover as a file of its own under the data folder, in a
// folder named by the album's key, so that a later run finds the cover an
// earlier one downloaded instead of fetching it again. The bytes are kept as
// they came: the file is what gets embedded, and re-encoding would lose
// quality.
class CoverStore
{
public:
    CoverStore() = default;

    // The folder kept for the album with this key.
    static QString folderPath(const QString &key);
    static QString coverPath(const QString &key);
    static bool contains(const QString &key);
    // Empty when there is no cover or it cannot be read.
    static QByteArray read(const QString &key);
    // False, with a warning, when there is nothing to keep or the file cannot
    // be written; the cover kept before, if any, then stays.
    static bool write(const QString &key, const QByteArray &bytes);
};
