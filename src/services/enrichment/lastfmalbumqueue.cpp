#include "services/enrichment/lastfmalbumqueue.h"

#include "model/album.h"
#include "services/enrichment/lastfmalbum.h"
#include "services/httputils.h"

#include <QVariant>

namespace {

int lastFmAlbumQueueCounter = 0;

} // namespace

LastFmAlbumQueue::LastFmAlbumQueue(QObject *parent)
    : AlbumQueue(parent)
{
    setQueueName(lastFmAlbumQueueCounter);
}

void LastFmAlbumQueue::process(Album *album)
{
    if (processedAlbums.contains(album)) {
        emit processed(album);
        return;
    }
    current = album;
    // Owned by the stage until it answers, so a stage stopped mid-lookup leaves
    // nothing behind.
    auto *lookup = new LastFmAlbum(HttpUtils::lastFm(), this);
    lookup->setAlbum(album);
    lookup->setProperty("album", QVariant::fromValue(AlbumPointer(album)));
    connect(lookup, &LastFmAlbum::gotInfo, this, &LastFmAlbumQueue::gotInfo);
    lookup->fetchInfo();
}

void LastFmAlbumQueue::gotInfo()
{
    QObject *lookup = sender();
    const AlbumPointer album = lookup->property("album").value<AlbumPointer>();
    lookup->deleteLater();
    Album *item = current;
    current = nullptr;
    if (!album) {
        // Gone with the registry: nothing to hand on, and nothing to tell.
        emit error(item, QString());
        return;
    }
    processedAlbums.append(album);
    emit processed(album);
}
