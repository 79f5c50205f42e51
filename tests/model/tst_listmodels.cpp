/*
 * Drives TrackListModel and AlbumListModel under QAbstractItemModelTester and QSignalSpy. The
 * tests check row counts, lookups by row and by object, the rows each refresh repaints, and the
 * note, clash and check-state roles. QtTest calls init before each slot and cleanup after it, so
 * every slot gets a fresh Run. Albums are made through ModelBuilder against that Run. Tracks are
 * parented to a local QObject, so they are freed when the slot returns. The data-driven slots,
 * notes and albumBox, fill rows in their _data companions and read them back with QFETCH.
 */
#include "model/album.h"
#include "model/albumlistmodel.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/run.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "support/modelbuilder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The review's list models under Qt's own model checker, which fails the
// test on any row count, index, parent or signal a view would trip over.
class TestListModels : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private slots:
    void init() { run = new Run(); }

    void cleanup()
    {
        delete run;
        // Cleared so nothing after cleanup can reach the freed run through the member.
        run = nullptr;
    }

    void trackListKeepsToTheModelRules()
    {
        TrackListModel model;
        // The tester watches the model's signals for as long as it lives, so every later setItems
        // and refresh is checked. In QtTest mode, a broken rule fails this slot.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QObject owner;
        Album *album = ModelBuilder::makeAlbum(
            run, QStringLiteral("listmodels-1"), QStringLiteral("Album"), QStringLiteral("Artist"));
        Track *first = ModelBuilder::makeTrack(QStringLiteral("/music/1.mp3"));
        Track *second = ModelBuilder::makeTrack(QStringLiteral("/music/2.mp3"));
        // Parenting both tracks to owner frees them when owner goes out of scope at the end of the
        // slot.
        first->setParent(&owner);
        second->setParent(&owner);

        // Rows follow the list order: album at 0, first at 1, second at 2. The lookups below check
        // this through typeForRow, trackAt and rowOf.
        model.setItems({album, first, second});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.typeForRow(0), QStringLiteral("Album"));
        QCOMPARE(model.trackAt(2), second);
        QCOMPARE(model.rowOf(first), 1);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // An album header repaints with its tracks, a track alone.
        model.refresh(album);
        model.refresh(second);
        model.refreshAll();
        // Three emissions: one from each refresh and one from refreshAll, whose range is not
        // checked here.
        QCOMPARE(changed.size(), 3);
        // Arguments 0 and 1 of dataChanged are topLeft and bottomRight. The album refresh
        // therefore spans rows 0 through 2, the header and both its tracks, while refreshing
        // second covers row 2 alone.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 2);

        // Replacing the list drops first. rowOf answers -1 for an object no longer shown, and
        // typeForRow gives an empty string for a row out of range such as 5.
        model.setItems({second});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowOf(first), -1);
        QCOMPARE(model.typeForRow(5), QString());
        // The tester also checks the emptied model, with zero rows.
        model.setItems({});
        QCOMPARE(model.rowCount(), 0);
    }

    void albumListKeepsToTheModelRules()
    {
        AlbumListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        Album *one =
            ModelBuilder::makeAlbum(run, QStringLiteral("listmodels-2"), QStringLiteral("One"));
        Album *two =
            ModelBuilder::makeAlbum(run, QStringLiteral("listmodels-3"), QStringLiteral("Two"));
        model.setAlbums({one, two});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.albumAt(1), two);
        // albumAt past the last row gives nullptr rather than an out-of-range access.
        QCOMPARE(model.albumAt(2), nullptr);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Refreshing one album repaints only its own row, row 1 here.
        model.refresh(two);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);

        model.setAlbums({});
        QCOMPARE(model.rowCount(), 0);
    }

    // The line under a row: why a track is left alone, which track has its
    // numbers too, what an album lacks.
    void notes_data()
    {
        // status and reason are set on the third track only. number is the track number its fix
        // claims: 3 is its own place, 2 is the place of the track titled Second.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("trackNote");
        QTest::addColumn<QString>("albumNote");
        // A ready track in its own place has no note, and the album, with all three places filled,
        // has none either.
        QTest::addRow("ready, in its place")
            << int(TrackStatus::ReadyToFix) << QString() << 3 << QString() << QString();
        // A track left out by the user shows its reason, yet the album note stays empty.
        QTest::addRow("unchecked")
            << int(TrackStatus::DontFix) << QStringLiteral("Unchecked by you") << 3
            << QStringLiteral("Unchecked by you") << QString();
        // A track not identified or not looked up shows its reason, and the album counts only the
        // other two tracks: 2 of 3.
        QTest::addRow("not identified")
            << int(TrackStatus::CannotFix) << QStringLiteral("AcoustID sent no answer for it") << 3
            << QStringLiteral("AcoustID sent no answer for it")
            << QStringLiteral("Incomplete: 2 of 3 tracks");
        QTest::addRow("not looked up")
            << int(TrackStatus::NeedsFixing) << QStringLiteral("AcoustID could not be reached") << 3
            << QStringLiteral("AcoustID could not be reached")
            << QStringLiteral("Incomplete: 2 of 3 tracks");
        // Numbered 2, the third track lands on Second's place. That place is shared, so the album
        // again reads 2 of 3.
        QTest::addRow("on the place of another")
            << int(TrackStatus::ReadyToFix) << QString() << 2
            << QStringLiteral("Same disk and track number as \u201cSecond\u201d")
            << QStringLiteral("Incomplete: 2 of 3 tracks");
        // Both notes meet on one line, the reason first and the clash after a separator.
        QTest::addRow("unchecked on the place of another")
            << int(TrackStatus::DontFix) << QStringLiteral("Unchecked by you") << 2
            << QStringLiteral("Unchecked by you \u00b7 Same disk and track number as "
                              "\u201cSecond\u201d")
            << QStringLiteral("Incomplete: 2 of 3 tracks");
    }

    void notes()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(int, number);
        QFETCH(QString, trackNote);
        QFETCH(QString, albumNote);
        QObject owner;
        Album *album = ModelBuilder::makeAlbum(
            run, QStringLiteral("listmodels-4"), QStringLiteral("Three"), QStringLiteral("Artist"));
        // The selected release is made with 3 tracks, the same total as the 3 in the expected
        // album notes.
        std::unique_ptr<Release> release(ModelBuilder::makeRelease(QStringLiteral("three"), 3));
        album->addRelease(release.get());
        album->setSelectedRelease(release.get());
        QVector<Track *> tracks;
        // Tracks 1 and 2 claim their own numbers, and track 3 claims the row's number. Only track
        // 2 is titled Second, the name a clash note quotes.
        for (int i = 1; i <= 3; ++i) {
            Track *track = ModelBuilder::makeTrack(QStringLiteral("/music/%1.mp3").arg(i),
                                                   TrackStatus::ReadyToFix);
            track->setParent(&owner);
            Fix *fix = ModelBuilder::addFix(track, album, i == 3 ? number : i);
            fix->title = i == 2 ? QStringLiteral("Second") : QStringLiteral("Song %1").arg(i);
            tracks.append(track);
        }
        Track *shown = tracks.last();
        // Only the last track gets the row's status and reason; the other two stay ReadyToFix.
        shown->setStatus(TrackStatus::Code(status));
        shown->setReason(reason);
        TrackListModel model;
        // Row 0 is the album and rows 1 to 3 the tracks, so row 3 is the track under test and row
        // 2 the one it may clash with.
        model.setItems({album, tracks.at(0), tracks.at(1), shown});
        QCOMPARE(model.index(3).data(TrackListModel::NoteRole).toString(), trackNote);
        QCOMPARE(model.index(0).data(TrackListModel::NoteRole).toString(), albumNote);
        // A clash shows on both of its rows.
        const bool clash =
            number == 2 && status != TrackStatus::CannotFix && status != TrackStatus::NeedsFixing;
        QCOMPARE(model.index(3).data(TrackListModel::ClashRole).toBool(), clash);
        QCOMPARE(model.index(2).data(TrackListModel::ClashRole).toBool(), clash);
        // Track 1 keeps number 1 and never clashes.
        QCOMPARE(model.index(1).data(TrackListModel::ClashRole).toBool(), false);
    }

    // An album's box follows its tracks, and an album of tracks nobody
    // identified has no box at all: there is nothing to decide for it.
    void albumBox_data()
    {
        QTest::addColumn<QVector<int>>("statuses");
        QTest::addColumn<QVariant>("box");
        // Wraps a check state in a valid QVariant, to stand beside the invalid QVariant of the
        // last row.
        const auto box = [](Qt::CheckState state) {
            return QVariant(state);
        };
        QTest::addRow("all ready")
            << QVector<int>{TrackStatus::ReadyToFix, TrackStatus::ReadyToFix} << box(Qt::Checked);
        // One ready and one left out give a partial box.
        QTest::addRow("one left out") << QVector<int>{TrackStatus::ReadyToFix, TrackStatus::DontFix}
                                      << box(Qt::PartiallyChecked);
        QTest::addRow("all left out")
            << QVector<int>{TrackStatus::DontFix, TrackStatus::DontFix} << box(Qt::Unchecked);
        // Neither NeedsFixing nor Unsure counts as identified, so the expected value is an invalid
        // QVariant: no box.
        QTest::addRow("none identified")
            << QVector<int>{TrackStatus::NeedsFixing, TrackStatus::Unsure} << QVariant();
    }

    void albumBox()
    {
        QFETCH(QVector<int>, statuses);
        QFETCH(QVariant, box);
        QObject owner;
        Album *album = ModelBuilder::makeAlbum(
            run, QStringLiteral("listmodels-5"), QStringLiteral("Two"), QStringLiteral("Artist"));
        // The album header goes first so it sits at row 0 of the track list.
        QVector<QObject *> rows{album};
        for (int i = 0; i < statuses.size(); ++i) {
            Track *track = ModelBuilder::makeTrack(QStringLiteral("/music/box%1.mp3").arg(i),
                                                   TrackStatus::Code(statuses.at(i)));
            track->setParent(&owner);
            // Each track's fix places it on the album at numbers 1, 2 and on.
            ModelBuilder::addFix(track, album, i + 1);
            rows.append(track);
        }
        TrackListModel tracks;
        tracks.setItems(rows);
        AlbumListModel albums;
        albums.setAlbums({album});
        // The album row of the track list and the row of the album list must agree on whether a
        // box exists. Values are compared only when one is expected, because toInt on an invalid
        // QVariant gives 0, the same as Qt::Unchecked.
        QCOMPARE(tracks.index(0).data(Qt::CheckStateRole).isValid(), box.isValid());
        QCOMPARE(albums.index(0).data(Qt::CheckStateRole).isValid(), box.isValid());
        if (box.isValid()) {
            QCOMPARE(tracks.index(0).data(Qt::CheckStateRole).toInt(), box.toInt());
            QCOMPARE(albums.index(0).data(Qt::CheckStateRole).toInt(), box.toInt());
        }
    }
};

// Runs the slots under a QCoreApplication with no GUI. The moc include supplies the meta-object
// for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestListModels)
#include "tst_listmodels.moc"
