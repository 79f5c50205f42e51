/*
 * Checks FileUtils on real files in temporary folders. isBlank decides from the first
 * BLANK_PROBE_SIZE bytes whether a file holds only zeros. undecodableNames lists the raw names in
 * a folder that fail to decode in the locale encoding, which initTestCase sets to UTF-8.
 * displayName shows such a name with each bad byte escaped.
 */
#include "base/fileutils.h"
#include "support/rawfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>


class TestFileUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isBlank_data();
    void isBlank();
    void undecodableNames();
    void displayName_data();
    void displayName();
};

void TestFileUtils::initTestCase()
{
    // File names are UTF-8 here, whatever the machine running the test uses.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void TestFileUtils::isBlank_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("blank");

    // A file is blank when every byte within the probe is zero, and an empty file counts as blank;
    // a non-zero byte at offset probe is ignored, but one at probe - 1 is not.
    const qint64 probe = FileUtils::BLANK_PROBE_SIZE;
    QTest::addRow("pre-allocated download") << QByteArray() << Q_INT64_C(5000000) << true;
    QTest::addRow("short, all zeros") << QByteArray() << Q_INT64_C(10) << true;
    QTest::addRow("empty") << QByteArray() << Q_INT64_C(0) << true;
    QTest::addRow("music header") << QByteArray("ID3") << Q_INT64_C(5000000) << false;
    // Only the start is looked at: what lies beyond may be written later.
    QTest::addRow("zeros up to the probe, then data")
        << QByteArray(static_cast<int>(probe), '\0') + QByteArray("x") << probe + 1 << true;
    QTest::addRow("last byte of the probe set")
        << QByteArray(static_cast<int>(probe - 1), '\0') + QByteArray("x") << probe << false;
}

void TestFileUtils::isBlank()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(bool, blank);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file.mp3")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(head);
    // The file is grown only when the size goes past the written head, padding with zeros without
    // cutting the head short.
    if (size > head.size())
        QVERIFY(file.resize(size));
    file.close();
    QCOMPARE(FileUtils::isBlank(file.fileName()), blank);
}

void TestFileUtils::undecodableNames()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // The first two names decode as UTF-8 and the last two do not, so only the last two are
    // expected back.
    for (const QByteArray &name : {QByteArray("plain.mp3"),
                                   QByteArray("caf\xc3\xa9.mp3"),
                                   QByteArray("caf\xe9.mp3"),
                                   QByteArray("\xff\xfe")}) {
        QVERIFY(RawFiles::make(root + '/' + name));
    }
    QList<QByteArray> names = FileUtils::undecodableNames(dir.path());
    // Sorted because the order of the returned names is not part of the check.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{QByteArray("caf\xe9.mp3"), QByteArray("\xff\xfe")}));
    // A folder that does not exist yields an empty list rather than a failure.
    QVERIFY(FileUtils::undecodableNames(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

// Bytes outside a valid UTF-8 sequence, including a sequence cut off at the end, are shown as \xHH
// in upper-case hex, while valid letters around them are kept.
void TestFileUtils::displayName_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");

    QTest::addRow("latin-1 letter") << QByteArray("caf\xe9.mp3") << QStringLiteral("caf\\xE9.mp3");
    QTest::addRow("valid letters kept")
        << QByteArray("\xc3\xa9t\xc3\xa9 \xff.mp3") << QStringLiteral("été \\xFF.mp3");
    QTest::addRow("cut-off sequence") << QByteArray("a\xc3") << QStringLiteral("a\\xC3");
    QTest::addRow("plain") << QByteArray("song.mp3") << QStringLiteral("song.mp3");
}

void TestFileUtils::displayName()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    QCOMPARE(FileUtils::displayName(raw), shown);
}

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
