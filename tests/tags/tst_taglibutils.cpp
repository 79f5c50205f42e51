#include "base/option.h"
#include "model/album.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "tagfile/taglibutils.h"
#include "tags/fixchanges.h"
#include "tags/tagreader.h"

#include <QTest>

class TestTagLibUtils : public QObject
{
    Q_OBJECT

private slots:
    void parseTrackString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("count");

        // The record starts at track 0 of 0.
        QTest::addRow("number and count") << "5/12" << 5 << 12;
        QTest::addRow("number only") << "5" << 5 << 0;
        QTest::addRow("count only") << "/12" << 0 << 12;
        QTest::addRow("zeros change nothing") << "0/0" << 0 << 0;
        QTest::addRow("not a number") << "five" << 0 << 0;
        QTest::addRow("spaces around the numbers") << " 5 / 12 " << 5 << 12;
        QTest::addRow("leading zeros") << "05/09" << 5 << 9;
    }

    void parseTrackString()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(int, count);

        Tags tags;
        TagReader::parseTrackString(text, &tags);
        QCOMPARE(tags.trackNumber, number);
        QCOMPARE(tags.getTrackCount(), count);
    }

    void parseDiskString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("count");

        // The record starts at disk 1 of 1; its count is set to 0 first so
        // that the bare number visibly makes it 1.
        QTest::addRow("number and count") << "2/3" << 2 << 3;
        // A file that names no count has none: "1 of 1" is for a fix to propose.
        QTest::addRow("a bare number has no count") << "2" << 2 << 0;
        QTest::addRow("count only") << "/3" << 1 << 3;
        QTest::addRow("zeros change nothing") << "0/0" << 1 << 0;
    }

    void parseDiskString()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(int, count);

        Tags tags;
        tags.setDiskCount(0);
        TagReader::parseDiskString(text, &tags);
        QCOMPARE(tags.diskNumber, number);
        QCOMPARE(tags.getDiskCount(), count);
    }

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

    void textConversions_data()
    {
        QTest::addColumn<QString>("text");

        QTest::addRow("ascii") << "Abbey Road";
        QTest::addRow("accents") << QStringLiteral("Björk – Homogénic");
        QTest::addRow("outside the basic plane") << QStringLiteral("🎵 Song 𝄞");
        QTest::addRow("cjk") << QStringLiteral("東京事変");
    }

    void textConversions()
    {
        QFETCH(QString, text);
        QCOMPARE(TagLibUtils::qString(TagLibUtils::tlString(text)), text);
    }

    void emptyTextIsNull()
    {
        QVERIFY(TagLibUtils::qString(TagLib::String()).isNull());
        QVERIFY(TagLibUtils::tlString(QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTagLibUtils)
#include "tst_taglibutils.moc"
