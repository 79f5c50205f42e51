/*
 * Tests FixBuilder, which turns a RecordingMatches answer into Fix objects on a track and
 * registers the albums, releases and artists they point to in the Run. Small helpers build answer
 * records: credits with the id 'id-' plus the name, mediums holding one track, releases, groups
 * titled 'Title of' plus the id, and recordings titled 'Song' plus the id. Most tests build
 * through build(), which leaves comment clearing off. init adds a fresh track to a fresh run, and
 * cleanup deletes the run but not the track.
 */
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/fixbuilder.h"
#include "model/recordingmatches.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QTest>

using M = RecordingMatches;

namespace {

// The artist id is 'id-' followed by the name, so a test can tell which credit an artist came
// from.
M::ArtistCredit credit(const QString &name, const QString &joinPhrase = QString())
{
    return {QStringLiteral("id-") + name, name, joinPhrase};
}

// One medium holding the recording's own track. Its id 't-<position>-<trackPosition>' tells
// mediums apart, for example 't-2-7' for disc 2, track 7.
M::Medium medium(int position,
                 const QString &format,
                 int trackPosition,
                 const QVector<M::ArtistCredit> &artists = {})
{
    M::Medium m;
    m.position = position;
    m.format = format;
    // Setting track marks this medium as holding the recording; a medium left without it, like the
    // bare one below, gives only a format.
    m.track = M::MediumTrack{
        QStringLiteral("t-%1-%2").arg(position).arg(trackPosition), trackPosition, artists};
    return m;
}

// Country and year are fixed; mediumCount follows the number of mediums given.
M::Release release(const QString &id, int trackCount, const QVector<M::Medium> &mediums)
{
    M::Release r;
    r.id = id;
    r.trackCount = trackCount;
    r.mediumCount = mediums.size();
    r.country = QStringLiteral("GB");
    r.year = 2001;
    r.mediums = mediums;
    return r;
}

// Every group has type Album and the single secondary type Live, which the album checks expect.
M::ReleaseGroup group(const QString &id,
                      const QVector<M::Release> &releases,
                      const QVector<M::ArtistCredit> &artists = {})
{
    M::ReleaseGroup g;
    g.id = id;
    g.title = QStringLiteral("Title of ") + id;
    g.type = QStringLiteral("Album");
    g.secondaryTypes = QStringList{QStringLiteral("Live")};
    g.artists = artists;
    g.releases = releases;
    return g;
}

M::Recording recording(const QString &id,
                       double score,
                       const QVector<M::ReleaseGroup> &groups,
                       const QVector<M::ArtistCredit> &artists = {})
{
    return {score, id, QStringLiteral("Song ") + id, artists, groups, QString()};
}

// Artist names in order, so artist lists can be compared as strings.
QStringList names(const QVector<Artist *> &artists)
{
    QStringList list;
    for (const Artist *artist : artists)
        list << artist->getName();
    return list;
}

} // namespace

// The run's fixes, albums and releases made from a fingerprint answer, without
// the service.
class TestFixBuilder : public QObject
{
    Q_OBJECT

    Run *run = nullptr;
    // Added to the run in init; cleanup deletes the run and only clears this pointer.
    Track *track = nullptr;

    // Returns the number of fixes added. false leaves comments alone, and the fix goes to the
    // given track or to the default one.
    int build(const M &matches, Track *to = nullptr)
    {
        return FixBuilder(run, false).addFixes(to ? to : track, matches);
    }

private slots:
    void init()
    {
        run = new Run;
        track = ModelBuilder::makeTrack(QStringLiteral("/music/a.mp3"));
        run->addTrack(track);
    }

    void cleanup()
    {
        delete run;
        run = nullptr;
        track = nullptr;
    }

    void emptyAnswerMakesNothing()
    {
        // An empty answer adds nothing at all: no fixes, albums, releases or artists.
        QCOMPARE(build(M()), 0);
        QVERIFY(track->getFixes().isEmpty());
        QCOMPARE(run->albumCount(), 0);
        QCOMPARE(run->releaseCount(), 0);
        QCOMPARE(run->artistCount(), 0);
    }

    // One fix per recording and release group, in the answer's order.
    void fixPerRecordingAndGroup()
    {
        M matches;
        matches.recordings = {
            recording(QStringLiteral("rec-1"),
                      0.9,
                      {group(QStringLiteral("rg-1"), {}), group(QStringLiteral("rg-2"), {})},
                      {credit(QStringLiteral("Ann"))}),
            recording(QStringLiteral("rec-2"), 0.8, {group(QStringLiteral("rg-1"), {})}),
            // A recording in no group makes no fix.
            recording(QStringLiteral("rec-3"), 0.8, {}),
        };
        // rec-1 in two groups gives two fixes, rec-2 gives one and rec-3 none, 3 in all, in the
        // order rec-1/rg-1, rec-1/rg-2, rec-2/rg-1.
        QCOMPARE(build(matches), 3);
        const QVector<Fix *> fixes = track->getFixes();
        QCOMPARE(fixes.size(), 3);
        QCOMPARE(fixes[0]->getRecordingId(), QStringLiteral("rec-1"));
        QCOMPARE(fixes[0]->title, QStringLiteral("Song rec-1"));
        QCOMPARE(fixes[0]->getMatchScore(), 0.9);
        // findAlbum looks albums up by release group id.
        QCOMPARE(fixes[0]->getAlbum(), run->findAlbum(QStringLiteral("rg-1")));
        QCOMPARE(fixes[1]->getAlbum(), run->findAlbum(QStringLiteral("rg-2")));
        QVERIFY(fixes[1]->getAlbum() != fixes[0]->getAlbum());
        QCOMPARE(fixes[2]->getRecordingId(), QStringLiteral("rec-2"));
        QCOMPARE(fixes[2]->getMatchScore(), 0.8);
        // Album made once, from its first mention: the group artists fell back
        // to the first recording's.
        QCOMPARE(fixes[2]->getAlbum(), fixes[0]->getAlbum());
        QCOMPARE(run->albumCount(), 2);
        Album *album = fixes[0]->getAlbum();
        QCOMPARE(album->getTitle(), QStringLiteral("Title of rg-1"));
        QCOMPARE(album->getType(), QStringLiteral("Album"));
        QCOMPARE(album->getSecondaryTypes(), QStringList{QStringLiteral("Live")});
        QCOMPARE(names(album->getArtists()), QStringList{QStringLiteral("Ann")});
        // The track is listed as a candidate of the album only once, although two fixes point at
        // that album.
        QCOMPARE(album->getCandidateTracks(), QVector<Track *>{track});
    }

    void creditsJoinAndSkipNameless()
    {
        M matches;
        matches.recordings = {recording(
            QStringLiteral("rec-1"),
            0.9,
            {group(QStringLiteral("rg-1"),
                   {release(QStringLiteral("rel-1"), 9, {medium(1, QStringLiteral("CD"), 3)})})},
            {credit(QStringLiteral("Ann"), QStringLiteral(" feat. ")),
             M::ArtistCredit{QStringLiteral("id-x"), QString(), QStringLiteral(" & ")},
             credit(QStringLiteral("Bo"))})};
        build(matches);
        // value(0) gives null instead of failing when no fix was made, so QVERIFY catches that
        // case.
        const Fix *fix = track->getFixes().value(0);
        QVERIFY(fix);
        QCOMPARE(names(fix->getArtists()),
                 (QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}));
        // The credit with an id but no name is skipped together with its join phrase, so the text
        // reads 'Ann feat. Bo' with no ' & '.
        QCOMPARE(fix->getArtistCredit(), QStringLiteral("Ann feat. Bo"));
        // The group has no artists, so the album credit falls back to the recording's.
        QCOMPARE(fix->getAlbum()->getArtistString(), QStringLiteral("Ann feat. Bo"));
        // Only the two named credits make registry artists, and they carry the answer's ids.
        QCOMPARE(run->artistCount(), 2);
        QCOMPARE(run->artistNamed(QStringLiteral("Bo"))->getId(), QStringLiteral("id-Bo"));
    }

    // A release's track artists fall back to the recording's, then the group's.
    void trackArtistFallbacks_data()
    {
        QTest::addColumn<bool>("trackArtists");
        QTest::addColumn<bool>("recordingArtists");
        QTest::addColumn<bool>("groupArtists");
        QTest::addColumn<QString>("expected");

        QTest::newRow("track") << true << true << true << QStringLiteral("Tia");
        QTest::newRow("recording") << false << true << true << QStringLiteral("Rae");
        QTest::newRow("group") << false << false << true << QStringLiteral("Gus");
        // With no artists at any level the fix has an empty credit and an empty artist list.
        QTest::newRow("none") << false << false << false << QString();
    }

    void trackArtistFallbacks()
    {
        QFETCH(bool, trackArtists);
        QFETCH(bool, recordingArtists);
        QFETCH(bool, groupArtists);
        QFETCH(QString, expected);

        const QVector<M::ArtistCredit> tia{credit(QStringLiteral("Tia"))};
        M matches;
        matches.recordings = {
            recording(QStringLiteral("rec-1"),
                      0.9,
                      {group(QStringLiteral("rg-1"),
                             {release(QStringLiteral("rel-1"),
                                      9,
                                      {medium(1,
                                              QStringLiteral("CD"),
                                              3,
                                              trackArtists ? tia : QVector<M::ArtistCredit>())})},
                             groupArtists ? QVector<M::ArtistCredit>{credit(QStringLiteral("Gus"))}
                                          : QVector<M::ArtistCredit>())},
                      recordingArtists ? QVector<M::ArtistCredit>{credit(QStringLiteral("Rae"))}
                                       : QVector<M::ArtistCredit>())};
        build(matches);
        const Fix *fix = track->getFixes().value(0);
        QVERIFY(fix);
        // A single credit has no join phrase, so the credit string is just the chosen name.
        QCOMPARE(fix->getArtistCredit(), expected);
        QCOMPARE(names(fix->getArtists()),
                 expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // Every medium sets the format; only one naming the track gives a place,
    // and the last such medium names the track artists.
    void mediumsPlaceTheRecording()
    {
        // A medium with no track: it sets the release format but places nothing.
        M::Medium bare;
        bare.position = 3;
        bare.format = QStringLiteral("Vinyl");
        M matches;
        matches.recordings = {recording(
            QStringLiteral("rec-1"),
            0.9,
            {group(QStringLiteral("rg-1"),
                   {release(QStringLiteral("rel-1"),
                            20,
                            {medium(1, QStringLiteral("CD"), 4, {credit(QStringLiteral("One"))}),
                             medium(2, QStringLiteral("CD"), 7, {credit(QStringLiteral("Two"))}),
                             bare})})},
            {credit(QStringLiteral("Rae"))})};
        build(matches);
        Album *album = run->findAlbum(QStringLiteral("rg-1"));
        QVERIFY(album);
        Release *release = album->getReleases().value(0);
        QVERIFY(release);
        // The format comes from the last medium seen, the vinyl one, even though it does not hold
        // the recording.
        QCOMPARE(release->getFormat(), QStringLiteral("Vinyl"));
        QCOMPARE(release->getAlbum(), album);
        const QList<ReleaseTrack *> tracks = release->getReleaseTracks();
        // Release tracks are keyed by recording id, so the two mediums naming rec-1 leave one
        // entry.
        QCOMPARE(tracks.size(), 1);
        // The same recording on disc 2 replaced its entry of disc 1.
        QCOMPARE(tracks[0]->getRecordingId(), QStringLiteral("rec-1"));
        QCOMPARE(tracks[0]->getDiskNumber(), 2);
        QCOMPARE(tracks[0]->getTrackNumber(), 7);
        // The id 't-2-7' shows that disc 2's medium replaced disc 1's.
        QCOMPARE(tracks[0]->getId(), QStringLiteral("t-2-7"));
        // The credit follows disc 2's track artists, not disc 1's or the recording's 'Rae'.
        QCOMPARE(track->getFixes().value(0)->getArtistCredit(), QStringLiteral("Two"));
    }

    // Releases are shared by id; the latest mention sets the counts and date.
    void latestMentionOfReleaseWins()
    {
        // Both mentions share the id rel-1 but differ in track count, date, country and track
        // position.
        M::Release first =
            release(QStringLiteral("rel-1"), 10, {medium(1, QStringLiteral("CD"), 1)});
        M::Release later =
            release(QStringLiteral("rel-1"), 12, {medium(1, QStringLiteral("CD"), 2)});
        later.year = 2005;
        later.month = 6;
        later.day = 7;
        later.country = QStringLiteral("JP");
        M matches;
        matches.recordings = {
            recording(QStringLiteral("rec-1"), 0.9, {group(QStringLiteral("rg-1"), {first})}),
            recording(QStringLiteral("rec-2"), 0.9, {group(QStringLiteral("rg-1"), {later})}),
        };
        build(matches);
        // One Release object serves the fixes of both recordings.
        QCOMPARE(run->releaseCount(), 1);
        Album *album = run->findAlbum(QStringLiteral("rg-1"));
        QVERIFY(album);
        const QVector<Release *> releases = album->getReleases();
        QCOMPARE(releases.size(), 1);
        Release *release = releases[0];
        // 12 tracks, the date 2005-06-07 and JP all come from the later mention; mediumCount is 1
        // in both.
        QCOMPARE(release->getTrackCount(), 12);
        QCOMPARE(release->getMediumCount(), 1);
        QCOMPARE(release->getYear(), 2005);
        QCOMPARE(release->getMonth(), 6);
        QCOMPARE(release->getDay(), 7);
        QCOMPARE(release->getCountry(), QStringLiteral("JP"));
        // Release tracks build up across mentions, so both recordings stay on the shared release.
        QVERIFY(release->hasReleaseTrack(QStringLiteral("rec-1")));
        QVERIFY(release->hasReleaseTrack(QStringLiteral("rec-2")));
    }

    // A second track's answer finds the album of the first, unchanged.
    void knownAlbumIsKept()
    {
        M first;
        first.recordings = {
            recording(QStringLiteral("rec-1"),
                      0.9,
                      {group(QStringLiteral("rg-1"), {}, {credit(QStringLiteral("Ann"))})})};
        build(first);
        Track *other = ModelBuilder::makeTrack(QStringLiteral("/music/b.mp3"));
        run->addTrack(other);
        M second = first;
        // The second answer changes the group's title and artists; the album already exists, so
        // both changes must be ignored.
        second.recordings[0].releaseGroups[0].title = QStringLiteral("Other title");
        second.recordings[0].releaseGroups[0].artists = {credit(QStringLiteral("Bo"))};
        // The other track gets one fix, pointing at the same album.
        QCOMPARE(build(second, other), 1);
        Album *album = run->findAlbum(QStringLiteral("rg-1"));
        QCOMPARE(run->albumCount(), 1);
        QCOMPARE(album->getTitle(), QStringLiteral("Title of rg-1"));
        QCOMPARE(names(album->getArtists()), QStringList{QStringLiteral("Ann")});
        // Both tracks are now candidates of the one album.
        QCOMPARE(album->getCandidateTracks().size(), 2);
        QCOMPARE(other->getFixes().value(0)->getAlbum(), album);
    }

    void clearCommentsIsPassedOn()
    {
        M matches;
        matches.recordings = {
            recording(QStringLiteral("rec-1"), 0.9, {group(QStringLiteral("rg-1"), {})})};
        // Only the comment is set, to 'old', so there is something to clear.
        Track *commented =
            ModelBuilder::makeTrack(QStringLiteral("/music/c.mp3"),
                                    TrackStatus::Unknown,
                                    {QString(), QString(), QString(), 0, 0, QStringLiteral("old")});
        run->addTrack(commented);
        // true as the second FixBuilder argument makes the fix clear the comment; the builder
        // given false makes a fix that does not.
        FixBuilder(run, true).addFixes(commented, matches);
        QVERIFY(commented->getFixes().value(0)->clearsComment());
        FixBuilder(run, false).addFixes(track, matches);
        QVERIFY(!track->getFixes().value(0)->clearsComment());
    }

    // The fix names the recording, the AcoustID track, the release group
    // and the artists by the identifiers of the answer; with the run's
    // identifiers off it proposes the file's own (here none).
    void identifiersComeFromTheAnswer_data()
    {
        QTest::addColumn<bool>("written");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void identifiersComeFromTheAnswer()
    {
        QFETCH(bool, written);
        const QString recordingId = QStringLiteral("8f3471b5-7e6a-48da-86a9-c1c07a0f47ae");
        const QString groupId = QStringLiteral("e1f2a3b4-2222-4222-8222-222222222222");
        const QString releaseId = QStringLiteral("a5b6c7d8-1111-4111-8111-111111111111");
        const QString trackId = QStringLiteral("1b2c3d4e-0000-4000-8000-00000000aaaa");
        const QString artistId = QStringLiteral("5b11f4ce-a62d-471e-81fc-a69a8278c7da");
        const QString acoustId = QStringLiteral("9ff43b6a-4f16-427c-93c2-92307ca505e0");
        M::Medium onRelease = medium(1, QStringLiteral("CD"), 3);
        // The medium's track gets an identifier so that the release track identifier can be
        // checked.
        onRelease.track->id = trackId;
        M matches;
        matches.recordings = {recording(recordingId,
                                        0.9,
                                        {group(groupId,
                                               {release(releaseId, 10, {onRelease})},
                                               {{artistId, QStringLiteral("Ann"), QString()}})},
                                        {{artistId, QStringLiteral("Ann"), QString()}})};
        matches.recordings[0].acoustIdTrack = acoustId;
        // Set before building; when it is off every identifier getter returns an empty string,
        // because the file carries none.
        run->setIdentifiersWritten(written);
        build(matches);
        Fix *fix = track->getFixes().value(0);
        QVERIFY(fix);
        // The release and release track identifiers are read through the album's selected release,
        // so one has to be selected first.
        fix->getAlbum()->setSelectedRelease(fix->getAlbum()->getReleases().value(0));
        // The order is recording, release track, release, release group, track artists, album
        // artists, AcoustID track.
        const QStringList expected =
            written
                ? QStringList{recordingId,
                              trackId,
                              releaseId,
                              groupId,
                              artistId,
                              artistId,
                              acoustId}
                : QStringList{
                      QString(), QString(), QString(), QString(), QString(), QString(), QString()};
        QCOMPARE((QStringList{fix->getRecordingMbid(),
                              fix->getReleaseTrackMbid(),
                              fix->getReleaseMbid(),
                              fix->getReleaseGroupMbid(),
                              fix->getArtistMbids(),
                              fix->getAlbumArtistMbids(),
                              fix->getAcoustIdTrackId()}),
                 expected);
    }

    // Two files of one album, one tagged with the artist's identifier and one
    // without (or an answer that gives it and a file that does not): whichever
    // comes first, both fixes write the identifier, and the file that has it
    // does not lose it.
    void artistIdentifierIsNotTakenAway_data()
    {
        QTest::addColumn<bool>("identifiedFirst");
        QTest::newRow("identified first") << true;
        QTest::newRow("identified last") << false;
    }

    void artistIdentifierIsNotTakenAway()
    {
        QFETCH(bool, identifiedFirst);
        const QString artistId = QStringLiteral("5b11f4ce-a62d-471e-81fc-a69a8278c7da");
        const QString releaseId = QStringLiteral("a5b6c7d8-1111-4111-8111-111111111111");
        // Builds an answer for one recording at the given track position on a shared release and
        // group, crediting Ann with the given id, which may be empty.
        const auto answer = [&](const QString &recordingId, int position, const QString &id) {
            const QVector<M::ArtistCredit> ann{{id, QStringLiteral("Ann"), QString()}};
            M matches;
            matches.recordings = {recording(
                recordingId,
                1.0,
                {group(QStringLiteral("e1f2a3b4-2222-4222-8222-222222222222"),
                       {release(releaseId, 2, {medium(1, QStringLiteral("CD"), position)})},
                       ann)},
                ann)};
            return matches;
        };
        Track *other = ModelBuilder::makeTrack(QStringLiteral("/music/b.mp3"));
        run->addTrack(other);
        // Identifiers are on, so each fix proposes artist identifiers.
        run->setIdentifiersWritten(true);
        const QString withId = identifiedFirst ? artistId : QString();
        const QString withoutId = identifiedFirst ? QString() : artistId;
        // The first build puts Ann in the registry and the second finds her by name. An empty id
        // in either answer must not wipe the id the other gave, whichever comes first.
        build(answer(QStringLiteral("8f3471b5-7e6a-48da-86a9-c1c07a0f47ae"), 1, withId));
        build(answer(QStringLiteral("0c1d2e3f-7e6a-48da-86a9-c1c07a0f47ae"), 2, withoutId), other);

        for (Track *built : {track, other}) {
            Fix *fix = built->getFixes().value(0);
            QVERIFY(fix);
            fix->getAlbum()->setSelectedRelease(fix->getAlbum()->getReleases().value(0));
            // Both fixes, track and album artists alike, end up with the identifier.
            QCOMPARE(fix->getArtistMbids(), artistId);
            QCOMPARE(fix->getAlbumArtistMbids(), artistId);
        }
    }
};

QTEST_GUILESS_MAIN(TestFixBuilder)
#include "tst_fixbuilder.moc"
