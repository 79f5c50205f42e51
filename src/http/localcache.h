#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>

// A named on-disk store of answers: one plain file per key holding exactly the value,
// at <cache location>/<name>/<k>/<e>/<y...>. A value's age counts from when its file
// was written: its birth time, or its last write where that is earlier (a file copied
// back with its times kept) or the file system keeps no birth time. A rewrite
// replaces the file and so starts a new age.
//
// Instances are process-wide and never destroyed. One instance may be written by one
// thread and read by another (the fingerprint cache is): values are written to a
// temporary file and renamed into place, so a reader sees either the old value or
// the whole new one, never a partial file; the settings and counters are atomic.
class LocalCache
{
public:
    static LocalCache *instance(const char *name);
    // removeExpired() on every named cache whose values age.
    static void expireAll();

    // Base 36 of the first eight bytes of the SHA-1 of the key, read as a signed
    // little-endian 64-bit integer (so it may start with "-").
    static QByteArray hash(const QByteArray &key);

    const QByteArray &getName() const { return name; }
    const QString &getDirectory() const { return directory; }

    // 0: values never age.
    uint getMaxSeconds() const { return maxSeconds; }
    void setMaxSeconds(uint seconds);
    // 0: no size-driven expiry.
    qint64 getMaxSize() const { return maxSize; }
    void setMaxSize(qint64 bytes);
    // The size last measured by expire() or removeExpired(), plus what was inserted
    // since; 0 when not measured yet.
    qint64 getSize() const { return size; }

    bool isCached(const QString &path) const;
    // Null when absent or too old.
    QByteArray value(const QByteArray &key) const;
    // Null only when absent, whatever the age.
    QByteArray possiblyStaleValue(const QByteArray &key) const;
    void insert(const QByteArray &key, const QByteArray &value);
    QString cachePath(const QByteArray &key) const;

    // Deletes the oldest values until the cache is below 90% of maxSize. Never waits:
    // a pass already running elsewhere makes this call return at once.
    void expire();
    // Deletes the values older than maxSeconds, which are never served again, and
    // measures what is left. Without it a cache with no size limit only grows. Never
    // waits, like expire(), and does not yield to the event loop: it is meant for a
    // thread of its own.
    void removeExpired();
    void clear();

private:
    explicit LocalCache(const QByteArray &name);
    Q_DISABLE_COPY(LocalCache)

    QByteArray readFile(const QString &path) const;

    const QByteArray name;
    const QString directory;
    std::atomic<uint> maxSeconds{2592000};
    std::atomic<qint64> maxSize{104857600};
    std::atomic<qint64> size{0};
    std::atomic<uint> insertCount{0};
    QMutex mutex;
};
