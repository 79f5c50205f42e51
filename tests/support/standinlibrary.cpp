/*
 * Builds a small two-album test library on disk from generated audio fixtures and scripts matching
 * answers on one TestHttpServer. AcoustID answers are keyed by each file's fingerprint through the
 * owned AcoustIdStandIn, MusicBrainz releases and artists go through MusicBrainzAnswers, and cover
 * and lyrics go through EnrichmentAnswers. make must succeed before the getters hold any paths.
 * makeInHome empties ~/Music and the removed-tracks folder, calls make, then points this process's
 * service variables at the server. addTo gives a child process the same addresses that
 * setEnvironment applies here.
 */
#include "support/standinlibrary.h"

#include "base/option.h"
#include "fix/trackremover.h"
#include "support/audiofixtures.h"
#include "support/enrichmentanswers.h"
#include "support/musicbrainzanswers.h"
#include "support/testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Artist id and display name used both in the AcoustID answers and in the MusicBrainz artist
// answers served at the end of make, so both services name the same artist.
const AcoustIdStandIn::Artist ann{QStringLiteral("art-ann"), QStringLiteral("Ann Vale")};
const AcoustIdStandIn::Artist bo{QStringLiteral("art-bo"), QStringLiteral("Bo Lind")};

} // namespace

StandInLibrary::StandInLibrary(TestHttpServer &server)
    : server(server)
    , acoustId(std::make_unique<AcoustIdStandIn>(server))
{
}

StandInLibrary::~StandInLibrary() = default;

void StandInLibrary::addTo(QProcessEnvironment &environment) const
{
    // All five service URLs get the same base URL, so the one server tells the services apart by
    // request path only.
    for (const char *name : {"SORVANEL_ACOUSTID_URL",
                             "SORVANEL_MUSICBRAINZ_URL",
                             "SORVANEL_LASTFM_URL",
                             "SORVANEL_DISCOGS_URL",
                             "SORVANEL_LRCLIB_URL"})
        environment.insert(QString::fromLatin1(name), server.baseUrl());
    // Removed rather than set, so a value already in the given environment does not reach a child
    // process.
    environment.remove(QStringLiteral("SORVANEL_LYRICS_SCRIPT_URL"));
    environment.remove(QStringLiteral("SORVANEL_PROXY_URL"));
}

void StandInLibrary::setEnvironment() const
{
    // Starts empty, so keys holds only the five URLs from addTo; its removals have nothing to
    // remove here, which is why the two variables are also unset on the process itself.
    QProcessEnvironment environment;
    addTo(environment);
    for (const QString &name : environment.keys())
        qputenv(name.toLatin1().constData(), environment.value(name).toUtf8());
    qunsetenv("SORVANEL_LYRICS_SCRIPT_URL");
    qunsetenv("SORVANEL_PROXY_URL");
}

bool StandInLibrary::make(const QString &folder)
{
    using namespace MusicBrainzAnswers;
    // The Backup folder is made now so the duplicate copied at the end has a place; failure of
    // either mkpath stops make before any file is written.
    const QString dirA = folder + QStringLiteral("/Ann Vale/Harbour Lights");
    const QString dirB = folder + QStringLiteral("/Bo Lind/Night Trains");
    if (!QDir().mkpath(dirA + QStringLiteral("/Backup")) || !QDir().mkpath(dirB))
        return false;

    // The release entries start with empty media and get their tracks appended inside the loops
    // below, so they are served only after both loops finish.
    ReleaseEntry a1{QStringLiteral("rel-a1"),
                    QStringLiteral("Harbour Lights"),
                    ann.name,
                    QStringLiteral("2001-05-14"),
                    QStringLiteral("GB"),
                    {Medium{}}};
    ReleaseEntry a2{QStringLiteral("rel-a2"),
                    QStringLiteral("Harbour Lights"),
                    ann.name,
                    QStringLiteral("2011-05-14"),
                    QStringLiteral("US"),
                    {Medium{}}};
    // Two CD media numbered 1 and 2, indexed as disc - 1 in the second loop; b2 has a single
    // digital medium.
    ReleaseEntry b1{QStringLiteral("rel-b1"),
                    QStringLiteral("Night Trains"),
                    bo.name,
                    QStringLiteral("1998-11-02"),
                    QStringLiteral("SE"),
                    {Medium{1, QStringLiteral("CD"), {}}, Medium{2, QStringLiteral("CD"), {}}}};
    ReleaseEntry b2{QStringLiteral("rel-b2"),
                    QStringLiteral("Night Trains"),
                    bo.name,
                    QStringLiteral("2015-01-01"),
                    QStringLiteral("XW"),
                    {Medium{1, QStringLiteral("Digital Media"), {}}}};
    // Id, name and sort name; attached to every Night Trains track in both editions and also
    // served as an artist entry of its own.
    const Person clara{
        QStringLiteral("cmp-clara"), QStringLiteral("Clara Wieck"), QStringLiteral("Wieck, Clara")};

    for (int i = 1; i <= 6; ++i) {
        // Ann Vale's songs, with rough tags of their own.
        const QString title = QStringLiteral("Song A%1").arg(i);
        const QString path =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                dirA,
                                QStringLiteral("0%1").arg(i),
                                {{QStringLiteral("title"), title.toLower()},
                                 {QStringLiteral("artistString"), ann.name},
                                 {QStringLiteral("albumString"), QStringLiteral("Harbour Lights")},
                                 {QStringLiteral("trackNumber"), i}},
                                {},
                                10 + i);
        // An empty path means the fixture could not be made; make stops at once and keeps the
        // files and answers made so far.
        if (path.isEmpty())
            return false;
        albumA << path;
        const QString recording = QStringLiteral("rec-a%1").arg(i);
        // Each recording's answer lists both editions in one release group, e.g. i = 3 appears as
        // trk-a1-3 at position 3 of the 6-track 2001 edition and as trk-a2-3 at position 3 of the
        // 10-track 2011 edition.
        AcoustIdStandIn::Release first{a1.id};
        first.country = a1.country;
        first.year = 2001;
        first.trackCount = 6;
        first.mediums = {AcoustIdStandIn::Medium{
            1, QStringLiteral("CD"), 6, QStringLiteral("trk-a1-%1").arg(i), i}};
        AcoustIdStandIn::Release deluxe{a2.id};
        deluxe.country = a2.country;
        deluxe.year = 2011;
        deluxe.trackCount = 10;
        deluxe.mediums = {AcoustIdStandIn::Medium{
            1, QStringLiteral("CD"), 10, QStringLiteral("trk-a2-%1").arg(i), i}};
        AcoustIdStandIn::ReleaseGroup group{QStringLiteral("rg-a"), a1.title};
        group.artists = {ann};
        group.releases = {first, deluxe};
        AcoustIdStandIn::Recording song{recording, title, {ann}};
        song.releaseGroups = {group};
        // Keyed by the fingerprint of the file just written, with score 0.97 and one recording in
        // the result.
        acoustId->setAnswer(AcoustIdStandIn::fingerprintOf(path),
                            {{QStringLiteral("res-a%1").arg(i), 0.97, {song}}});
        a1.media[0].tracks.append(
            {QStringLiteral("trk-a1-%1").arg(i), i, title, recording, {}, {}});
        a2.media[0].tracks.append(
            {QStringLiteral("trk-a2-%1").arg(i), i, title, recording, {}, {}});
    }
    // Tracks 7 to 10 of the deluxe edition exist only in the MusicBrainz answer; no file or
    // AcoustID answer matches them.
    for (int i = 7; i <= 10; ++i)
        a2.media[0].tracks.append({QStringLiteral("trk-a2-%1").arg(i),
                                   i,
                                   QStringLiteral("Bonus %1").arg(i),
                                   QStringLiteral("rec-a%1").arg(i),
                                   {},
                                   {}});

    for (int i = 1; i <= 6; ++i) {
        // Six files over two discs of three: i = 1..3 is disc 1 and i = 4..6 is disc 2, e.g. i = 5
        // gives disc 2, position (4 % 3) + 1 = 2 and file name "2-02".
        const int disc = i <= 3 ? 1 : 2;
        const int position = (i - 1) % 3 + 1;
        const QString title = QStringLiteral("Song B%1").arg(i);
        // Unlike the first album, these tags carry no track number, and the album name is lower
        // case.
        const QString path =
            AudioFixtures::make(AudioFixtures::Flac,
                                dirB,
                                QStringLiteral("%1-0%2").arg(disc).arg(position),
                                {{QStringLiteral("title"), title.toLower()},
                                 {QStringLiteral("artistString"), bo.name},
                                 {QStringLiteral("albumString"), QStringLiteral("night trains")}},
                                {},
                                20 + i);
        if (path.isEmpty())
            return false;
        albumB << path;
        const QString recording = QStringLiteral("rec-b%1").arg(i);
        // The CD edition counts 6 tracks over 2 media of 3 each and places the track by its
        // position on its disc; the digital edition numbers straight through 1..8.
        AcoustIdStandIn::Release discs{b1.id};
        discs.country = b1.country;
        discs.year = 1998;
        discs.trackCount = 6;
        discs.mediumCount = 2;
        discs.mediums = {AcoustIdStandIn::Medium{
            disc, QStringLiteral("CD"), 3, QStringLiteral("trk-b1-%1").arg(i), position}};
        AcoustIdStandIn::Release digital{b2.id};
        digital.country = b2.country;
        digital.year = 2015;
        digital.trackCount = 8;
        digital.mediums = {AcoustIdStandIn::Medium{
            1, QStringLiteral("Digital Media"), 8, QStringLiteral("trk-b2-%1").arg(i), i}};
        AcoustIdStandIn::ReleaseGroup group{QStringLiteral("rg-b"), b1.title};
        group.artists = {bo};
        group.releases = {discs, digital};
        AcoustIdStandIn::Recording song{recording, title, {bo}};
        song.releaseGroups = {group};
        acoustId->setAnswer(AcoustIdStandIn::fingerprintOf(path),
                            {{QStringLiteral("res-b%1").arg(i), 0.95, {song}}});
        // The CD edition takes the track by disc and position, while the digital edition below
        // uses the running number i.
        b1.media[disc - 1].tracks.append(
            {QStringLiteral("trk-b1-%1").arg(i), position, title, recording, {clara}, {}});
        b2.media[0].tracks.append(
            {QStringLiteral("trk-b2-%1").arg(i), i, title, recording, {clara}, {}});
    }
    // Tracks 7 and 8 of the digital edition have no file behind them.
    for (int i = 7; i <= 8; ++i)
        b2.media[0].tracks.append({QStringLiteral("trk-b2-%1").arg(i),
                                   i,
                                   QStringLiteral("Extra %1").arg(i),
                                   QStringLiteral("rec-b%1").arg(i),
                                   {},
                                   {}});

    // The first song once more, kept in a folder of its own below the album.
    duplicate = dirA + QStringLiteral("/Backup/01 copy.mp3");
    // QFile::copy does not overwrite, so making the library twice in the same folder fails here;
    // makeInHome empties the folder first.
    if (!QFile::copy(albumA.first(), duplicate))
        return false;

    // Served only after both loops, once every release holds its full track list.
    for (const ReleaseEntry &release : {a1, a2, b1, b2})
        serve(server, release);
    // Each artist is served with a sort name in "Last, First" form.
    serve(server, Person{ann.id, ann.name, QStringLiteral("Vale, Ann")});
    serve(server, Person{bo.id, bo.name, QStringLiteral("Lind, Bo")});
    serve(server, clara);

    // The cover path and lyrics text are the public constants, so tests can compare against the
    // same values.
    EnrichmentAnswers::serve(server, QLatin1String(coverPath), QString::fromLatin1(lyricsText));
    return true;
}

QString StandInLibrary::makeInHome()
{
    const QString music =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Music");
    // Both folders are emptied first, so make starts from nothing and the duplicate copy cannot
    // fail on an existing file.
    QDir(music).removeRecursively();
    QDir(TrackRemover::removedTracksFolder()).removeRecursively();
    if (!make(music))
        return QString();
    // Service variables are set only after make succeeded; on failure the process environment is
    // left unchanged.
    setEnvironment();
    // Each of the four named options is set to true before the folder is returned.
    for (const char *key : {"albumart", "genre", "lyrics", "duplicates"})
        Option::forKey(QLatin1String(key))->setValue(true);
    return music;
}
