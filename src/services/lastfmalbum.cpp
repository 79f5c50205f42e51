#include "services/lastfmalbum.h"

#include "base/configuration.h"
#include "http/http.h"
#include "http/httpreply.h"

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
