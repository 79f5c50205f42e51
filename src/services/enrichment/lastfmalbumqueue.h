#pragma once

#include "model/albumqueue.h"

#include <QVector>

// Finds each album's large cover image on Last.fm and stores its URL on the album,
// for the cover download that follows. Never fails an album: one without an image
// is passed on all the same, and the download stage falls back to the folder.
class LastFmAlbumQueue : public AlbumQueue
{
    Q_OBJECT

public:
    explicit LastFmAlbumQueue(QObject *parent = nullptr);

    void process(Album *album) override;

private slots:
    void gotInfo();

private:
    // Looked up in this run; one that comes back is passed on without a request.
    QVector<Album *> processedAlbums;
    // The item in process: the lookup's guarded album may be gone by the answer.
    Album *current = nullptr;
};
