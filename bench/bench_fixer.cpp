// Times "Apply Changes": fixes saved per second through the fixer, with every
// safety of a real apply (the guarded helper, the check of the saved copy, the
// journal and the write in place), beside bare TagLib saves of the same files
// in this process, so the cost of the safety shows as a ratio.
//
//   bench_fixer [files]
//
// Builds its own corpus (110 files in eleven formats unless told otherwise);
// each save changes the title and the track number.

#include "rates.h"
#include "support/tagcorpus.h"

#include "fix/fixer.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "tagfile/tagwriter.h"
#include "tags/fixchanges.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

namespace {

// Where the files lie.
RunSource library;

} // namespace

namespace {

const int defaultCorpusSize = 110;
const int rounds = 5;

QVector<Track *> makeTracks(const QStringList &files, int round, QObject *owner)
{
    QVector<Track *> tracks;
    for (const QString &path : files) {
        auto *track = new Track(owner);
        track->setTags(GenericFormat::load(path));
        auto *fix = new Fix(track);
        fix->title = QStringLiteral("Applied %1 %2").arg(round).arg(tracks.size());
        fix->trackNumber = (round + tracks.size()) % 12 + 1;
        track->addFix(fix);
        track->setSelectedFix(fix);
        track->setStatus(TrackStatus::ReadyToFix);
        tracks << track;
    }
    return tracks;
}

double throughFixer(const QStringList &files, int round, int *fixed)
{
    Run run(library);
    Run *core = &run;
    // The run owns the tracks it is given.
    const QVector<Track *> tracks = makeTracks(files, round, nullptr);
    for (Track *track : tracks)
        core->addTrack(track);
    QCoreApplication::processEvents();
    Fixer fixer(core, nullptr);
    QElapsedTimer timer;
    timer.start();
    fixer.start();
    const double rate = files.size() / (timer.nsecsElapsed() / 1e9);
    *fixed = 0;
    for (const Track *track : tracks)
        *fixed += track->getStatus() == TrackStatus::Fixed ? 1 : 0;
    return rate;
}

double bareTagLib(const QStringList &files, int round, int *saved)
{
    QObject owner;
    const QVector<Track *> tracks = makeTracks(files, round, &owner);
    *saved = 0;
    QElapsedTimer timer;
    timer.start();
    for (Track *track : tracks)
        *saved +=
            TagWriter::write(track->getPath(), FixChanges::of(track->getSelectedFix())).isDone();
    return files.size() / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    // Every apply keeps a journal in the data folder: the benchmark's go to a
    // folder of its own, not the user's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int argument = app.arguments().value(1).toInt();
    const int size = argument > 0 ? argument : defaultCorpusSize;

    QTemporaryDir dir;
    const QStringList files = TagCorpus::build(dir, size, out);
    if (files.isEmpty())
        return 1;
    library = RunSource::folder(dir.path());

    int fixed = 0;
    int saved = 0;
    // Starts the helper and fills the page cache.
    throughFixer(files, -1, &fixed);

    QVector<double> fixer;
    QVector<double> bare;
    Rates::alternate(
        rounds,
        [&](int round) { return throughFixer(files, round, &fixed); },
        [&](int round) { return bareTagLib(files, round, &saved); },
        &fixer,
        &bare);

    out << "bench_fixer: " << files.size() << " files, " << fixed << " fixed by the fixer, "
        << saved << " saved by bare TagLib\n"
        << "  fixer (safe)     best " << qRound64(Rates::best(fixer)) << " fixes/s, median "
        << qRound64(Rates::median(fixer)) << " fixes/s\n"
        << "  bare TagLib      best " << qRound64(Rates::best(bare)) << " saves/s, median "
        << qRound64(Rates::median(bare)) << " saves/s\n"
        << "  ratio (fixer / bare TagLib, medians) "
        << QString::number(Rates::median(fixer) / Rates::median(bare), 'f', 2) << "\n";
    return fixed == files.size() && saved == files.size() ? 0 : 1;
}
