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
#include "tags/genericformat.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <malloc.h>
#include <memory>
#include <vector>

namespace {

const int coverSide = 1000;

bool encode(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"),
                  QStringLiteral("error"),
                  QStringLiteral("-nostdin"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=6"),
                  path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// A photograph-like cover: gradients and shapes, so the JPEG has the size of
// a real one rather than that of a flat colour.
QByteArray coverBytes()
{
    QImage image(coverSide, coverSide, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, coverSide, coverSide);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(0.5, QColor(200, 120, 40));
    gradient.setColorAt(1, Qt::darkGreen);
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 180, 220));
        painter.drawEllipse(QPoint((i * 173) % coverSide, (i * 311) % coverSide), 40 + i, 30 + i);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

TagLib::ByteVector vector(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

bool addCover(const QString &path, const QByteArray &cover)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".mp3"))) {
        TagLib::MPEG::File file(name.constData());
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setMimeType("image/jpeg");
        frame->setPicture(vector(cover));
        file.ID3v2Tag(true)->addFrame(frame);
        return file.save();
    }
    TagLib::FLAC::File file(name.constData());
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setWidth(coverSide);
    picture->setHeight(coverSide);
    picture->setData(vector(cover));
    file.addPicture(picture);
    return file.save();
}

QStringList makeCorpus(const QString &root, int size, const QByteArray &cover)
{
    QStringList sources;
    for (const char *suffix : {"mp3", "flac"}) {
        const QString source = root + QStringLiteral("/source.") + QLatin1String(suffix);
        if (!encode(source) || !addCover(source, cover))
            return {};
        sources << source;
    }
    QStringList paths;
    for (int i = 0; i < size; ++i) {
        const QString &source = sources.at(i % sources.size());
        const QString path = QStringLiteral("%1/%2.%3")
                                 .arg(root)
                                 .arg(i, 4, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(source).suffix());
        if (!QFile::copy(source, path))
            return {};
        paths << path;
    }
    return paths;
}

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
    const QByteArray cover = coverBytes();
    out << "building the corpus (" << size << " files, a " << coverSide << "x" << coverSide
        << " cover of " << cover.size() / 1024 << " KB each)..." << Qt::endl;
    const QStringList paths = dir.isValid() ? makeCorpus(dir.path(), size, cover) : QStringList();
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
        if (old.getSize() == QSize(coverSide, coverSide))
            ++described;
    }
    out << "bench_covers: " << paths.size() << " tracks, " << described << " covers described\n"
        << "  memory " << qRound64(bytesPerTrack) << " heap bytes per track with its fix\n"
        << "  time   " << qRound64(ns / 1e6) << " ms to set them up\n";
    return described == paths.size() ? 0 : 1;
}
