/*
 * Tests that FileListFileSource turns a text file of paths, one per line, into the list its
 * getFiles returns, in the order of the lines. Each test writes a list into a QTemporaryDir,
 * points the source at it with setPath, calls scan and expects exactly one scanFinished before it
 * reads getFiles. The rows pin down how lines are split and decoded, and how relative lines
 * resolve against the list's folder. They also check that a list that cannot be read still
 * finishes, with nothing in it. The last test shows that lines naming one file by different routes
 * give it once, while empty lines and lines naming missing files each stay.
 */
#include "scan/filelistfilesource.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestFileListFileSource : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void unreadableList();
    void sameFileOnce();
};

// Each row gives the raw bytes of a list and the paths expected back. "<dir>" marks where the
// test's folder goes, and lines() fills it in once the folder exists.
void TestFileListFileSource::lines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");

    QTest::addRow("absolute paths")
        << QByteArray("/music/a.mp3\n/music/b.flac\n")
        << QStringList{QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.flac")};
    QTest::addRow("no final newline")
        << QByteArray("/music/a.mp3") << QStringList{QStringLiteral("/music/a.mp3")};
    QTest::addRow("windows line ends")
        << QByteArray("/music/a.mp3\r\n/music/b.mp3\r\n")
        << QStringList{QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.mp3")};
    // Lines are not trimmed: names may end in spaces.
    QTest::addRow("spaces kept") << QByteArray("/music/ a .mp3 \n")
                                 << QStringList{QStringLiteral("/music/ a .mp3 ")};
    // The scanner reports the empty entry as a missing file.
    QTest::addRow("empty line") << QByteArray("/music/a.mp3\n\n/music/b.mp3\n")
                                << QStringList{QStringLiteral("/music/a.mp3"),
                                               QString(),
                                               QStringLiteral("/music/b.mp3")};
    // The bytes are UTF-8, so this row passes only if the list is decoded as UTF-8.
    QTest::addRow("utf-8") << QByteArray("/m\xc3\xbcsic/\xc3\xa9t\xc3\xa9.ogg\n")
                           << QStringList{QStringLiteral("/müsic/été.ogg")};
    QTest::addRow("relative to the list")
        << QByteArray("sub/a.mp3\n") << QStringList{QStringLiteral("<dir>/sub/a.mp3")};
    // An empty file yields no entries at all, not one empty path.
    QTest::addRow("empty list") << QByteArray() << QStringList();
}

void TestFileListFileSource::lines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);

    QTemporaryDir dir;
    const QString listPath = dir.filePath(QStringLiteral("list.txt"));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(content);
    list.close();

    FileListFileSource source;
    source.setPath(listPath);
    QSignalSpy finished(&source, &FileSource::scanFinished);
    // scan is expected to finish before it returns: the spy is checked at once, with no wait.
    source.scan();
    QCOMPARE(finished.count(), 1);

    QStringList found;
    for (const QFileInfo &info : source.getFiles())
        found.append(info.filePath());
    // Fills in the "<dir>" marker, so "sub/a.mp3" is expected as the temporary folder's path
    // followed by "/sub/a.mp3".
    paths.replaceInStrings(QStringLiteral("<dir>"), dir.path());
    QCOMPARE(found, paths);
}

void TestFileListFileSource::unreadableList()
{
    FileListFileSource source;
    // A list that cannot be opened still ends the scan with one scanFinished and an empty file
    // list.
    source.setPath(QStringLiteral("/nonexistent/list.txt"));
    QSignalSpy finished(&source, &FileSource::scanFinished);
    source.scan();
    QCOMPARE(finished.count(), 1);
    QVERIFY(source.getFiles().isEmpty());
}

void TestFileListFileSource::sameFileOnce()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Album"))));
    QFile song(dir.filePath(QStringLiteral("Album/song.mp3")));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.write("music");
    song.close();
    // link.mp3 sits in the folder beside Album and points at the song, so it is one more route the
    // list below takes to the same file.
    QVERIFY(QFile::link(song.fileName(), dir.filePath(QStringLiteral("link.mp3"))));

    // Through a link, relative, absolute, with a detour: one file, under its
    // own path. Lines naming no file stay, each a missing track.
    const QString listPath = dir.filePath(QStringLiteral("list.txt"));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("link.mp3\n");
    list.write("\n");
    list.write(QFile::encodeName(song.fileName()) + "\n");
    list.write("Album/../Album/song.mp3\n");
    list.write("gone.mp3\n");
    list.write("gone.mp3\n");
    list.write("\n");
    list.close();

    FileListFileSource source;
    source.setPath(listPath);
    source.scan();

    QStringList found;
    for (const QFileInfo &info : source.getFiles())
        found.append(info.filePath());
    // The four lines naming the song give it once, under its real path, at the place where
    // link.mp3 stood. Both gone.mp3 lines resolve against the list's folder and both stay, as do
    // both empty lines, all in list order.
    QCOMPARE(found,
             (QStringList{song.fileName(),
                          QString(),
                          dir.filePath(QStringLiteral("gone.mp3")),
                          dir.filePath(QStringLiteral("gone.mp3")),
                          QString()}));
}

QTEST_GUILESS_MAIN(TestFileListFileSource)
#include "tst_filelistfilesource.moc"
