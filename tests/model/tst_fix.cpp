/*
 * Tests Fix, one proposed set of tags for a Track. A fix reads album-level values (title, genres,
 * album artists, counts, year, compilation) live from its Album and ignores writes to them, except
 * the title. Each tag freezes its old value from the track, and applyRelease fills track and disk
 * numbers and a classical composer from the album's selected Release. init builds one track ready
 * to fix and one album; cleanup deletes the track and the run and resets Option. ModelBuilder
 * helpers make the tracks, albums, releases and fixes.
 */
#include "base/option.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QTest>

#include <algorithm>

using namespace ModelBuilder;

namespace {

// Gets the shared artist for a name from the run's registry and overwrites its id and sort name.
// The registry gives one object per name, so a later call with the same name changes the artist
// every holder sees.
Artist *artist(Run *run,
               const QString &name,
               const QString &id = QString(),
               const QString &sort = QString())
{
    Artist *a = run->artistNamed(name);
    a->setId(id);
    a->setSortName(sort);
    return a;
}

} // namespace

class TestFix : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private:
    // Not handed to the run here, so cleanup deletes it itself, before the run.
    Track *track = nullptr;
    // Made through makeAlbum with the run and not deleted in cleanup.
    Album *album = nullptr;

private slots:
    void init()
    {
        run = new Run();
        // The values are title, album, artist, track number 4, year 1990 and an empty comment.
        // Later tests depend on track number 4, on 'Old Title' and on the album differing from
        // 'Record'.
        track = makeTrack(QStringLiteral("/music/a.mp3"),
                          TrackStatus::ReadyToFix,
                          {"Old Title", "Old Album", "Old Artist", 4, 1990, {}});
        album = makeAlbum(run, QStringLiteral("record"), QStringLiteral("Record"));
    }

    void cleanup()
    {
        delete track;
        delete run;
        run = nullptr;
        // Resets every Option so that a setting changed in one test does not reach the next.
        Option::resetAll();
    }

    void albumValuesAreReadLive()
    {
        auto *fix = new Fix(track);
        track->addFix(fix);
        // With no album set, album-level properties read as empty, zero and a null cover instead
        // of failing.
        QCOMPARE(fix->property("albumString").toString(), QString());
        QCOMPARE(fix->property("year").toInt(), 0);
        QCOMPARE(fix->property("coverArt").value<CoverArt>().isNull(), true);

        fix->setAlbum(album);
        // The album artists' joined string is passed in explicitly, and albumArtist later returns
        // it word for word.
        album->setArtists({artist(run, "Lead", "l1", "Lead, The"), artist(run, "Guest")},
                          QStringLiteral("Lead feat. Guest"));
        album->setGenres({QStringLiteral("Rock"), QStringLiteral("Pop")});
        album->setTrackCount(12);
        album->setDiskCount(2);
        album->setYear(1999);
        album->setSecondaryTypes({QStringLiteral("Compilation")});
        fix->setArtists({artist(run, "A", {}, "A, Sort"), artist(run, "B"), artist(run, "C")});
        fix->setComposer(artist(run, "Composer", {}, "Composer, Sort"));

        QCOMPARE(fix->property("albumString").toString(), QStringLiteral("Record"));
        QCOMPARE(fix->property("genre").toString(), QStringLiteral("Rock; Pop"));
        // Three fix artists join as 'A, B & C': a comma between names and an ampersand before the
        // last one.
        QCOMPARE(fix->property("artistString").toString(), QStringLiteral("A, B & C"));
        QCOMPARE(fix->getArtistCredit(), QStringLiteral("A, B & C"));
        // Only the first artist's sort name is used; likewise albumArtistSort is the first album
        // artist's 'Lead, The'.
        QCOMPARE(fix->property("artistSort").toString(), QStringLiteral("A, Sort"));
        QCOMPARE(fix->property("albumArtist").toString(), QStringLiteral("Lead feat. Guest"));
        QCOMPARE(fix->property("albumArtistSort").toString(), QStringLiteral("Lead, The"));
        QCOMPARE(fix->property("composer").toString(), QStringLiteral("Composer"));
        QCOMPARE(fix->property("composerSort").toString(), QStringLiteral("Composer, Sort"));
        // compilation is true because the album's secondary types include 'Compilation'.
        QCOMPARE(fix->property("compilation").toBool(), true);
        QCOMPARE(fix->property("trackCount").toInt(), 12);
        QCOMPARE(fix->property("diskCount").toInt(), 2);
        QCOMPARE(fix->property("year").toInt(), 1999);

        // A change to the album shows at once.
        album->setYear(2004);
        // The year is read when asked, so no copy is taken when the album is set.
        QCOMPARE(fix->property("year").toInt(), 2004);
    }

    void albumLevelWritesDoNotStick()
    {
        // The third argument of addFix is the fix's track number, as the later tests that pass 4
        // and 0 show.
        Fix *fix = addFix(track, album, 1);
        album->setArtist(artist(run, "Band"));
        // setProperty reports success even though the value is thrown away; the getter keeps
        // returning the album's artist.
        QVERIFY(fix->setProperty("albumArtist", QStringLiteral("Someone Else")));
        QCOMPARE(fix->property("albumArtist").toString(), QStringLiteral("Band"));
        QVERIFY(fix->setProperty("year", 1970));
        // The album's year was never set, so 0 shows that the write of 1970 went nowhere.
        QCOMPARE(fix->property("year").toInt(), 0);

        // The album title is the one album-level value a fix writes through.
        QVERIFY(fix->setProperty("albumString", QStringLiteral("Renamed")));
        QCOMPARE(album->getTitle(), QStringLiteral("Renamed"));
    }

    void tagsFreezeOldValues()
    {
        Fix *fix = addFix(track, album, 1);
        // Tags are not built when the fix is made; getTags below gives one tag per property
        // definition, in definition order.
        QVERIFY(!fix->hasTagsInitialized());
        QCOMPARE(fix->getTags().size(), Fix::allPropertyDefinitions().size());
        for (int i = 0; i < fix->getTags().size(); ++i)
            QCOMPARE(fix->getTags().at(i)->getDefinition(), Fix::allPropertyDefinitions().at(i));
        QCOMPARE(fix->getTag(QStringLiteral("title"))->getOldValue(),
                 QVariant(QStringLiteral("Old Title")));
        // Changing the track's tags after the fix's tags exist leaves the recorded old value
        // untouched.
        track->getTags()->title = QStringLiteral("Changed Later");
        QCOMPARE(fix->getTag(QStringLiteral("title"))->getOldValue(),
                 QVariant(QStringLiteral("Old Title")));
        // An unknown tag name gives a null pointer.
        QVERIFY(!fix->getTag(QStringLiteral("nonsense")));
    }

    void nothingFoundIsNeverWritten()
    {
        // Track number 4 matches the file, so that tag is Unchanged, and 'Record' differs from
        // 'Old Album', so that tag is Changed. Comment and lyrics have no value, so they are
        // marked Removed but not modified, meaning nothing is written for them.
        Fix *fix = addFix(track, album, 4);
        QCOMPARE(fix->getTag(QStringLiteral("comment"))->getStatus(), Tag::Removed);
        QCOMPARE(fix->getTag(QStringLiteral("lyrics"))->getStatus(), Tag::Removed);
        QVERIFY(!fix->getTag(QStringLiteral("lyrics"))->isModified());
        QCOMPARE(fix->getTag(QStringLiteral("trackNumber"))->getStatus(), Tag::Unchanged);
        QCOMPARE(fix->getTag(QStringLiteral("albumString"))->getStatus(), Tag::Changed);
    }

    void clearComments_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("cleared");
        // Clearing happens only when the option is on and the comment is not empty.
        QTest::addRow("on, commented") << true << "Ripped by me" << true;
        QTest::addRow("on, no comment") << true << "" << false;
        QTest::addRow("off, commented") << false << "Ripped by me" << false;
    }

    void clearComments()
    {
        QFETCH(bool, option);
        QFETCH(QString, comment);
        QFETCH(bool, cleared);
        track->getTags()->comment = comment;
        // The second argument asks the fix to clear the comment; when it applies, the tags are
        // built at once, which hasTagsInitialized shows.
        auto *fix = new Fix(track, option);
        track->addFix(fix);
        QCOMPARE(fix->hasTagsInitialized(), cleared);
        Tag *tag = fix->getTag(QStringLiteral("comment"));
        if (cleared) {
            QCOMPARE(tag->getStatus(), Tag::Changed);
            QVERIFY(tag->isModified());
            // The cleared value is an empty but valid QVariant string, which is how writing an
            // empty comment differs from having no value.
            QCOMPARE(tag->getValue().toString(), QString());
            QVERIFY(tag->getValue().isValid());
            fix->setAlbum(album);
            // Setting an album and working out the status again must leave the cleared comment as
            // Changed.
            track->updateTrackStatus();
            QCOMPARE(tag->getStatus(), Tag::Changed);
        } else {
            QVERIFY(!tag->isModified());
        }
    }

    void applyReleaseFindsRecording()
    {
        Release *release = makeRelease(QStringLiteral("rel"), 10, 2);
        album->addRelease(release);
        album->setSelectedRelease(release);
        Fix *fix = addFix(track, album, 0, 0);
        // The recording id built from disk 2, track 3 of 'rel' finds the release track, and its
        // numbers replace the fix's zeros.
        fix->setRecordingId(recordingId(QStringLiteral("rel"), 2, 3));
        fix->applyRelease();
        QCOMPARE(fix->trackNumber, 3);
        QCOMPARE(fix->diskNumber, 2);
        delete release;
    }

    void applyReleaseFallsBackToFile_data()
    {
        QTest::addColumn<int>("trackNumber");
        QTest::addColumn<int>("diskNumber");
        QTest::addColumn<int>("expectedTrack");
        QTest::addColumn<int>("expectedDisk");
        // When the recording is not on the release, a zero number falls back to the file: track 4
        // from init, and disk 1. Non-zero numbers stay.
        QTest::addRow("zeros filled from the file") << 0 << 0 << 4 << 1;
        QTest::addRow("numbers kept") << 7 << 2 << 7 << 2;
        QTest::addRow("only the zero one filled") << 7 << 0 << 7 << 1;
    }

    void applyReleaseFallsBackToFile()
    {
        QFETCH(int, trackNumber);
        QFETCH(int, diskNumber);
        QFETCH(int, expectedTrack);
        QFETCH(int, expectedDisk);
        Release *release = makeRelease(QStringLiteral("rel"), 10);
        album->addRelease(release);
        album->setSelectedRelease(release);
        Fix *fix = addFix(track, album, trackNumber, diskNumber);
        fix->setRecordingId(QStringLiteral("not-on-this-release"));
        fix->applyRelease();
        QCOMPARE(fix->trackNumber, expectedTrack);
        QCOMPARE(fix->diskNumber, expectedDisk);
        delete release;
    }

    void applyReleaseWithoutReleaseDoesNothing()
    {
        Fix *fix = addFix(track, album, 0, 0);
        // With no selected release, applyRelease changes nothing, and zero numbers do not fall
        // back to the file either.
        fix->applyRelease();
        QCOMPARE(fix->trackNumber, 0);
        QCOMPARE(fix->diskNumber, 0);
    }

    void classicalComposer_data()
    {
        QTest::addColumn<int>("albumArtists");
        QTest::addColumn<int>("fixArtists");
        QTest::addColumn<int>("composers");
        QTest::addColumn<QString>("composerId");
        QTest::addColumn<bool>("found");
        // A composer is found only when the album has two or more artists, the fix has exactly
        // one, exactly one composer is credited, and that composer's id equals the fix artist's
        // non-empty id.
        QTest::addRow("composer credited alone") << 2 << 1 << 1 << "mb-comp" << true;
        QTest::addRow("single album artist") << 1 << 1 << 1 << "mb-comp" << false;
        QTest::addRow("two track artists") << 2 << 2 << 1 << "mb-comp" << false;
        QTest::addRow("two composers") << 2 << 1 << 2 << "mb-comp" << false;
        QTest::addRow("someone else") << 2 << 1 << 1 << "mb-other" << false;
        QTest::addRow("no identifiers") << 2 << 1 << 1 << "" << false;
    }

    void classicalComposer()
    {
        QFETCH(int, albumArtists);
        QFETCH(int, fixArtists);
        QFETCH(int, composers);
        QFETCH(QString, composerId);
        QFETCH(bool, found);
        QVector<Artist *> performers = {artist(run, "Orchestra", "mb-orch"),
                                        artist(run, "Conductor", "mb-c")};
        album->setArtists(performers.mid(0, albumArtists), QString());
        // For the 'no identifiers' row the registry artist also gets an empty id, so two empty ids
        // must not count as a match.
        Artist *own = artist(run,
                             "Beethoven",
                             QTest::currentDataTag() == QLatin1String("no identifiers")
                                 ? QString()
                                 : QStringLiteral("mb-comp"));
        QVector<Artist *> fixArtistList = {own, artist(run, "Soloist", "mb-solo")};
        Fix *fix = addFix(track, album, 1);
        fix->setArtists(fixArtistList.mid(0, fixArtists));
        // The release lookup names composers through the registry too, but
        // under their own spelling; a different record with the same id is
        // the same person.
        auto *composer = new Artist;
        composer->setName(QStringLiteral("Ludwig van Beethoven"));
        composer->setId(composerId);
        QVector<Artist *> credited = {composer, artist(run, "Librettist", "mb-lib")};
        credited = credited.mid(0, composers);

        // findClassicalComposer returns the credited object, not the registry artist it matched.
        QCOMPARE(fix->findClassicalComposer(credited), found ? composer : nullptr);

        Release *release = makeRelease(QStringLiteral("rel"), 3);
        // Disk 1, track 2 of the release; composers added to it reach the fix only through
        // applyRelease.
        ReleaseTrack *releaseTrack = release->getReleaseTrack(recordingId("rel", 1, 2));
        for (Artist *c : credited)
            releaseTrack->addComposer(c);
        album->addRelease(release);
        album->setSelectedRelease(release);
        fix->setRecordingId(releaseTrack->getRecordingId());
        fix->applyRelease();
        // applyRelease sets the composer only on a match, while track number 2 is taken in every
        // row.
        QCOMPARE(fix->getComposerArtist(), found ? composer : nullptr);
        QCOMPARE(fix->trackNumber, 2);
        delete release;
        delete composer;
    }

    void bestScoreFirst()
    {
        auto *low = new Fix(track);
        auto *high = new Fix(track);
        low->setScore(80);
        high->setScore(95);
        QVector<Fix *> fixes = {low, high};
        // A fix compares less than another when its score is higher, so sorting puts the 95 fix
        // first.
        std::sort(fixes.begin(), fixes.end(), [](Fix *a, Fix *b) { return *a < *b; });
        QCOMPARE(fixes, (QVector<Fix *>{high, low}));
    }

    void currentValuePrefersOverride()
    {
        Fix *fix = addFix(track, album, 5);
        // While the tags are untouched, the current value comes from the fix's own track number.
        QCOMPARE(fix->getCurrentValue(Tags::TRACK_NUMBER).toInt(), 5);
        QVERIFY(!fix->hasTagsInitialized());
        // A custom value set on the tag then takes precedence over that field.
        fix->getTag(QStringLiteral("trackNumber"))->setCustomValue(9);
        QCOMPARE(fix->getCurrentValue(Tags::TRACK_NUMBER).toInt(), 9);
    }
};

QTEST_GUILESS_MAIN(TestFix)
#include "tst_fix.moc"
