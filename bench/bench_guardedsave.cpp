// Times saves through the guarded helper (GenericFormat::save: the helper
// process, the copy, its check and the write in place) beside saves with
// TagLib in this process (GenericFormat::saveInProcess) of the same files,
// and prints both rates and their ratio. The guarded save is meant to keep at
// least half the in-process rate.
//
//   bench_guardedsave [files]
//
// Builds its own corpus (110 files in eleven formats unless told otherwise);
// each save changes the title, the track number and the genre.

#include "rates.h"
#include "tagcorpus.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <iterator>

namespace {

const int defaultCorpusSize = 110;
const int rounds = 5;

// Saves per second, and how many worked.
double saveAll(GenericFormat &format, const QStringList &files, int round, bool guarded, int *saved)
{
    QObject owner;
    QVector<Fix *> fixes;
    for (const QString &path : files) {
        auto *track = new Track(&owner);
        track->setTags(format.load(path));
        auto *fix = new Fix(track);
        fix->title = QStringLiteral("Saved %1 %2 %3").arg(round).arg(guarded).arg(fixes.size());
        fix->trackNumber = (round + fixes.size()) % 12 + 1;
        fix->getTag(QLatin1String(Tags::GENRE))
            ->setCustomValue(round % 2 ? QStringLiteral("Jazz") : QStringLiteral("Blues"));
        fixes << fix;
    }
    *saved = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files.size(); ++i) {
        const bool failed = guarded ? format.save(files.at(i), fixes.at(i))
                                    : GenericFormat::saveInProcess(files.at(i), fixes.at(i));
        *saved += failed ? 0 : 1;
    }
    return files.size() / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int argument = app.arguments().value(1).toInt();
    const int size = argument > 0 ? argument : defaultCorpusSize;

    QTemporaryDir dir;
    const QStringList files = TagCorpus::build(dir, size, out);
    if (files.isEmpty())
        return 1;

    GenericFormat format;
    int saved = 0;
    // Starts the helper and fills the page cache.
    saveAll(format, files, -1, true, &saved);

    QVector<double> guarded;
    QVector<double> inProcess;
    int savedGuarded = 0;
    int savedInProcess = 0;
    Rates::alternate(
        rounds,
        [&](int round) { return saveAll(format, files, round, true, &savedGuarded); },
        [&](int round) { return saveAll(format, files, round, false, &savedInProcess); },
        &guarded,
        &inProcess);

    out << "bench_guardedsave: " << files.size() << " files, " << savedGuarded << " saved guarded, "
        << savedInProcess << " saved in process\n"
        << "  guarded save     best " << qRound64(Rates::best(guarded)) << " saves/s, median "
        << qRound64(Rates::median(guarded)) << " saves/s\n"
        << "  in-process save  best " << qRound64(Rates::best(inProcess)) << " saves/s, median "
        << qRound64(Rates::median(inProcess)) << " saves/s\n"
        << "  ratio (guarded / in process, medians) "
        << QString::number(Rates::median(guarded) / Rates::median(inProcess), 'f', 2) << "\n";
    if (savedGuarded != files.size())
        out << "  last guarded failure: " << format.lastError() << "\n";
    return savedGuarded == files.size() && savedInProcess == files.size() ? 0 : 1;
}
