#include "model/album.h"
#include "model/albumlistmodel.h"
#include "model/run.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "support/modelbuilder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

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
        run = nullptr;
    }

    void trackListKeepsToTheModelRules()
    {
        TrackListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QObject owner;
        Album *album = ModelBuilder::makeAlbum(
            run, QStringLiteral("listmodels-1"), QStringLiteral("Album"), QStringLiteral("Artist"));
        Track *first = ModelBuilder::makeTrack(QStringLiteral("/music/1.mp3"));
        Track *second = ModelBuilder::makeTrack(QStringLiteral("/music/2.mp3"));
        first->setParent(&owner);
        second->setParent(&owner);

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
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 2);

        model.setItems({second});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowOf(first), -1);
        QCOMPARE(model.typeForRow(5), QString());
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
        QCOMPARE(model.albumAt(2), nullptr);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refresh(two);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);

        model.setAlbums({});
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestListModels)
#include "tst_listmodels.moc"
