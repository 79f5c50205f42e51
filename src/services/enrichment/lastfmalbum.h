#pragma once

#include "model/album.h"
#include "services/webservice.h"

#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>

class Http;
class HttpReply;

// The Last.fm album information service, named "Last.fm". As a web service it
// answers whether Last.fm is up; as a lookup it finds the URL of one album's large
// cover image, trying the album's own names first and then its title variants one
// by one until an answer carries an image.
class LastFmAlbum : public WebService
{
    Q_OBJECT

public:
    explicit LastFmAlbum(Http &http, QObject *parent = nullptr);

    // The web-service endpoint, "/2.0/" under the configured base address.
    static QUrl endpointUrl();
    // The album.getinfo request for an artist and an album title, as given.
    static QUrl albumInfoUrl(const QString &artist, const QString &album);

    // A bare GET of the endpoint: the service answers it with 400 when it is up.
    void check() override;

    Album *getAlbum() const { return album; }
    void setAlbum(Album *value) { album = value; }

    // Asks for the names of the current attempt; gotInfo() ends the lookup.
    void fetchInfo();

signals:
    // The lookup is over, whether or not it found an image.
    void gotInfo();

public slots:
    void parseInfo(const QByteArray &body);

private slots:
    void checkFinished(const HttpReply &reply);

private:
    Http &http;
    QPointer<Album> album;
    // -1 while the album's own names are tried, then the index into variants.
    int variantIndex = -1;
    QVector<QPair<QString, QString>> variants;
};
