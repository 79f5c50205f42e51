/*
 * Exercises the clusterer. It turns each track's fingerprint candidates into one selected fix per
 * track, groups those fixes into albums on a chosen release, and separately marks identical files
 * as duplicates. Each test gets a fresh Run from init() and fills it through the helpers below
 * with tracks, albums, releases and candidate fixes. It then drives the clusterer's steps one at a
 * time (assignFixes, completeAlbums2, adaptReleases, completeAfterMissingFixes, findDuplicates),
 * or all at once through start(). It checks selected fixes, album completeness, track statuses and
 * what the run publishes. The helpers all write into the global run, so they work only between
 * init() and cleanup(); tests that call start() talk to a local test HTTP server whose address
 * goes in through an environment variable.
 */
#include "app/clusterer.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "base/option.h"
#include "http/localcache.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/modelbuilder.h"
#include "support/musicbrainzanswers.h"
#include "support/testhttpserver.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Ends with a slash so relative paths can be appended directly: "Album/1.mp3" becomes
// "/music/Library/Album/1.mp3". The Run made in init() names the same folder without the trailing
// slash.
const QString library = QStringLiteral("/music/Library/");

// The run of the test under way.
Run *run = nullptr;

// Builds a track under the library folder and registers it with the current run, so it needs run
// to have been set by init(). Status defaults to ReadyToFix and the tags default to empty.
Track *addTrack(const QString &relativePath,
                TrackStatus::Code status = TrackStatus::ReadyToFix,
                const ModelBuilder::TrackTags &tags = {})
{
    Track *track = ModelBuilder::makeTrack(library + relativePath, status, tags);
    run->addTrack(track);
    return track;
}

// A candidate as the fingerprint lookup makes it: the recording at a place of
// a release of the album.
Fix *addCandidate(Track *track,
                  Album *album,
                  const QString &releaseId,
                  int trackNumber,
                  int diskNumber = 1,
                  double matchScore = 1.0)
{
    // The recording id is derived from release id, disc and place by ModelBuilder::recordingId, so
    // a candidate on place 3 of "r" and a release track at place 3 of "r" carry the same id. That
    // shared id is how the tests tie a candidate to a place of an edition. Track number and disc
    // are also set on the fix, and a test may overwrite them afterwards, as releaseChoice does
    // when it zeroes one.
    auto *fix = new Fix(track);
    fix->setAlbum(album);
    fix->setRecordingId(ModelBuilder::recordingId(releaseId, diskNumber, trackNumber));
    fix->trackNumber = trackNumber;
    fix->diskNumber = diskNumber;
    fix->setMatchScore(matchScore);
    track->addFix(fix);
    return fix;
}

Release *addRelease(Album *album, const QString &id, int trackCount, int mediumCount = 1)
{
    // The release kept is whatever sharedRelease returns, and it is linked both ways: the release
    // points at the album and the album lists the release. A candidate built with a release id
    // never passed here (such as "elsewhere" or "none") has a recording that no release of its
    // album holds.
    Release *release = run->sharedRelease(ModelBuilder::makeRelease(id, trackCount, mediumCount));
    release->setAlbum(album);
    album->addRelease(release);
    return release;
}

// Tracks of an album on the places 1..count of its release, in a folder of
// their own.
QVector<Track *>
addAlbumTracks(Album *album, const QString &releaseId, const QString &folder, int first, int last)
{
    // The loop includes both ends. With first 1 and last 12 it makes twelve files, "Album/1.mp3"
    // to "Album/12.mp3". Each gets one candidate at the place equal to its file number, on disc 1,
    // with match score 1.0.
    QVector<Track *> tracks;
    for (int number = first; number <= last; ++number) {
        Track *track = addTrack(folder + QStringLiteral("/%1.mp3").arg(number));
        addCandidate(track, album, releaseId, number);
        tracks.append(track);
    }
    return tracks;
}

Album *albumOf(const Track *track)
{
    // Returns null when no fix is selected. Tests use it to see which album a track sits on after
    // each clusterer step.
    const Fix *fix = track->getSelectedFix();
    return fix ? fix->getAlbum() : nullptr;
}

void setOption(const char *key, bool on)
{
    // Writes straight into the global option store. Because init() resets every option, a value
    // set here lasts only for the current test function or data row.
    Option::forKey(QLatin1String(key))->setValue(on);
}

void makeIdentical(Track *track, const QByteArray &fingerprint, int length = 200)
{
    // The duplicate rows show these two values decide identity: equal fingerprints with lengths
    // 200 and 201 give no duplicates. The length defaults to 200.
    track->setFingerprint(fingerprint);
    track->getTags()->length = length;
}

} // namespace

// Qt Test runs the private slots in declaration order and brackets each with init() and cleanup().
// Each _data slot feeds rows to the slot of the same name without the suffix, which then runs once
// per row.
class TestClusterer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editDistance_data();
    void editDistance();
    void cutAlbumTitle_data();
    void cutAlbumTitle();
    void score_data();
    void score();
    void bestCandidateFirst();

    void releaseChoice();
    void candidateOnTheChosenReleaseWins();
    void tracksWithoutCandidates();
    void completionPullsTracksOfWeakerAlbums();
    void completionPushesClaimantsOut();
    void reseatingWithinAnAlbum();
    void surplusClaimantLeaves();
    void releaseSwitchForEveryAlbum();

    void duplicates_data();
    void duplicates();
    void threeIdenticalTracksShareOneKeeper();
    void duplicatesOff();
    void duplicateGroupsOfALibrary();

    void incompleteAlbumsUnchecked_data();
    void incompleteAlbumsUnchecked();
    void startFetchesSelectedReleases();
    void completeAfterMissingFixesForgetsTheRun();
    void failedReleaseLookupsToldInWords_data();
    void failedReleaseLookupsToldInWords();

private:
    // One server for the whole test case. Its base URL is handed to the code under test in
    // initTestCase, and tests register release answers on it and count the requests it received.
    TestHttpServer server;
};

void TestClusterer::initTestCase()
{
    // QSettings and the standard storage locations derive their paths from these names, so the
    // test's stored data sits apart from the application's.
    QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_clusterer"));
    // Must be set before any Clusterer starts a lookup. failedReleaseLookupsToldInWords points it
    // elsewhere for one row and puts it back afterwards.
    qputenv("SORVANEL_MUSICBRAINZ_URL", server.baseUrl().toUtf8());
    // Clears the "mb" cache so answers stored by an earlier run of this binary are not reused in
    // place of requests; the request counts in startFetchesSelectedReleases rely on that.
    LocalCache::instance("mb")->clear();
}

void TestClusterer::init()
{
    // Options set by a previous test, such as "duplicates" or "incompleteAlbums", would otherwise
    // carry into the next one.
    Option::resetAll();
    // A fresh run for every test function and data row; the helpers reach it through the global
    // pointer.
    run = new Run(RunSource::folder(QStringLiteral("/music/Library")));
}

void TestClusterer::cleanup()
{
    // Deleting and nulling keeps each test's tracks and albums out of the next one, and a helper
    // called after cleanup finds a null run rather than a deleted one.
    delete run;
    run = nullptr;
}

void TestClusterer::editDistance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");
    // Rows cover equal strings, an empty side in both orders (the distance is then the other's
    // length, 4 for "help"), and kitten to sitting: k to s, e to i, then insert g, giving 3. For
    // "flaw" to "lawn", f is dropped and n is added, giving 2. An accented é against e is a single
    // substitution.
    QTest::addRow("equal") << "abbeyroad"
                           << "abbeyroad" << 0;
    QTest::addRow("empty against text") << ""
                                        << "help" << 4;
    QTest::addRow("text against empty") << "help"
                                        << "" << 4;
    QTest::addRow("substitutions and insertion") << "kitten"
                                                 << "sitting" << 3;
    QTest::addRow("deletion at both ends") << "flaw"
                                           << "lawn" << 2;
    QTest::addRow("one accented letter") << QStringLiteral("caf\u00e9") << "cafe" << 1;
}

void TestClusterer::editDistance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    // Checked in both argument orders, so the distance must be symmetric; each pair appears only
    // once in the data.
    QCOMPARE(Clusterer::editDistance(a, b), distance);
    QCOMPARE(Clusterer::editDistance(b, a), distance);
}

void TestClusterer::cutAlbumTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cut");
    // Together the rows show a trailing parenthesised edition, a colon part, a "CDn" suffix and a
    // " - " part being cut off. A title that begins with a parenthesis comes back whole, as does
    // one with nothing to cut.
    QTest::addRow("edition in parentheses") << "Abbey Road (Remastered)"
                                            << "Abbey Road";
    QTest::addRow("the later match decides") << "Disc 1: Live"
                                             << "Disc 1";
    QTest::addRow("disc suffix") << "The Wall CD2"
                                 << "The Wall";
    QTest::addRow("dash") << "Live - Berlin"
                          << "Live";
    QTest::addRow("match at the start only") << "(What's the Story) Morning Glory?"
                                             << "(What's the Story) Morning Glory?";
    QTest::addRow("nothing to cut") << "Blue Train"
                                    << "Blue Train";
}

void TestClusterer::cutAlbumTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, cut);
    QCOMPARE(Clusterer::cutAlbumTitle(title), cut);
}

void TestClusterer::score_data()
{
    // The first three columns describe the context: the folder of the scored track, how many files
    // that folder holds, and the found album's track count. Then come pairs of a track tag and the
    // fix's value for it, the track's own track count, the fingerprint match score and the
    // expected integer score.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("filesInFolder");
    QTest::addColumn<int>("albumTracks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fixTitle");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("fixAlbum");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("fixArtist");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("fixNumber");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("matchScore");
    QTest::addColumn<int>("score");

    // At weight 1.0 the expected value is the sum itself: the disc-folder and edition rows expect
    // 10 where the track numbers agree. At 0.5 the same kind of agreement (numbers 2 and 2)
    // expects 5, and a zero sum stays 0 even at 0.3.
    QTest::addRow("everything agrees, weighted by 0.9")
        << "Abbey Road" << 17 << 17 << "Come Together"
        << "Come Together"
        << "Abbey Road"
        << "Abbey Road"
        << "The Beatles"
        << "Beatles" << 1 << 1 << 17 << 0.9 << 18;
    QTest::addRow("a bad sum gets worse by the weight") << "Pop" << 4 << 14 << ""
                                                        << "Anything"
                                                        << ""
                                                        << "Anything"
                                                        << ""
                                                        << "Anyone" << 0 << 3 << 0 << 0.9 << -11;
    QTest::addRow("a good sum halved") << "Pop" << 4 << 0 << ""
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "" << 2 << 2 << 0 << 0.5 << 5;
    QTest::addRow("a disc folder has no penalty") << "Album/CD 2" << 4 << 14 << ""
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "" << 3 << 3 << 0 << 1.0 << 10;
    // Twelve files in a folder whose album has 14 tracks, with no number on the track, expect -2.
    QTest::addRow("a folder of fewer files than the album") << "Greatest Hits" << 12 << 14 << ""
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "" << 0 << 1 << 0 << 1.0 << -2;
    QTest::addRow("edition cut from the found album") << "Pop" << 1 << 0 << ""
                                                      << ""
                                                      << "Abbey Road"
                                                      << "Abbey Road (Remastered)"
                                                      << ""
                                                      << "" << 5 << 5 << 0 << 1.0 << 10;
    QTest::addRow("the track's album is never cut") << "Pop" << 1 << 0 << ""
                                                    << ""
                                                    << "Abbey Road (Remastered)"
                                                    << "Abbey Road (Remastered)"
                                                    << ""
                                                    << "" << 0 << 5 << 0 << 1.0 << -10;
    QTest::addRow("disc title cut at the colon") << "Pop" << 1 << 0 << ""
                                                 << ""
                                                 << "Disc 1"
                                                 << "Disc 1: Live"
                                                 << ""
                                                 << "" << 4 << 4 << 0 << 1.0 << 10;
    QTest::addRow("title starting with a parenthesis kept whole")
        << "Pop" << 1 << 0 << ""
        << ""
        << "Morning Glory"
        << "(What's the Story) Morning Glory?"
        << ""
        << "" << 0 << 1 << 0 << 1.0 << -13;
    QTest::addRow("title and artist distances")
        << "Pop" << 1 << 0 << "Yesterday"
        << "Yesterdays"
        << ""
        << ""
        << "Simon & Garfunkel"
        << "Simon and Garfunkel" << 0 << 1 << 0 << 0.8 << -1;
    QTest::addRow("a zero sum stays zero") << "Pop" << 1 << 0 << "Help"
                                           << "Help"
                                           << ""
                                           << ""
                                           << ""
                                           << "" << 0 << 1 << 0 << 0.3 << 0;
}

void TestClusterer::score()
{
    QFETCH(QString, folder);
    QFETCH(int, filesInFolder);
    QFETCH(int, albumTracks);
    QFETCH(QString, title);
    QFETCH(QString, fixTitle);
    QFETCH(QString, album);
    QFETCH(QString, fixAlbum);
    QFETCH(QString, artist);
    QFETCH(QString, fixArtist);
    QFETCH(int, number);
    QFETCH(int, fixNumber);
    QFETCH(int, count);
    QFETCH(double, matchScore);
    QFETCH(int, score);

    ModelBuilder::TrackTags tags;
    tags.title = title;
    tags.album = album;
    tags.artist = artist;
    tags.trackNumber = number;
    // The scored track is always "0.mp3" of the row's folder. Its trackCount tag is set separately
    // because TrackTags here carries only title, album, artist and number.
    Track *track = addTrack(folder + QStringLiteral("/0.mp3"), TrackStatus::ReadyToFix, tags);
    track->getTags()->trackCount = count;
    // Filler files 1.mp3 to filesInFolder-1, so with 0.mp3 the folder holds filesInFolder files in
    // all; for 1 the loop adds none.
    for (int i = 1; i < filesInFolder; ++i)
        addTrack(folder + QStringLiteral("/%1.mp3").arg(i));

    Album *found = ModelBuilder::makeAlbum(run, QStringLiteral("found"), fixAlbum);
    // The album's track count is set directly rather than through a release; most rows use 0.
    found->setTrackCount(albumTracks);
    auto *fix = new Fix(track);
    fix->setAlbum(found);
    fix->title = fixTitle;
    fix->trackNumber = fixNumber;
    // A row with an empty fixArtist leaves the fix without artists instead of giving it an artist
    // named "".
    if (!fixArtist.isEmpty())
        fix->setArtists({run->artistNamed(fixArtist)});
    fix->setMatchScore(matchScore);
    track->addFix(fix);

    // Scores this one fix without assignFixes, so no sorting, release choice or completion touches
    // the result.
    Clusterer::computeScore(fix);
    QCOMPARE(fix->getScore(), score);
}

void TestClusterer::bestCandidateFirst()
{
    ModelBuilder::TrackTags tags;
    tags.title = QStringLiteral("Blue in Green");
    Track *track = addTrack(QStringLiteral("Jazz/1.mp3"), TrackStatus::ReadyToFix, tags);
    Album *album =
        ModelBuilder::makeAlbum(run, QStringLiteral("kob"), QStringLiteral("Kind of Blue"));
    // Both candidates are on the same album and release at match score 1.0 and differ only in
    // place and title. Only the near one's title equals the tag, so the title is what separates
    // their scores.
    Fix *far = addCandidate(track, album, QStringLiteral("r"), 1);
    far->title = QStringLiteral("So What");
    Fix *near = addCandidate(track, album, QStringLiteral("r"), 3);
    near->title = QStringLiteral("Blue in Green");

    Clusterer clusterer(run);
    clusterer.assignFixes();
    // assignFixes reorders the fixes best first (the near one was added second) and selects the
    // first.
    QCOMPARE(track->getFixes(), (QVector<Fix *>{near, far}));
    QCOMPARE(track->getSelectedFix(), near);
    QVERIFY(near->getScore() > far->getScore());
}

void TestClusterer::releaseChoice()
{
    // Twelve tracks found on an album with editions of 10, 12 and 13 tracks:
    // the 12-track edition is chosen and numbers the tracks.
    Album *album = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("Album"));
    // The candidates carry recording ids derived from "twelve", tying them to that edition's
    // places. The other two editions only compete on track count.
    addRelease(album, QStringLiteral("ten"), 10);
    Release *twelve = addRelease(album, QStringLiteral("twelve"), 12);
    addRelease(album, QStringLiteral("thirteen"), 13);
    const QVector<Track *> tracks =
        addAlbumTracks(album, QStringLiteral("twelve"), QStringLiteral("Album"), 1, 12);
    // Index 4 is file 5.mp3. Its candidate loses its number so the test can see the chosen release
    // fill it back in as 5 from the recording's place.
    tracks.at(4)->getFixes().first()->trackNumber = 0;

    Clusterer clusterer(run);
    clusterer.assignFixes();
    QCOMPARE(album->getSelectedRelease(), twelve);
    QCOMPARE(album->getTrackCount(), 12);
    QCOMPARE(clusterer.getAlbums(), QVector<Album *>{album});
    // One selected fix per track, twelve in all.
    QCOMPARE(clusterer.getFixes().size(), 12);
    // The release numbers the track whose candidate had none.
    QCOMPARE(tracks.at(4)->getSelectedFix()->trackNumber, 5);
    QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
}

void TestClusterer::candidateOnTheChosenReleaseWins()
{
    // Most tracks choose album A's edition; a track whose best candidate is on
    // B (whose edition lacks the recording) takes its candidate on A.
    Album *a = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
    Album *b = ModelBuilder::makeAlbum(run, QStringLiteral("b"), QStringLiteral("B"));
    addRelease(a, QStringLiteral("ra"), 3);
    addRelease(b, QStringLiteral("rb"), 3);
    addAlbumTracks(a, QStringLiteral("ra"), QStringLiteral("A"), 1, 2);
    Track *track = addTrack(QStringLiteral("A/3.mp3"));
    // The B candidate's recording id is built from "elsewhere", a release never added, so B's
    // edition has no place holding it. At match 1.0 against 0.5 it still sorts first.
    Fix *onB = addCandidate(track, b, QStringLiteral("elsewhere"), 3, 1, 1.0);
    onB->trackNumber = 3;
    Fix *onA = addCandidate(track, a, QStringLiteral("ra"), 3, 1, 0.5);
    // Scored alike: the candidate on B stays first.
    track->getTags()->trackNumber = 3;

    Clusterer clusterer(run);
    clusterer.assignFixes();
    // The fix order keeps B first, yet the selected fix is the one on A, whose edition the other
    // two tracks chose. B ends up with no track and is not listed.
    QCOMPARE(track->getFixes().first(), onB);
    QCOMPARE(track->getSelectedFix(), onA);
    QCOMPARE(clusterer.getAlbums(), QVector<Album *>{a});
    QCOMPARE(a->getCompleteness(), Album::Completeness::Complete);
}

void TestClusterer::tracksWithoutCandidates()
{
    ModelBuilder::TrackTags tags;
    tags.album = QStringLiteral("Home Recordings");
    // Status Unsure and no candidates at all. assignFixes still selects a fix, on an album titled
    // from the file's own album tag, while the clusterer's fix and album lists stay empty and the
    // status is left as it was.
    Track *track = addTrack(QStringLiteral("Home/1.mp3"), TrackStatus::Unsure, tags);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    // A fix that proposes nothing, on an album named after the file's own.
    QVERIFY(track->getSelectedFix());
    QCOMPARE(albumOf(track)->getTitle(), QStringLiteral("Home Recordings"));
    QVERIFY(clusterer.getFixes().isEmpty());
    QVERIFY(clusterer.getAlbums().isEmpty());
    QCOMPARE(track->getStatus(), TrackStatus::Unsure);
}

void TestClusterer::completionPullsTracksOfWeakerAlbums()
{
    // X has three of its four tracks; the fourth was found first on Y (one of
    // four). It moves to X, which is then complete, and Y, empty, goes.
    Album *x = ModelBuilder::makeAlbum(run, QStringLiteral("x"), QStringLiteral("X"));
    Album *y = ModelBuilder::makeAlbum(run, QStringLiteral("y"), QStringLiteral("Y"));
    addRelease(x, QStringLiteral("rx"), 4);
    addRelease(y, QStringLiteral("ry"), 4);
    addAlbumTracks(x, QStringLiteral("rx"), QStringLiteral("X"), 1, 3);
    Track *fourth = addTrack(QStringLiteral("X/4.mp3"));
    // The Y candidate is added first at an equal match score, so assignFixes selects it and X
    // holds only three of its four places after that step.
    Fix *onY = addCandidate(fourth, y, QStringLiteral("ry"), 1);
    Fix *onX = addCandidate(fourth, x, QStringLiteral("rx"), 4);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    QCOMPARE(fourth->getSelectedFix(), onY);
    QCOMPARE(clusterer.getAlbums().size(), 2);

    // Completion moves the fourth track to its X candidate at place 4. Y, left without tracks,
    // leaves the album list and its fix leaves the fix list, leaving four fixes.
    clusterer.completeAlbums2();
    QCOMPARE(fourth->getSelectedFix(), onX);
    QCOMPARE(onX->trackNumber, 4);
    QCOMPARE(x->getCompleteness(), Album::Completeness::Complete);
    QCOMPARE(clusterer.getAlbums(), QVector<Album *>{x});
    QVERIFY(y->getTracks().isEmpty());
    QVERIFY(clusterer.getFixes().contains(onX));
    QVERIFY(!clusterer.getFixes().contains(onY));
    QCOMPARE(clusterer.getFixes().size(), 4);
}

void TestClusterer::completionPushesClaimantsOut()
{
    // Two tracks claim place 2 of X; the one outside X's main folder also
    // belongs on Y, which lacks it, and moves there. The other could go to Y
    // too, but it is the last to hold X's place and stays.
    Album *x = ModelBuilder::makeAlbum(run, QStringLiteral("x"), QStringLiteral("X"));
    Album *y = ModelBuilder::makeAlbum(run, QStringLiteral("y"), QStringLiteral("Y"));
    addRelease(x, QStringLiteral("rx"), 3);
    addRelease(y, QStringLiteral("ry"), 3);
    const QVector<Track *> xTracks =
        addAlbumTracks(x, QStringLiteral("rx"), QStringLiteral("X"), 1, 2);
    // X/2.mp3 also gets a candidate on Y's place 3, added after its X candidate, so it first sits
    // on X.
    addCandidate(xTracks.at(1), y, QStringLiteral("ry"), 3);
    // The stray file lies in Y's folder, away from X's folder "X". Its X candidate comes first, so
    // assignFixes puts it on X place 2 beside X/2.mp3.
    Track *stray = addTrack(QStringLiteral("Y/2.mp3"));
    addCandidate(stray, x, QStringLiteral("rx"), 2);
    Fix *onY = addCandidate(stray, y, QStringLiteral("ry"), 2);
    // Y/1.mp3 holds Y place 1, leaving Y place 2 free for the stray.
    addAlbumTracks(y, QStringLiteral("ry"), QStringLiteral("Y"), 1, 1);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    QCOMPARE(albumOf(stray), x);
    QCOMPARE(albumOf(xTracks.at(1)), x);
    clusterer.completeAlbums2();
    QCOMPARE(stray->getSelectedFix(), onY);
    // After completion X keeps X/1 and X/2, still at place 2, and Y holds Y/1 and the stray, so
    // X's place 2 on disc 1 is held only once.
    QCOMPARE(albumOf(xTracks.at(1)), x);
    QCOMPARE(xTracks.at(1)->getSelectedFix()->trackNumber, 2);
    QCOMPARE(x->getTracks().size(), 2);
    QCOMPARE(y->getTracks().size(), 2);
    QVERIFY(!x->isDuplicateTrack(2, 1));
}

void TestClusterer::reseatingWithinAnAlbum()
{
    // Two tracks claim place 2; one is just as well the recording of place 3,
    // which nobody holds: it moves there and the album is complete.
    Album *album = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
    addRelease(album, QStringLiteral("r"), 3);
    addAlbumTracks(album, QStringLiteral("r"), QStringLiteral("A"), 1, 2);
    Track *twin = addTrack(QStringLiteral("A/3.mp3"));
    addCandidate(twin, album, QStringLiteral("r"), 2);
    // The twin's place-3 candidate, at match 0.5, ranks below its place-2 one. Assignment
    // therefore leaves two claims on place 2 and none on place 3.
    Fix *third = addCandidate(twin, album, QStringLiteral("r"), 3, 1, 0.5);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    clusterer.completeAlbums2();
    // completeAlbums2 alone does not complete A; the twin is re-seated on place 3 by
    // adaptReleases.
    QCOMPARE(album->getCompleteness(), Album::Completeness::Incomplete);
    clusterer.adaptReleases();
    QCOMPARE(twin->getSelectedFix(), third);
    QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
}

void TestClusterer::surplusClaimantLeaves()
{
    // Two files of place 2 and no other place for either: the one away from
    // the album's folder leaves the album with a fix of its own tags.
    Album *album = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
    addRelease(album, QStringLiteral("r"), 3);
    const QVector<Track *> tracks =
        addAlbumTracks(album, QStringLiteral("r"), QStringLiteral("A"), 1, 3);
    // The copy is the only file outside folder "A", and its only candidate is place 2, already
    // held by A/2.mp3.
    Track *copy = addTrack(QStringLiteral("Elsewhere/2.mp3"));
    Fix *claim = addCandidate(copy, album, QStringLiteral("r"), 2);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    QCOMPARE(albumOf(copy), album);
    clusterer.completeAlbums2();
    clusterer.adaptReleases();
    QVERIFY(copy->getSelectedFix() != claim);
    QVERIFY(albumOf(copy) != album);
    // The copy leaves with a fix of its own tags, marked DontFix, with a reason naming the album
    // in curly quotes; A/2.mp3 keeps place 2.
    QCOMPARE(copy->getStatus(), TrackStatus::DontFix);
    QCOMPARE(copy->getReason(), QStringLiteral("Another file takes its place on \u201cA\u201d"));
    QCOMPARE(albumOf(tracks.at(1)), album);
    QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
}

void TestClusterer::releaseSwitchForEveryAlbum()
{
    // A is completed by re-seating a track; B, after it, fits another of its
    // editions as it is and switches to it: one album done does not end the
    // adaptation of the others.
    Album *a = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
    addRelease(a, QStringLiteral("ra"), 3);
    addAlbumTracks(a, QStringLiteral("ra"), QStringLiteral("A"), 1, 2);
    Track *twin = addTrack(QStringLiteral("A/3.mp3"));
    addCandidate(twin, a, QStringLiteral("ra"), 2);
    addCandidate(twin, a, QStringLiteral("ra"), 3, 1, 0.5);

    Album *b = ModelBuilder::makeAlbum(run, QStringLiteral("b"), QStringLiteral("B"));
    Release *deluxe = addRelease(b, QStringLiteral("deluxe"), 4);
    Release *standard = addRelease(b, QStringLiteral("standard"), 2);
    // The standard edition holds the deluxe's first two recordings.
    standard->addReleaseTrack([] {
        auto *t = new ReleaseTrack;
        t->setRecordingId(ModelBuilder::recordingId(QStringLiteral("deluxe"), 1, 1));
        t->setTrackNumber(1);
        t->setDiskNumber(1);
        return t;
    }());
    standard->addReleaseTrack([] {
        auto *t = new ReleaseTrack;
        t->setRecordingId(ModelBuilder::recordingId(QStringLiteral("deluxe"), 1, 2));
        t->setTrackNumber(2);
        t->setDiskNumber(1);
        return t;
    }());
    // Deluxe is selected up front, so B starts with 2 of 4 tracks and can only become complete by
    // switching editions.
    b->setSelectedRelease(deluxe);
    addAlbumTracks(b, QStringLiteral("deluxe"), QStringLiteral("B"), 1, 2);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    clusterer.completeAlbums2();
    QCOMPARE(clusterer.getAlbums().size(), 2);
    // A comes first in the album list, so B is adapted after A has already been completed; the
    // test checks that the loop still reaches B.
    QCOMPARE(clusterer.getAlbums().first(), a);
    clusterer.adaptReleases();
    QCOMPARE(a->getCompleteness(), Album::Completeness::Complete);
    QCOMPARE(b->getSelectedRelease(), standard);
    QCOMPARE(b->getTrackCount(), 2);
    QCOMPARE(b->getCompleteness(), Album::Completeness::Complete);
}

void TestClusterer::duplicates_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<QByteArray>>("fingerprints");
    // Index of the keeper, and of the duplicates; -1: no duplicates at all.
    QTest::addColumn<int>("keeper");
    QTest::addColumn<QList<int>>("duplicates");

    // Rows use these same bytes for identical files and append one byte to make a different
    // fingerprint.
    const QByteArray print = "AQADtEqUaEkSRZEG";
    // Index 1, "A/song.mp3", keeps because its folder is shallower than "Album/B".
    QTest::addRow("shallower folder keeps")
        << QStringList{"Album/B/song.mp3", "A/song.mp3"} << QList<int>{200, 200}
        << QList<QByteArray>{print, print} << 1 << QList<int>{0};
    QTest::addRow("same folder, shorter name keeps")
        << QStringList{"A/song copy.mp3", "A/song.mp3"} << QList<int>{200, 200}
        << QList<QByteArray>{print, print} << 1 << QList<int>{0};
    // Folders are equal and "song-2" and "song-1" are the same length, so read order decides:
    // index 0 keeps, though its name sorts later.
    QTest::addRow("same folder, names as long: first read keeps")
        << QStringList{"A/song-2.mp3", "A/song-1.mp3"} << QList<int>{200, 200}
        << QList<QByteArray>{print, print} << 0 << QList<int>{1};
    // "B/" and "A/" are equally deep; "A/song.mp3" sorts first and keeps, though it was read
    // second.
    QTest::addRow("folders as deep: the one sorting first keeps")
        << QStringList{"B/song.mp3", "A/song.mp3"} << QList<int>{200, 200}
        << QList<QByteArray>{print, print} << 1 << QList<int>{0};
    // A length difference of one is enough to keep two files apart. In "never fingerprinted" the
    // two empty fingerprints do not pair, even though they are equal.
    QTest::addRow("a second apart")
        << QStringList{"A/song.mp3", "B/song.mp3"} << QList<int>{200, 201}
        << QList<QByteArray>{print, print} << -1 << QList<int>{};
    QTest::addRow("other fingerprint")
        << QStringList{"A/song.mp3", "B/song.mp3"} << QList<int>{200, 200}
        << QList<QByteArray>{print, print + "x"} << -1 << QList<int>{};
    QTest::addRow("never fingerprinted")
        << QStringList{"A/song.mp3", "B/song.mp3"} << QList<int>{200, 200}
        << QList<QByteArray>{QByteArray(), QByteArray()} << -1 << QList<int>{};
}

void TestClusterer::duplicates()
{
    QFETCH(QStringList, paths);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<QByteArray>, fingerprints);
    QFETCH(int, keeper);
    QFETCH(QList<int>, duplicates);
    // Duplicate search is switched on for every row, since init() resets options.
    setOption("duplicates", true);

    QVector<Track *> tracks;
    for (int i = 0; i < paths.size(); ++i) {
        tracks.append(addTrack(paths.at(i), TrackStatus::Unsure));
        makeIdentical(tracks.last(), fingerprints.at(i), lengths.at(i));
    }
    Clusterer clusterer(run);
    clusterer.findDuplicates();

    const QMultiHash<Track *, Track *> recorded = run->getDuplicates();
    // A row with keeper -1 expects no recorded pairs and every status still Unsure.
    if (keeper < 0) {
        QVERIFY(recorded.isEmpty());
        for (const Track *track : qAsConst(tracks))
            QCOMPARE(track->getStatus(), TrackStatus::Unsure);
        return;
    }
    // The keeper keeps its status and points at no other track. Each duplicate is marked
    // Duplicate, points at the keeper and is in the keeper's list and in the run's multi-hash
    // under the keeper. The hash holds exactly one entry per duplicate.
    Track *kept = tracks.at(keeper);
    QCOMPARE(kept->getStatus(), TrackStatus::Unsure);
    QCOMPARE(kept->getDuplicateOf(), nullptr);
    QCOMPARE(recorded.size(), duplicates.size());
    for (int index : duplicates) {
        Track *duplicate = tracks.at(index);
        QCOMPARE(duplicate->getStatus(), TrackStatus::Duplicate);
        QCOMPARE(duplicate->getDuplicateOf(), kept);
        QVERIFY(kept->getDuplicateTracks().contains(duplicate));
        QVERIFY(recorded.contains(kept, duplicate));
    }
}

void TestClusterer::threeIdenticalTracksShareOneKeeper()
{
    // Taken pair by pair in the order read, A (deep folder, short name) first
    // keeps against C (same folder, longer name), then loses to B (shallow
    // folder), and B would end up a duplicate of A. The group settles on one
    // keeper that is no duplicate: B, the shallowest.
    setOption("duplicates", true);
    // Read order is a, c, b: a and c share the deep folder "Deep/Er" and c has the longer name,
    // while b sits in the shallow "Top".
    Track *a = addTrack(QStringLiteral("Deep/Er/a.mp3"), TrackStatus::Unsure);
    Track *c = addTrack(QStringLiteral("Deep/Er/a copy.mp3"), TrackStatus::Unsure);
    Track *b = addTrack(QStringLiteral("Top/a.mp3"), TrackStatus::Unsure);
    Track *other = addTrack(QStringLiteral("Top/b.mp3"), TrackStatus::Unsure);
    for (Track *track : {a, b, c})
        makeIdentical(track, "AQADtEqUaEkSRZEG");
    // Different fingerprint bytes at the same length, so other must stay out of the group.
    makeIdentical(other, "AQADtNEEJUkkKUmS");

    Clusterer clusterer(run);
    clusterer.findDuplicates();
    QCOMPARE(b->getStatus(), TrackStatus::Unsure);
    QCOMPARE(a->getStatus(), TrackStatus::Duplicate);
    QCOMPARE(c->getStatus(), TrackStatus::Duplicate);
    QCOMPARE(a->getDuplicateOf(), b);
    QCOMPARE(c->getDuplicateOf(), b);
    // Both duplicates point straight at b, in read order (a before c), with no chain through a.
    QCOMPARE(b->getDuplicateTracks(), (QVector<Track *>{a, c}));
    QCOMPARE(other->getStatus(), TrackStatus::Unsure);
    const QMultiHash<Track *, Track *> recorded = run->getDuplicates();
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(recorded.values(b).size(), 2);
}

void TestClusterer::duplicatesOff()
{
    Track *a = addTrack(QStringLiteral("A/song.mp3"), TrackStatus::Unsure);
    Track *b = addTrack(QStringLiteral("B/Deeper/song.mp3"), TrackStatus::Unsure);
    makeIdentical(a, "AQADtEqUaEkSRZEG");
    makeIdentical(b, "AQADtEqUaEkSRZEG");
    // The option is read when findDuplicates runs, not when tracks are added; switched off after
    // the tracks exist, the identical pair stays Unsure.
    setOption("duplicates", false);

    Clusterer clusterer(run);
    clusterer.findDuplicates();
    QCOMPARE(a->getStatus(), TrackStatus::Unsure);
    QCOMPARE(b->getStatus(), TrackStatus::Unsure);
    QVERIFY(run->getDuplicates().isEmpty());
}

void TestClusterer::duplicateGroupsOfALibrary()
{
    // Ten songs (five fingerprints in two lengths), six copies each, in
    // folders of two depths: each song keeps one copy, the shallowest and
    // shortest, and the other five point at it.
    setOption("duplicates", true);
    QVector<Track *> tracks;
    for (int i = 0; i < 60; ++i) {
        // i=7 gives "F1/Sub/t7.mp3" and i=12 gives "F0/t12.mp3".
        const QString folder = QStringLiteral("F%1/%2").arg(i % 3).arg(i % 2 ? "Sub/" : "");
        Track *track = addTrack(folder + QStringLiteral("t%1.mp3").arg(i), TrackStatus::Unsure);
        // Five songs, each in two lengths.
        makeIdentical(track, QByteArray("print") + QByteArray::number(i % 5), 100 + i % 10 / 5);
        tracks.append(track);
    }
    Clusterer clusterer(run);
    clusterer.findDuplicates();

    // Each (fingerprint, length) class has one keeper, the best by the rule.
    QHash<QPair<QByteArray, int>, QVector<Track *>> classes;
    for (Track *track : qAsConst(tracks))
        classes[qMakePair(track->getFingerprint(), track->getTags()->length)].append(track);
    int duplicateCount = 0;
    for (const QVector<Track *> &members : qAsConst(classes)) {
        QVector<Track *> kept;
        for (Track *track : members) {
            if (track->getStatus() != TrackStatus::Duplicate) {
                kept.append(track);
                continue;
            }
            ++duplicateCount;
            // Each duplicate points inside its own class and at a track that is not itself a
            // duplicate, so there are no chains.
            QVERIFY(members.contains(track->getDuplicateOf()));
            QVERIFY(track->getDuplicateOf()->getStatus() != TrackStatus::Duplicate);
        }
        QCOMPARE(kept.size(), 1);
        for (Track *track : members) {
            if (track == kept.first())
                continue;
            const QString keptPath = kept.first()->getPath();
            const QString path = track->getPath();
            // Depth is measured as the character length of the directory path, not a count of
            // folders. For the class of i%10 = 3 every copy lies in a "Sub" folder of equal
            // length, so the shortest path, ".../t3.mp3", must be the keeper.
            const int keptDepth = QFileInfo(keptPath).absolutePath().size();
            const int depth = QFileInfo(path).absolutePath().size();
            QVERIFY(keptDepth < depth || (keptDepth == depth && keptPath.size() <= path.size()));
        }
    }
    // Sixty tracks minus one keeper per class gives 60 - 10 = 50 duplicates, each recorded once in
    // the run.
    QCOMPARE(duplicateCount, 60 - classes.size());
    QCOMPARE(run->getDuplicates().size(), duplicateCount);
}

void TestClusterer::incompleteAlbumsUnchecked_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("incompleteChecked");
    // With the option on, incomplete albums are expected to be left unchecked; with it off, they
    // stay checked.
    QTest::addRow("option on") << true << false;
    QTest::addRow("option off") << false << true;
}

void TestClusterer::incompleteAlbumsUnchecked()
{
    QFETCH(bool, option);
    QFETCH(bool, incompleteChecked);
    setOption("incompleteAlbums", option);
    Album *partial = ModelBuilder::makeAlbum(run, QStringLiteral("p"), QStringLiteral("Partial"));
    addRelease(partial, QStringLiteral("rp"), 12);
    // Ten of twelve places are held, so Partial is incomplete; Whole has both its tracks.
    addAlbumTracks(partial, QStringLiteral("rp"), QStringLiteral("P"), 1, 10);
    Album *whole = ModelBuilder::makeAlbum(run, QStringLiteral("w"), QStringLiteral("Whole"));
    addRelease(whole, QStringLiteral("rw"), 2);
    addAlbumTracks(whole, QStringLiteral("rw"), QStringLiteral("W"), 1, 2);

    Clusterer clusterer(run);
    clusterer.assignFixes();
    clusterer.completeAfterMissingFixes();
    QCOMPARE(partial->isChecked(), incompleteChecked);
    QVERIFY(whole->isChecked());
    // Each track left unchecked says why.
    for (const Track *track : partial->getTracks())
        QCOMPARE(track->getReason(),
                 incompleteChecked ? QString()
                                   : QStringLiteral("The album is incomplete, and incomplete "
                                                    "albums are left unchecked (Preferences)"));
    // Both albums are published to the run whether checked or not.
    const QVector<Album *> published = run->getAlbums();
    QCOMPARE(published.size(), 2);
    QVERIFY(published.contains(partial) && published.contains(whole));
}

void TestClusterer::startFetchesSelectedReleases()
{
    // Two albums; the release chosen for each is fetched, the answers fill in
    // every track with composers, and only then is the result published. X is
    // a classical album: performed by a pianist and an orchestra, each track
    // credited to its composer alone, who then becomes the fix's composer.
    Album *x = ModelBuilder::makeAlbum(run, QStringLiteral("x"), QStringLiteral("X"));
    // The id set here is the same string the served composer carries below.
    Artist *weiss = run->artistNamed(QStringLiteral("Clara Weiss"));
    weiss->setId(QStringLiteral("c0ffee00-0000-4000-8000-000000000001"));
    x->setArtists({run->artistNamed(QStringLiteral("Ana Lind")),
                   run->artistNamed(QStringLiteral("Nordic Chamber Orchestra"))},
                  QStringLiteral("Ana Lind & Nordic Chamber Orchestra"));
    Album *y = ModelBuilder::makeAlbum(run, QStringLiteral("y"), QStringLiteral("Y"));
    addRelease(x, QStringLiteral("start-rx"), 2);
    addRelease(y, QStringLiteral("start-ry"), 1);
    const QVector<Track *> xTracks =
        addAlbumTracks(x, QStringLiteral("start-rx"), QStringLiteral("X"), 1, 2);
    // Each X candidate credits that one artist, while the album itself carries two others.
    for (Track *track : xTracks)
        track->getFixes().first()->setArtists({weiss});
    addAlbumTracks(y, QStringLiteral("start-ry"), QStringLiteral("Y"), 1, 1);
    // An album without editions takes no part.
    Album *bare = ModelBuilder::makeAlbum(run, QStringLiteral("bare"), QStringLiteral("Bare"));
    // Its candidate's release id "none" is never added as a release, so Bare has no edition and no
    // request is made for it, which keeps the total at two.
    addCandidate(addTrack(QStringLiteral("Bare/1.mp3")), bare, QStringLiteral("none"), 1);

    using namespace MusicBrainzAnswers;
    // Same id and name as the run's artist, plus the sort name the fix is expected to take.
    const Person composer{QStringLiteral("c0ffee00-0000-4000-8000-000000000001"),
                          QStringLiteral("Clara Weiss"),
                          QStringLiteral("Weiss, Clara")};
    ReleaseEntry rx{QStringLiteral("start-rx"),
                    QStringLiteral("X"),
                    QStringLiteral("X Artist"),
                    QStringLiteral("2001-05-01"),
                    QStringLiteral("GB"),
                    {}};
    Medium medium;
    for (int number = 1; number <= 2; ++number) {
        const QString recording = ModelBuilder::recordingId(QStringLiteral("start-rx"), 1, number);
        // Each track has id recording plus "-t", its position, a title, the recording id shared
        // with the candidate at that place, and the one composer.
        medium.tracks.append({recording + QStringLiteral("-t"),
                              number,
                              QStringLiteral("Song %1").arg(number),
                              recording,
                              {composer},
                              {}});
    }
    rx.media.append(medium);
    serve(server, rx);
    // ry copies rx, keeps only the first track and gives it the place-1 recording id of "start-ry"
    // so it matches Y's single candidate.
    ReleaseEntry ry = rx;
    ry.id = QStringLiteral("start-ry");
    ry.media.first().tracks.resize(1);
    ry.media.first().tracks.first().recordingId =
        ModelBuilder::recordingId(QStringLiteral("start-ry"), 1, 1);
    serve(server, ry);
    // Counts start from zero here, so those checked below come from start() alone.
    server.clearRequests();

    Clusterer clusterer(run);
    QSignalSpy finished(&clusterer, &Clusterer::finished);
    clusterer.start();
    // wait() returns false if finished was emitted before waiting began; the count check accepts
    // that case, and the comparison after it requires exactly one emission.
    QVERIFY(finished.wait(15000) || finished.count() == 1);
    QCOMPARE(finished.count(), 1);

    QCOMPARE(server.requestCount(releasePath(QStringLiteral("start-rx"))), 1);
    QCOMPARE(server.requestCount(releasePath(QStringLiteral("start-ry"))), 1);
    // One request per selected release and no others.
    QCOMPARE(server.requestCount(), 2);
    const ReleaseTrack *second = x->getSelectedRelease()->getReleaseTrack(
        ModelBuilder::recordingId(QStringLiteral("start-rx"), 1, 2));
    QVERIFY(second);
    QCOMPARE(second->getComposers().size(), 1);
    QCOMPARE(second->getComposers().first()->getSortName(), QStringLiteral("Weiss, Clara"));
    const Fix *fix = xTracks.at(1)->getSelectedFix();
    // The second X track's fix takes its place from the release and its composer and sort name
    // from the credit in the served answer.
    QCOMPARE(fix->trackNumber, 2);
    QCOMPARE(fix->getComposer(), QStringLiteral("Clara Weiss"));
    QCOMPARE(fix->getComposerSort(), QStringLiteral("Weiss, Clara"));
    const QVector<Album *> published = run->getAlbums();
    QCOMPARE(published.size(), 3);
    QVERIFY(published.contains(x) && published.contains(y) && published.contains(bare));
    // Bare is still published, with no selected release.
    QCOMPARE(bare->getSelectedRelease(), nullptr);
}

void TestClusterer::completeAfterMissingFixesForgetsTheRun()
{
    Album *album = ModelBuilder::makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
    addRelease(album, QStringLiteral("r"), 2);
    const QVector<Track *> tracks =
        addAlbumTracks(album, QStringLiteral("r"), QStringLiteral("A"), 1, 2);
    Clusterer clusterer(run);
    QSignalSpy finished(&clusterer, &Clusterer::finished);
    clusterer.assignFixes();
    // Called without start(), this publishes the album to the run and empties the clusterer's own
    // fix and album lists, but emits no finished.
    clusterer.completeAfterMissingFixes();
    QVERIFY(clusterer.getFixes().isEmpty());
    QVERIFY(clusterer.getAlbums().isEmpty());
    QCOMPARE(run->getAlbums(), QVector<Album *>{album});
    QCOMPARE(finished.count(), 0);
    // The fixes change the files' empty tags: the tracks are ready to fix.
    for (const Track *track : tracks)
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
}

void TestClusterer::failedReleaseLookupsToldInWords_data()
{
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<QString>("reason");
    QTest::addRow("MusicBrainz answers 503") << false << "MusicBrainz answered with an error";
    QTest::addRow("MusicBrainz stopped") << true << "MusicBrainz could not be reached";
}

void TestClusterer::failedReleaseLookupsToldInWords()
{
    QFETCH(bool, serverGone);
    QFETCH(QString, reason);
    // Release ids of their own per row: nothing of another row's answers is
    // in the cache.
    const QString row = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1);
    const QString first = QStringLiteral("failed-1-") + row;
    const QString second = QStringLiteral("failed-2-") + row;
    Album *x = ModelBuilder::makeAlbum(run, QStringLiteral("x"), QStringLiteral("X"));
    Album *y = ModelBuilder::makeAlbum(run, QStringLiteral("y"), QStringLiteral("Y"));
    addRelease(x, first, 1);
    addRelease(y, second, 1);
    addAlbumTracks(x, first, QStringLiteral("X"), 1, 1);
    addAlbumTracks(y, second, QStringLiteral("Y"), 1, 1);

    // A second server, used only for an address that nobody listens on once it is closed.
    TestHttpServer gone;
    const QByteArray address = qgetenv("SORVANEL_MUSICBRAINZ_URL");
    // The guard puts the shared server's address back when the function returns, including after a
    // failed check, since later rows and tests need it.
    const auto restore = qScopeGuard([address] { qputenv("SORVANEL_MUSICBRAINZ_URL", address); });
    if (serverGone) {
        qputenv("SORVANEL_MUSICBRAINZ_URL", gone.baseUrl().toUtf8());
        gone.close();
    } else {
        // In the 503 row, both release paths answer with status 503.
        server.setDefaultResponse(MusicBrainzAnswers::releasePath(first),
                                  TestHttpResponse::withStatus(503));
        server.setDefaultResponse(MusicBrainzAnswers::releasePath(second),
                                  TestHttpResponse::withStatus(503));
    }

    Clusterer clusterer(run);
    QSignalSpy notLookedUp(&clusterer, &Clusterer::notLookedUp);
    QSignalSpy finished(&clusterer, &Clusterer::finished);
    clusterer.start();
    QVERIFY(finished.wait(15000) || finished.count() == 1);
    // The run goes on with what the fingerprint lookup knew of the albums.
    QCOMPARE(run->getAlbums().size(), 2);
    // notLookedUp fires once per failed lookup and carries the running total: "1 album" first,
    // then "2 albums".
    QCOMPARE(notLookedUp.count(), 2);
    QCOMPARE(notLookedUp.at(0).at(0).toString(),
             reason + QStringLiteral(", so 1 album could not be looked up"));
    QCOMPARE(notLookedUp.at(1).at(0).toString(),
             reason + QStringLiteral(", so 2 albums could not be looked up"));
    // Which request and what came back are for the log.
    int logged = 0;
    // Each failure also logs a message at Error level that begins with the reason followed by "
    // (", two in all.
    for (const Log *log : run->getLogs()) {
        if (log->level == &LogLevel::Error &&
            log->message.startsWith(reason + QStringLiteral(" (")))
            ++logged;
    }
    QCOMPARE(logged, 2);
}

// Runs the slots with a QCoreApplication and no GUI; the moc include supplies the meta-object for
// the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestClusterer)
#include "tst_clusterer.moc"
