#include "model/artist.h"

#include "base/datautils.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, Artist *> artists;
};

Registry &registry()
{
    static Registry r;
    return r;
}

Artist *forHashLocked(Registry &r, const QString &key)
{
    Artist *&artist = r.artists[key];
    if (!artist)
        artist = new Artist();
    return artist;
}

} // namespace

Artist::Artist(QObject *parent)
    : QObject(parent)
{
}

Artist *Artist::forHash(const QString &key)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    return forHashLocked(r, key);
}

Artist *Artist::forName(const QString &name)
{
    const QString key = computeHash(name);
    Registry &r = registry();
    // Renaming under the lock keeps two threads naming the same artist from
    // writing its name at the same time.
    QMutexLocker locker(&r.mutex);
    Artist *artist = forHashLocked(r, key);
    artist->setName(name);
    return artist;
}

QString Artist::computeHash(const QString &name)
{
    return DataUtils::normalizeTag(name);
}

int Artist::cacheSize()
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    return r.artists.size();
}

void Artist::clearCache()
{
    Registry &r = registry();
    QHash<QString, Artist *> old;
    {
        QMutexLocker locker(&r.mutex);
        old.swap(r.artists);
    }
    qDeleteAll(old);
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
