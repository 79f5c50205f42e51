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
