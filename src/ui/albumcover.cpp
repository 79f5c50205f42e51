#include "ui/albumcover.h"

#include "model/album.h"
#include "model/coverart.h"

#include <QGuiApplication>
#include <QThread>

QPixmap AlbumCover::getPixmap(const Album &album)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return {};
    return QPixmap::fromImage(album.getCoverArt().toImage());
}
