#pragma once

#include "model/albumqueue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVector>

class Album;
class Http;

// Gives each album a cover image, from the first of these that has one: the Cover
// Art Archive's front cover of the album's selected release, then that of its
// release group, then the URL the Last.fm stage found, then an image file lying in
// the folder of the album's first track. The cover store keeps it, so an album
// whose cover it already holds is not fetched again.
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
    void tryNextSource(Album *album);
    void download(Http &http, const QUrl &url, Album *album);
    void sourceFailed(Album *album, const QString &message);
    // Reports message when the album has no track to look beside.
    void useFolderImage(Album *album, const QString &message);
    Album *takeCurrent();
    void keep(Album *album, const QByteArray &bytes);

    Album *current = nullptr;
    // The archive's addresses for the current album not asked yet.
    QVector<QUrl> archiveUrls;
    bool askingArchive = false;
};
