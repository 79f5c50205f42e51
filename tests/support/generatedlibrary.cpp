#include "support/generatedlibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <iterator>

const char GeneratedLibrary::version[] = "v2";

namespace {

const char *const firstNames[] = {"Ann",  "Bo",   "Clara", "Dag",  "Edda", "Finn",  "Greta",
                                  "Hal",  "Ines", "Jon",   "Kaja", "Lars", "Maren", "Nils",
                                  "Olga", "Per",  "Runa",  "Sven", "Tova", "Ulf"};
const char *const lastNames[] = {"Vale", "Lind",  "Berg", "Holm",  "Dahl",  "Strand", "Ek",
                                 "Sund", "Falk",  "Norr", "Moss",  "Brink", "Ahl",    "Lund",
                                 "Vik",  "Aspen", "Ros",  "Kvist", "Tall",  "Hedin"};
const char *const adjectives[] = {"Harbour",
                                  "Night",
                                  "Silver",
                                  "Quiet",
                                  "Northern",
                                  "Paper",
                                  "Winter",
                                  "Copper",
                                  "Open",
                                  "Late",
                                  "Hollow",
                                  "Bright",
                                  "Salt",
                                  "Glass",
                                  "Distant",
                                  "Small",
                                  "Wild"};
const char *const nouns[] = {"Lights",
                             "Trains",
                             "Rivers",
                             "Rooms",
                             "Fields",
                             "Songs",
                             "Roads",
                             "Hours",
                             "Islands",
                             "Bells",
                             "Stones",
                             "Tides",
                             "Birds",
                             "Maps",
                             "Clouds",
                             "Gardens",
                             "Letters",
                             "Shores",
                             "Fires"};
const char *const words[] = {"morning", "river",   "shadow",  "letter", "window", "harbour",
                             "engine",  "garden",  "winter",  "candle", "mirror", "station",
                             "valley",  "ribbon",  "lantern", "meadow", "anchor", "compass",
                             "thunder", "orchard", "pebble",  "quarry", "saddle", "willow"};

template <typename T, size_t N> QString pick(const T (&list)[N], int index)
{
    return QString::fromLatin1(list[static_cast<size_t>(index) % N]);
}

} // namespace

QString GeneratedLibrary::artistName(int artist)
{
    return pick(firstNames, artist) + QLatin1Char(' ') +
           pick(lastNames, artist / int(std::size(firstNames)));
}

QString GeneratedLibrary::artistSortName(int artist)
{
    return pick(lastNames, artist / int(std::size(firstNames))) + QStringLiteral(", ") +
           pick(firstNames, artist);
}

// Every artist has two albums, so artists are looked up once for two.
int GeneratedLibrary::artistOf(int album)
{
    return album / 2;
}

QString GeneratedLibrary::albumTitle(int album)
{
    return pick(adjectives, album) + QLatin1Char(' ') +
           pick(nouns, album / int(std::size(adjectives))) +
           (album >= int(std::size(adjectives) * std::size(nouns))
                ? QStringLiteral(" %1").arg(album)
                : QString());
}

QString GeneratedLibrary::songTitle(int album, int track)
{
    const QString first = pick(words, album * 7 + track * 3);
    QString title = pick(words, album * 5 + track * 11 + 1);
    title[0] = title.at(0).toUpper();
    QString name = first;
    name[0] = name.at(0).toUpper();
    return name + QLatin1Char(' ') + title;
}

// The last track of every tenth album is a copy of the first track of the
// album before it, under that album's tags: a duplicate for the clusterer to
// find, in a folder of its own.
bool GeneratedLibrary::isCopy(int album, int track)
{
    return album % 10 == 9 && track == tracksPerAlbum;
}

QString GeneratedLibrary::albumFolder(const QString &root, int album)
{
    return root +
           QStringLiteral("/Music/%1/%2").arg(artistName(artistOf(album)), albumTitle(album));
}

QString GeneratedLibrary::trackPath(const QString &root, int album, int track)
{
    return albumFolder(root, album) + QStringLiteral("/%1 %2.mp3")
                                          .arg(track, 2, 10, QLatin1Char('0'))
                                          .arg(songTitle(album, track).toLower());
}

namespace {

// fpcalc 1.5 ends with an error on many MP3 files after printing their
// fingerprint (a decoding error at the end of the file); the program takes the
// fingerprint whatever the exit code, and so does this with exitCodeMatters
// false.
bool runTool(QTextStream &err,
             const QString &program,
             const QStringList &arguments,
             QByteArray *output = nullptr,
             bool exitCodeMatters = true)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        (exitCodeMatters && process.exitCode() != 0)) {
        err << program << " failed: " << process.readAllStandardError() << Qt::endl;
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// One album in one ffmpeg run (a process per file would cost more than the
// encoding of ten seconds of audio): pink noise of a seed of its own per
// track, so that no two fingerprints match, with rough tags of the kind a
// library collects (lower-case titles, no year, track numbers on half the
// albums, lower-case album names on a third).
bool makeAlbum(const QString &root, int album, int seconds, QTextStream &err)
{
    if (!QDir().mkpath(GeneratedLibrary::albumFolder(root, album)))
        return false;
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-nostdin"),
                          QStringLiteral("-y")};
    QStringList outputs;
    for (int track = 1; track <= GeneratedLibrary::tracksPerAlbum; ++track) {
        if (GeneratedLibrary::isCopy(album, track))
            continue;
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("anoisesrc=d=%1:c=pink:r=44100:a=0.3:seed=%2")
                         .arg(seconds)
                         .arg(album * GeneratedLibrary::tracksPerAlbum + track);
    }
    int input = 0;
    for (int track = 1; track <= GeneratedLibrary::tracksPerAlbum; ++track) {
        if (GeneratedLibrary::isCopy(album, track))
            continue;
        const QString albumTag = album % 3 == 1 ? GeneratedLibrary::albumTitle(album).toLower()
                                                : GeneratedLibrary::albumTitle(album);
        outputs << QStringLiteral("-map") << QStringLiteral("%1:a").arg(input++)
                << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
                << QStringLiteral("96k")
                // LAME's fastest mode: twice as quick, and the sound's
                // quality is of no concern here.
                << QStringLiteral("-compression_level") << QStringLiteral("9")
                << QStringLiteral("-id3v2_version") << QStringLiteral("4")
                << QStringLiteral("-metadata")
                << QStringLiteral("title=") + GeneratedLibrary::songTitle(album, track).toLower()
                << QStringLiteral("-metadata")
                << QStringLiteral("artist=") +
                       GeneratedLibrary::artistName(GeneratedLibrary::artistOf(album))
                << QStringLiteral("-metadata") << QStringLiteral("album=") + albumTag;
        if (album % 2 == 0)
            outputs
                << QStringLiteral("-metadata")
                << QStringLiteral("track=%1/%2").arg(track).arg(GeneratedLibrary::tracksPerAlbum);
        outputs << GeneratedLibrary::trackPath(root, album, track);
    }
    return runTool(err, QStringLiteral("ffmpeg"), arguments + outputs);
}

// The fingerprint the program will send for the file: the real fpcalc's, run
// as the program runs it. (fpcalc 1.5 cannot take several files in one run:
// it fails on the second, so one process per file.)
QByteArray fingerprintOf(const QString &path, QTextStream &err)
{
    QByteArray output;
    if (!runTool(
            err, QStandardPaths::findExecutable(QStringLiteral("fpcalc")), {path}, &output, false))
        return {};
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("FINGERPRINT="))
            return line.mid(12).trimmed();
    }
    return {};
}

} // namespace

// The library of the size, generated when the cache has none; each file with
// its album, track and fingerprint, read from the manifest kept beside it.
bool GeneratedLibrary::load(const QString &cache,
                            int size,
                            QString *root,
                            QVector<File> *files,
                            QTextStream &err,
                            int seconds)
{
    *root = cache + QStringLiteral("/library-%1").arg(size);
    if (seconds != secondsPerTrack)
        *root += QStringLiteral("-%1s").arg(seconds);
    const QString manifestPath = *root + QStringLiteral("/manifest.tsv");
    const int albums = size / tracksPerAlbum;
    QFile manifest(manifestPath);
    if (!manifest.exists()) {
        QDir(*root).removeRecursively();
        err << "Generating the library of " << size << " files in " << *root << Qt::endl;
        QElapsedTimer clock;
        clock.start();
        // An album per core at a time (two on the machine this is meant
        // for); each album is an ffmpeg run and ten fpcalc runs.
        QThreadPool pool;
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        std::atomic<bool> failed{false};
        QVector<QByteArray> fingerprints(size);
        QMutex mutex;
        for (int album = 0; album < albums; ++album) {
            pool.start([&, album] {
                if (failed || !makeAlbum(*root, album, seconds, err)) {
                    failed = true;
                    return;
                }
                for (int track = 1; track <= tracksPerAlbum; ++track) {
                    if (isCopy(album, track))
                        continue;
                    const QByteArray fingerprint =
                        fingerprintOf(trackPath(*root, album, track), err);
                    if (fingerprint.isEmpty()) {
                        failed = true;
                        return;
                    }
                    QMutexLocker lock(&mutex);
                    fingerprints[album * tracksPerAlbum + track - 1] = fingerprint;
                }
            });
        }
        pool.waitForDone();
        if (failed)
            return false;
        QStringList lines;
        for (int album = 0; album < albums; ++album) {
            for (int track = 1; track <= tracksPerAlbum; ++track) {
                const QString path = trackPath(*root, album, track);
                QByteArray fingerprint = fingerprints.at(album * tracksPerAlbum + track - 1);
                if (isCopy(album, track)) {
                    const QString original = trackPath(*root, album - 1, 1);
                    if (!QFile::copy(original, path))
                        return false;
                    fingerprint = fingerprints.at((album - 1) * tracksPerAlbum);
                }
                lines << QStringLiteral("%1\t%2\t%3\t%4")
                             .arg(path.mid(root->size() + 1))
                             .arg(album)
                             .arg(track)
                             .arg(QString::fromLatin1(fingerprint));
            }
        }
        // Written last, under a private name: a library without its manifest
        // is one whose making was cut short, and is made again.
        QFile partial(manifestPath + QStringLiteral(".part"));
        if (!partial.open(QIODevice::WriteOnly) ||
            partial.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n') < 0 || !partial.flush())
            return false;
        partial.close();
        if (!partial.rename(manifestPath))
            return false;
        err << "Generated in " << QString::number(clock.elapsed() / 1000.0, 'f', 1) << " s"
            << Qt::endl;
    }
    if (!manifest.open(QIODevice::ReadOnly))
        return false;
    files->clear();
    for (const QByteArray &line : manifest.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            continue;
        files->append({*root + QLatin1Char('/') + QString::fromUtf8(fields.at(0)),
                       fields.at(1).toInt(),
                       fields.at(2).toInt(),
                       fields.at(3)});
    }
    return files->size() == size;
}
