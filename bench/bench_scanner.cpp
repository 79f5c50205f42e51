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
#include "support/scannercorpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

const int corpusSize = 2000;
const int rounds = 5;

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
        if (!dir.isValid() || !ScannerCorpus::make(dir.path(), corpusSize)) {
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
