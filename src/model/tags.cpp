#include "model/tags.h"

#include <atomic>

Tags::Tags(QObject *parent)
    : QObject(parent)
{
}

namespace {
std::atomic<Tags::CoverArtReader> coverArtReader{nullptr};
}

void Tags::setCoverArtReader(CoverArtReader reader)
{
    coverArtReader.store(reader);
}

QImage Tags::getCoverArt() const
{
    const CoverArtReader reader = coverArtReader.load();
    return reader ? reader(path) : QImage();
}

QString Tags::toString() const
{
    return QStringLiteral("[@Tags %1, %2 (%3/%4 %5/%6) by %7]")
        .arg(title,
             getAlbumString(),
             QString::number(trackNumber),
             QString::number(getTrackCount()),
             QString::number(diskNumber),
             QString::number(getDiskCount()),
             getAlbumArtist());
}

QDebug operator<<(QDebug debug, const Tags &tags)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << tags.toString();
    return debug;
}
