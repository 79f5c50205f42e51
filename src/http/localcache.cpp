/*
 * Keeps one file per key under a per-name directory and serves it while it is younger than
 * maxSeconds. A process-wide registry hands out one LocalCache per name. insert() writes through
 * QSaveFile, keeps a running size estimate and, on every hundredth insert, may let expire() trim
 * by size; removeExpired() trims by age. Both passes walk the directory with listEntries() under
 * the instance mutex, taken with tryLock so a second pass skips, and finish by replacing the
 * estimate with the size they measured.
 */
#include "http/localcache.h"

#include "base/datautils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

QString cacheDirectory(const QByteArray &name)
{
    return DataUtils::getCachePath() + QLatin1Char('/') + QString::fromUtf8(name) +
           QLatin1Char('/');
}

// Values are replaced rather than rewritten, so birth and last write are normally
// the same moment. Not every file system keeps a birth time; and a file copied back
// from elsewhere with its times kept is born anew, though its content is as old as
// its last write.
QDateTime writtenTime(const QFileInfo &info)
{
    const QDateTime birth = info.birthTime();
    const QDateTime modified = info.lastModified();
    return birth.isValid() && birth < modified ? birth : modified;
}

struct Entry
{
    QDateTime written;
    QString path;
    qint64 size = 0;
};

// Every value under the directory; total receives their size.
std::vector<Entry> listEntries(const QString &directory, bool yield, qint64 &total)
{
    std::vector<Entry> entries;
    total = 0;
    // Recurses because cachePath() nests values two directories deep.
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({writtenTime(info), info.filePath(), info.size()});
        total += info.size();
        // With yield the event loop keeps running during a long walk; removeExpired() passes false
        // since it is meant for its own thread.
        if (yield)
            QCoreApplication::processEvents();
    }
    return entries;
}

// The mutex guards the map because instance() may be called from several threads; entries are
// created on first request and never removed.
struct Registry
{
    QMutex mutex;
    QHash<QByteArray, LocalCache *> caches;
};

Registry &registry()
{
    static Registry registry;
    return registry;
}

} // namespace

LocalCache *LocalCache::instance(const char *name)
{
    const QByteArray key(name);
    Registry &named = registry();
    QMutexLocker locker(&named.mutex);
    // operator[] inserts a null pointer for a new name, which is filled in below through the
    // reference.
    LocalCache *&cache = named.caches[key];
    if (!cache)
        cache = new LocalCache(key);
    return cache;
}

void LocalCache::expireAll()
{
    // The list is copied under the lock and walked after release, so a slow directory walk never
    // blocks instance().
    QList<LocalCache *> caches;
    {
        Registry &named = registry();
        QMutexLocker locker(&named.mutex);
        caches = named.caches.values();
    }
    for (LocalCache *cache : qAsConst(caches)) {
        // Nothing there ever ages: a walk would only measure.
        if (cache->getMaxSeconds() > 0)
            cache->removeExpired();
    }
}

LocalCache::LocalCache(const QByteArray &name)
    : name(name)
    , directory(cacheDirectory(name))
{
}

QByteArray LocalCache::hash(const QByteArray &key)
{
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    // Only the first eight of the digest's twenty bytes are used.
    const qint64 number = qFromLittleEndian<qint64>(digest.constData());
    // Qt prints a negative number in any base but 10 as unsigned: sign it by hand.
    const quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing; e.g. -5 gives
    // magnitude 5 and the result "-5".
    const QByteArray digits = QByteArray::number(magnitude, 36);
    return number < 0 ? '-' + digits : digits;
}

void LocalCache::setMaxSeconds(uint seconds)
{
    maxSeconds = seconds;
}

void LocalCache::setMaxSize(qint64 bytes)
{
    maxSize = bytes;
}

QString LocalCache::cachePath(const QByteArray &key) const
{
    // Keys under three characters sit directly in the directory; longer ones are split by their
    // first two characters, e.g. "abcd" becomes <directory>a/b/cd.
    if (key.size() < 3)
        return directory + QString::fromLatin1(key);
    return directory + QLatin1Char(key.at(0)) + QLatin1Char('/') + QLatin1Char(key.at(1)) +
           QLatin1Char('/') + QString::fromLatin1(key.mid(2));
}

bool LocalCache::isCached(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const uint limit = maxSeconds;
    // With no age limit any existing file is served.
    if (limit == 0)
        return true;
    // Strictly younger than the limit: at exactly maxSeconds a value is expired, the same boundary
    // removeExpired() deletes at with >=.
    return writtenTime(info).secsTo(QDateTime::currentDateTimeUtc()) < limit;
}

QByteArray LocalCache::readFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is the normal miss and stays quiet; only a file that exists but cannot be
        // opened is logged.
        if (file.exists())
            qWarning() << file.fileName() << file.errorString();
        return QByteArray();
    }
    QByteArray bytes = file.readAll();
    // An empty value is still a value.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QByteArray LocalCache::value(const QByteArray &key) const
{
    const QString path = cachePath(key);
    if (!isCached(path))
        return QByteArray();
    return readFile(path);
}

QByteArray LocalCache::possiblyStaleValue(const QByteArray &key) const
{
    return readFile(cachePath(key));
}

void LocalCache::insert(const QByteArray &key, const QByteArray &value)
{
    const QString path = cachePath(key);
    // Creates the two prefix folders on first use.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Cannot create" << path << file.errorString();
        return;
    }
    file.write(value);
    if (!file.commit()) {
        qWarning() << "Cannot create" << path << file.errorString();
        return;
    }

    // A size of 0 means not measured yet and is left alone, so the estimate only grows after a
    // pass has measured. A failed exchange reloads measured, so concurrent inserts keep each
    // other's bytes; e.g. 1000 plus a 200-byte value gives 1200.
    qint64 measured = size;
    while (measured > 0 && !size.compare_exchange_weak(measured, measured + value.size())) {
    }

    const qint64 limit = maxSize;
    if (limit > 0) {
        // The count advances only while a size limit is set; every hundredth insert checks the
        // estimate, and a cache never measured (0) is walked once to get a real figure.
        const uint count = ++insertCount;
        if (count % 100 == 0) {
            const qint64 current = size;
            if (current == 0 || current > limit)
                expire();
        }
    }
}

void LocalCache::expire()
{
    if (!mutex.tryLock())
        return;

    qint64 total = 0;
    std::vector<Entry> entries = listEntries(directory, true, total);

    const qint64 limit = maxSize;
    // With no limit there is nothing to delete: only measure.
    const qint64 goal = limit * 9 / 10;
    // E.g. a 1000-byte limit gives a goal of 900, and the oldest values go first until less than
    // 900 remains. A file that cannot be removed is not subtracted, so the loop moves on to the
    // next.
    if (limit > 0 && !entries.empty() && total >= goal) {
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.written < b.written;
        });
        for (const Entry &entry : entries) {
            if (QFile::remove(entry.path))
                total -= entry.size;
            QCoreApplication::processEvents();
            if (total < goal)
                break;
        }
    }
    // What is really on disk replaces the running estimate.
    size = total;
    mutex.unlock();
}

void LocalCache::removeExpired()
{
    if (!mutex.tryLock())
        return;

    const uint limit = maxSeconds;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 total = 0;
    const std::vector<Entry> entries = listEntries(directory, false, total);
    if (limit > 0) {
        for (const Entry &entry : entries) {
            // A file that fails to be removed stays counted in total.
            if (entry.written.secsTo(now) >= limit && QFile::remove(entry.path))
                total -= entry.size;
        }
    }
    size = total;
    mutex.unlock();
}

void LocalCache::clear()
{
    // Counters return to the unmeasured state; the locker then waits for any running expire() or
    // removeExpired() pass before the directory is removed.
    size = 0;
    insertCount = 0;
    QMutexLocker locker(&mutex);
    QDir(directory).removeRecursively();
}
