/*
 * Unit tests for Album, run with Qt Test: before each test slot, init builds a fresh Run holding
 * one album titled "Record" by "Band", and cleanup tears it down afterwards. Tests add tracks
 * through place or placeInOrder and releases through release, which keep them in vectors so
 * cleanup can delete them before the run. Data-driven tests pair a _data slot that fills rows with
 * a slot that reads them through QFETCH. They cover lookup, hashing, release selection, aggregated
 * status and check state, numbering and completeness, sorting, main folder, title variants, cover
 * art through the cover store, and track deletion.
 */
#include "base/coverstore.h"
#include "base/datautils.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/coverart.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace ModelBuilder;

using IntList = QList<int>;
using Pairs = QVector<QPair<QString, QString>>;
// Registers Pairs with the meta-type system so QTest::addColumn<Pairs> can hold it in data rows
// for variants.
Q_DECLARE_METATYPE(Pairs)

namespace {

// Where a track is placed on the album and the status it starts with; brace lists give the fields
// in the order disk, number, status.
struct Position
{
    int disk;
    int number;
    TrackStatus::Code status;
};

} // namespace

class TestAlbum : public QObject
{
    Q_OBJECT

private:
    // Created fresh in init and deleted in cleanup; the album is made through it and is never
    // deleted separately.
    Run *run = nullptr;
    Album *album = nullptr;
    // Every track a test creates, kept so cleanup can delete them; a test that deletes one itself
    // must take it out of this vector first.
    QVector<Track *> tracks;
    QVector<Release *> releases;

    // Places tracks on the album with the given positions and statuses.
    void place(const QVector<Position> &positions)
    {
        // The file name uses the current track count, so every track in a test gets its own path;
        // for example, after two tracks the next one is /music/t2.mp3.
        for (const Position &p : positions) {
            Track *track = makeTrack(QStringLiteral("/music/t%1.mp3").arg(tracks.size()), p.status);
            // addFix takes the number before the disk, the reverse of the Position field order.
            addFix(track, album, p.number, p.disk);
            tracks.append(track);
        }
    }

    // One track a status, numbered from 1 on the first disk.
    void placeInOrder(const IntList &statuses)
    {
        // Statuses arrive as ints so they fit IntList data columns and are cast back here; for
        // example, {ReadyToFix, DontFix} places tracks at (1,1) and (1,2).
        QVector<Position> positions;
        for (int i = 0; i < statuses.size(); ++i)
            positions.append({1, i + 1, TrackStatus::Code(statuses.at(i))});
        place(positions);
    }

    // Adds a release to the album without selecting it, named r0, r1 and so on by creation order,
    // and keeps it for cleanup; by default it has one medium, year 0, and an empty format and
    // country.
    Release *release(int trackCount,
                     int mediumCount = 1,
                     int year = 0,
                     const QString &format = QString(),
                     const QString &country = QString())
    {
        Release *r = makeRelease(QStringLiteral("r%1").arg(releases.size()),
                                 trackCount,
                                 mediumCount,
                                 year,
                                 format,
                                 country);
        releases.append(r);
        album->addRelease(r);
        return r;
    }

private slots:
    // Covers are files under the test's own cache; start without any left
    // from an earlier run.
    void initTestCase() { QDir(DataUtils::getFilesPath()).removeRecursively(); }

    // Runs before every test slot. The album's key "album", title "Record" and artist "Band" are
    // what the hash, toString and warning-text checks below expect.
    void init()
    {
        run = new Run;
        album = makeAlbum(run, QStringLiteral("album"), QStringLiteral("Record"), "Band");
    }

    // Tracks and releases are deleted while the run and its album still exist;
    // deletedTrackLeavesAlbum shows that deleting a track also takes it out of the album.
    void cleanup()
    {
        qDeleteAll(tracks);
        tracks.clear();
        qDeleteAll(releases);
        releases.clear();
        delete run;
        run = nullptr;
    }

    // findAlbum returns null for an unknown key, while album returns the existing album for a
    // known one.
    void registry()
    {
        QCOMPARE(run->findAlbum(QStringLiteral("album")), album);
        QVERIFY(!run->findAlbum(QStringLiteral("other")));
        QCOMPARE(run->album(QStringLiteral("album")), album);
        QCOMPARE(run->albumCount(), 1);
    }

    // The rows show how the hash is built: lowercase text, no leading "The", no punctuation or
    // spaces, accents folded, artists joined by '-', and "_unknown" when there is no artist; for
    // example, "The Band" with "The Record!" gives "band/record".
    void hash_data()
    {
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hash");
        QTest::addRow("one artist") << QStringList{"The Band"} << "The Record!"
                                    << "band/record";
        QTest::addRow("two artists") << QStringList{"Simon", "Garfunkel"} << "Live"
                                     << "simon-garfunkel/live";
        QTest::addRow("no artist") << QStringList() << "Beyoncé Hits"
                                   << "_unknown/beyoncehits";
    }

    // Checks that the static form on names and the member form on the album's own artists and
    // title give the same hash.
    void hash()
    {
        QFETCH(QStringList, artists);
        QFETCH(QString, title);
        QFETCH(QString, hash);
        QVector<Artist *> list;
        for (const QString &name : artists)
            list.append(run->artistNamed(name));
        QCOMPARE(Album::getHash(title, list), hash);
        album->setArtists(list, QString());
        album->setTitle(title);
        QCOMPARE(album->getHash(), hash);
    }

    // Each call replaces the earlier list, and matching is case-sensitive: "Compilation" marks a
    // compilation but "compilation" does not.
    void secondaryTypes()
    {
        album->setSecondaryTypes({QStringLiteral("Live"), QStringLiteral("Compilation")});
        QVERIFY(album->isCompilation());
        album->setSecondaryTypes({QStringLiteral("compilation")});
        QVERIFY(!album->isCompilation());
    }

    // The text joins the artists' names with " & " rather than using the credit string "A+B"
    // passed alongside them.
    void toString()
    {
        album->setArtists({run->artistNamed("A"), run->artistNamed("B")}, QStringLiteral("A+B"));
        QCOMPARE(album->toString(), QStringLiteral("[@Album Record by A & B]"));
    }

    // The closest count wins and a tie goes to the release added first: 11 and 13 are both 1 away
    // from 12, so 11 is chosen.
    void selectReleaseByTrackCount_data()
    {
        QTest::addColumn<IntList>("counts");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("selected");
        QTest::addRow("exact count") << IntList{10, 12, 13} << 12 << 12;
        QTest::addRow("closest count") << IntList{10, 13} << 12 << 13;
        QTest::addRow("equally close keeps the order") << IntList{11, 13} << 12 << 11;
        QTest::addRow("only one") << IntList{20} << 12 << 20;
    }

    void selectReleaseByTrackCount()
    {
        QFETCH(IntList, counts);
        QFETCH(int, wanted);
        QFETCH(int, selected);
        for (int count : counts)
            release(count);
        // Selecting also sets the album's track count to that of the chosen release.
        album->selectRelease(wanted);
        QVERIFY(album->getSelectedRelease());
        QCOMPARE(album->getSelectedRelease()->getTrackCount(), selected);
        QCOMPARE(album->getTrackCount(), selected);
        // Once selected, a release stays.
        album->selectRelease(counts.first());
        QCOMPARE(album->getSelectedRelease()->getTrackCount(), selected);
    }

    // All four releases have 12 tracks, so selectRelease(0) falls back to year, format, country
    // and medium count; the single-medium 1999 CD release from US is chosen over the 2003, Vinyl
    // and two-medium ones.
    void selectReleaseByPreference()
    {
        release(12, 1, 2003, "CD", "GB");
        release(12, 1, 1999, "Vinyl", "DE");
        Release *best = release(12, 1, 1999, "CD", "US");
        release(12, 2, 0, "CD", "US");
        album->selectRelease(0);
        QCOMPARE(album->getSelectedRelease(), best);
        // The album's year comes from the selection.
        QCOMPARE(album->getYear(), 1999);
    }

    void selectReleaseWithoutReleases()
    {
        // ignoreMessage also makes the test fail if this warning is not logged.
        QTest::ignoreMessage(QtWarningMsg, "No releases for [@Album Record by Band]");
        album->selectRelease(0);
        QVERIFY(!album->getSelectedRelease());
        // With no selected release the album counts as Incomplete, not Complete.
        QCOMPARE(album->getCompleteness(), Album::Completeness::Incomplete);
        QVERIFY(!album->assignedTracksConformToSelectedRelease());
    }

    // The album year after selection is 1998, the earliest non-zero year among all four releases,
    // not the chosen release's 2010; year 0 is skipped. Track and disk counts come from the chosen
    // release.
    void selectedReleaseSetsCounts()
    {
        release(10, 1, 0);
        release(10, 1, 2005);
        Release *chosen = release(14, 2, 2010);
        release(10, 1, 1998);
        // Adding the same release again is ignored, so the count stays at 4.
        album->addRelease(chosen);
        QCOMPARE(album->getReleases().size(), 4);
        const QVector<Release *> order = album->getReleases();
        album->setSelectedRelease(chosen);
        QCOMPARE(album->getYear(), 1998);
        QCOMPARE(album->getTrackCount(), 14);
        QCOMPARE(album->getDiskCount(), 2);
        // The order chosen by selectRelease is what later switches walk.
        QCOMPARE(album->getReleases(), order);
    }

    // The rows show the aggregation rule: no tracks give Unknown, identical statuses give that
    // status, ReadyToFix mixed only with AlreadyFixed stays ReadyToFix, and any other mix gives
    // Mixed.
    void status_data()
    {
        QTest::addColumn<IntList>("statuses");
        QTest::addColumn<int>("status");
        QTest::addRow("no tracks") << IntList{} << int(TrackStatus::Unknown);
        QTest::addRow("ready first") << IntList{TrackStatus::ReadyToFix, TrackStatus::AlreadyFixed}
                                     << int(TrackStatus::ReadyToFix);
        QTest::addRow("ready second") << IntList{TrackStatus::AlreadyFixed, TrackStatus::ReadyToFix}
                                      << int(TrackStatus::ReadyToFix);
        QTest::addRow("mismatch before ready")
            << IntList{TrackStatus::AlreadyFixed, TrackStatus::NeedsFixing, TrackStatus::ReadyToFix}
            << int(TrackStatus::Mixed);
        QTest::addRow("all alike")
            << IntList{TrackStatus::DontFix, TrackStatus::DontFix} << int(TrackStatus::DontFix);
        QTest::addRow("ready beside a track that needs fixing")
            << IntList{TrackStatus::ReadyToFix, TrackStatus::NeedsFixing}
            << int(TrackStatus::Mixed);
        QTest::addRow("ready and fixed, then a mismatch")
            << IntList{TrackStatus::ReadyToFix, TrackStatus::AlreadyFixed, TrackStatus::CannotFix}
            << int(TrackStatus::Mixed);
        QTest::addRow("ready between fixed tracks") << IntList{TrackStatus::AlreadyFixed,
                                                               TrackStatus::ReadyToFix,
                                                               TrackStatus::AlreadyFixed}
                                                    << int(TrackStatus::ReadyToFix);
    }

    void status()
    {
        QFETCH(IntList, statuses);
        QFETCH(int, status);
        placeInOrder(statuses);
        QCOMPARE(int(album->getStatus()), status);
        // The order the tracks were assigned in says nothing about the album.
        QVector<Track *> reversed = album->getTracks();
        // Each track is unassigned and reassigned in reverse order, so the album holds them in a
        // new order before the status is checked again.
        std::reverse(reversed.begin(), reversed.end());
        for (Track *track : reversed) {
            album->unassignTrack(track);
            album->assignTrack(track);
        }
        QCOMPARE(int(album->getStatus()), status);
    }

    // AlreadyFixed tracks do not count either way; ReadyToFix is checked and DontFix unchecked, so
    // one of each gives PartiallyChecked, and an album with no tracks is Checked.
    void checkState_data()
    {
        QTest::addColumn<IntList>("statuses");
        QTest::addColumn<int>("state");
        QTest::addRow("no tracks") << IntList{} << int(Qt::Checked);
        QTest::addRow("all to fix")
            << IntList{TrackStatus::ReadyToFix, TrackStatus::ReadyToFix} << int(Qt::Checked);
        QTest::addRow("one left out")
            << IntList{TrackStatus::ReadyToFix, TrackStatus::DontFix} << int(Qt::PartiallyChecked);
        QTest::addRow("all left out")
            << IntList{TrackStatus::DontFix, TrackStatus::DontFix} << int(Qt::Unchecked);
        QTest::addRow("left out beside a fixed track")
            << IntList{TrackStatus::DontFix, TrackStatus::AlreadyFixed} << int(Qt::Unchecked);
        QTest::addRow("to fix beside a fixed track")
            << IntList{TrackStatus::ReadyToFix, TrackStatus::AlreadyFixed} << int(Qt::Checked);
    }

    void checkState()
    {
        QFETCH(IntList, statuses);
        QFETCH(int, state);
        placeInOrder(statuses);
        QCOMPARE(int(album->checkState()), state);
        QCOMPARE(album->isChecked(), state == Qt::Checked);
    }

    void checked()
    {
        QVERIFY(album->isChecked());
        place({{1, 1, TrackStatus::ReadyToFix},
               {1, 2, TrackStatus::DontFix},
               {1, 3, TrackStatus::AlreadyFixed}});
        QVERIFY(!album->isChecked());
        // Toggling a partially checked album checks it: DontFix tracks become ReadyToFix.
        album->toggleChecked();
        QVERIFY(album->isChecked());
        QCOMPARE(tracks.at(1)->getStatus(), TrackStatus::ReadyToFix);
        album->toggleChecked();
        // Unchecking sets every fixable track to DontFix but leaves the AlreadyFixed track alone.
        QCOMPARE(tracks.at(0)->getStatus(), TrackStatus::DontFix);
        QCOMPARE(tracks.at(1)->getStatus(), TrackStatus::DontFix);
        QCOMPARE(tracks.at(2)->getStatus(), TrackStatus::AlreadyFixed);
        album->setChecked(true);
        QCOMPARE(tracks.at(0)->getStatus(), TrackStatus::ReadyToFix);
        album->setChecked(false);
        QCOMPARE(tracks.at(0)->getStatus(), TrackStatus::DontFix);
    }

    // Ten places on one disk, with tracks at 1, 2, 5 and 9. The CannotFix track at 9 counts toward
    // neither figure, so the album has 2 non-error tracks out of 10 (20%) and 3 assigned tracks
    // (30%).
    void numbering()
    {
        place({{1, 1, TrackStatus::ReadyToFix},
               {1, 2, TrackStatus::AlreadyFixed},
               {1, 5, TrackStatus::DontFix},
               {1, 9, TrackStatus::CannotFix}});
        album->setTrackCount(10);
        album->setDiskCount(1);
        // A DontFix track still fills its place, so place 5 is not needed; place 3 is, and number
        // 0 or disk 0 is never needed.
        QVERIFY(album->hasAssignedTrack(5, 1));
        QVERIFY(!album->needsTrack(5, 1));
        QVERIFY(album->needsTrack(3, 1));
        QVERIFY(!album->needsTrack(0, 1));
        QVERIFY(!album->needsTrack(3, 0));
        QVERIFY(!album->hasAssignedTrack(0, 1));
        // Only ready and already fixed tracks are placed.
        QCOMPARE(album->getNonErrorTrackCount(), 2);
        QCOMPARE(album->nonErrorPercent(), 20);
        QCOMPARE(album->getAssignedTrackCount(), 3);
        QCOMPARE(album->percentComplete(), 30);
        QVERIFY(!album->isDuplicateTrack(1, 1));
    }

    void duplicatePosition()
    {
        // Two tracks share (1,3). The non-error count of 2 from three ready tracks shows that
        // positions are counted, not tracks.
        place({{1, 3, TrackStatus::ReadyToFix},
               {1, 3, TrackStatus::ReadyToFix},
               {1, 1, TrackStatus::ReadyToFix}});
        QVERIFY(album->isDuplicateTrack(3, 1));
        QVERIFY(!album->isDuplicateTrack(1, 1));
        QVERIFY(!album->isDuplicateTrack(2, 1));
        QVERIFY(!album->isDuplicateTrack(3, 2));
        QVERIFY(!album->isDuplicateTrack(0, 1));
        Release *r = release(2);
        QCOMPARE(album->getNonErrorTrackCount(), 2);
        // The release count of 2 matches, yet the album does not conform because of the duplicate
        // place.
        QVERIFY(!album->conformsToRelease(r));
    }

    // The first track is always at (1,1) and the second goes to the row's disk and number. The
    // release must match the count and contain each place, but a track on disk 0 skips the disk
    // check.
    void conformance_data()
    {
        QTest::addColumn<int>("releaseTracks");
        QTest::addColumn<int>("releaseDisks");
        QTest::addColumn<int>("disk");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("conforms");
        QTest::addRow("fits") << 2 << 1 << 1 << 2 << true;
        QTest::addRow("count differs") << 3 << 1 << 1 << 2 << false;
        QTest::addRow("number beyond the release") << 2 << 1 << 1 << 3 << false;
        QTest::addRow("disk beyond the release") << 2 << 1 << 2 << 2 << false;
        QTest::addRow("no disk is skipped") << 2 << 1 << 0 << 2 << true;
    }

    void conformance()
    {
        QFETCH(int, releaseTracks);
        QFETCH(int, releaseDisks);
        QFETCH(int, disk);
        QFETCH(int, number);
        QFETCH(bool, conforms);
        place({{1, 1, TrackStatus::ReadyToFix}, {disk, number, TrackStatus::AlreadyFixed}});
        QCOMPARE(album->conformsToRelease(release(releaseTracks, releaseDisks)), conforms);
    }

    void completeness_data()
    {
        QTest::addColumn<int>("placed");
        QTest::addColumn<int>("albumCount");
        QTest::addColumn<Album::Completeness>("complete");
        QTest::addRow("every track") << 3 << 3 << Album::Completeness::Complete;
        QTest::addRow("missing tracks") << 2 << 3 << Album::Completeness::Incomplete;
        QTest::addRow("more than the album counts") << 3 << 2 << Album::Completeness::Overfull;
    }

    // Tracks fill places 1 to placed, and a matching release is selected; the track count is
    // overridden afterwards because selection sets it from the release. Placed equal to the count
    // gives Complete, fewer gives Incomplete, and more gives Overfull.
    void completeness()
    {
        QFETCH(int, placed);
        QFETCH(int, albumCount);
        QFETCH(Album::Completeness, complete);
        QVector<Position> positions;
        for (int i = 1; i <= placed; ++i)
            positions.append({1, i, TrackStatus::ReadyToFix});
        place(positions);
        release(placed);
        album->selectRelease(0);
        album->setTrackCount(albumCount);
        QCOMPARE(album->getCompleteness(), complete);
    }

    void isCompleteSelectsRelease()
    {
        place({{1, 1, TrackStatus::ReadyToFix}, {1, 2, TrackStatus::ReadyToFix}});
        release(3, 1, 1999);
        Release *two = release(2);
        QVERIFY(!album->getSelectedRelease());
        // Asking for completeness selects a release when none is selected; the one chosen here
        // leaves the two placed tracks Incomplete.
        QCOMPARE(album->getCompleteness(), Album::Completeness::Incomplete);
        QVERIFY(album->getSelectedRelease());
        // Switching to the two-track release makes the same tracks Complete.
        album->setSelectedRelease(two);
        QCOMPARE(album->getCompleteness(), Album::Completeness::Complete);
        QVERIFY(album->assignedTracksConformToSelectedRelease());
    }

    void sortAssignedTracks()
    {
        // After the custom values below, track 0 sits at (1,1), track 1 at (1,2) and track 2 at
        // (1,1); the expected order puts track 0 before track 2, the order they were placed in.
        place({{2, 1, TrackStatus::ReadyToFix},
               {1, 3, TrackStatus::ReadyToFix},
               {1, 1, TrackStatus::ReadyToFix}});
        // The user's number wins over the proposed one.
        tracks.at(1)->getSelectedFix()->getTag(QStringLiteral("trackNumber"))->setCustomValue(2);
        tracks.at(0)->getSelectedFix()->getTag(QStringLiteral("diskNumber"))->setCustomValue(1);
        album->sortAssignedTracks();
        QCOMPARE(album->getTracks(), (QVector<Track *>{tracks.at(0), tracks.at(2), tracks.at(1)}));
    }

    // The main folder is the one holding most tracks: two of three in A gives A, two in B gives B,
    // and one each in A, B and C gives null.
    void mainFolder()
    {
        Folder root(nullptr, QStringLiteral("Library"));
        Folder *a = root.maybeAddChild(QStringLiteral("A"));
        Folder *b = root.maybeAddChild(QStringLiteral("B"));
        place({{1, 1, TrackStatus::ReadyToFix},
               {1, 2, TrackStatus::ReadyToFix},
               {1, 3, TrackStatus::ReadyToFix}});
        tracks.at(0)->setFolder(a);
        tracks.at(1)->setFolder(b);
        tracks.at(2)->setFolder(a);
        QCOMPARE(album->getMainFolder(), a);
        tracks.at(2)->setFolder(b);
        QCOMPARE(album->getMainFolder(), b);
        tracks.at(2)->setFolder(root.maybeAddChild(QStringLiteral("C")));
        QCOMPARE(album->getMainFolder(), nullptr);
    }

    // Pairs are compared as ordered vectors. The rows show splits on ':', ' - ' and '/', the
    // artist's name dropped from the title and the rest lowercased, and no variants for a plain
    // title.
    void variants_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<Pairs>("variants");
        QTest::addRow("separators") << "Live: Berlin - 1999"
                                    << "Band"
                                    << Pairs{{"Band", "Live"},
                                             {"Band", "Berlin - 1999"},
                                             {"Band", "Live: Berlin"},
                                             {"Band", "1999"}};
        QTest::addRow("artist in the title") << "Band Greatest Hits"
                                             << "Band" << Pairs{{"Band", "greatest hits"}};
        QTest::addRow("plain title") << "Greatest Hits"
                                     << "Band" << Pairs{};
        QTest::addRow("slash and artist")
            << "The Band/Live"
            << "The Band"
            << Pairs{{"The Band", "The Band"}, {"The Band", "Live"}, {"The Band", "live"}};
    }

    void variants()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(Pairs, variants);
        album->setTitle(title);
        album->setArtist(run->artistNamed(artist));
        QCOMPARE(album->getVariants(), variants);
    }

    // A cover an earlier run kept is proposed without being fetched again.
    void coverFromTheStore()
    {
        // Writes a cover under the album's hash, as an earlier run would have, so getCoverArt
        // finds it in the store without setCoverArt.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QByteArray bytes = CoverArt::fromImage(image).readBytes();
        QVERIFY(CoverStore::write(album->getHash(), bytes));

        const CoverArt cover = album->getCoverArt();
        QCOMPARE(cover.getSize(), QSize(40, 30));
        QCOMPARE(cover.getBytes(), bytes);

        // Not proposing the cover hides it without deleting it.
        album->setCoverProposed(false);
        QVERIFY(album->getCoverArt().isNull());
        QVERIFY(CoverStore::contains(album->getHash()));
        album->setCoverProposed(true);
        // Re-proposes the cover and deletes the file, because every test's album has the same hash
        // and noCoverInTheStore expects none.
        QVERIFY(QFile::remove(CoverStore::coverPath(album->getHash())));
    }

    // Relies on initTestCase clearing the cache and on coverFromTheStore removing its file.
    void noCoverInTheStore() { QVERIFY(album->getCoverArt().isNull()); }

    // Every fix of an album proposes the album's cover: one description,
    // its bytes held once, and a new cover replaces it for all of them.
    void coverSharedByTheFixes()
    {
        // Counts imageChanged emissions; each setCoverArt below must emit exactly once.
        QSignalSpy changed(album, &Album::imageChanged);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        album->setCoverArt(CoverArt::fromBytes(CoverArt::fromImage(red).readBytes(), true));
        QCOMPARE(changed.count(), 1);
        const CoverArt first = album->getCoverArt();
        QCOMPARE(first.getSize(), QSize(40, 30));
        QVERIFY(first.hasBytes());
        // Two reads return the same data pointer, which shows the bytes are held once rather than
        // copied for each read.
        QCOMPARE(album->getCoverArt().getBytes().constData(), first.getBytes().constData());

        QImage blue(60, 60, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // A new cover replaces the first one and its size.
        album->setCoverArt(CoverArt::fromBytes(CoverArt::fromImage(blue).readBytes(), true));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(album->getCoverArt().getSize(), QSize(60, 60));

        // Withholding the cover makes it null for readers, as it does for a cover read from the
        // store.
        album->setCoverProposed(false);
        QVERIFY(album->getCoverArt().isNull());
    }

    void deletedTrackLeavesAlbum()
    {
        place({{1, 1, TrackStatus::ReadyToFix}});
        // Adding the same candidate twice keeps one entry.
        album->addCandidateTrack(tracks.first());
        album->addCandidateTrack(tracks.first());
        QCOMPARE(album->getCandidateTracks().size(), 1);
        // takeFirst removes the track from the vector so cleanup does not delete it a second time.
        delete tracks.takeFirst();
        QVERIFY(album->getTracks().isEmpty());
        QVERIFY(album->getCandidateTracks().isEmpty());
    }
};

// Expands to a main function that creates a QCoreApplication, not a GUI application, and runs
// every private slot of TestAlbum.
QTEST_GUILESS_MAIN(TestAlbum)
#include "tst_album.moc"
