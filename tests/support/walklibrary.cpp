/*
 * Builds a folder tree of exactly 100,000 entries for folder-walk tests, each file one byte long.
 * It counts every folder and file it makes, and separately counts the track and single files as
 * the music the walk should keep.
 */
#include "support/walklibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

const int artists = 250;
const int albumsPerArtist = 8;

} // namespace

// 250 artists x 8 albums x (12 tracks + cover + notes + hidden file) plus the
// folders themselves: 250 + 2000 + 2000 * 15 = 32,250. Two more levels of
// loose files bring it to 100,000 entries.
int WalkLibrary::make(const QString &root, int *musicFiles)
{
    // touch writes one byte and adds one to entries. The caller adds to musicFiles separately,
    // only for audio names.
    int entries = 0;
    *musicFiles = 0;
    const QByteArray byte("x");
    auto touch = [&](const QString &path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(byte);
        ++entries;
    };
    for (int a = 0; a < artists; ++a) {
        const QString artist = QStringLiteral("%1/Artist %2").arg(root).arg(a);
        QDir().mkpath(artist);
        ++entries;
        for (int b = 0; b < albumsPerArtist; ++b) {
            const QString album = QStringLiteral("%1/Album %2").arg(artist).arg(b);
            QDir().mkpath(album);
            ++entries;
            for (int t = 0; t < 12; ++t) {
                // Two-digit track numbers, with t % 3 == 0 choosing flac. So tracks 01, 04, 07 and
                // 10 are flac and the other eight are mp3, for example "Artist 0/Album 0/01
                // Track.flac".
                touch(QStringLiteral("%1/%2 Track.%3")
                          .arg(album)
                          .arg(t + 1, 2, 10, QLatin1Char('0'))
                          .arg(t % 3 == 0 ? QStringLiteral("flac") : QStringLiteral("mp3")));
                ++*musicFiles;
            }
            touch(album + QStringLiteral("/cover.jpg"));
            touch(album + QStringLiteral("/notes.txt"));
            touch(album + QStringLiteral("/.DS_Store"));
        }
        // Loose singles to reach the target size.
        const int loose = (100000 / artists) - 1 - albumsPerArtist * 16;
        for (int s = 0; s < loose; ++s) {
            touch(QStringLiteral("%1/single %2.m4a").arg(artist).arg(s));
            ++*musicFiles;
        }
    }
    return entries;
}
