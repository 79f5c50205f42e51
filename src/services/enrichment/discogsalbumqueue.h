#pragma once

#include "model/albumqueue.h"

#include <QUrl>

class Album;

// Gives each album the genres of its master release on Discogs. An album that
// already has genres is passed on without a request.
class DiscogsAlbumQueue : public AlbumQueue
{
    Q_OBJECT

public:
    explicit DiscogsAlbumQueue(QObject *parent = nullptr);

    // The database search for the album's master release, names as they are.
    static QUrl searchUrl(const Album *album);

    void process(Album *album) override;

private slots:
    void parseResponse(const QByteArray &body);
    void requestError(const QString &message);

private:
    Album *current = nullptr;
};
