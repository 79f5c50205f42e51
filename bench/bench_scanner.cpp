// Times the tag scanner of a run: reading a library of real music files into
// tracks, one file per event-loop turn, and what the tracks cost in memory.
//
//   bench_scanner [folder]
//
// Without a folder it builds its own corpus: 2,000 tagged files in four
// formats (MP3, FLAC, Ogg Vorbis, M4A), encoded once with ffmpeg and copied
// with their tags rewritten through TagLib. Prints tracks per second (best and
// median of several rounds) and the heap memory each track kept costs, then
// how long a pre-allocated 1 GiB download named .mp3 takes to be turned away
// (it should take milliseconds; TagLib alone searches it for minutes).

#include "model/track.h"
#include "scan/directoryfilesource.h"
#include "scan/tagscanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

const int corpusSize = 2000;
const int rounds = 5;

bool encode(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=6"),
                  path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

bool makeCorpus(const QString &root)
{
    const QStringList suffixes{QStringLiteral("mp3"),
                               QStringLiteral("flac"),
                               QStringLiteral("ogg"),
                               QStringLiteral("m4a")};
    QStringList sources;
    for (const QString &suffix : suffixes) {
        const QString source = root + QStringLiteral("/source.") + suffix;
        if (!encode(source))
            return false;
        sources << source;
    }
    for (int i = 0; i < corpusSize; ++i) {
        const int album = i / 12;
        const QString dir =
            QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(album / 5).arg(album);
        QDir().mkpath(dir);
        const QString &source = sources.at(i % sources.size());
        const QString path = QStringLiteral("%1/%2 Song.%3")
                                 .arg(dir)
                                 .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(source).suffix());
        if (!QFile::copy(source, path))
            return false;
        TagLib::FileRef file(QFile::encodeName(path).constData());
        if (file.isNull())
            return false;
        file.tag()->setTitle(
            TagLib::String(QStringLiteral("Song %1").arg(i).toStdString(), TagLib::String::UTF8));
        file.tag()->setArtist(TagLib::String(
            QStringLiteral("Artist %1").arg(album / 5).toStdString(), TagLib::String::UTF8));
        file.tag()->setAlbum(TagLib::String(QStringLiteral("Album %1").arg(album).toStdString(),
                                            TagLib::String::UTF8));
        file.tag()->setTrack(static_cast<unsigned>(i % 12 + 1));
        file.tag()->setYear(1990 + album % 30);
        file.save();
    }
    for (const QString &source : qAsConst(sources))
        QFile::remove(source);
    return true;
}

// Heap bytes in use: exact where the resident size only moves by whole pages
// and not at all while freed memory is reused.
qint64 heapBytesInUse()
{
    return static_cast<qint64>(mallinfo2().uordblks);
}

QList<QFileInfo> listFolder(QCoreApplication &app, const QString &root)
{
    DirectoryFileSource source;
    source.setPath(root);
    QObject::connect(&source, &FileSource::scanFinished, &app, &QCoreApplication::quit);
    QMetaObject::invokeMethod(&source, &DirectoryFileSource::scan, Qt::QueuedConnection);
    app.exec();
    return source.getFiles();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir dir;
    QString root = app.arguments().value(1);
    if (root.isEmpty()) {
        out << "building the corpus (" << corpusSize << " files)..." << Qt::endl;
        if (!dir.isValid() || !makeCorpus(dir.path())) {
            out << "cannot build the corpus (is ffmpeg installed?)\n";
            return 1;
        }
        root = dir.path();
    }
    const QList<QFileInfo> files = listFolder(app, root);
    if (files.isEmpty()) {
        out << "no music files in " << root << "\n";
        return 1;
    }

    QVector<double> rates;
    double bytesPerTrack = 0;
    int tracksRead = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<Track>> tracks;
        tracks.reserve(static_cast<size_t>(files.size()));
        const qint64 before = heapBytesInUse();

        TagScanner scanner;
        scanner.setFiles(files);
        QObject::connect(&scanner, &TagScanner::trackAdded, &app, [&tracks](Track *track) {
            tracks.emplace_back(track);
        });
        QObject::connect(&scanner, &TagScanner::finished, &app, &QCoreApplication::quit);
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(&scanner, &TagScanner::start, Qt::QueuedConnection);
        app.exec();
        const qint64 ns = timer.nsecsElapsed();

        tracksRead = static_cast<int>(tracks.size());
        rates.append(tracksRead / (ns / 1e9));
        if (round == 0 && tracksRead > 0)
            bytesPerTrack = double(heapBytesInUse() - before) / tracksRead;
    }
    std::sort(rates.begin(), rates.end());

    QTemporaryDir blankDir;
    QFile blank(blankDir.filePath(QStringLiteral("unfinished.mp3")));
    qint64 blankNs = -1;
    if (blank.open(QIODevice::WriteOnly) && blank.resize(Q_INT64_C(1073741824))) {
        blank.close();
        TagScanner scanner;
        scanner.setFiles({QFileInfo(blank.fileName())});
        QObject::connect(&scanner, &TagScanner::finished, &app, &QCoreApplication::quit);
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(&scanner, &TagScanner::start, Qt::QueuedConnection);
        app.exec();
        blankNs = timer.nsecsElapsed();
    }

    out << "bench_scanner: " << files.size() << " files, " << tracksRead << " tracks read\n"
        << "  best   " << qRound64(rates.last()) << " tracks/s\n"
        << "  median " << qRound64(rates.at(rates.size() / 2)) << " tracks/s\n"
        << "  memory " << qRound64(bytesPerTrack) << " heap bytes per track kept\n"
        << "  blank 1 GiB .mp3 turned away in " << blankNs / 1000000 << " ms\n";
    return tracksRead == files.size() ? 0 : 1;
}
