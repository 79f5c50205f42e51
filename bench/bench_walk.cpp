// Times the folder walk of a run: listing and filtering a generated library of
// 100,000 entries (folders, music files, cover images, text files, hidden
// files), one folder per event-loop turn as in a real run. Prints the best and
// median entries per second over several walks.

#include "scan/directoryfilesource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>

namespace {

const int artists = 250;
const int albumsPerArtist = 8;
const int rounds = 5;

// 250 artists x 8 albums x (12 tracks + cover + notes + hidden file) plus the
// folders themselves: 250 + 2000 + 2000 * 15 = 32,250. Two more levels of
// loose files bring it to 100,000 entries.
int makeLibrary(const QString &root, int *musicFiles)
{
    int entries = 0;
    *musicFiles = 0;
    const QByteArray byte("x");
    auto touch = [&](const QString &path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(byte);
        ++entries;
    };
    for (int a = 0; a < artists; ++a) {
        const QString artist = QStringLiteral("%1/Artist %2").arg(root).arg(a);
        QDir().mkpath(artist);
        ++entries;
        for (int b = 0; b < albumsPerArtist; ++b) {
            const QString album = QStringLiteral("%1/Album %2").arg(artist).arg(b);
            QDir().mkpath(album);
            ++entries;
            for (int t = 0; t < 12; ++t) {
                touch(QStringLiteral("%1/%2 Track.%3")
                          .arg(album)
                          .arg(t + 1, 2, 10, QLatin1Char('0'))
                          .arg(t % 3 == 0 ? QStringLiteral("flac") : QStringLiteral("mp3")));
                ++*musicFiles;
            }
            touch(album + QStringLiteral("/cover.jpg"));
            touch(album + QStringLiteral("/notes.txt"));
            touch(album + QStringLiteral("/.DS_Store"));
        }
        // Loose singles to reach the target size.
        const int loose = (100000 / artists) - 1 - albumsPerArtist * 16;
        for (int s = 0; s < loose; ++s) {
            touch(QStringLiteral("%1/single %2.m4a").arg(artist).arg(s));
            ++*musicFiles;
        }
    }
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        out << "cannot create a temporary folder\n";
        return 1;
    }
    out << "generating the library..." << Qt::endl;
    int musicFiles = 0;
    const int entries = makeLibrary(dir.path(), &musicFiles);

    QVector<double> rates;
    for (int round = 0; round < rounds; ++round) {
        DirectoryFileSource source;
        source.setPath(dir.path());
        QElapsedTimer timer;
        QObject::connect(&source, &FileSource::scanFinished, &app, &QCoreApplication::quit);
        timer.start();
        QMetaObject::invokeMethod(&source, &DirectoryFileSource::scan, Qt::QueuedConnection);
        app.exec();
        const qint64 ns = timer.nsecsElapsed();
        if (source.getFiles().size() != musicFiles) {
            out << "wrong result: " << source.getFiles().size() << " files listed, expected "
                << musicFiles << "\n";
            return 1;
        }
        rates.append(entries / (ns / 1e9));
    }
    std::sort(rates.begin(), rates.end());
    out << "bench_walk: " << entries << " entries, " << musicFiles << " music files listed\n"
        << "  best   " << qRound64(rates.last()) << " entries/s\n"
        << "  median " << qRound64(rates.at(rates.size() / 2)) << " entries/s\n";
    return 0;
}
