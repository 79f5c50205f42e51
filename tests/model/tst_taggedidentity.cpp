/*
 * Tests TaggedIdentity, which builds a RecordingMatches result directly from identifiers already
 * stored in a file's Tags. isIdentified accepts a file only when both the recording and release
 * identifiers are present and well formed. matches then returns exactly one recording at full
 * score, whose artist, release group, release, medium and track are filled from the file's other
 * tags.
 */
#include "model/recordingmatches.h"
#include "model/taggedidentity.h"
#include "model/tags.h"

#include <QTest>

namespace {

// Lower-case identifiers. The tests feed upper-case copies and expect these exact lower-case forms
// back, so the identifiers are matched without regard to case and returned lower-cased.
const QString recording = QStringLiteral("5b11f4ce-a62d-471e-81fc-a69a8278c701");
const QString release = QStringLiteral("b84ee12a-09ef-421b-82de-0441a926375b");
const QString artist = QStringLiteral("a74b1b7f-71a5-4011-9441-d0b5e4122711");

} // namespace

// What a file's own identifiers say it is, in place of a fingerprint lookup.
class TestTaggedIdentity : public QObject
{
    Q_OBJECT

private slots:
    void identifiedOnlyByBothIdentifiers_data();
    void identifiedOnlyByBothIdentifiers();
    void tagsNameAndPlaceTheRecording();
};

void TestTaggedIdentity::identifiedOnlyByBothIdentifiers_data()
{
    QTest::addColumn<QString>("recordingId");
    QTest::addColumn<QString>("releaseId");
    QTest::addColumn<bool>("identified");
    QTest::newRow("both") << recording << release << true;
    QTest::newRow("upper case") << recording.toUpper() << release.toUpper() << true;
    // An empty or malformed identifier on either side makes both isIdentified and matches come up
    // empty, so the two functions must agree.
    QTest::newRow("no release") << recording << QString() << false;
    QTest::newRow("no recording") << QString() << release << false;
    // Text some other program left in the keys is no identifier.
    QTest::newRow("not a UUID") << QStringLiteral("rec-1") << release << false;
}

void TestTaggedIdentity::identifiedOnlyByBothIdentifiers()
{
    QFETCH(QString, recordingId);
    QFETCH(QString, releaseId);
    QFETCH(bool, identified);
    Tags tags;
    tags.setRecordingMbid(recordingId);
    tags.setReleaseMbid(releaseId);
    QCOMPARE(TaggedIdentity::isIdentified(&tags), identified);
    // identified ? 1 : 0 ties the match count to isIdentified: one recording when identified, none
    // otherwise.
    QCOMPARE(TaggedIdentity::matches(&tags).recordings.size(), identified ? 1 : 0);
}

void TestTaggedIdentity::tagsNameAndPlaceTheRecording()
{
    Tags tags;
    // Written in upper case by some other program.
    tags.setRecordingMbid(recording.toUpper());
    tags.setReleaseMbid(release.toUpper());
    tags.setArtistMbids(artist);
    // A malformed release-group identifier does not block identification; it is dropped, which is
    // why group.id below is empty.
    tags.setReleaseGroupMbid(QStringLiteral("not an identifier"));
    tags.title = QStringLiteral("Song 2");
    tags.setArtistString(QStringLiteral("Nadia Brel"));
    tags.setAlbumString(QStringLiteral("Cold Rivers"));
    tags.trackNumber = 3;
    tags.setTrackCount(12);
    tags.diskNumber = 2;
    tags.setDiskCount(2);
    tags.setYear(2001);

    const RecordingMatches matches = TaggedIdentity::matches(&tags);
    QCOMPARE(matches.recordings.size(), 1);
    const RecordingMatches::Recording &found = matches.recordings.first();
    // An identification taken from the file's own tags is reported with score 1.0.
    QCOMPARE(found.score, 1.0);
    QCOMPARE(found.id, recording);
    QCOMPARE(found.title, QStringLiteral("Song 2"));
    QCOMPARE(found.artists.size(), 1);
    // The artist pairs the identifier from setArtistMbids with the name from setArtistString.
    QCOMPARE(found.artists.first().id, artist);
    QCOMPARE(found.artists.first().name, QStringLiteral("Nadia Brel"));
    QCOMPARE(found.releaseGroups.size(), 1);
    const RecordingMatches::ReleaseGroup &group = found.releaseGroups.first();
    QCOMPARE(group.id, QString());
    // The group has no identifier, but its title still comes from the album string.
    QCOMPARE(group.title, QStringLiteral("Cold Rivers"));
    QCOMPARE(group.releases.size(), 1);
    const RecordingMatches::Release &on = group.releases.first();
    QCOMPARE(on.id, release);
    // trackCount comes from setTrackCount, mediumCount from setDiskCount, and year from setYear.
    // The single medium sits at diskNumber 2 and holds the track at trackNumber 3.
    QCOMPARE(on.trackCount, 12);
    QCOMPARE(on.mediumCount, 2);
    QCOMPARE(on.year, 2001);
    QCOMPARE(on.mediums.size(), 1);
    QCOMPARE(on.mediums.first().position, 2);
    QVERIFY(on.mediums.first().track);
    QCOMPARE(on.mediums.first().track->position, 3);
}

QTEST_GUILESS_MAIN(TestTaggedIdentity)
#include "tst_taggedidentity.moc"
