#include "app/trackqueue.h"

#include "model/track.h"

#include <QDebug>

TrackQueue::TrackQueue(QObject *parent)
    : Queue(parent)
{
}

void TrackQueue::processObject(QObject *object)
{
    if (auto *track = qobject_cast<Track *>(object)) {
        process(track);
        return;
    }
    qWarning() << Q_FUNC_INFO << "Cannot cast" << (object ? object->objectName() : QString())
               << "to" << (object ? object->metaObject()->className() : "null");
    // Skip it silently; without an answer the queue would wait for it forever.
    emit error(object, QString());
}
