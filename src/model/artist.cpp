/*
 * An artist's hash is its name run through DataUtils::normalizeTag, worked out afresh on each
 * call. toString and the QDebug operator print the runtime class name and the name, or a null
 * marker.
 */
#include "model/artist.h"

#include "base/datautils.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

Artist::Artist(QObject *parent)
    : QObject(parent)
{
}

QString Artist::computeHash(const QString &name)
{
    return DataUtils::normalizeTag(name);
}

QString Artist::getHash() const
{
    return computeHash(name);
}

QString Artist::toString() const
{
    return QStringLiteral("[@%1 %2]").arg(QString::fromLatin1(metaObject()->className()), name);
}

QDebug operator<<(QDebug debug, const Artist *artist)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << (artist ? artist->toString() : QStringLiteral("[@Artist null]"));
    return debug;
}
