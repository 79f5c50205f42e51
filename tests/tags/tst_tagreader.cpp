#include "model/tags.h"
#include "tags/tagreader.h"

#include <QTest>

class TestTagReader : public QObject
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
};

QTEST_GUILESS_MAIN(TestTagReader)
#include "tst_tagreader.moc"
