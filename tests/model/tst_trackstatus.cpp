#include "model/trackstatus.h"

#include <QTest>

class TestTrackStatus : public QObject
{
    Q_OBJECT

private slots:
    void table()
    {
        QCOMPARE(TrackStatus::size(), 14);
        quint32 expected = 1;
        for (int i = 0; i < TrackStatus::size(); ++i, expected <<= 1) {
            const TrackStatus *status = TrackStatus::at(i);
            QCOMPARE(static_cast<quint32>(status->code), expected);
            QCOMPARE(TrackStatus::forCode(expected), status);
        }
        QCOMPARE(TrackStatus::at(0)->key, QStringLiteral("unknown"));
        QCOMPARE(TrackStatus::at(TrackStatus::size() - 1)->key, QStringLiteral("removed"));
        QCOMPARE(TrackStatus::forCode(TrackStatus::ReadyToFix)->label,
                 QStringLiteral("Ready to Fix"));
        QCOMPARE(TrackStatus::forCode(TrackStatus::DontFix)->label, QStringLiteral("Don't Fix"));
        QCOMPARE(TrackStatus::forCode(TrackStatus::Duplicate)->color, QColor(255, 102, 0));
        QCOMPARE(TrackStatus::forCode(TrackStatus::Unknown)->color.alpha(), 0);
    }

    void notACode_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addRow("zero") << 0u;
        QTest::addRow("two bits") << 3u;
        QTest::addRow("past the table") << 16384u;
    }

    void notACode()
    {
        QFETCH(quint32, code);
        QVERIFY(!TrackStatus::forCode(code));
    }

    void addTrackStatusReplaces()
    {
        QMap<TrackStatus::Code, TrackStatus *> map = TrackStatus::initMap();
        TrackStatus::addTrackStatus(map, TrackStatus::Fixed, "done", "Done", Qt::black);
        QCOMPARE(map.size(), 14);
        QCOMPARE(map.value(TrackStatus::Fixed)->key, QStringLiteral("done"));
        qDeleteAll(map);
    }
};

QTEST_GUILESS_MAIN(TestTrackStatus)
#include "tst_trackstatus.moc"
