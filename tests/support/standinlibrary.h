#pragma once

#include "support/acoustidstandin.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class TestHttpServer;

// A small music library on real audio and every service that knows it, for
// runs from the folder to rewritten files:
//
//   Ann Vale/Harbour Lights/01..06.mp3   an album of six songs, on two
//                                         editions: 6 tracks (2001, GB), and
//                                         a deluxe one of 10 (2011, US)
//   Ann Vale/Harbour Lights/Backup/01 copy.mp3   the first song again
//   Bo Lind/Night Trains/01..06.flac     an album on two discs of three, and
//                                         a digital edition of 8 on one
//
// The files carry rough tags of their own (lower-case titles, no year). The
// stand-in services answer every request at once in each service's own
// format: AcoustID by fingerprint, MusicBrainz releases (Night Trains' works
// composed by Clara Wieck) and artists with their sort names, Last.fm album
// information with a cover, the cover itself, Discogs genres and LRCLIB
// lyrics.
class StandInLibrary
{
public:
    explicit StandInLibrary(TestHttpServer &server);
    ~StandInLibrary();

    // Writes the library into the folder and sets up the services' answers.
    // False after a warning when a tool failed.
    bool make(const QString &folder);

    // The library as a user's music in the home folder: ~/Music and the
    // removed-tracks folder emptied, the library written into ~/Music, every
    // service pointed at the server and every lookup option on. The folder,
    // or empty after a warning.
    QString makeInHome();

    // Every service address pointing at the server, for this process or for a
    // child process.
    void setEnvironment() const;
    void addTo(QProcessEnvironment &environment) const;

    const QStringList &getAlbumA() const { return albumA; }
    const QStringList &getAlbumB() const { return albumB; }
    const QString &getDuplicate() const { return duplicate; }
    QStringList allFiles() const { return albumA + albumB + QStringList{duplicate}; }

    static constexpr const char *coverPath = "/covers/front.png";
    static constexpr const char *lyricsText = "Lights on the water";

private:
    TestHttpServer &server;
    std::unique_ptr<AcoustIdStandIn> acoustId;
    QStringList albumA;
    QStringList albumB;
    QString duplicate;
};
