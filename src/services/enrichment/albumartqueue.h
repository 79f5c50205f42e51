#pragma once

#include "model/albumqueue.h"

#include <QByteArray>
#include <QString>

class Album;

// Gives each album a cover image: the one whose URL the Last.fm stage found, or,
// when there is none or its download fails, an image file lying in the folder of
// the album's first track. The cover store keeps it, so an album whose cover it
// already holds is not fetched again.
class AlbumArtQueue : public AlbumQueue
{
    Q_OBJECT

public:
    explicit AlbumArtQueue(QObject *parent = nullptr);

    void process(Album *album) override;

private slots:
    void imageDownloaded(const QByteArray &bytes);
    void imageDownloadError(const QString &message);

private:
    // Reports message when the album has no track to look beside.
    void useFolderImage(Album *album, const QString &message);
    Album *takeCurrent();
    void keep(Album *album, const QByteArray &bytes);

    Album *current = nullptr;
};
