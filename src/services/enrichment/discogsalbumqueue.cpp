/*
 * Fills in genres for albums that have none. It searches the Discogs database for a master release
 * that matches the album's artist and title, and takes the genres of the first hit. process sends
 * the request and tags the reply with the album, and then parseResponse or requestError finishes
 * the album. The raw pointer in current is kept as well, so that when the pointer carried on the
 * reply is null, the error can still name the queue's item, with an empty message. Both slots
 * clear current before they emit.
 */
#include "services/enrichment/discogsalbumqueue.h"

#include "base/configuration.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "model/album.h"
#include "services/httputils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QVariant>

namespace {

int discogsAlbumQueueCounter = 0;

} // namespace

DiscogsAlbumQueue::DiscogsAlbumQueue(QObject *parent)
    : AlbumQueue(parent)
{
    setQueueName(discogsAlbumQueueCounter);
}

QUrl DiscogsAlbumQueue::searchUrl(const Album *album)
{
    QUrlQuery query;
    const auto add = [&query](const QString &key, const QString &value) {
        // Values are percent-encoded before they are added, so that "+" and "&" in an artist or
        // title reach the service as they are.
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("type"), QStringLiteral("master"));
    add(QStringLiteral("format"), QStringLiteral("album"));
    add(QStringLiteral("artist"), album->getArtistString());
    add(QStringLiteral("release_title"), album->getTitle());
    // parseResponse reads only the first result, so only one is asked for.
    add(QStringLiteral("per_page"), QStringLiteral("1"));
    QUrl url(Configuration::getDiscogsUrl() + QStringLiteral("/database/search"));
    url.setQuery(query);
    return url;
}

void DiscogsAlbumQueue::process(Album *album)
{
    // Genres the album already has are kept, and no request is made.
    if (!album->getGenres().isEmpty()) {
        emit processed(album);
        return;
    }
    current = album;
    HttpReply *reply = HttpUtils::discogs().get(searchUrl(album));
    reply->setProperty("album", QVariant::fromValue(AlbumPointer(album)));
    connect(reply, &HttpReply::data, this, &DiscogsAlbumQueue::parseResponse);
    connect(reply, &HttpReply::error, this, &DiscogsAlbumQueue::requestError);
}

void DiscogsAlbumQueue::parseResponse(const QByteArray &body)
{
    QStringList genres;
    const QJsonArray results =
        QJsonDocument::fromJson(body).object().value(QLatin1String("results")).toArray();
    if (!results.isEmpty()) {
        const QJsonArray genreArray =
            results.first().toObject().value(QLatin1String("genre")).toArray();
        // Discogs writes a few genres with a comma before the ampersand ("Folk, World,
        // & Country"); a comma would split the genre in a tag.
        for (const QJsonValue &genre : genreArray)
            genres.append(genre.toString().replace(QLatin1String(", &"), QLatin1String(" &")));
    }
    // Drops the empty strings that non-string entries in the genre array turn into.
    genres.removeAll(QString());

    const AlbumPointer album = sender()->property("album").value<AlbumPointer>();
    Album *item = current;
    current = nullptr;
    if (!album) {
        emit error(item, QString());
        return;
    }
    if (genres.isEmpty()) {
        emit error(album, tr("No genre"));
        return;
    }
    album->setGenres(genres);
    emit processed(album);
}

void DiscogsAlbumQueue::requestError(const QString &message)
{
    const AlbumPointer album = sender()->property("album").value<AlbumPointer>();
    Album *item = current;
    current = nullptr;
    emit error(album ? album.data() : item, album ? message : QString());
}
