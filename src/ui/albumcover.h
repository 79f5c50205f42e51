#pragma once

#include <QPixmap>

class Album;

// The cover of an album as the views paint it. The model only keeps the image
// file; a pixmap belongs to the interface thread of a GUI application.
class AlbumCover
{
public:
    // Null outside the interface thread, without a cover, or with covers off.
    static QPixmap getPixmap(const Album &album);

    AlbumCover() = delete;
};
