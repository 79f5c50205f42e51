/*
 * Tests the readers that turn AcoustID JSON and MusicBrainz XML into RecordingMatches,
 * ReleaseListing and ArtistListing, with no network involved. recordings and tracks flatten what
 * was read into strings, so each data row gives its expected result as a list of text. release,
 * composer and artist build minimal MusicBrainz documents around the fragment a row varies. The
 * rows cover empty, foreign, cut-short and error bodies, the AcoustID score threshold, how a batch
 * answer is split by index, and which XML elements count as track positions, composers and sort
 * names.
 */
#include "model/artistlisting.h"
#include "model/recordingmatches.h"
#include "model/releaselisting.h"
#include "services/acoustid/acoustidanswer.h"
#include "services/musicbrainz/artistanswer.h"
#include "services/musicbrainz/releaseanswer.h"

#include <QtTest>

namespace {

// "id@score" for every recording read.
QStringList recordings(const RecordingMatches &matches)
{
    QStringList list;
    for (const RecordingMatches::Recording &recording : matches.recordings)
        list << recording.id + QLatin1Char('@') + QString::number(recording.score);
    return list;
}

// "disc.position id recording [composer/sort, ...]" for every track read.
QStringList tracks(const ReleaseListing &listing)
{
    // For example "1.1 t1 rec-1 [lvb:Ludwig van Beethoven/Beethoven, Ludwig van]". A composer with
    // no sort name shows "-".
    QStringList list;
    for (const ReleaseListing::Medium &medium : listing.mediums) {
        for (const ReleaseListing::Track &track : medium.tracks) {
            QStringList composers;
            for (const ReleaseListing::Composer &composer : track.composers)
                composers << composer.id + QLatin1Char(':') + composer.name + QLatin1Char('/') +
                                 composer.sortName.value_or(QStringLiteral("-"));
            // Medium and track positions are numbers. Track id, recording id and the composer list
            // fill %3 to %5 in one arg call.
            list << QStringLiteral("%1.%2 %3 %4 [%5]")
                        .arg(medium.position)
                        .arg(track.position)
                        .arg(track.id, track.recordingId, composers.join(QLatin1String(", ")));
        }
    }
    return list;
}

// Wraps the given <medium> elements in metadata, release and medium-list, in the MusicBrainz
// namespace.
QByteArray release(const QByteArray &media)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<metadata xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\"><release id=\"r\">"
           "<title>T</title><medium-list count=\"1\">" +
           media + "</medium-list></release></metadata>";
}

// A work linked to the recording by a "performance" relation, with one artist linked to that work
// as composer. inner carries the composer's name and sort name.
QByteArray composer(const QByteArray &id, const QByteArray &inner)
{
    return "<relation-list target-type=\"work\"><relation type=\"performance\"><work id=\"w\">"
           "<relation-list target-type=\"artist\"><relation type=\"composer\"><artist id=\"" +
           id + "\">" + inner +
           "</artist></relation></relation-list></work></relation>"
           "</relation-list>";
}

// One artist document. inner holds whatever names, areas or aliases a row needs.
QByteArray artist(const QByteArray &inner)
{
    return "<?xml version=\"1.0\"?><metadata xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\">"
           "<artist id=\"a\">" +
           inner + "</artist></metadata>";
}

} // namespace

// The service answers read into plain values, each function on its own.
class TestLookupAnswers : public QObject
{
    Q_OBJECT

private slots:
    void acoustIdResults_data();
    void acoustIdResults();
    void acoustIdFields();
    void acoustIdMissingFields();
    void acoustIdBatches_data();
    void acoustIdBatches();
    void releaseAnswers_data();
    void releaseAnswers();
    void artistAnswers_data();
    void artistAnswers();
};

void TestLookupAnswers::acoustIdResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // A minimal recording used by the score rows.
    const QByteArray rec = R"({"id":"rec-a"})";
    // Every one of these malformed or incomplete bodies reads as no recordings, not as a failure.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("not json") << QByteArray("<html>502</html>") << QStringList();
    QTest::newRow("cut short") << QByteArray(
                                      R"({"results":[{"score":0.9,"recordings":[{"id":"rec-a")")
                               << QStringList();
    QTest::newRow("error status")
        << QByteArray(R"({"status":"error","error":{"code":4,"message":"invalid API key"}})")
        << QStringList();
    QTest::newRow("results not a list")
        << QByteArray(R"({"results":{"score":1}})") << QStringList();
    QTest::newRow("result without recordings")
        << QByteArray(R"({"status":"ok","results":[{"id":"res","score":0.99}]})") << QStringList();
    // A result with no score is left out.
    QTest::newRow("scoreless result")
        << QByteArray(R"({"results":[{"recordings":[)" + rec + "]}]}") << QStringList();
    // The threshold includes its own value: 0.7499 is left out, and 0.75 is kept.
    QTest::newRow("just below the minimum")
        << QByteArray(R"({"results":[{"score":0.7499,"recordings":[)" + rec + "]}]}")
        << QStringList();
    QTest::newRow("at the minimum")
        << QByteArray(R"({"results":[{"score":0.75,"recordings":[)" + rec + "]}]}")
        << QStringList{QStringLiteral("rec-a@0.75")};
    // The 0.5 result is dropped. Each recording takes its result's score, and the order of the
    // answer is kept.
    QTest::newRow("order kept, low results left out")
        << QByteArray(R"({"results":[{"score":0.8,"recordings":[{"id":"r1"},{"id":"r2"}]},)"
                      R"({"score":0.5,"recordings":[{"id":"r3"}]},)"
                      R"({"score":0.95,"recordings":[{"id":"r4"}]}]})")
        << QStringList{
               QStringLiteral("r1@0.8"), QStringLiteral("r2@0.8"), QStringLiteral("r4@0.95")};
}

void TestLookupAnswers::acoustIdResults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QCOMPARE(recordings(AcoustIDAnswer::parse(bytes)), expected);
}

void TestLookupAnswers::acoustIdFields()
{
    const QByteArray bytes = R"({"status":"ok","results":[{"id":"res","score":0.9,"recordings":[{
        "id":"rec","title":"Song",
        "artists":[{"id":"a1","name":"Ann","joinphrase":" & "},{"id":"a2","name":"Bo"}],
        "releasegroups":[{"id":"rg","title":"Album","type":"Album","secondarytypes":["Live","","Remix"],
            "artists":[{"id":"a3","name":"Cy"}],
            "releases":[{"id":"rel","track_count":12,"medium_count":2,"country":"DE",
                "date":{"year":1999,"month":4,"day":12},
                "mediums":[{"position":1,"format":"CD","track_count":6},
                           {"position":2,"format":"Vinyl","track_count":6,
                            "tracks":[{"id":"t","position":5,"artists":[{"id":"a4","name":"Di"}]},
                                      {"id":"t2","position":6}]}]}]}]}]}]})";
    const RecordingMatches matches = AcoustIDAnswer::parse(bytes);
    QCOMPARE(matches.recordings.size(), 1);
    const RecordingMatches::Recording &recording = matches.recordings[0];
    QCOMPARE(recording.title, QStringLiteral("Song"));
    // The result's id is the AcoustID track, written with the identifiers.
    QCOMPARE(recording.acoustIdTrack, QStringLiteral("res"));
    QCOMPARE(recording.artists.size(), 2);
    QCOMPARE(recording.artists[0].id, QStringLiteral("a1"));
    QCOMPARE(recording.artists[0].name, QStringLiteral("Ann"));
    QCOMPARE(recording.artists[0].joinPhrase, QStringLiteral(" & "));
    // A missing joinphrase reads as an empty string.
    QCOMPARE(recording.artists[1].joinPhrase, QString());
    QCOMPARE(recording.releaseGroups.size(), 1);
    const RecordingMatches::ReleaseGroup &group = recording.releaseGroups[0];
    QCOMPARE(group.id, QStringLiteral("rg"));
    QCOMPARE(group.title, QStringLiteral("Album"));
    QCOMPARE(group.type, QStringLiteral("Album"));
    // The empty secondary type is dropped, and the others keep their order.
    QCOMPARE(group.secondaryTypes, (QStringList{QStringLiteral("Live"), QStringLiteral("Remix")}));
    QCOMPARE(group.artists.size(), 1);
    QCOMPARE(group.artists[0].name, QStringLiteral("Cy"));
    QCOMPARE(group.releases.size(), 1);
    const RecordingMatches::Release &release = group.releases[0];
    QCOMPARE(release.id, QStringLiteral("rel"));
    QCOMPARE(release.trackCount, 12);
    QCOMPARE(release.mediumCount, 2);
    QCOMPARE(release.country, QStringLiteral("DE"));
    QCOMPARE(release.year, 1999);
    QCOMPARE(release.month, 4);
    QCOMPARE(release.day, 12);
    QCOMPARE(release.mediums.size(), 2);
    QCOMPARE(release.mediums[0].position, 1);
    QCOMPARE(release.mediums[0].format, QStringLiteral("CD"));
    // A medium with no "tracks" has no track.
    QVERIFY(!release.mediums[0].track);
    QCOMPARE(release.mediums[1].format, QStringLiteral("Vinyl"));
    QVERIFY(release.mediums[1].track);
    // The first track listed only.
    QCOMPARE(release.mediums[1].track->id, QStringLiteral("t"));
    QCOMPARE(release.mediums[1].track->position, 5);
    QCOMPARE(release.mediums[1].track->artists.size(), 1);
    QCOMPARE(release.mediums[1].track->artists[0].id, QStringLiteral("a4"));
}

void TestLookupAnswers::acoustIdMissingFields()
{
    // A recording with almost nothing in it is still read, as long as its result has a score.
    const QByteArray bytes = R"({"results":[{"score":1,"recordings":[{"releasegroups":[
        {"releases":[{"mediums":[{"tracks":[]},{"tracks":[{}]}]}]}]}]}]})";
    const RecordingMatches matches = AcoustIDAnswer::parse(bytes);
    QCOMPARE(matches.recordings.size(), 1);
    const RecordingMatches::Recording &recording = matches.recordings[0];
    QVERIFY(recording.id.isEmpty());
    QVERIFY(recording.artists.isEmpty());
    // value(0) gives an empty group or release when none was read, so the checks fail rather than
    // crash.
    const RecordingMatches::ReleaseGroup &group = recording.releaseGroups.value(0);
    QVERIFY(group.secondaryTypes.isEmpty());
    const RecordingMatches::Release &release = group.releases.value(0);
    // A missing date and track count read as 0.
    QCOMPARE(release.year, 0);
    QCOMPARE(release.trackCount, 0);
    QCOMPARE(release.mediums.size(), 2);
    // An empty list of tracks gives no track; an empty track is still one.
    QVERIFY(!release.mediums[0].track);
    QVERIFY(release.mediums[1].track);
    // A track with no fields still exists, with position 0.
    QCOMPARE(release.mediums[1].track->position, 0);
}

void TestLookupAnswers::acoustIdBatches_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    // Each fingerprint's answer as its recordings read alone, "-" for none,
    // "left out" for no answer; nothing for a body that is no batch answer.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<int>("errorCode");

    // One fingerprint's answer: its index and a single recording scored 0.9.
    auto entry = [](int index, const char *recording) -> QByteArray {
        return QByteArray(R"({"index":)") + QByteArray::number(index) +
               R"(,"results":[{"score":0.9,"recordings":[{"id":")" + recording + R"("}]}]})";
    };
    auto batch = [](const QByteArrayList &entries) -> QByteArray {
        return R"({"status":"ok","fingerprints":[)" + entries.join(',') + "]}";
    };
    // The count is how many fingerprints were asked, and there is one part for each.
    QTest::newRow("in order") << batch({entry(0, "r0"), entry(1, "r1")}) << 2
                              << QStringList{"r0@0.9", "r1@0.9"} << 0;
    // Parts are placed by their "index", whatever order the answer lists them in.
    QTest::newRow("by index, not by place")
        << batch({entry(2, "r2"), entry(0, "r0"), entry(1, "r1")}) << 3
        << QStringList{"r0@0.9", "r1@0.9", "r2@0.9"} << 0;
    // A missing index gives an empty part, which reads as "left out".
    QTest::newRow("one left out") << batch({entry(1, "r1")}) << 3
                                  << QStringList{"left out", "r1@0.9", "left out"} << 0;
    // An index at or past the count is dropped, so index 7 is lost when only 1 fingerprint was
    // asked.
    QTest::newRow("an index not asked about")
        << batch({entry(0, "r0"), entry(7, "r7")}) << 1 << QStringList{"r0@0.9"} << 0;
    // An answer with empty results still gives a part, with no recordings in it ("-").
    QTest::newRow("answers without results")
        << batch({R"({"index":0,"results":[]})"}) << 1 << QStringList{"-"} << 0;
    // A body with no "fingerprints" list gives no parts at all.
    QTest::newRow("a single answer")
        << QByteArray(R"({"status":"ok","results":[]})") << 1 << QStringList() << 0;
    // The service's error code is read, and no parts are given.
    QTest::newRow("too large")
        << QByteArray(R"({"status":"error","error":{"code":19,"message":"request too large"}})")
        << 21 << QStringList() << 19;
    // An error without a code reads as -1, which sets it apart from a body with no error (0).
    QTest::newRow("an error without a code")
        << QByteArray(R"({"status":"error"})") << 2 << QStringList() << -1;
    QTest::newRow("not json") << QByteArray("<html>502</html>") << 2 << QStringList() << 0;
    QTest::newRow("empty") << QByteArray() << 2 << QStringList() << 0;
}

void TestLookupAnswers::acoustIdBatches()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QStringList, parts);
    QFETCH(int, errorCode);

    QStringList read;
    // Each part is read by the same parse used for a single lookup.
    for (const QByteArray &part : AcoustIDAnswer::split(bytes, count)) {
        const QStringList found = recordings(AcoustIDAnswer::parse(part));
        if (part.isEmpty())
            read << QStringLiteral("left out");
        else
            read << (found.isEmpty() ? QStringLiteral("-") : found.join(QLatin1Char(',')));
        // The shape of the answer to a lookup of one fingerprint.
        QVERIFY(part.isEmpty() || part.contains(R"("status":"ok")"));
    }
    QCOMPARE(read, parts);
    QCOMPARE(AcoustIDAnswer::errorCode(bytes), errorCode);
}

// The rows give the expected tracks in the format of tracks(), or no tracks at all.
void TestLookupAnswers::releaseAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // A composer with both a name and a sort name.
    const QByteArray beethoven = composer(
        "lvb", "<name>Ludwig van Beethoven</name><sort-name>Beethoven, Ludwig van</sort-name>");
    const QByteArray firstTrack = "<track id=\"t1\"><position>1</position><recording id=\"rec-1\">"
                                  "<title>One</title>" +
                                  beethoven + "</recording></track>";
    const QString one =
        QStringLiteral("1.1 t1 rec-1 [lvb:Ludwig van Beethoven/Beethoven, Ludwig van]");

    // Empty, foreign, error and medium-less bodies all read as a release with no tracks.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("not xml") << QByteArray("{\"error\":\"Not Found\"}") << QStringList();
    QTest::newRow("error document")
        << QByteArray("<?xml version=\"1.0\"?><error><text>Not Found</text></error>")
        << QStringList();
    QTest::newRow("release without media")
        << QByteArray("<metadata><release id=\"r\"><title>T</title></release></metadata>")
        << QStringList();
    QTest::newRow("one track") << release("<medium><position>1</position><track-list count=\"1\">" +
                                          firstTrack + "</track-list></medium>")
                               << QStringList{one};
    // What came before the cut is kept, as it always was, down to the track
    // the cut fell in (with no recording, it names no place of a recording).
    const QByteArray whole =
        release("<medium><position>1</position><track-list count=\"2\">" + firstTrack +
                "<track id=\"t2\"><position>2</position></track></track-list></medium>");
    // The cut falls 20 bytes into the second track: after its 15-byte opening tag and into
    // "<position>". So t2 is read with position 0 and no recording.
    QTest::newRow("cut short") << whole.left(whole.indexOf("<track id=\"t2\">") + 20)
                               << QStringList{one, QStringLiteral("1.0 t2  []")};
    // Each medium's position goes with its own tracks. A recording with no relations has no
    // composers.
    QTest::newRow("two discs")
        << release("<medium><position>1</position><track-list>" + firstTrack +
                   "</track-list></medium><medium><position>2</position><track-list>"
                   "<track id=\"t2\"><position>3</position><recording id=\"rec-2\"/></track>"
                   "</track-list></medium>")
        << QStringList{one, QStringLiteral("2.3 t2 rec-2 []")};
    // A position counts only for tracks read after it: t1 gets 0 and t2 gets 4.
    QTest::newRow("position after the tracks")
        << release("<medium><track-list>" + firstTrack +
                   "</track-list><position>4</position><track-list>"
                   "<track id=\"t2\"><position>2</position></track></track-list></medium>")
        << QStringList{
               QStringLiteral("0.1 t1 rec-1 [lvb:Ludwig van Beethoven/Beethoven, Ludwig van]"),
               QStringLiteral("4.2 t2  []")};
    // Only "composer" relations count. An instrument player on the recording is ignored.
    QTest::newRow("performer is no composer")
        << release(
               "<medium><position>1</position><track-list><track id=\"t1\"><position>1</position>"
               "<recording id=\"rec-1\"><relation-list target-type=\"artist\"><relation "
               "type=\"instrument\"><artist id=\"p\"><name>Pia</name><sort-name>Pia</sort-name>"
               "</artist></relation></relation-list></recording></track></track-list></medium>")
        << QStringList{QStringLiteral("1.1 t1 rec-1 []")};
    // A sort name counts only when it comes after the name. So x has none ("-"), and y keeps "Yo,
    // Y".
    QTest::newRow("sort name before the name, two composers")
        << release(
               "<medium><position>1</position><track-list><track id=\"t1\"><position>1</position>"
               "<recording id=\"rec-1\">" +
               composer("x", "<sort-name>Early</sort-name><name>Xa</name>") +
               composer("y", "<name>Yo</name><sort-name>Yo, Y</sort-name>") +
               "</recording></track></track-list></medium>")
        << QStringList{QStringLiteral("1.1 t1 rec-1 [x:Xa/-, y:Yo/Yo, Y]")};
}

void TestLookupAnswers::releaseAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QCOMPARE(tracks(ReleaseAnswer::parse(bytes)), expected);
}

void TestLookupAnswers::artistAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("(none)");
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("not xml") << QByteArray("Service Unavailable") << none;
    // No <sort-name> gives no value, shown as "(none)".
    QTest::newRow("no sort name") << artist("<name>Ann</name>") << none;
    QTest::newRow("own sort name") << artist("<name>Ann Lee</name><sort-name>Lee, Ann</sort-name>")
                                   << QStringLiteral("Lee, Ann");
    // An empty <sort-name> gives an empty value, not a missing one.
    QTest::newRow("empty sort name") << artist("<sort-name></sort-name>") << QString();
    // The sort names of an area and of an alias are ignored. Only the artist's own is read.
    QTest::newRow("area's sort name ignored")
        << artist("<area id=\"g\"><name>Germany</name><sort-name>Germany</sort-name></area>"
                  "<sort-name>Lee, Ann</sort-name><alias-list><alias sort-name=\"x\">Annie</alias>"
                  "</alias-list>")
        << QStringLiteral("Lee, Ann");
    QTest::newRow("only an area's sort name")
        << artist("<area><sort-name>Germany</sort-name></area>") << none;
}

void TestLookupAnswers::artistAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const ArtistListing listing = ArtistAnswer::parse(bytes);
    // value_or separates a missing sort name ("(none)") from an empty one ("").
    QCOMPARE(listing.sortName.value_or(QStringLiteral("(none)")), expected);
}

QTEST_GUILESS_MAIN(TestLookupAnswers)
#include "tst_lookupanswers.moc"
