/*
 * Tests TagScanner, which reads a list of files into Track objects handed out through trackAdded.
 * It reports progress in percent, gives warnings through skipped, and ends with finished carrying
 * the number of tracks. Four fixtures of different formats, made once in initTestCase, give known
 * titles and track numbers. Other tests write odd files from byte builders in the anonymous
 * namespace or from an ffmpeg encode. A Collector takes each Track into a unique_ptr, and its
 * afterTrack hook lets tests pause, resume or stop the scanner between files. Scans of files are
 * waited for with QTRY_COMPARE or qWaitFor, while an empty list is expected to finish within
 * start.
 */
#include "model/tags.h"
#include "model/track.h"
#include "scan/directoryfilesource.h"
#include "scan/tagscanner.h"
#include "support/audiofixtures.h"
#include "support/filebytes.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Collects the first argument of each emission, in order; for progress over four files that gives
// 25, 50, 75, 100.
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
        // Connected at construction, before any start, so no track emitted during a scan is
        // missed.
        connect(scanner, &TagScanner::trackAdded, this, &Collector::take);
    }

    // Owns each Track taken; the tracks are destroyed with the Collector unless moved out, as
    // scanOne does.
    std::vector<std::unique_ptr<Track>> tracks;
    // Optional hook, run after each track with the number of tracks held so far, 1 for the first.
    std::function<void(int)> afterTrack;

public slots:
    void take(Track *track)
    {
        // Takes ownership of the raw pointer that trackAdded delivers.
        tracks.emplace_back(track);
        if (afterTrack)
            afterTrack(static_cast<int>(tracks.size()));
    }
};

// What a scanner made of one file: the tracks it handed out, the warnings it
// gave and the count it finished with (-1 when it did not finish).
struct OneFile
{
    std::vector<std::unique_ptr<Track>> tracks;
    QStringList skipped;
    int counted = -1;
};

// Scans one file and returns what came out. qWaitFor gives up after its default five seconds,
// which leaves counted at -1 and no tracks.
OneFile scanOne(const QString &path)
{
    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    QSignalSpy skipped(&scanner, &TagScanner::skipped);
    scanner.setFiles({QFileInfo(path)});
    scanner.start();
    OneFile result;
    if (!QTest::qWaitFor([&finished] { return finished.count() == 1; }))
        return result;
    // Moving the tracks out keeps them alive after the collector and the scanner go out of scope
    // at return.
    result.tracks = std::move(collector.tracks);
    for (const QList<QVariant> &args : qAsConst(skipped))
        result.skipped.append(args.at(0).toString());
    result.counted = finished.at(0).at(0).toInt();
    return result;
}

void settle()
{
    // Lets queued events run fifty times over. It serves the checks that nothing more happens,
    // which a QTRY macro cannot wait for.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

// Appends the low size bytes of value, least significant first: le(0x0102, 2) gives the bytes
// 0x02, 0x01.
QByteArray le(quint64 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(value >> (8 * i)));
    return bytes;
}

// The same bytes, most significant first: be(0x0102, 2) gives 0x01, 0x02.
QByteArray be(quint64 value, int size)
{
    QByteArray bytes;
    for (int i = size - 1; i >= 0; --i)
        bytes.append(char(value >> (8 * i)));
    return bytes;
}

// A stereo DSD64 file of one block, as DSF and as DSDIFF write it.
QByteArray dsf()
{
    // DSF stores its sizes little-endian and DSDIFF big-endian, hence le here and be below. Both
    // files carry 4096 * 2 sample bytes of one repeated value.
    const QByteArray samples(4096 * 2, char(0x69));
    return QByteArray("DSD ") + le(28, 8) + le(28 + 52 + 12 + samples.size(), 8) + le(0, 8) +
           "fmt " + le(52, 8) + le(1, 4) + le(0, 4) + le(2, 4) + le(2, 4) + le(2822400, 4) +
           le(1, 4) + le(4096 * 8, 8) + le(4096, 4) + le(0, 4) + "data" +
           le(12 + samples.size(), 8) + samples;
}

QByteArray dff()
{
    const QByteArray samples(4096 * 2, char(0x69));
    // The property chunk is built first so its length can go into the PROP header of the body.
    const QByteArray property = QByteArray("SND FS  ") + be(4, 8) + be(2822400, 4) + "CHNL" +
                                be(10, 8) + be(2, 2) + "SLFTSRGT" + "CMPR" + be(20, 8) + "DSD " +
                                char(14) + "not compressed" + char(0);
    const QByteArray body = QByteArray("DSD FVER") + be(4, 8) + be(0x01050000, 4) + "PROP" +
                            be(property.size(), 8) + property + "DSD " + be(samples.size(), 8) +
                            samples;
    // The FRM8 size counts the body after the size field, so the body is built before it.
    return QByteArray("FRM8") + be(body.size(), 8) + body;
}

QByteArray chunk(const char *name, const QByteArray &body, qint64 declared = -1)
{
    // A RIFF chunk: a four-byte id, a four-byte little-endian size, then the body. declared lets a
    // row claim a size other than the body's, as "WAVE cut short" does with 882000 bytes claimed
    // while only 88200 follow.
    return QByteArray(name, 4) + le(declared < 0 ? body.size() : declared, 4) + body;
}

// A second of 16-bit mono PCM, its format and data chunks as given.
QByteArray wave(const QByteArray &format, const QByteArray &data, qint64 declaredData = -1)
{
    const QByteArray chunks = chunk("fmt ", format) + chunk("data", data, declaredData);
    // The RIFF size covers "WAVE" plus the chunks. With pcmFormat and pcmSamples the chunks are 8
    // + 16 + 8 + 88200 = 88232 bytes, so the size written is 88236.
    return QByteArray("RIFF") + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

QByteArray pcmFormat()
{
    // A 16-byte PCM format chunk: format tag 1, one channel, 44100 samples a second, 88200 bytes a
    // second, 2-byte frames and 16 bits per sample.
    return le(1, 2) + le(1, 2) + le(44100, 4) + le(88200, 4) + le(2, 2) + le(16, 2);
}

QByteArray pcmSamples()
{
    // 88200 bytes, which is one second at the byte rate above.
    return QByteArray(88200, char(0x10));
}

// A second of tone as ffmpeg writes it with these output options; empty when
// ffmpeg failed.
QByteArray encodeTone(const QStringList &options)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tone"));
    QProcess ffmpeg;
    // Uses the lavfi sine source for one second of tone; -v error keeps the output down to errors,
    // and -nostdin stops ffmpeg reading the terminal.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-nostdin"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("sine=duration=1")} +
                     options + QStringList{path});
    // Waits up to a minute. A timeout, a crash or a non-zero exit gives an empty array, which
    // musicThatCannotBeRead rejects with "could not make the odd file".
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        return {};
    return FileBytes::read(path);
}

int id3v2Size(const QByteArray &bytes)
{
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData()) + 6;
    // Reads the ID3v2 size from header bytes 6 to 9, seven bits from each as the standard stores
    // it, and adds the 10-byte header: bytes 00 00 02 01 give 257 + 10 = 267. It assumes bytes
    // begins with a tag header.
    return 10 + ((h[0] << 21) | (h[1] << 14) | (h[2] << 7) | h[3]);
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
    void musicThatCannotBeRead_data();
    void musicThatCannotBeRead();
    void blankFile_data();
    void blankFile();
    void readErrorIsNotBlank();
    void changedBeforeReading_data();
    void changedBeforeReading();
    void pauseAndResume();
    void resumeWithoutPause();
    void stopBetweenFiles();
    void secondStart();

private:
    QList<QFileInfo> fourFiles();

    // Holds only the four fixtures from initTestCase, so fourFiles lists exactly them.
    QTemporaryDir dir;
    // Files of the runs that meet odd files; kept out of the four above.
    QTemporaryDir oddDir;
    // The title of each fixture in order, "Song 1" to "Song 4", matching fourFiles by index.
    QStringList titles;
};

void TestTagScanner::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(oddDir.isValid());
    // One fixture per format: file i + 1 gets the title "Song i+1" and the track number i + 1.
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
    // Sorting by name puts track1 to track4 in the same order as titles.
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
    // No wait here: with no files, start is expected to finish at once with a count of 0, no
    // progress and nothing left running.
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
    // One progress value per file, as a percent of the four.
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
    // A vanished file or an empty path still makes a Missing track, and that track is counted in
    // finished.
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
    // A file with an unknown suffix and text in it yields no track and a count of 0, yet progress
    // still reaches 100.
    scanner.setFiles({QFileInfo(junk)});
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(intsOf(progress), QList<int>{100});
    QVERIFY(collector.tracks.empty());
}

void TestTagScanner::musicThatCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The odd file's track: its status (0 for no track at all), its message
    // and the title read from it.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");

    // status is an int column so that 0 can mean no track at all.
    const int cannotFix = TrackStatus::CannotFix;
    const QString dsd = QStringLiteral("not supported: DSD audio");
    const QString adts = QStringLiteral("not supported: raw AAC (ADTS) stream");
    // Encoded once and used for two rows, one named .aac and one named .mp3.
    const QByteArray aac = encodeTone({QStringLiteral("-c:a"),
                                       QStringLiteral("aac"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("adts")});
    QTest::addRow("DSF") << QStringLiteral("track.dsf") << dsf() << cannotFix << dsd << QString();
    QTest::addRow("DSDIFF") << QStringLiteral("track.dff") << dff() << cannotFix << dsd
                            << QString();
    QTest::addRow("ADTS AAC") << QStringLiteral("track.aac") << aac << cannotFix << adts
                              << QString();
    // Named for what it is not: the bytes tell.
    QTest::addRow("ADTS AAC named .mp3")
        << QStringLiteral("track.mp3") << aac << cannotFix << adts << QString();
    QTest::addRow("RF64 WAVE") << QStringLiteral("track.wav")
                               << encodeTone({QStringLiteral("-rf64"),
                                              QStringLiteral("always"),
                                              QStringLiteral("-f"),
                                              QStringLiteral("wav")})
                               << cannotFix << QStringLiteral("not supported: RF64 WAVE")
                               << QString();
    QTest::addRow("WAVE with an empty format chunk")
        << QStringLiteral("track.wav") << wave(QByteArray(), pcmSamples()) << cannotFix
        << QStringLiteral("not readable as music: its format chunk is empty") << QString();
    QTest::addRow("WAVE with an empty data chunk")
        << QStringLiteral("track.wav") << wave(pcmFormat(), QByteArray()) << cannotFix
        << QStringLiteral("not readable as music: its audio data chunk is empty") << QString();
    // What an interrupted copy leaves.
    QTest::addRow("WAVE cut short")
        << QStringLiteral("track.wav") << wave(pcmFormat(), pcmSamples(), 10 * 88200) << cannotFix
        << QStringLiteral(
               "not readable as music: it is cut short: its data chunk runs past the end")
        << QString();
    // What a download that failed leaves in place of the song.
    QTest::addRow("web page named .mp3")
        << QStringLiteral("track.mp3")
        << QByteArray("<!DOCTYPE html>\n<html><body>404 Not Found</body></html>\n") << cannotFix
        << QStringLiteral("not readable as music: it is a web page") << QString();
    // Lyrics beside the music are no concern of the run.
    QTest::addRow("text not named as music")
        << QStringLiteral("track.lrc") << QByteArray("[00:01.00]La la la\n") << 0 << QString()
        << QString();

    // MP3 files that some programs cannot save still read as music.
    const QString oddTitle = QStringLiteral("Odd One");
    // The source MP3 is made in oddDir so that dir keeps only its four fixtures.
    const QByteArray mp3 =
        FileBytes::read(AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                            oddDir.path(),
                                            QStringLiteral("source"),
                                            {{QStringLiteral("title"), oddTitle}}));
    // Splits the fixture at the end of its ID3v2 tag, so rows can repeat the tag or put bytes
    // between it and the first frame.
    const QByteArray tag = mp3.left(id3v2Size(mp3));
    const QByteArray frames = mp3.mid(tag.size());
    const int unknown = TrackStatus::Unknown;
    QTest::addRow("MP3 with two ID3v2 tags")
        << QStringLiteral("track.mp3") << tag + tag + frames << unknown << QString() << oddTitle;
    // Inserts 1500 bytes of text: "no frame here. " is 15 characters, repeated 100 times.
    QTest::addRow("MP3 with data before its first frame")
        << QStringLiteral("track.mp3") << tag + QByteArray("no frame here. ").repeated(100) + frames
        << unknown << QString() << oddTitle;
}

// Files named or made as music that do not read as music are tracks that
// cannot be fixed, with the reason; the music beside them reads as ever.
void TestTagScanner::musicThatCannotBeRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QVERIFY2(!content.isEmpty(), "could not make the odd file");

    QTemporaryDir folder;
    // Two good fixtures sit beside the odd file, so each row also shows that they still read.
    for (const QString &good : {QStringLiteral("track1.mp3"), QStringLiteral("track2.flac")})
        QVERIFY(QFile::copy(dir.filePath(good), folder.filePath(good)));
    const QString odd = folder.filePath(name);
    QVERIFY(FileBytes::write(odd, content));

    // Listed by the walk, as in a run.
    DirectoryFileSource source;
    // The scanner gets whatever the directory walk lists, so each row goes through the walk and
    // the scanner together.
    source.setPath(folder.path());
    QSignalSpy listed(&source, &FileSource::scanFinished);
    source.scan();
    QTRY_COMPARE(listed.count(), 1);

    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    QSignalSpy warnings(&scanner, &TagScanner::skipped);
    scanner.setFiles(source.getFiles());
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);

    const Track *oddTrack = nullptr;
    QStringList goodTitles;
    // The odd file's track is found by its path; every other track must read as Unknown and give
    // its title.
    for (const auto &track : collector.tracks) {
        if (track->getPath() == odd) {
            oddTrack = track.get();
        } else {
            QCOMPARE(track->getStatus(), TrackStatus::Unknown);
            goodTitles.append(track->getTags()->title);
        }
    }
    goodTitles.sort();
    // The good copies are track1 and track2, titled "Song 1" and "Song 2".
    QCOMPARE(goodTitles, titles.mid(0, 2));

    // Rows with status 0: the odd file gives no track, so only the two good files are counted and
    // no warning is given.
    if (status == 0) {
        QVERIFY(!oddTrack);
        QCOMPARE(finished.at(0).at(0).toInt(), 2);
        QCOMPARE(warnings.count(), 0);
        return;
    }
    QVERIFY(oddTrack);
    // Counted among the tracks the run found.
    QCOMPARE(finished.at(0).at(0).toInt(), 3);
    QCOMPARE(int(oddTrack->getStatus()), status);
    QCOMPARE(oddTrack->getMessage(), message);
    // CannotFix rows expect an empty title, while the two MP3 rows expect "Odd One", read despite
    // the extra bytes.
    QCOMPARE(oddTrack->getTags()->title, title);
    if (status == TrackStatus::CannotFix) {
        // One warning for the run's log, naming the file and why.
        QCOMPARE(warnings.count(), 1);
        const QString warning = warnings.at(0).at(0).toString();
        QVERIFY2(warning.contains(odd) && warning.contains(message), qPrintable(warning));
    } else {
        QCOMPARE(warnings.count(), 0);
    }
}

void TestTagScanner::blankFile_data()
{
    // The fixture to pad, or -1 for a file of nothing but zeros.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("zeros");
    QTest::addColumn<bool>("music");

    // -1 stands for no fixture: the file is created empty and then grown to zeros.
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
    // What a copy leaves when it stopped before its first byte.
    QTest::addRow("zero-length mp3")
        << none << QStringLiteral("empty.mp3") << Q_INT64_C(0) << false;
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
    // Music rows make a fixture named after the row and pad it. Blank rows open the name itself,
    // which ReadWrite creates empty.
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

    const OneFile scan = scanOne(path);
    if (music) {
        QCOMPARE(scan.counted, 1);
        QCOMPARE(scan.tracks.size(), size_t(1));
        QCOMPARE(scan.tracks.front()->getTags()->title, name);
        QCOMPARE(scan.skipped, QStringList());
    } else {
        QCOMPARE(scan.counted, 0);
        QVERIFY(scan.tracks.empty());
        // Said once, naming the file, for the run log.
        QCOMPARE(scan.skipped,
                 QStringList{
                     QDir::toNativeSeparators(path) +
                     QStringLiteral(" holds only zero bytes (an unfinished download?), skipped")});
    }
}

// A file that opens but whose bytes cannot be read gives no zeros to go by:
// it is music that cannot be read, said as such, never a blank download.
void TestTagScanner::readErrorIsNotBlank()
{
    // Reading the memory of a process at address 0 fails however far it
    // gets; a link gives it a music name.
    const QString memory = QStringLiteral("/proc/self/mem");
    // Skipped where /proc is not available.
    if (!QFileInfo(memory).isFile())
        QSKIP("needs /proc");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("track.mp3"));
    // The link gives /proc/self/mem an .mp3 name, so the scanner handles it as music.
    QVERIFY(QFile::link(memory, path));

    const OneFile scan = scanOne(path);
    QCOMPARE(scan.counted, 1);
    QCOMPARE(scan.tracks.size(), size_t(1));
    const Track *track = scan.tracks.front().get();
    QCOMPARE(track->getStatus(), TrackStatus::CannotFix);
    QVERIFY2(track->getMessage().startsWith(QStringLiteral("not readable as music")),
             qPrintable(track->getMessage()));
    QCOMPARE(scan.skipped.size(), 1);
    // A failed read must not be taken for zeros: the single warning must not be the blank-file
    // one.
    QVERIFY2(!scan.skipped.first().contains(QStringLiteral("zero bytes")),
             qPrintable(scan.skipped.first()));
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

    // The file is removed and, in two rows, something else is put at its path; listed still
    // reports a file.
    QVERIFY(QFile::remove(path));
    if (change == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (change == QLatin1String("link"))
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere.mp3")), path));

    TagScanner scanner;
    Collector collector(&scanner);
    QSignalSpy finished(&scanner, &TagScanner::finished);
    // The stale QFileInfo goes in, so the scanner has to look at the path again to report it as
    // Missing.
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
    // Pausing from inside trackAdded after the first track stops the scan between files.
    collector.afterTrack = [&scanner](int count) {
        if (count == 1)
            scanner.pause();
    };
    QSignalSpy finished(&scanner, &TagScanner::finished);
    scanner.setFiles(fourFiles());
    scanner.start();
    // settle gives a running scan time to go on; still only one track and no finished show that
    // the pause held.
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
    // Settling after finished gives a second reader time to show itself as a second finished
    // signal or extra tracks.
    settle();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(collector.tracks.size(), size_t(4));
}

void TestTagScanner::stopBetweenFiles()
{
    TagScanner scanner;
    Collector collector(&scanner);
    // Stopping at the second track is expected to give no further track, no finished signal, and
    // isRunning false.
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
    // The second start is refused with this warning, and the run finishes once with four tracks,
    // not eight.
    QTest::ignoreMessage(QtWarningMsg, "A scanning task is already running");
    scanner.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(collector.tracks.size(), size_t(4));
}

// Runs the tests with a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(TestTagScanner)
#include "tst_tagscanner.moc"
