// Times the format layer: tag records read per second with GenericFormat::load
// beside a bare TagLib FileRef loop over the same files in the same run (the
// difference is what our per-family readers cost), and fixes saved per second.
//
//   bench_tagio [files]
//
// Builds its own corpus of tagged files (330 unless told otherwise) in eleven
// formats, each encoded once with ffmpeg or mpcenc and copied with its tags
// written through TagLib. Each save changes the title, numbers and genre;
// every tenth also embeds a new cover.

#include "rates.h"
#include "support/audiofixtures.h"
#include "support/tagcorpus.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <memory>

namespace {

const int defaultCorpusSize = 330;
const int readRounds = 5;
const int saveRounds = 3;

// Reads what the format layer reads through TagLib's generic view alone.
int bareTagLibRead(const QStringList &files)
{
    int read = 0;
    for (const QString &path : files) {
        TagLib::FileRef ref(
            QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.tag())
            continue;
        const TagLib::Tag *tag = ref.tag();
        const bool any = !tag->title().isEmpty() || !tag->artist().isEmpty() ||
                         !tag->album().isEmpty() || !tag->genre().isEmpty() ||
                         !tag->comment().isEmpty() || tag->year() || tag->track() ||
                         (ref.audioProperties() && ref.audioProperties()->lengthInSeconds());
        read += any ? 1 : 0;
    }
    return read;
}

int formatRead(const QStringList &files)
{
    int read = 0;
    for (const QString &path : files) {
        const std::unique_ptr<Tags> tags(GenericFormat::load(path));
        read += tags ? 1 : 0;
    }
    return read;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int size = qMax(1,
                          app.arguments().value(1).toInt() > 0 ? app.arguments().value(1).toInt()
                                                               : defaultCorpusSize);

    QTemporaryDir dir;
    const QStringList files = TagCorpus::build(dir, size, out);
    if (files.isEmpty())
        return 1;

    // One warm-up pass each, so both loops find the files in the page cache.
    formatRead(files);
    bareTagLibRead(files);

    QVector<double> ours;
    QVector<double> bare;
    int readOurs = 0;
    int readBare = 0;
    Rates::alternate(
        readRounds,
        [&](int) {
            QElapsedTimer timer;
            timer.start();
            readOurs = formatRead(files);
            return files.size() / (timer.nsecsElapsed() / 1e9);
        },
        [&](int) {
            QElapsedTimer timer;
            timer.start();
            readBare = bareTagLibRead(files);
            return files.size() / (timer.nsecsElapsed() / 1e9);
        },
        &ours,
        &bare);

    const QByteArray cover = AudioFixtures::makeImage(500, 500, Qt::darkRed);
    QVector<double> saves;
    int saved = 0;
    for (int round = 0; round < saveRounds; ++round) {
        QObject owner;
        QVector<Fix *> fixes;
        for (const QString &path : files) {
            auto *track = new Track(&owner);
            track->setTags(GenericFormat::load(path));
            auto *fix = new Fix(track);
            fix->title = QStringLiteral("Saved %1 %2").arg(round).arg(fixes.size());
            fix->trackNumber = fixes.size() % 12 + 1;
            fix->diskNumber = 1;
            fix->getTag(QLatin1String(Tags::GENRE))->setCustomValue(QStringLiteral("Jazz"));
            if (fixes.size() % 10 == 0)
                fix->getTag(QLatin1String(Tags::COVER_ART))->setCustomValue(cover);
            fixes << fix;
        }
        saved = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < files.size(); ++i)
            saved += GenericFormat::save(files.at(i), fixes.at(i)).isDone() ? 1 : 0;
        saves.append(files.size() / (timer.nsecsElapsed() / 1e9));
    }

    out << "bench_tagio: " << files.size() << " files, " << readOurs << " records read, "
        << readBare << " read bare, " << saved << " saved\n"
        << "  GenericFormat::load  best " << qRound64(Rates::best(ours)) << " files/s, median "
        << qRound64(Rates::median(ours)) << " files/s\n"
        << "  TagLib FileRef loop  best " << qRound64(Rates::best(bare)) << " files/s, median "
        << qRound64(Rates::median(bare)) << " files/s\n"
        << "  ratio (load / bare, medians) "
        << QString::number(Rates::median(ours) / Rates::median(bare), 'f', 2) << "\n"
        << "  GenericFormat::save  best " << qRound64(Rates::best(saves)) << " saves/s, median "
        << qRound64(Rates::median(saves)) << " saves/s\n";
    return readOurs == files.size() && saved == files.size() ? 0 : 1;
}
