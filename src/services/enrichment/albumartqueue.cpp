#include "services/enrichment/albumartqueue.h"

#include "base/coverstore.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "model/album.h"
#include "model/coverart.h"
#include "model/folder.h"
#include "model/track.h"
#include "tags/coverutils.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QUrl>
#include <QVariant>

namespace {

int albumArtQueueCounter = 0;

} // namespace

AlbumArtQueue::AlbumArtQueue(QObject *parent)
    : AlbumQueue(parent)
{
    setQueueName(albumArtQueueCounter);
}

void AlbumArtQueue::process(Album *album)
{
    if (CoverStore::contains(album->getHash())) {
        emit processed(album);
        return;
    }
    const QString urlText = album->getImageUrl();
    if (urlText.isEmpty()) {
        useFolderImage(album, tr("No cover art"));
        return;
    }
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid()) {
        emit error(album, tr("Invalid cover art URL :") + urlText);
        return;
    }
    current = album;
    HttpReply *reply = Http::instance().get(url);
    reply->setProperty("album", QVariant::fromValue(AlbumPointer(album)));
    connect(reply, &HttpReply::data, this, &AlbumArtQueue::imageDownloaded);
    connect(reply, &HttpReply::error, this, &AlbumArtQueue::imageDownloadError);
}

Album *AlbumArtQueue::takeCurrent()
{
    Album *item = current;
    current = nullptr;
    return item;
}

void AlbumArtQueue::imageDownloaded(const QByteArray &bytes)
{
    const AlbumPointer album = sender()->property("album").value<AlbumPointer>();
    Album *item = takeCurrent();
    if (!album) {
        emit error(item, QString());
        return;
    }
    // These bytes end up embedded in every track of the album: an error page served
    // as a success must not.
    if (QImage::fromData(bytes).isNull()) {
        useFolderImage(album,
                       tr("Cover art download is not an image: %1").arg(album->getImageUrl()));
        return;
    }
    keep(album, bytes);
    emit processed(album);
}

void AlbumArtQueue::imageDownloadError(const QString &message)
{
    const AlbumPointer album = sender()->property("album").value<AlbumPointer>();
    Album *item = takeCurrent();
    if (!album) {
        emit error(item, QString());
        return;
    }
    useFolderImage(album, message);
}

void AlbumArtQueue::useFolderImage(Album *album, const QString &message)
{
    const QVector<Track *> tracks = album->getCandidateTracks();
    if (tracks.isEmpty()) {
        emit error(album, message);
        return;
    }
    Folder *folder = tracks.first()->getFolder();
    if (!folder) {
        emit error(album, tr("No cover art"));
        return;
    }
    const QImage image = CoverUtils::getImageFromPath(folder->getAbsolutePath());
    if (image.isNull()) {
        emit error(album, tr("No cover art"));
        return;
    }
    // Encoded once here: the store keeps what the tracks will embed.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "JPG"))
        keep(album, bytes);
    else
        qWarning() << "Cannot encode the cover of" << album->toString();
    emit processed(album);
}

void AlbumArtQueue::keep(Album *album, const QByteArray &bytes)
{
    // Only a cover that is really there is news to the album and its views.
    if (CoverStore::write(album->getHash(), bytes))
        album->setCoverArt(CoverArt::fromBytes(bytes, true));
}
