// Times saves through the guarded helper (GenericFormat::save: the helper
// process, the copy, its check and the write in place) beside saves with
// TagLib in this process (TagWriter::write) of the same files,
// and prints both rates and their ratio. The guarded save is meant to keep at
// least half the in-process rate. TagLib flushes nothing to the disk, while a
// guarded save makes sure an interrupted save never leaves a damaged file, so
// the in-process saves are also timed followed by an fsync of the file, the
// least a save that survives a power cut needs.
//
//   bench_guardedsave [files] [--large]
//
// Builds its own corpus (110 files in eleven formats unless told otherwise;
// with --large, 20 files of two and a half minutes, MP3s at 256 kbit/s of
// about 5 MB and FLACs of about 14 MB); each save changes the title, the track
// number and the genre.

#include "rates.h"
#include "support/tagcorpus.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "tagfile/tagwriter.h"
#include "tags/fixchanges.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <iterator>

#include <unistd.h>

namespace {

const int defaultCorpusSize = 110;
const int defaultLargeCorpusSize = 20;
const int rounds = 5;

enum Kind { Guarded, InProcess, InProcessSynced };

// Why the last guarded save that failed did.
QString lastGuardedFailure;

SaveResult saveInProcessSynced(const QString &path, Fix *fix)
{
    const SaveResult result = TagWriter::write(path, FixChanges::of(fix));
    if (!result.isDone())
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
        return SaveResult::refused(QStringLiteral("the file could not be flushed"));
    return result;
}

// Saves per second, and how many worked.
double saveAll(const QStringList &files, int round, Kind kind, int *saved)
{
    QObject owner;
    QVector<Fix *> fixes;
    for (const QString &path : files) {
        auto *track = new Track(&owner);
        track->setTags(GenericFormat::load(path));
        auto *fix = new Fix(track);
        fix->title = QStringLiteral("Saved %1 %2 %3").arg(round).arg(kind).arg(fixes.size());
        fix->trackNumber = (round + fixes.size()) % 12 + 1;
        fix->getTag(QLatin1String(Tags::GENRE))
            ->setCustomValue(round % 2 ? QStringLiteral("Jazz") : QStringLiteral("Blues"));
        fixes << fix;
    }
    *saved = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files.size(); ++i) {
        const SaveResult result = kind == Guarded ? GenericFormat::save(files.at(i), fixes.at(i))
                                  : kind == InProcess
                                      ? TagWriter::write(files.at(i), FixChanges::of(fixes.at(i)))
                                      : saveInProcessSynced(files.at(i), fixes.at(i));
        if (result.isDone())
            ++*saved;
        else if (kind == Guarded)
            lastGuardedFailure = result.reason();
    }
    return files.size() / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList arguments = app.arguments().mid(1);
    const bool large = arguments.removeAll(QStringLiteral("--large")) > 0;
    const int argument = arguments.value(0).toInt();
    const int size = argument > 0 ? argument : large ? defaultLargeCorpusSize : defaultCorpusSize;
    TagCorpus::Large shape{};
    if (large)
        shape = {{QStringLiteral("mp3"), QStringLiteral("flac")}, 150};

    QTemporaryDir dir;
    const QStringList files = TagCorpus::build(dir, size, out, shape);
    if (files.isEmpty())
        return 1;
    qint64 bytes = 0;
    for (const QString &path : files)
        bytes += QFileInfo(path).size();

    int saved = 0;
    // Starts the helper and fills the page cache.
    saveAll(files, -1, Guarded, &saved);

    QVector<double> guarded;
    QVector<double> inProcess;
    QVector<double> synced;
    int savedGuarded = 0;
    int savedInProcess = 0;
    int savedSynced = 0;
    Rates::alternate(
        rounds,
        [&](int round) { return saveAll(files, round, Guarded, &savedGuarded); },
        [&](int round) { return saveAll(files, round, InProcess, &savedInProcess); },
        &guarded,
        &inProcess);
    for (int round = 0; round < rounds; ++round)
        synced << saveAll(files, rounds + round, InProcessSynced, &savedSynced);

    const auto line = [&](const char *name, const QVector<double> &rates) {
        out << name << " best " << qRound64(Rates::best(rates)) << " saves/s, median "
            << qRound64(Rates::median(rates)) << " saves/s\n";
    };
    out << "bench_guardedsave: " << files.size() << " files of " << bytes / files.size() / 1024
        << " KiB on average, " << savedGuarded << " saved guarded, " << savedInProcess
        << " saved in process, " << savedSynced << " saved in process with fsync\n";
    line("  guarded save              ", guarded);
    line("  in-process save           ", inProcess);
    line("  in-process save + fsync   ", synced);
    out << "  ratio (guarded / in process, medians)         "
        << QString::number(Rates::median(guarded) / Rates::median(inProcess), 'f', 2) << "\n"
        << "  ratio (guarded / in process + fsync, medians) "
        << QString::number(Rates::median(guarded) / Rates::median(synced), 'f', 2) << "\n";
    if (savedGuarded != files.size())
        out << "  last guarded failure: " << lastGuardedFailure << "\n";
    return savedGuarded == files.size() && savedInProcess == files.size() &&
                   savedSynced == files.size()
               ? 0
               : 1;
}
