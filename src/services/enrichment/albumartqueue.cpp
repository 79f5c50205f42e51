#include "services/enrichment/albumartqueue.h"

#include "base/configuration.h"
#include "base/coverstore.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "model/album.h"
#include "model/coverart.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/track.h"
#include "services/httputils.h"
#include "tags/coverutils.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QUrl>
#include <QUuid>
#include <QVariant>

namespace {

int albumArtQueueCounter = 0;

// The release's cover first: the release group's is that of whichever edition
// the archive's editors picked, which may not be the one chosen.
QVector<QUrl> archiveAddresses(const Album *album)
{
    QVector<QUrl> urls;
    const QString base = Configuration::getCoverArtArchiveUrl();
    const auto add = [&](const QString &kind, const QString &id) {
        // Anything else would make an address of some other page of the archive.
        if (!QUuid::fromString(id).isNull())
            urls.append(QUrl(base + QLatin1Char('/') + kind + QLatin1Char('/') + id +
                             QStringLiteral("/front-500")));
    };
    if (const Release *release = album->getSelectedRelease())
        add(QStringLiteral("release"), release->getId());
    add(QStringLiteral("release-group"), album->getReleaseGroupId());
    return urls;
}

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
    archiveUrls = archiveAddresses(album);
    tryNextSource(album);
}

void AlbumArtQueue::tryNextSource(Album *album)
{
    askingArchive = !archiveUrls.isEmpty();
    if (askingArchive) {
        download(HttpUtils::coverArtArchive(), archiveUrls.takeFirst(), album);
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
    download(Http::instance(), url, album);
}

void AlbumArtQueue::download(Http &http, const QUrl &url, Album *album)
{
    current = album;
    HttpReply *reply = http.get(url);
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
        const auto *reply = qobject_cast<const HttpReply *>(sender());
        const QString url = askingArchive && reply ? reply->url().toString() : album->getImageUrl();
        sourceFailed(album, tr("Cover art download is not an image: %1").arg(url));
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
    sourceFailed(album, message);
}

void AlbumArtQueue::sourceFailed(Album *album, const QString &message)
{
    if (askingArchive) {
        // Most releases have no cover there, and a busy archive is no fault of the
        // run's: either way the next source has its turn, and the user is not told.
        qDebug() << "No cover from the Cover Art Archive for" << album->toString() << message;
        tryNextSource(album);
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
