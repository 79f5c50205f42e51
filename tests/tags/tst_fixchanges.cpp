#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "tagfile/taglibutils.h"
#include "tags/fixchanges.h"

#include <QTest>

class TestFixChanges : public QObject
{
    Q_OBJECT

private slots:
    void buildStrings_data()
    {
        QTest::addColumn<int>("trackNumber");
        QTest::addColumn<int>("trackCount");
        QTest::addColumn<int>("diskNumber");
        QTest::addColumn<int>("diskCount");
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("disk");

        QTest::addRow("no counts") << 3 << 0 << 1 << 0 << "3"
                                   << "1";
        QTest::addRow("a track count of one is written") << 3 << 1 << 1 << 1 << "3/1"
                                                         << "1/1";
        // Read back as written, so a save proposing disk 1 of 1 checks out.
        QTest::addRow("a disk count of one is written too") << 3 << 12 << 1 << 1 << "3/12"
                                                            << "1/1";
        QTest::addRow("two disks") << 3 << 12 << 1 << 2 << "3/12"
                                   << "1/2";
        // Nothing to write: the file keeps what it has.
        QTest::addRow("no numbers") << 0 << 12 << 0 << 2 << ""
                                    << "";
    }

    // The numbers come from the fix's tags, so a user's override wins.
    void buildStrings()
    {
        QFETCH(int, trackNumber);
        QFETCH(int, trackCount);
        QFETCH(int, diskNumber);
        QFETCH(int, diskCount);
        QFETCH(QString, track);
        QFETCH(QString, disk);

        Track owner;
        owner.setTags(new Tags);
        Fix fix(&owner);
        fix.getTag(QLatin1String(Tags::TRACK_NUMBER))->setCustomValue(trackNumber);
        fix.getTag(QLatin1String(Tags::TRACK_COUNT))->setCustomValue(trackCount);
        fix.getTag(QLatin1String(Tags::DISK_NUMBER))->setCustomValue(diskNumber);
        fix.getTag(QLatin1String(Tags::DISK_COUNT))->setCustomValue(diskCount);
        QCOMPARE(TagLibUtils::buildTrackString(FixChanges::of(&fix)), track);
        QCOMPARE(TagLibUtils::buildDiskString(FixChanges::of(&fix)), disk);
    }

    // Where the numbering is written, a number the fix has no value for
    // comes out as the file had it.
    void buildStringsKeepWhatTheFixLacks()
    {
        Track owner;
        auto *old = new Tags;
        old->trackNumber = 5;
        old->setTrackCount(12);
        old->diskNumber = 2;
        old->setDiskCount(3);
        owner.setTags(old);

        Fix fix(&owner);
        fix.trackNumber = 7;
        // A fix proposes disk 1 unless told otherwise; this one has no opinion.
        fix.diskNumber = 0;
        QCOMPARE(TagLibUtils::buildTrackString(FixChanges::of(&fix)), QStringLiteral("7/12"));
        QCOMPARE(TagLibUtils::buildDiskString(FixChanges::of(&fix)), QStringLiteral("2/3"));
    }
};

QTEST_GUILESS_MAIN(TestFixChanges)
#include "tst_fixchanges.moc"
