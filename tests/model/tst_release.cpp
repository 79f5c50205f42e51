/*
 * Checks Release in several ways: the order operator< puts two editions in, and one shared
 * instance per id through Run::sharedRelease. It also checks release tracks keyed by recording id,
 * matching a release against fixed tracks, and the text forms toString and getHash. Each slot gets
 * its own Run from init, deleted in cleanup. The preference rows give both releases the same track
 * count, so only year, format, country and disk count decide between them. fewerTracksFirst sets
 * nothing but track counts.
 */
#include "model/album.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QPointer>
#include <QTest>

using namespace ModelBuilder;

class TestRelease : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private slots:
    void init() { run = new Run; }

    void cleanup()
    {
        delete run;
        run = nullptr;
    }

    // Which edition an album prefers when no track count is asked for.
    void preference_data()
    {
        // Two editions, a and b, each with a year, format, country and disk count. Year 0 is what
        // the row names call an unknown year.
        QTest::addColumn<int>("yearA");
        QTest::addColumn<QString>("formatA");
        QTest::addColumn<QString>("countryA");
        QTest::addColumn<int>("disksA");
        QTest::addColumn<int>("yearB");
        QTest::addColumn<QString>("formatB");
        QTest::addColumn<QString>("countryB");
        QTest::addColumn<int>("disksB");
        QTest::addColumn<int>("order"); // -1 a first, 1 b first, 0 neither
        // 1999 against 2003 with all else equal: a first.
        QTest::addRow("earlier year") << 1999 << "CD"
                                      << "GB" << 1 << 2003 << "CD"
                                      << "GB" << 1 << -1;
        // An unknown year loses to 2003 even with CD and one disk on its side, so the year is
        // weighed before format and disks.
        QTest::addRow("known year beats unknown") << 0 << "CD"
                                                  << "US" << 1 << 2003 << "Vinyl"
                                                  << "GB" << 2 << 1;
        // With both years unknown, the format decides: CD over Vinyl, so b first.
        QTest::addRow("two unknown years go to format") << 0 << "Vinyl"
                                                        << "US" << 1 << 0 << "CD"
                                                        << "GB" << 1 << 1;
        QTest::addRow("cd before vinyl") << 2000 << "Vinyl"
                                         << "US" << 1 << 2000 << "CD"
                                         << "GB" << 1 << 1;
        // Digital goes before a 12-inch vinyl even with two disks and no country, against one disk
        // from US.
        QTest::addRow("digital before 12 inch") << 2000 << "Digital"
                                                << "" << 2 << 2000 << "12\" Vinyl"
                                                << "US" << 1 << -1;
        // Cassette does not lose to CD here. The country decides instead, and US goes first
        // despite two disks against one.
        QTest::addRow("unlisted format, country decides") << 2000 << "Cassette"
                                                          << "US" << 2 << 2000 << "CD"
                                                          << "GB" << 1 << -1;
        // US goes first even when it has the extra disk.
        QTest::addRow("us first") << 2000 << "CD"
                                  << "GB" << 1 << 2000 << "CD"
                                  << "US" << 2 << 1;
        // Not even with fewer disks; the other way round, the disks decide.
        QTest::addRow("empty country never first") << 2000 << "CD"
                                                   << "" << 1 << 2000 << "CD"
                                                   << "GB" << 2 << 0;
        // a has an empty country and two disks, b has GB and one disk: b first.
        QTest::addRow("against an empty country, disks decide") << 2000 << "CD"
                                                                << "" << 2 << 2000 << "CD"
                                                                << "GB" << 1 << 1;
        // Neither country is US, so DE's single disk puts b first.
        QTest::addRow("other countries, fewer disks") << 2000 << "CD"
                                                      << "GB" << 2 << 2000 << "CD"
                                                      << "DE" << 1 << 1;
        // Identical editions: neither is less than the other, so operator< stays a strict order.
        QTest::addRow("all equal") << 2000 << "CD"
                                   << "US" << 1 << 2000 << "CD"
                                   << "US" << 1 << 0;
    }

    void preference()
    {
        QFETCH(int, yearA);
        QFETCH(QString, formatA);
        QFETCH(QString, countryA);
        QFETCH(int, disksA);
        QFETCH(int, yearB);
        QFETCH(QString, formatB);
        QFETCH(QString, countryB);
        QFETCH(int, disksB);
        QFETCH(int, order);
        Release a;
        a.setYear(yearA);
        a.setFormat(formatA);
        a.setCountry(countryA);
        a.setMediumCount(disksA);
        // Equal track counts on both sides keep the track count from deciding.
        a.setTrackCount(10);
        Release b;
        b.setYear(yearB);
        b.setFormat(formatB);
        b.setCountry(countryB);
        b.setMediumCount(disksB);
        b.setTrackCount(10);
        // Both directions are checked, so order 0 proves that neither a<b nor b<a holds.
        QCOMPARE(a < b, order < 0);
        QCOMPARE(b<a, order> 0);
    }

    // Only the track counts are set: 10 sorts before 12, and not the reverse.
    void fewerTracksFirst()
    {
        Release a;
        a.setTrackCount(12);
        Release b;
        b.setTrackCount(10);
        QVERIFY(b < a);
        QVERIFY(!(a < b));
    }

    void sharedInstance()
    {
        auto *first = new Release;
        first->setId(QStringLiteral("id-1"));
        // The first release with an id is returned as is, with a shared count of 0.
        QCOMPARE(run->sharedRelease(first), first);
        QCOMPARE(first->getSharedCount(), 0);
        // A QPointer clears itself when its object is destroyed, which is how the test sees
        // sharedRelease delete the duplicate.
        QPointer<Release> second = new Release;
        second->setId(QStringLiteral("id-1"));
        QCOMPARE(run->sharedRelease(second), first);
        QVERIFY(second.isNull());
        // The duplicate raises the first release's count to 1, and the run still holds one
        // release.
        QCOMPARE(first->getSharedCount(), 1);
        QCOMPARE(run->releaseCount(), 1);
    }

    // Two release tracks share recording id rec, and the one added later replaces the earlier. One
    // entry remains: disk 2, track 1.
    void laterTrackReplacesEarlier()
    {
        Release release;
        auto *onDisk1 = new ReleaseTrack;
        onDisk1->setRecordingId(QStringLiteral("rec"));
        onDisk1->setDiskNumber(1);
        onDisk1->setTrackNumber(4);
        auto *onDisk2 = new ReleaseTrack;
        onDisk2->setRecordingId(QStringLiteral("rec"));
        onDisk2->setDiskNumber(2);
        onDisk2->setTrackNumber(1);
        release.addReleaseTrack(onDisk1);
        release.addReleaseTrack(onDisk2);
        QVERIFY(release.hasReleaseTrack(QStringLiteral("rec")));
        QCOMPARE(release.getReleaseTrack(QStringLiteral("rec")), onDisk2);
        QCOMPARE(release.getReleaseTracks().size(), 1);
        QVERIFY(!release.getReleaseTrack(QStringLiteral("other")));
        // Disk 2, track 1 prints as 1-2, track number before disk number.
        QCOMPARE(onDisk2->toString(), QStringLiteral("[@ReleaseTrack 1-2 rec]"));
    }

    void matchesTracks()
    {
        Release *release = makeRelease(QStringLiteral("rel"), 3);
        Album *album = makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
        Track *on = makeTrack(QStringLiteral("/m/1.mp3"));
        addFix(on, album, 1)->setRecordingId(recordingId(QStringLiteral("rel"), 1, 1));
        Track *off = makeTrack(QStringLiteral("/m/2.mp3"));
        addFix(off, album, 2)->setRecordingId(QStringLiteral("elsewhere"));
        Track *bare = makeTrack(QStringLiteral("/m/3.mp3"));
        // An empty list does not match.
        QVERIFY(!release->matchesTracks({}));
        QVERIFY(release->matchesTracks({on}));
        // A single track whose recording lies elsewhere, or a track with no fix, makes the whole
        // list fail to match.
        QVERIFY(!release->matchesTracks({on, off}));
        QVERIFY(!release->matchesTracks({on, bare}));
        delete on;
        delete off;
        delete bare;
        delete release;
    }

    void texts()
    {
        Release release;
        release.setId(QStringLiteral("abc"));
        release.setYear(1999);
        release.setMonth(4);
        release.setDay(1);
        release.setCountry(QStringLiteral("US"));
        release.setFormat(QStringLiteral("CD"));
        release.setTrackCount(12);
        release.setMediumCount(1);
        // The date prints without zero padding: year 1999, month 4, day 1 give 1999-4-1.
        QCOMPARE(release.toString(),
                 QStringLiteral("[@Release on 1999-4-1 in US as a CD containing 12 tracks in 1 "
                                "disks, 0, abc]"));
        // The hash keeps only the date and the track and disk counts, 12/1. Two editions alike in
        // those share a hash whatever their id.
        QCOMPARE(release.getHash(), QStringLiteral("1999-4-1 12/1"));
    }
};

// Runs the slots without a GUI; moc output for this file's class is included below.
QTEST_GUILESS_MAIN(TestRelease)
#include "tst_release.moc"
