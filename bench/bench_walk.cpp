// Times the folder walk of a run: listing and filtering a generated library of
// 100,000 entries (folders, music files, cover images, text files, hidden
// files), one folder per event-loop turn as in a real run. Prints the best and
// median entries per second over several walks.

#include "scan/directoryfilesource.h"
#include "support/walklibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>

namespace {

const int rounds = 5;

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
    const int entries = WalkLibrary::make(dir.path(), &musicFiles);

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
