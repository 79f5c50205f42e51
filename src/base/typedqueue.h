#pragma once

#include "base/queue.h"

#include <QDebug>
#include <QString>

// A stage whose items are all of one class. Whatever else reaches it is skipped
// with a warning, so a wrong item never holds up the items behind it.
//
// No Q_OBJECT: moc does not handle templates. The classes stages derive from
// are thin subclasses that carry the meta-object; each declares the explicit
// instantiation for its item class, so only its own source needs the item's
// full definition.
template <typename T> class TypedQueue : public Queue
{
public:
    explicit TypedQueue(QObject *parent = nullptr)
        : Queue(parent)
    {
    }

    void processObject(QObject *object) override;
    virtual void process(T *item) = 0;
};

template <typename T> void TypedQueue<T>::processObject(QObject *object)
{
    if (auto *item = qobject_cast<T *>(object)) {
        process(item);
        return;
    }
    qWarning() << Q_FUNC_INFO << "Cannot cast" << (object ? object->objectName() : QString())
               << "to" << (object ? object->metaObject()->className() : "null");
    // Skip it silently; without an answer the queue would wait for it forever.
    emit error(object, QString());
}
