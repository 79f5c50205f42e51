#pragma once

#include "base/queue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

// What the MusicBrainz lookups share: one GET per item through the
// MusicBrainz client stack, the item carried on the reply, and exactly one
// answer per item whatever becomes of the reply.
class MusicBrainzLookupQueue : public Queue
{
    Q_OBJECT

public:
    using Queue::Queue;

public slots:
    void parseResponse(const QByteArray &bytes);
    void requestError(const QString &message);

protected:
    // Asks for url; the reply carries guardedItem (a guarded pointer to item)
    // as the property, where itemOf() finds it again.
    void lookUp(QObject *item, const QUrl &url, const char *property, const QVariant &guardedItem);
    // An item the stage cannot look up: skipped without a report.
    void skip(QObject *object);
    // An item of the wrong class, from the function named: warned about and
    // skipped, so it never holds up the items behind it.
    void skipWrongItem(const char *function, QObject *object);
    // The item a reply was for; none when it has gone since.
    virtual QObject *itemOf(const QObject *reply) const = 0;
    virtual void parseItem(QObject *item, const QByteArray &bytes) = 0;
};
