/*
 * Checks that FingerprintCache gives back a stored Chromaprint only while the file at its path is
 * the one it was made from. Each row stores a fingerprint for a freshly written file, changes
 * either the file or the record in one way, then reads it back through lookup and fingerprint.
 * init empties the cache and removes the file so rows share no state. A last test checks the
 * cache's limits and that it is the same object as the "cp" LocalCache.
 */
#include "http/localcache.h"
#include "services/acoustid/fingerprintcache.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The fingerprint store: a record is served only for the file it was made of.
class TestFingerprintCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void servedForTheSameFileOnly_data();
    void servedForTheSameFileOnly();
    void neverExpires();

private:
    QString write(const QByteArray &content);

    QTemporaryDir dir;
    // One file path reused by every row, set once in initTestCase.
    QString path;
};

void TestFingerprintCache::initTestCase()
{
    QVERIFY(dir.isValid());
    path = dir.filePath(QStringLiteral("song.flac"));
}

void TestFingerprintCache::init()
{
    FingerprintCache::cache()->clear();
    QFile::remove(path);
}

QString TestFingerprintCache::write(const QByteArray &content)
{
    QFile file(path);
    // An empty return means the file could not be opened; callers check for it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return path;
}

void TestFingerprintCache::servedForTheSameFileOnly_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("served");
    QTest::addRow("unchanged") << "none" << true;
    QTest::addRow("other content, other size") << "size" << false;
    // "first song" and "other song" are both 10 bytes, so only the content and the modification
    // time differ.
    QTest::addRow("other content, same size, later time") << "time" << false;
    QTest::addRow("file gone") << "remove" << false;
    QTest::addRow("record without stamp, as stores before them had") << "bare" << false;
    QTest::addRow("saved by us, then refreshed") << "refreshed" << true;
}

void TestFingerprintCache::servedForTheSameFileOnly()
{
    QFETCH(QString, change);
    QFETCH(bool, served);
    QVERIFY(!write("first song").isEmpty());
    const Chromaprint song{"AQAAE0mUaEkSRZEGAA", 187};
    FingerprintCache::store(path, song);
    // Taken right after the store, as the base for the time row.
    const QDateTime written = QFileInfo(path).lastModified();

    if (change == QLatin1String("size") || change == QLatin1String("refreshed")) {
        write("second song, longer");
    } else if (change == QLatin1String("time")) {
        write("other song");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Two seconds later, so the change shows even if both writes fall within the same second.
        QVERIFY(file.setFileTime(written.addSecs(2), QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("bare")) {
        // The fingerprint alone under the hashed path, with no file stamp beside it.
        FingerprintCache::cache()->insert(LocalCache::hash(path.toUtf8()), song.fingerprint);
    }
    if (change == QLatin1String("refreshed"))
        QVERIFY(FingerprintCache::refresh(path));

    const Chromaprint found = FingerprintCache::lookup(path);
    // A record that is not served gives an empty fingerprint and a duration of 0, and
    // fingerprint() agrees with lookup.
    QCOMPARE(found.fingerprint, served ? song.fingerprint : QByteArray());
    QCOMPARE(found.duration, served ? song.duration : 0);
    QCOMPARE(FingerprintCache::fingerprint(path), found.fingerprint);
}

void TestFingerprintCache::neverExpires()
{
    // Both limits are zero, and cache() is the same object as LocalCache::instance("cp").
    QCOMPARE(FingerprintCache::cache()->getMaxSeconds(), 0u);
    QCOMPARE(FingerprintCache::cache()->getMaxSize(), qint64(0));
    QCOMPARE(FingerprintCache::cache(), LocalCache::instance("cp"));
}

QTEST_GUILESS_MAIN(TestFingerprintCache)
#include "tst_fingerprintcache.moc"
