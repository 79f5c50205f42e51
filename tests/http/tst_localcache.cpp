/*
 * Checks LocalCache, a store of byte values kept on disk, one file per hash key at the path
 * cachePath gives, under a directory per cache name. instance(name) returns one object per name,
 * shared across threads, so each test starts from freshCache, which clears it and resets its age
 * and size limits. value() returns null once a file is older than the age limit, while
 * possiblyStaleValue() still returns it. expire() trims by size, oldest first, and runs by itself
 * on the hundredth insert; removeExpired() deletes by age. The age() helper backdates file times
 * so age tests need not wait.
 */
#include "http/localcache.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <atomic>

class TestLocalCache : public QObject
{
    Q_OBJECT

private slots:
    void hash_data();
    void hash();
    void cachePathHasTwoLevels_data();
    void cachePathHasTwoLevels();
    void storesExactlyTheValue();
    void emptyValueIsAValue();
    void instancesAreSharedByName();
    void oldValueIsStaleButKept();
    void maxSecondsZeroNeverAges();
    void rewriteRenewsTheAge();
    void expireDeletesOldestFirst();
    void expireRunsEveryHundredInserts();
    void expireWithoutLimitOnlyMeasures();
    void removeExpiredDeletesWhatHasAged_data();
    void removeExpiredDeletesWhatHasAged();
    void expireAllCoversEveryNamedCache();
    void clearRemovesEverything();
    void writerAndReaderThreads();

private:
    LocalCache *freshCache(const char *name);
    static int fileCount(const QString &directory);
    // Makes the value's file look written that many seconds ago.
    static void age(LocalCache *cache, const QByteArray &key, qint64 seconds);
};

// Clearing is needed because instances outlive single tests and earlier runs. The limits are reset
// because other tests change them on the same shared object.
LocalCache *TestLocalCache::freshCache(const char *name)
{
    LocalCache *cache = LocalCache::instance(name);
    cache->clear();
    cache->setMaxSeconds(2592000);
    cache->setMaxSize(104857600);
    return cache;
}

// Walks subdirectories because values sit two levels below the cache directory. A directory that
// is missing or empty gives 0.
int TestLocalCache::fileCount(const QString &directory)
{
    int count = 0;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Opens the file read-write so its times can be changed, then moves both modification and access
// time back. A key with no file fails at the open.
void TestLocalCache::age(LocalCache *cache, const QByteArray &key, qint64 seconds)
{
    QFile file(cache->cachePath(key));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-seconds);
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    QVERIFY(file.setFileTime(when, QFileDevice::FileAccessTime));
}

// The expected strings pin the exact output of hash. One row's result starts with a minus sign,
// which cachePath must also handle.
void TestLocalCache::hash_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("hash");
    QTest::addRow("empty key") << QByteArray() << QByteArray("7a0mnamjje8q");
    QTest::addRow("short key") << QByteArray("abc") << QByteArray("1mb1flp9hsk2x");
    QTest::addRow("negative number") << QByteArray("hello") << QByteArray("-1eyom064hemom");
    QTest::addRow("request key") << QByteArray("http://example.org/x|body|0")
                                 << QByteArray("ey049rsrs3k5");
}

void TestLocalCache::hash()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, hash);
    QCOMPARE(LocalCache::hash(key), hash);
}

// The first two characters each become a directory level and the rest is the file name:
// "1mb1flp9hsk2x" gives "1/m/b1flp9hsk2x", and a leading "-" becomes a directory too.
void TestLocalCache::cachePathHasTwoLevels_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("relativePath");
    QTest::addRow("positive") << QByteArray("1mb1flp9hsk2x") << "1/m/b1flp9hsk2x";
    QTest::addRow("negative") << QByteArray("-1eyom064hemom") << "-/1/eyom064hemom";
}

void TestLocalCache::cachePathHasTwoLevels()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, relativePath);

    LocalCache *cache = freshCache("paths");
    // The cache location, then the cache name, with a trailing slash.
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/paths/";
    QCOMPARE(cache->getDirectory(), directory);
    QCOMPARE(cache->cachePath(key), directory + relativePath);

    // The insert must create both intermediate directories.
    cache->insert(key, "v");
    QVERIFY(QFileInfo::exists(directory + relativePath));
}

void TestLocalCache::storesExactlyTheValue()
{
    LocalCache *cache = freshCache("exact");
    const QByteArray key = LocalCache::hash("some request");
    // The length 13 is given so the embedded NUL and CR LF are kept. The file must hold exactly
    // these bytes, with nothing added.
    QByteArray value("binary\0data\r\n", 13);

    QVERIFY(cache->value(key).isNull());
    QVERIFY(cache->possiblyStaleValue(key).isNull());

    cache->insert(key, value);
    QCOMPARE(cache->value(key), value);
    QCOMPARE(cache->possiblyStaleValue(key), value);
    QFile file(cache->cachePath(key));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), value);
}

void TestLocalCache::emptyValueIsAValue()
{
    LocalCache *cache = freshCache("empty");
    const QByteArray key = LocalCache::hash("empty");
    cache->insert(key, QByteArray());
    // A stored empty array reads back as empty but not null, so null can only mean absent or
    // stale.
    QVERIFY(!cache->value(key).isNull());
    QVERIFY(cache->value(key).isEmpty());
}

void TestLocalCache::instancesAreSharedByName()
{
    LocalCache *fromOtherThread = nullptr;
    // The first instance call for this name happens on another thread. The main thread must get
    // the same pointer, so instances are not per thread.
    QThread *thread =
        QThread::create([&fromOtherThread] { fromOtherThread = LocalCache::instance("shared"); });
    thread->start();
    QVERIFY(thread->wait(5000));
    delete thread;

    QCOMPARE(LocalCache::instance("shared"), fromOtherThread);
    // Different names give different objects.
    QVERIFY(LocalCache::instance("shared") != LocalCache::instance("other"));
}

void TestLocalCache::oldValueIsStaleButKept()
{
    LocalCache *cache = freshCache("aging");
    cache->setMaxSeconds(1);
    const QByteArray key = LocalCache::hash("aging");
    cache->insert(key, "old");
    QCOMPARE(cache->value(key), QByteArray("old"));

    // After one second value() reports nothing, while the file is still read by
    // possiblyStaleValue.
    QTRY_VERIFY_WITH_TIMEOUT(cache->value(key).isNull(), 5000);
    QCOMPARE(cache->possiblyStaleValue(key), QByteArray("old"));
}

void TestLocalCache::maxSecondsZeroNeverAges()
{
    LocalCache *cache = freshCache("forever");
    cache->setMaxSeconds(1);
    const QByteArray key = LocalCache::hash("forever");
    cache->insert(key, "kept");
    QTRY_VERIFY_WITH_TIMEOUT(cache->value(key).isNull(), 5000);

    // Age is judged at read time, so turning aging off revives an entry that had already gone
    // stale.
    cache->setMaxSeconds(0);
    QCOMPARE(cache->value(key), QByteArray("kept"));
}

void TestLocalCache::rewriteRenewsTheAge()
{
    LocalCache *cache = freshCache("renew");
    cache->setMaxSeconds(1);
    const QByteArray key = LocalCache::hash("renew");
    cache->insert(key, "first");
    QTRY_VERIFY_WITH_TIMEOUT(cache->value(key).isNull(), 5000);

    // A refreshed answer must not be refetched on every request from then on.
    cache->insert(key, "second");
    QCOMPARE(cache->value(key), QByteArray("second"));
}

void TestLocalCache::expireDeletesOldestFirst()
{
    LocalCache *cache = freshCache("expire");
    // With a 1000-byte limit and 200-byte values, nine inserts stay under a hundred, so no expire
    // runs until the explicit call.
    cache->setMaxSize(1000);
    const QByteArray chunk(200, 'x');

    QList<QByteArray> oldKeys;
    for (int i = 0; i < 5; ++i) {
        oldKeys << LocalCache::hash("old" + QByteArray::number(i));
        cache->insert(oldKeys.last(), chunk);
    }
    // Birth times have millisecond resolution: make the two generations distinct.
    const QDateTime lastOld = QFileInfo(cache->cachePath(oldKeys.last())).birthTime();
    // Waits until the clock is more than 2 ms past the last old file's birth time, so every new
    // file is born later than every old one.
    QTRY_VERIFY(QDateTime::currentDateTimeUtc() > lastOld.addMSecs(2));

    QList<QByteArray> newKeys;
    for (int i = 0; i < 4; ++i) {
        newKeys << LocalCache::hash("new" + QByteArray::number(i));
        cache->insert(newKeys.last(), chunk);
    }

    // Deletion order follows birth time, which is why the five old values go before any new one.
    cache->expire();

    // 1800 bytes against a goal of 900: the five old values go, and that is enough.
    for (const QByteArray &key : qAsConst(oldKeys))
        QVERIFY(cache->possiblyStaleValue(key).isNull());
    for (const QByteArray &key : qAsConst(newKeys))
        QCOMPARE(cache->value(key), chunk);
    // getSize reports what expire measured and kept: four values of 200 bytes.
    QCOMPARE(cache->getSize(), qint64(800));
}

void TestLocalCache::expireRunsEveryHundredInserts()
{
    LocalCache *cache = freshCache("hundred");
    cache->setMaxSize(5000);
    const QByteArray chunk(100, 'y');
    for (int i = 0; i < 99; ++i)
        cache->insert(LocalCache::hash(QByteArray::number(i)), chunk);
    QCOMPARE(fileCount(cache->getDirectory()), 99);
    // Size stays 0 after 99 inserts, because it is measured only when expire runs.
    QCOMPARE(cache->getSize(), qint64(0));

    // The hundredth insert runs expire: 10000 bytes against a 5000 limit. The total must drop
    // below 4500, in line with the 90% goal seen above, and equal 100 bytes per remaining file.
    cache->insert(LocalCache::hash("the hundredth"), chunk);
    QVERIFY(cache->getSize() > 0);
    QVERIFY(cache->getSize() < 4500);
    QCOMPARE(qint64(fileCount(cache->getDirectory())) * 100, cache->getSize());
}

void TestLocalCache::expireWithoutLimitOnlyMeasures()
{
    LocalCache *cache = freshCache("unlimited");
    // A max size of 0 means no size limit: expire deletes nothing but still measures 3 × 10 = 30
    // bytes.
    cache->setMaxSize(0);
    for (int i = 0; i < 3; ++i)
        cache->insert(LocalCache::hash(QByteArray::number(i)), QByteArray(10, 'z'));

    cache->expire();

    QCOMPARE(fileCount(cache->getDirectory()), 3);
    QCOMPARE(cache->getSize(), qint64(30));
}

void TestLocalCache::removeExpiredDeletesWhatHasAged_data()
{
    // Each row lists which of the four entries survive removeExpired under that row's limits.
    QTest::addColumn<uint>("maxSeconds");
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<QStringList>("kept");

    const uint thirtyDays = 2592000;
    QTest::addRow("30 days, no size limit")
        << thirtyDays << qint64(0) << QStringList{"a day old", "new"};
    QTest::addRow("30 days, size limit not reached")
        << thirtyDays << qint64(104857600) << QStringList{"a day old", "new"};
    // With a one-hour limit, even the entry that is one day old is removed.
    QTest::addRow("one hour") << 3600u << qint64(0) << QStringList{"new"};
    // A limit of 0 keeps everything, however old.
    QTest::addRow("never ages") << 0u << qint64(0)
                                << QStringList{"a month and a day old",
                                               "a month and an hour old",
                                               "a day old",
                                               "new"};
}

void TestLocalCache::removeExpiredDeletesWhatHasAged()
{
    QFETCH(uint, maxSeconds);
    QFETCH(qint64, maxSize);
    QFETCH(QStringList, kept);

    LocalCache *cache = freshCache("ageing");
    cache->setMaxSeconds(maxSeconds);
    cache->setMaxSize(maxSize);
    const qint64 day = 86400;
    // The ages straddle 30 days: 31 days and 30 days plus an hour are past it, and one day is
    // within it.
    const QList<QPair<QString, qint64>> entries{{"a month and a day old", 31 * day},
                                                {"a month and an hour old", 30 * day + 3600},
                                                {"a day old", day},
                                                {"new", 0}};
    const QByteArray value(100, 'v');
    for (const auto &entry : entries) {
        const QByteArray key = LocalCache::hash(entry.first.toUtf8());
        cache->insert(key, value);
        // The new entry keeps its real write time.
        if (entry.second > 0)
            age(cache, key, entry.second);
    }

    cache->removeExpired();

    for (const auto &entry : entries) {
        const QByteArray key = LocalCache::hash(entry.first.toUtf8());
        const bool isKept = kept.contains(entry.first);
        // QVERIFY2 prints the entry name when the check fails.
        QVERIFY2(cache->possiblyStaleValue(key).isNull() != isKept, qPrintable(entry.first));
        // What is left is still served, and what is served is still there.
        QCOMPARE(cache->value(key).isNull(), !isKept);
    }
    QCOMPARE(fileCount(cache->getDirectory()), kept.size());
    // removeExpired also measures what is left; for example 2 × 100 = 200 bytes in the 30-day
    // rows.
    QCOMPARE(cache->getSize(), kept.size() * value.size());
}

void TestLocalCache::expireAllCoversEveryNamedCache()
{
    // The answer caches of the services, and the fingerprints, which never age.
    LocalCache *answers = freshCache("answers");
    LocalCache *moreAnswers = freshCache("more-answers");
    // Three age settings: 30 days, one hour, and none. The fingerprints cache has no size limit
    // either.
    moreAnswers->setMaxSeconds(3600);
    LocalCache *fingerprints = freshCache("fingerprints");
    fingerprints->setMaxSeconds(0);
    fingerprints->setMaxSize(0);
    const QByteArray old = LocalCache::hash("old");
    const QByteArray fresh = LocalCache::hash("fresh");
    for (LocalCache *cache : {answers, moreAnswers, fingerprints}) {
        cache->insert(old, "old");
        // 40 days is past both the 30-day and the one-hour limit.
        age(cache, old, 40 * 86400);
        cache->insert(fresh, "fresh");
    }

    // Reaches every instance created by name, each with its own limits.
    LocalCache::expireAll();

    QVERIFY(answers->possiblyStaleValue(old).isNull());
    QVERIFY(moreAnswers->possiblyStaleValue(old).isNull());
    // Its zero age limit keeps even the 40-day-old value.
    QCOMPARE(fingerprints->value(old), QByteArray("old"));
    for (LocalCache *cache : {answers, moreAnswers, fingerprints})
        QCOMPARE(cache->value(fresh), QByteArray("fresh"));
}

void TestLocalCache::clearRemovesEverything()
{
    LocalCache *cache = freshCache("clear");
    const QByteArray key = LocalCache::hash("clear");
    cache->insert(key, "value");
    // expire is called so that getSize is nonzero before clear.
    cache->expire();
    QVERIFY(cache->getSize() > 0);

    cache->clear();

    QVERIFY(cache->possiblyStaleValue(key).isNull());
    // clear removes the directory itself; the next insert must recreate it.
    QVERIFY(!QDir(cache->getDirectory()).exists());
    QCOMPARE(cache->getSize(), qint64(0));
    cache->insert(key, "again");
    QCOMPARE(cache->value(key), QByteArray("again"));
}

void TestLocalCache::writerAndReaderThreads()
{
    // The fingerprint cache is filled by one thread while another reads it: a reader
    // must never see half a value.
    LocalCache *cache = freshCache("threads");
    // No age or size limit, so nothing is deleted while the threads run.
    cache->setMaxSeconds(0);
    cache->setMaxSize(0);
    QList<QByteArray> keys;
    for (int i = 0; i < 8; ++i)
        keys << LocalCache::hash("track" + QByteArray::number(i));
    // Values of 256 KiB make each write take time, giving a torn read a chance to appear.
    const int valueSize = 256 * 1024;

    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};

    QThread *writer = QThread::create([&] {
        for (int round = 0; round < 40; ++round) {
            for (const QByteArray &key : qAsConst(keys))
                cache->insert(key, QByteArray(valueSize, char('a' + round % 26)));
        }
        writing = false;
    });
    QThread *reader = QThread::create([&] {
        // The reader runs only while the writer does, and skips nulls seen before a key's first
        // write.
        while (writing) {
            for (const QByteArray &key : qAsConst(keys)) {
                const QByteArray value = cache->value(key);
                if (value.isNull())
                    continue;
                ++reads;
                // A whole value has the full size, and every byte equals the first.
                if (value.size() != valueSize || value.count(value.at(0)) != valueSize)
                    ++torn;
            }
        }
    });
    writer->start();
    reader->start();
    QVERIFY(writer->wait(60000));
    QVERIFY(reader->wait(60000));
    delete writer;
    delete reader;

    // At least one real read is needed, or the zero count of torn values would prove nothing.
    QVERIFY(reads > 0);
    QCOMPARE(torn.load(), 0);
}

QTEST_GUILESS_MAIN(TestLocalCache)
#include "tst_localcache.moc"
