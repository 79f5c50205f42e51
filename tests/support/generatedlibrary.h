#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QTextStream;

// A music library of the kind a user collects, generated for the check of a
// whole library: albums of ten MP3s of pink noise (a seed of their own per
// track, so no two fingerprints match) with rough tags, every artist with
// two albums, and the last track of every tenth album a copy of a track of
// the album before it. The names are made up from word lists, so that the
// stand-ins of the web services can answer for every file.
class GeneratedLibrary
{
public:
    // Bump when the generated audio, tags or layout change, so stale
    // libraries are never used.
    static const char version[];
    static const int tracksPerAlbum = 10;
    // Ten seconds a track unless asked for full-length songs: four minutes,
    // of which fpcalc decodes the first two as it does on a real library.
    static const int secondsPerTrack = 10;
    static const int fullLengthSeconds = 240;

    struct File
    {
        QString path;
        int album = 0;
        int track = 0;
        QByteArray fingerprint;
    };

    static QString artistName(int artist);
    static QString artistSortName(int artist);
    static int artistOf(int album);
    static QString albumTitle(int album);
    static QString songTitle(int album, int track);
    static bool isCopy(int album, int track);
    static QString albumFolder(const QString &root, int album);
    static QString trackPath(const QString &root, int album, int track);

    // The library of the size and track length kept under cache, generated
    // first when the cache has none (ffmpeg, and the real fpcalc for the
    // fingerprints); each file with its album, track and fingerprint. Says on
    // err what it makes and what failed.
    static bool load(const QString &cache,
                     int size,
                     QString *root,
                     QVector<File> *files,
                     QTextStream &err,
                     int seconds = secondsPerTrack);

    GeneratedLibrary() = delete;
};
