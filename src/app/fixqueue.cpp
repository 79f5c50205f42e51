#include "app/fixqueue.h"

#include "model/fix.h"

#include <QDebug>

FixQueue::FixQueue(QObject *parent)
    : Queue(parent)
{
}

void FixQueue::processObject(QObject *object)
{
    if (auto *fix = qobject_cast<Fix *>(object)) {
        process(fix);
        return;
    }
    qWarning() << Q_FUNC_INFO << "Cannot cast" << (object ? object->objectName() : QString())
               << "to" << (object ? object->metaObject()->className() : "null");
    // Skip it silently; without an answer the queue would wait for it forever.
    emit error(object, QString());
}
