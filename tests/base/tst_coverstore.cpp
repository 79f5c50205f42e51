/*
 * Checks CoverStore, which keeps one cover file per album key under the files path. The slots
 * check where that file lives, that written bytes read back unchanged, that a second write
 * replaces the first, and that empty data or an unwritable location leave nothing stored. init
 * clears the key's folder before each test, so every slot starts with no cover.
 */
#include "base/coverstore.h"
#include "base/datautils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

class TestCoverStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void path();
    void keepsTheBytesAsGiven();
    void replacesTheCoverKeptBefore();
    void nothingToKeep();
    void cannotBeWritten();
};

namespace {

const QString key = QStringLiteral("theweddingpresent/seamonsters");

} // namespace

// The folder path is removed both as a directory and as a plain file, because cannotBeWritten puts
// a file there; the key contains a slash, so the folder sits one level below the files path.
void TestCoverStore::init()
{
    QDir(CoverStore::folderPath(key)).removeRecursively();
    QFile::remove(CoverStore::folderPath(key));
}

void TestCoverStore::path()
{
    // Where earlier versions kept each album's cover, so users' covers are found.
    QCOMPARE(CoverStore::folderPath(key), DataUtils::getFilesPath() + key);
    QCOMPARE(CoverStore::coverPath(key), DataUtils::getFilesPath() + key + "/_cover");
}

void TestCoverStore::keepsTheBytesAsGiven()
{
    QVERIFY(!CoverStore::contains(key));
    QVERIFY(CoverStore::read(key).isEmpty());

    const QByteArray bytes("\xff\xd8\xff\xe0 a downloaded cover");
    QVERIFY(CoverStore::write(key, bytes));
    QVERIFY(CoverStore::contains(key));
    QCOMPARE(CoverStore::read(key), bytes);
    QFile file(CoverStore::coverPath(key));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestCoverStore::replacesTheCoverKeptBefore()
{
    QVERIFY(CoverStore::write(key, QByteArray("first")));
    QVERIFY(CoverStore::write(key, QByteArray("second")));
    QCOMPARE(CoverStore::read(key), QByteArray("second"));
}

void TestCoverStore::nothingToKeep()
{
    // An empty file would count as a cover that is there but never loads.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No image data")));
    QVERIFY(!CoverStore::write(key, QByteArray()));
    QVERIFY(!CoverStore::contains(key));
}

void TestCoverStore::cannotBeWritten()
{
    // A file where the album's folder should be.
    const QString folder = CoverStore::folderPath(key);
    // Creates the parent folder and a plain file where the album folder belongs, so the store
    // cannot create the cover inside it.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Error opening file for writing")));
    QVERIFY(!CoverStore::write(key, QByteArray("\xff\xd8 not really a jpeg")));
    QVERIFY(!CoverStore::contains(key));
    // Removes the blocker so that it does not stay behind for later tests.
    QVERIFY(QFile::remove(folder));
}

QTEST_GUILESS_MAIN(TestCoverStore)
#include "tst_coverstore.moc"
