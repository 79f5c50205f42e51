/*
 * Tests DirectoryFileSource, which walks a folder after scan() returns and emits scanFinished at
 * the end. walk() runs one scan and returns the files found, relative to the root and sorted, so
 * rows compare as plain lists. The cases cover which names and sizes are listed and which folders
 * are skipped or unreadable. They also cover symlink loops, several links to one file, names not
 * valid in the locale's encoding and a walk stopped halfway.
 */
#include "scan/directoryfilesource.h"
#include "support/rawfiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include <unistd.h>

namespace {

// Sparse where the file system allows it, so a gibibyte costs nothing.
bool makeFile(const QString &path, qint64 size)
{
    // Parent folders are made first, so a path may include subfolders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Up to 16 bytes are written out; a size of 0 writes nothing and leaves an empty file.
    if (size <= 16) {
        file.write(QByteArray(static_cast<int>(size), 'x'));
        return true;
    }
    return file.resize(size);
}

QStringList walk(const QString &root)
{
    DirectoryFileSource source;
    source.setPath(root);
    QSignalSpy finished(&source, &FileSource::scanFinished);
    source.scan();
    // wait also returns false when scanFinished came before waiting began, so the spy's count
    // decides; a walk that never finishes gives a list no expected value matches.
    if (!finished.wait(30000) && finished.isEmpty())
        return {QStringLiteral("<walk did not finish>")};
    QStringList paths;
    for (const QFileInfo &info : source.getFiles())
        paths.append(QDir(root).relativeFilePath(info.absoluteFilePath()));
    paths.sort();
    return paths;
}

} // namespace

// Stands for any language the interface is shown in.
class GermanTranslator : public QTranslator
{
public:
    // Only one source text is translated; for any other the empty result leaves the text
    // untranslated.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(sourceText, "Removed by Sorvanel") == 0)
            return QStringLiteral("Entfernt von Sorvanel");
        return QString();
    }
};

class TestDirectoryFileSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filters_data();
    void filters();
    void nestedFolders();
    void ignoredFolders();
    void unreadableFolder();
    void symlinkLoops();
    void partialDownloadFolder();
    void linkedFiles_data();
    void linkedFiles();
    void undecodableNames();
    void stopDuringWalk();
    void emptyPath();
};

void TestDirectoryFileSource::initTestCase()
{
    // File names are UTF-8 here, whatever the machine running the test uses.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Installed before anything asks for the folder: its name on disk must not
    // follow the language, or a run in another language walks into the
    // duplicates moved there before.
    QCoreApplication::installTranslator(new GermanTranslator);
}

void TestDirectoryFileSource::filters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("listed");

    // The limit itself is listed and one byte more is not, so the bound is inclusive.
    const qint64 gib = DirectoryFileSource::MAX_FILE_SIZE;
    QTest::addRow("exactly 1 GiB") << QStringLiteral("big.flac") << gib << true;
    QTest::addRow("1 GiB and a byte") << QStringLiteral("bigger.flac") << gib + 1 << false;
    QTest::addRow("empty") << QStringLiteral("empty.mp3") << qint64(0) << false;
    // Suffixes count whatever their case, as the .MP3 and .PART rows show.
    QTest::addRow("Song.MP3") << QStringLiteral("Song.MP3") << qint64(10) << true;
    QTest::addRow("cover.JPG") << QStringLiteral("cover.JPG") << qint64(10) << false;
    QTest::addRow(".hidden.mp3") << QStringLiteral(".hidden.mp3") << qint64(10) << false;
    // A name without a suffix is listed.
    QTest::addRow("README") << QStringLiteral("README") << qint64(10) << true;
    QTest::addRow("clip.mp4") << QStringLiteral("clip.mp4") << qint64(10) << false;
    QTest::addRow("clip.m4a") << QStringLiteral("clip.m4a") << qint64(10) << true;
    QTest::addRow("playlist.m3u") << QStringLiteral("playlist.m3u") << qint64(10) << false;
    QTest::addRow("two dots") << QStringLiteral("01. Intro.ogg") << qint64(10) << true;
    // Only the part after the last dot decides, .txt here.
    QTest::addRow("last suffix counts") << QStringLiteral("song.mp3.txt") << qint64(10) << false;
    // Downloads still under way: browsers, qBittorrent, Safari's single files.
    QTest::addRow("song.mp3.part") << QStringLiteral("song.mp3.part") << qint64(10) << false;
    QTest::addRow("song.mp3.crdownload")
        << QStringLiteral("song.mp3.crdownload") << qint64(10) << false;
    QTest::addRow("song.flac.!qB") << QStringLiteral("song.flac.!qB") << qint64(10) << false;
    QTest::addRow("song.mp3.download")
        << QStringLiteral("song.mp3.download") << qint64(10) << false;
    QTest::addRow("song.mp3.PART") << QStringLiteral("song.mp3.PART") << qint64(10) << false;
    // "Part" as a word in the name is no download suffix.
    QTest::addRow("part of a name") << QStringLiteral("Part 2.mp3") << qint64(10) << true;
}

void TestDirectoryFileSource::filters()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, listed);

    QTemporaryDir dir;
    QVERIFY(makeFile(dir.filePath(name), size));
    // The single file is listed alone or not at all.
    QCOMPARE(walk(dir.path()), listed ? QStringList{name} : QStringList());
}

void TestDirectoryFileSource::nestedFolders()
{
    QTemporaryDir dir;
    const QStringList files{QStringLiteral("Artist/Album/01.mp3"),
                            QStringLiteral("Artist/Album/02.mp3"),
                            QStringLiteral("Artist/Other/a.flac"),
                            QStringLiteral("top.ogg")};
    for (const QString &file : files)
        QVERIFY(makeFile(dir.filePath(file), 10));
    // Inside a hidden folder, so skipped with it.
    QVERIFY(makeFile(dir.filePath(QStringLiteral(".git/objects/x.mp3")), 10));
    // Empty folders add nothing to the result.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Empty/Deeper"))));
    // files is already sorted, matching walk's order.
    QCOMPARE(walk(dir.path()), files);
}

void TestDirectoryFileSource::ignoredFolders()
{
    // Both folders hang off the home folder, which must be the test's own.
    const QString home = QDir::homePath();
    // The test writes into the home folder, so it runs only when the environment variable names
    // that folder as the runner's private one.
    if (qEnvironmentVariable("SORVANEL_TEST_HOME") != home)
        QSKIP("needs the private home folder the test runner sets up");

    const QString removed = DirectoryFileSource::removedTracksFolder();
    const QString artwork = QStandardPaths::writableLocation(QStandardPaths::MusicLocation) +
                            QStringLiteral("/iTunes/Album Artwork");
    // The English name despite the installed German translator: the folder name does not follow
    // the language.
    QCOMPARE(removed, home + QStringLiteral("/Removed by Sorvanel"));
    QVERIFY(makeFile(removed + QStringLiteral("/a.mp3"), 10));
    QVERIFY(makeFile(removed + QStringLiteral("/Music/Pop/b.mp3"), 10));
    // Lies under the music folder, so the walk reaches it only to skip it.
    QVERIFY(makeFile(artwork + QStringLiteral("/Cache/c.mp3"), 10));
    QVERIFY(makeFile(home + QStringLiteral("/Music/kept.mp3"), 10));

    const QStringList found = walk(home);
    // Only kept.mp3 remains: the removed-tracks folder with its subfolders and the artwork cache
    // are both skipped.
    QCOMPARE(found, QStringList{QStringLiteral("Music/kept.mp3")});
    // Removed by hand, since the home folder outlives the test.
    QDir(removed).removeRecursively();
    QDir(home + QStringLiteral("/Music")).removeRecursively();
}

void TestDirectoryFileSource::unreadableFolder()
{
    QTemporaryDir dir;
    QVERIFY(makeFile(dir.filePath(QStringLiteral("open/a.mp3")), 10));
    QVERIFY(makeFile(dir.filePath(QStringLiteral("closed/b.mp3")), 10));
    const QString closed = dir.filePath(QStringLiteral("closed"));
    // No permissions at all, so an ordinary user can neither list nor enter the folder.
    QVERIFY(QFile::setPermissions(closed, QFileDevice::Permissions()));

    QStringList expected{QStringLiteral("open/a.mp3")};
    // The superuser reads every folder whatever its permissions.
    if (::access(QFile::encodeName(closed).constData(), R_OK | X_OK) == 0)
        expected.prepend(QStringLiteral("closed/b.mp3"));
    QCOMPARE(walk(dir.path()), expected);

    // Permissions restored so QTemporaryDir can delete the folder.
    QFile::setPermissions(closed,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestDirectoryFileSource::symlinkLoops()
{
    QTemporaryDir dir;
    QVERIFY(makeFile(dir.filePath(QStringLiteral("a/one.mp3")), 10));
    QVERIFY(makeFile(dir.filePath(QStringLiteral("a/b/two.mp3")), 10));
    QVERIFY(makeFile(dir.filePath(QStringLiteral("c/three.mp3")), 10));
    // Back up to the parent, to the root, across to a sibling, and onto itself.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("a/b/up"))));
    // Points from a/b back to the very folder being walked.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("a/b/root"))));
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("c")), dir.filePath(QStringLiteral("a/c-too"))));
    // A link to itself resolves to nothing.
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("self")), dir.filePath(QStringLiteral("self"))));

    const QStringList found = walk(dir.path());
    // Each real file once, under whichever of its paths was read first.
    QCOMPARE(found.size(), 3);
    QStringList names;
    for (const QString &path : found)
        names.append(QFileInfo(path).fileName());
    names.sort();
    QCOMPARE(names,
             (QStringList{QStringLiteral("one.mp3"),
                          QStringLiteral("three.mp3"),
                          QStringLiteral("two.mp3")}));
}

void TestDirectoryFileSource::partialDownloadFolder()
{
    // Safari downloads into a folder named after the file, holding the file.
    QTemporaryDir dir;
    QVERIFY(makeFile(dir.filePath(QStringLiteral("song.mp3.download/song.mp3")), 10));
    QVERIFY(makeFile(dir.filePath(QStringLiteral("Live.download.d/kept.mp3")), 10));
    // A folder ending in .download is skipped with its contents; .download counts only as the last
    // suffix, so Live.download.d is walked.
    QCOMPARE(walk(dir.path()), QStringList{QStringLiteral("Live.download.d/kept.mp3")});
}

void TestDirectoryFileSource::linkedFiles_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");

    // Whichever path the walk meets first, the file's own path is kept.
    QTest::addRow("link in another folder")
        << QStringLiteral("Mix/song.mp3") << QStringLiteral("Album/song.mp3")
        << QStringList{QStringLiteral("Album/song.mp3")};
    QTest::addRow("link beside the file")
        << QStringLiteral("Album/again.mp3") << QStringLiteral("Album/song.mp3")
        << QStringList{QStringLiteral("Album/song.mp3")};
    // Mix/song.mp3 leads to Mix/hop.mp3 and on to Album/song.mp3; the chain ends at the real file,
    // listed once.
    QTest::addRow("link to a link")
        << QStringLiteral("Mix/song.mp3") << QStringLiteral("Mix/hop.mp3")
        << QStringList{QStringLiteral("Album/song.mp3")};
    // The only way into the music folder: kept under the link.
    QTest::addRow("link to a file outside")
        << QStringLiteral("Mix/outside.mp3") << QStringLiteral("../outside/song.mp3")
        << QStringList{QStringLiteral("Album/song.mp3"), QStringLiteral("Mix/outside.mp3")};
}

void TestDirectoryFileSource::linkedFiles()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    // The walk starts one folder down, so outside/ lies beyond its root.
    const QString root = dir.filePath(QStringLiteral("Music"));
    QVERIFY(makeFile(root + QStringLiteral("/Album/song.mp3"), 10));
    QVERIFY(makeFile(dir.filePath(QStringLiteral("outside/song.mp3")), 10));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Mix")));
    // hop.mp3 exists in every row and is never listed, since it leads to Album/song.mp3.
    QVERIFY(QFile::link(root + QStringLiteral("/Album/song.mp3"),
                        root + QStringLiteral("/Mix/hop.mp3")));
    // target is relative to the root; cleanPath folds "../outside/song.mp3" into the temporary
    // folder's outside/song.mp3.
    QVERIFY(QFile::link(QDir::cleanPath(root + QLatin1Char('/') + target),
                        root + QLatin1Char('/') + link));
    QCOMPARE(walk(root), expected);
}

void TestDirectoryFileSource::undecodableNames()
{
    QTemporaryDir dir;
    // Raw bytes, since the names below are not valid UTF-8 under the locale set in initTestCase.
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(makeFile(dir.filePath(QStringLiteral("Album/good.mp3")), 10));
    // Qt cannot even name them.
    QVERIFY(RawFiles::make(root + "/Album/bad \xff.mp3"));
    QVERIFY(RawFiles::make(root + "/Caf\xe9/"));
    QVERIFY(RawFiles::make(root + "/Caf\xe9/inside.mp3"));
    // Skipped anyway, whatever their names: not worth a word.
    QVERIFY(RawFiles::make(root + "/.\xfe"));
    QVERIFY(RawFiles::make(root + "/Album/cover \xff.jpg"));
    QVERIFY(RawFiles::make(root + "/Album/next \xff.mp3.part"));

    DirectoryFileSource source;
    source.setPath(dir.path());
    QSignalSpy finished(&source, &FileSource::scanFinished);
    source.scan();
    // Retried, since the walk finishes only after scan() returns.
    QTRY_COMPARE(finished.count(), 1);

    // Only good.mp3: neither the bad file nor anything inside the undecodable folder is listed.
    QCOMPARE(source.getFiles().size(), 1);
    QCOMPARE(source.getFiles().first().fileName(), QStringLiteral("good.mp3"));
    // Undecodable names are collected apart; the folder is reported once and not entered, so
    // inside.mp3 appears nowhere.
    QStringList unreadable = source.getUnreadableNames();
    unreadable.sort();
    // Each named with its folder, the bytes that are not text spelled out.
    QCOMPARE(unreadable,
             (QStringList{dir.path() + QStringLiteral("/Album/bad \\xFF.mp3"),
                          dir.path() + QStringLiteral("/Caf\\xE9")}));
}

void TestDirectoryFileSource::stopDuringWalk()
{
    QTemporaryDir dir;
    // Twenty subfolders, so a full walk needs many turns of the event loop.
    for (int i = 0; i < 20; ++i)
        QVERIFY(makeFile(dir.filePath(QStringLiteral("d%1/a.mp3").arg(i)), 10));

    DirectoryFileSource source;
    source.setPath(dir.path());
    QSignalSpy finished(&source, &FileSource::scanFinished);
    source.scan();
    // One directory per turn: the walk has only read the top folder so far.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(source.getFiles().size(), 0);
    // One turn lets the walk go a little further before it is stopped.
    QCoreApplication::processEvents();
    source.stop();
    // Many turns give a walk that had not stopped every chance to reach its end.
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
    // A stopped walk never reports finishing.
    QCOMPARE(finished.count(), 0);
    // Fewer than all 20 files: the walk ended early.
    QVERIFY(source.getFiles().size() < 20);
}

void TestDirectoryFileSource::emptyPath()
{
    // Not the current folder, which nobody chose.
    DirectoryFileSource source;
    QSignalSpy finished(&source, &FileSource::scanFinished);
    // No setPath, so the path is empty.
    source.scan();
    QTRY_COMPARE(finished.count(), 1);
    // Nothing is found, yet scanFinished is still emitted.
    QVERIFY(source.getFiles().isEmpty());
}

QTEST_GUILESS_MAIN(TestDirectoryFileSource)
#include "tst_directoryfilesource.moc"
