#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Cover art found without going online: an image lying next to the music, or
// a picture embedded in the file's tags.
class CoverUtils
{
public:
    // The folder image of the file's directory, else the embedded picture,
    // else a null image.
    static QImage getImage(const QString &filePath);
    // The first image file of the directory whose name mentions cover, front
    // or folder and whose size and shape suit a cover; a null image if none.
    static QImage getImageFromPath(const QString &directory);
    static QImage getImageFromTags(const QString &filePath);
    // The embedded front cover as stored (any image format); empty if none.
    static QByteArray getBytesFromTags(const QString &filePath);

    CoverUtils() = delete;
};
