#pragma once

#include "services/webservice.h"

#include <QUrl>

class Http;
class HttpReply;

// The Last.fm album information service, named "Last.fm".
class LastFmAlbum : public WebService
{
    Q_OBJECT

public:
    explicit LastFmAlbum(Http &http, QObject *parent = nullptr);

    // The web-service endpoint, "/2.0/" under the configured base address.
    static QUrl endpointUrl();

    // A bare GET of the endpoint: the service answers it with 400 when it is up.
    void check() override;

private slots:
    void checkFinished(const HttpReply &reply);

private:
    Http &http;
};
