#include "app/albumqueue.h"

#include "model/album.h"

#include <QDebug>

AlbumQueue::AlbumQueue(QObject *parent)
    : Queue(parent)
{
}

void AlbumQueue::processObject(QObject *object)
{
    if (auto *album = qobject_cast<Album *>(object)) {
        process(album);
        return;
    }
    qWarning() << Q_FUNC_INFO << "Cannot cast" << (object ? object->objectName() : QString())
               << "to" << (object ? object->metaObject()->className() : "null");
    // Skip it silently; without an answer the queue would wait for it forever.
    emit error(object, QString());
}
