#pragma once

#include <QImage>
#include <QString>

// Cover art of music files and of their folders.
class CoverUtils
{
public:
    // The front cover embedded in the file, or a null image.
    static QImage getCoverArt(const QString &path);

    CoverUtils() = delete;
};
