#include "model/tags.h"
#include "model/track.h"
#include "scan/tagscanner.h"
#include "support/audiofixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

QList<int> intsOf(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values.append(args.at(0).toInt());
    return values;
}

// Owns what the scanner hands out, as the worker does.
class Collector : public QObject
{
    Q_OBJECT

public:
    explicit Collector(TagScanner *scanner)
    {
        connect(scanner, &TagScanner::trackAdded, this, &Collector::take);
    }

    std::vector<std::unique_ptr<Track>> tracks;
    std::function<void(int)> afterTrack;

public slots:
    void take(Track *track)
    {
        tracks.emplace_back(track);
        if (afterTrack)
            afterTrack(static_cast<int>(tracks.size()));
    }
};

void settle()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestTagScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyList();
    void readsThroughTheFormatLayer();
    void missingFile_data();
    void missingFile();
    void unreadableFile();
    void blankFile_data();
    void blankFile();
    void changedBeforeReading_data();
    void changedBeforeReading();
    void pauseAndResume();
    void resumeWithoutPause();
    void stopBetweenFiles();
    void secondStart();

private:
    QList<QFileInfo> fourFiles();

    QTemporaryDir dir;
    QStringList titles;
};

void TestTagScanner::initTestCase()
{
    QVERIFY(dir.isValid());
    const QVector<AudioFixtures::Format> formats{AudioFixtures::Mp3Id3v24,
                                                 AudioFixtures::Flac,
                                                 AudioFixtures::OggVorbis,
                                                 AudioFixtures::M4a};
    for (int i = 0; i < formats.size(); ++i) {
        const QString title = QStringLiteral("Song %1").arg(i + 1);
        const QString path = AudioFixtures::make(
            formats.at(i),
            dir.path(),
            QStringLiteral("track%1").arg(i + 1),
            {{QStringLiteral("title"), title}, {QStringLiteral("trackNumber"), i + 1}});
        QVERIFY2(!path.isEmpty(), "could not make an audio fixture");
        titles.append(title);
    }
}

QList<QFileInfo> TestTagScanner::fourFiles()
{
    QList<QFileInfo> files;
    const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        files.append(QFileInfo(dir.filePath(name)));
    return files;
}

void TestTagScanner::emptyList()
{
    TagScanner scanner;
    QSignalSpy finished(&scanner, &TagScanner::finished);
    QSignalSpy progress(&scanner, &TagScanner::progress);
    scanner.start();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(progress.count(), 0);
    QVERIFY(!scanner.isRunning());
}

void TestTagScanner::readsThroughTheFormatLayer()
{
    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    QSignalSpy progress(&scanner, &TagScanner::progress);
    scanner.setFiles(fourFiles());
    scanner.start();

    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 4);
    QCOMPARE(intsOf(progress), (QList<int>{25, 50, 75, 100}));
    QCOMPARE(collector.tracks.size(), size_t(4));
    for (int i = 0; i < 4; ++i) {
        const Track *track = collector.tracks.at(i).get();
        QVERIFY(track->getTags());
        QCOMPARE(track->getTags()->title, titles.at(i));
        QCOMPARE(track->getTags()->trackNumber, i + 1);
        QCOMPARE(track->getPath(), fourFiles().at(i).absoluteFilePath());
        QCOMPARE(track->getStatus(), TrackStatus::Unknown);
    }
}

void TestTagScanner::missingFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("trackPath");
    QTest::addRow("vanished file")
        << QStringLiteral("/nonexistent/gone.mp3") << QStringLiteral("/nonexistent/gone.mp3");
    // What an empty line of a file list becomes.
    QTest::addRow("empty path") << QString() << QString();
}

void TestTagScanner::missingFile()
{
    QFETCH(QString, path);
    QFETCH(QString, trackPath);
    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles({QFileInfo(path)});
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(collector.tracks.size(), size_t(1));
    QCOMPARE(collector.tracks.front()->getStatus(), TrackStatus::Missing);
    QCOMPARE(collector.tracks.front()->getPath(), trackPath);
}

void TestTagScanner::unreadableFile()
{
    QTemporaryDir junkDir;
    const QString junk = junkDir.filePath(QStringLiteral("notes.unknown"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not music at all\n");
    file.close();

    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    QSignalSpy progress(&scanner, &TagScanner::progress);
    scanner.setFiles({QFileInfo(junk)});
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(intsOf(progress), QList<int>{100});
    QVERIFY(collector.tracks.empty());
}

void TestTagScanner::blankFile_data()
{
    // The fixture to pad, or -1 for a file of nothing but zeros.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("zeros");
    QTest::addColumn<bool>("music");

    const int none = -1;
    // What a download manager leaves while the download has not begun: TagLib
    // would search it for minutes.
    QTest::addRow("pre-allocated 1 GiB mp3")
        << none << QStringLiteral("album.mp3") << Q_INT64_C(1073741824) << false;
    // TagLib would report a track of many hours.
    QTest::addRow("zero-filled mpc")
        << none << QStringLiteral("track.mpc") << Q_INT64_C(300000) << false;
    QTest::addRow("shorter than the probe")
        << none << QStringLiteral("tiny.flac") << Q_INT64_C(100) << false;
    QTest::addRow("zeros without a suffix")
        << none << QStringLiteral("README") << Q_INT64_C(70000) << false;
    // Music that ends in silence or padding is music.
    QTest::addRow("mp3 padded with zeros")
        << int(AudioFixtures::Mp3Id3v24) << QStringLiteral("padded") << Q_INT64_C(200000) << true;
    QTest::addRow("flac padded with zeros")
        << int(AudioFixtures::Flac) << QStringLiteral("padded") << Q_INT64_C(200000) << true;
}

void TestTagScanner::blankFile()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(qint64, zeros);
    QFETCH(bool, music);

    QTemporaryDir folder;
    QString path = folder.filePath(name);
    if (music) {
        path = AudioFixtures::make(
            AudioFixtures::Format(format), folder.path(), name, {{QStringLiteral("title"), name}});
        QVERIFY2(!path.isEmpty(), "could not make an audio fixture");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Sparse where the file system allows it, so a gibibyte costs nothing.
    QVERIFY(file.resize(file.size() + zeros));
    file.close();

    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    QSignalSpy skipped(&scanner, &TagScanner::skipped);
    scanner.setFiles({QFileInfo(path)});
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);

    if (music) {
        QCOMPARE(collector.tracks.size(), size_t(1));
        QCOMPARE(collector.tracks.front()->getTags()->title, name);
        QCOMPARE(skipped.count(), 0);
    } else {
        QVERIFY(collector.tracks.empty());
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        // Said once, naming the file, for the run log.
        QCOMPARE(skipped.count(), 1);
        QVERIFY2(skipped.at(0).at(0).toString().contains(path),
                 qPrintable(skipped.at(0).at(0).toString()));
    }
}

void TestTagScanner::changedBeforeReading_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("deleted") << QStringLiteral("delete");
    QTest::addRow("replaced by a folder") << QStringLiteral("folder");
    QTest::addRow("replaced by a dangling link") << QStringLiteral("link");
}

void TestTagScanner::changedBeforeReading()
{
    QFETCH(QString, change);

    QTemporaryDir folder;
    const QString path = AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                             folder.path(),
                                             QStringLiteral("song"),
                                             {{QStringLiteral("title"), QStringLiteral("Song")}});
    QVERIFY2(!path.isEmpty(), "could not make an audio fixture");
    // As the file source lists it: looked at, so what it saw is remembered.
    QFileInfo listed(path);
    QVERIFY(listed.isFile());

    QVERIFY(QFile::remove(path));
    if (change == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (change == QLatin1String("link"))
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere.mp3")), path));

    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles({listed});
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);

    // Still there for the user to see, as missing.
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(collector.tracks.size(), size_t(1));
    QCOMPARE(collector.tracks.front()->getStatus(), TrackStatus::Missing);
    QCOMPARE(collector.tracks.front()->getPath(), path);
}

void TestTagScanner::pauseAndResume()
{
    TagScanner scanner;
    Collector collector(&scanner);
    collector.afterTrack = [&scanner](int count) {
        if (count == 1)
            scanner.pause();
    };
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles(fourFiles());
    scanner.start();
    settle();
    QCOMPARE(collector.tracks.size(), size_t(1));
    QCOMPARE(finished.count(), 0);

    scanner.resume();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 4);
    QCOMPARE(collector.tracks.size(), size_t(4));
}

void TestTagScanner::resumeWithoutPause()
{
    TagScanner scanner;
    Collector collector(&scanner);
    // A stray resume between files must not start a second reader.
    collector.afterTrack = [&scanner](int) {
        scanner.resume();
    };
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles(fourFiles());
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);
    settle();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(collector.tracks.size(), size_t(4));
}

void TestTagScanner::stopBetweenFiles()
{
    TagScanner scanner;
    Collector collector(&scanner);
    collector.afterTrack = [&scanner](int count) {
        if (count == 2)
            scanner.stop();
    };
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles(fourFiles());
    scanner.start();
    settle();
    QCOMPARE(collector.tracks.size(), size_t(2));
    QCOMPARE(finished.count(), 0);
    QVERIFY(!scanner.isRunning());
}

void TestTagScanner::secondStart()
{
    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles(fourFiles());
    scanner.start();
    QTest::ignoreMessage(QtWarningMsg, "A scanning task is already running");
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(collector.tracks.size(), size_t(4));
}

QTEST_GUILESS_MAIN(TestTagScanner)
#include "tst_tagscanner.moc"
