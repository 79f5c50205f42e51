/*
 * Holds the out-of-line parts of Tags. The cover sits behind a pointer that stays null for a null
 * cover, and one text form serves both toString() and qDebug output.
 */
#include "model/tags.h"

Tags::Tags(QObject *parent)
    : QObject(parent)
{
}

void Tags::setCoverArtReader(CoverArtReader reader)
{
    CoverArt::setFileReader(reader);
}

CoverArt Tags::getCoverArt() const
{
    return coverArt ? *coverArt : CoverArt();
}

void Tags::setCoverArt(const CoverArt &value)
{
    // A null cover frees the pointer, so getCoverArt() then builds a default CoverArt instead of
    // copying a stored one.
    coverArt = value.isNull() ? nullptr : std::make_unique<const CoverArt>(value);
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
