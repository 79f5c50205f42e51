#include "services/enrichment/lastfmalbum.h"

#include "base/configuration.h"
#include "base/datautils.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "model/album.h"

#include <QDebug>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

// Last.fm wraps every answer in <lfm status="...">; an album in a bare <album> root
// is accepted too. Anything else holds no album.
bool enterAlbumElement(QXmlStreamReader &reader)
{
    if (!reader.readNextStartElement())
        return false;
    if (reader.name() == QLatin1String("album"))
        return true;
    if (reader.name() != QLatin1String("lfm"))
        return false;
    return reader.readNextStartElement() && reader.name() == QLatin1String("album");
}

} // namespace

LastFmAlbum::LastFmAlbum(Http &http, QObject *parent)
    : WebService(parent)
    , http(http)
{
    setObjectName(QStringLiteral("Last.fm"));
}

QUrl LastFmAlbum::endpointUrl()
{
    return QUrl(Configuration::getLastFmUrl() + QStringLiteral("/2.0/"));
}

QUrl LastFmAlbum::albumInfoUrl(const QString &artist, const QString &album)
{
    QUrlQuery query;
    // Fully encoded, so that "+" and "&" in a name reach the service as they are.
    const auto add = [&query](const QString &key, const QString &value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("method"), QStringLiteral("album.getinfo"));
    add(QStringLiteral("api_key"), Configuration::getLastFmKey());
    add(QStringLiteral("artist"), artist);
    add(QStringLiteral("album"), album);
    QUrl url = endpointUrl();
    url.setQuery(query);
    return url;
}

void LastFmAlbum::check()
{
    // Never through a cache or a throttle: the question is whether the service
    // answers now.
    HttpReply *reply = Http::instance().get(endpointUrl());
    connect(reply, &HttpReply::finished, this, &LastFmAlbum::checkFinished);
}

void LastFmAlbum::checkFinished(const HttpReply &reply)
{
    emit checked(reply.statusCode() == 400);
}

void LastFmAlbum::fetchInfo()
{
    if (!album) {
        emit gotInfo();
        return;
    }
    QString artist;
    QString title;
    if (variantIndex < 0) {
        artist = DataUtils::simplify(album->getArtistString().simplified());
        title = DataUtils::simplify(album->getTitle().simplified());
    } else {
        const auto &variant = variants.at(variantIndex);
        artist = DataUtils::simplify(variant.first);
        title = DataUtils::simplify(variant.second);
    }
    HttpReply *reply = http.get(albumInfoUrl(artist, title));
    connect(reply, &HttpReply::data, this, &LastFmAlbum::parseInfo);
    // A failed request ends the lookup: the variants would fail the same way.
    connect(reply, &HttpReply::error, this, &LastFmAlbum::gotInfo);
}

void LastFmAlbum::parseInfo(const QByteArray &body)
{
    if (!album) {
        emit gotInfo();
        return;
    }
    QXmlStreamReader reader(body);
    if (enterAlbumElement(reader)) {
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("image") &&
                reader.attributes().value(QLatin1String("size")) == QLatin1String("extralarge"))
                album->setImageUrl(reader.readElementText().trimmed());
            else
                reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        qWarning() << objectName() << reader.errorString();

    if (album->getImageUrl().isEmpty()) {
        if (variantIndex < 0)
            variants = album->getVariants();
        ++variantIndex;
        if (variantIndex < variants.size()) {
            fetchInfo();
            return;
        }
    }
    emit gotInfo();
}
