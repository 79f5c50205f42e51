// What covers cost a run in memory: fixes for 1,000 tracks whose files each
// embed a 1000 by 1000 JPEG cover, with their tags set up as the review sees
// them (the file's cover is the old value of every fix's cover tag).
//
//   bench_covers [track count]
//
// One MP3 and one FLAC file are encoded with ffmpeg, given the cover through
// TagLib, and copied into a temporary folder. Prints the heap memory each
// track with its fix keeps, and the time setting them up took.

#include "model/coverart.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/track.h"
#include "support/covercorpus.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <malloc.h>
#include <memory>
#include <vector>

namespace {

qint64 heapBytesInUse()
{
    return static_cast<qint64>(mallinfo2().uordblks);
}

// A track read from its file with a fix whose tags are set up and compared,
// as the review has them.
Track *setUp(const QString &path)
{
    auto *track = new Track;
    track->setTags(GenericFormat::load(path));
    auto *fix = new Fix(track);
    track->addFix(fix);
    for (Tag *tag : fix->getTags())
        tag->getStatus();
    return track;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int size = qMax(1, app.arguments().value(1, QStringLiteral("1000")).toInt());

    QTemporaryDir dir;
    const QByteArray cover = CoverCorpus::makeCover();
    out << "building the corpus (" << size << " files, a " << CoverCorpus::side << "x"
        << CoverCorpus::side << " cover of " << cover.size() / 1024 << " KB each)..." << Qt::endl;
    const QStringList paths =
        dir.isValid() ? CoverCorpus::make(dir.path(), size, cover) : QStringList();
    if (paths.isEmpty()) {
        out << "cannot build the corpus (is ffmpeg installed?)\n";
        return 1;
    }

    // Plugins, TagLib's tables and the cover reader are set up once per
    // process, not per track.
    delete setUp(paths.first());

    std::vector<std::unique_ptr<Track>> tracks;
    tracks.reserve(static_cast<size_t>(paths.size()));
    const qint64 before = heapBytesInUse();
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths)
        tracks.emplace_back(setUp(path));
    const qint64 ns = timer.nsecsElapsed();
    const double bytesPerTrack = double(heapBytesInUse() - before) / paths.size();

    int described = 0;
    for (const auto &track : tracks) {
        Fix *fix = track->getSelectedFix() ? track->getSelectedFix() : track->getFixes().value(0);
        const CoverArt old =
            fix->getTag(QLatin1String(Tags::COVER_ART))->getOldValue().value<CoverArt>();
        if (old.getSize() == QSize(CoverCorpus::side, CoverCorpus::side))
            ++described;
    }
    out << "bench_covers: " << paths.size() << " tracks, " << described << " covers described\n"
        << "  memory " << qRound64(bytesPerTrack) << " heap bytes per track with its fix\n"
        << "  time   " << qRound64(ns / 1e6) << " ms to set them up\n";
    return described == paths.size() ? 0 : 1;
}
