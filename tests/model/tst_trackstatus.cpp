#include "model/contrast.h"
#include "model/trackstatus.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TestTrackStatus : public QObject
{
    Q_OBJECT

private slots:
    // Views filter on several statuses at once by or-ing their codes, so each
    // code is a bit of its own; positions follow the codes.
    void codesAreDistinctBits()
    {
        QCOMPARE(TrackStatus::size(), TrackStatus::map().size());
        quint32 seen = 0;
        quint32 previous = 0;
        for (int i = 0; i < TrackStatus::size(); ++i) {
            const TrackStatus *status = TrackStatus::at(i);
            const quint32 code = status->code;
            QVERIFY2(code != 0 && (code & (code - 1)) == 0, qPrintable(status->key));
            QVERIFY2(!(seen & code), qPrintable(status->key));
            QVERIFY(code > previous);
            seen |= code;
            previous = code;
            QCOMPARE(TrackStatus::forCode(code), status);
        }
        // A new track starts out first, a removed duplicate is the end of the road.
        QCOMPARE(TrackStatus::at(0)->code, TrackStatus::Unknown);
        QCOMPARE(TrackStatus::at(TrackStatus::size() - 1)->code, TrackStatus::Removed);
    }

    // Keys name the status icons and identify a status wherever it is stored,
    // so each maps back to one code; labels tell the statuses apart on screen.
    void keysAndLabelsIdentifyTheirCode()
    {
        QHash<QString, quint32> codeForKey;
        QSet<QString> labels;
        const QRegularExpression iconName(QStringLiteral("^[a-z]+$"));
        for (const TrackStatus *status : TrackStatus::map()) {
            QVERIFY2(iconName.match(status->key).hasMatch(), qPrintable(status->key));
            QVERIFY2(!codeForKey.contains(status->key), qPrintable(status->key));
            codeForKey.insert(status->key, status->code);
            QVERIFY2(!status->label.isEmpty() && !labels.contains(status->label),
                     qPrintable(status->key));
            labels.insert(status->label);
            QVERIFY2(status->color.isValid(), qPrintable(status->key));
        }
        for (auto it = codeForKey.cbegin(); it != codeForKey.cend(); ++it)
            QCOMPARE(TrackStatus::forCode(it.value())->key, it.key());
    }

    // A status colour fills icons, swatches and slices of the ring on the
    // window's base, light or dark; the unknown status leaves its slice of the ring empty.
    void colourReadsOnLightAndDark_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addRow("light base") << QColor(0xff, 0xff, 0xff);
        QTest::addRow("window grey") << QColor(0xef, 0xef, 0xef);
        QTest::addRow("dark base") << QColor(0x2b, 0x2b, 0x2b);
        QTest::addRow("darker base") << QColor(0x1f, 0x1f, 0x22);
    }

    void colourReadsOnLightAndDark()
    {
        QFETCH(QColor, base);
        for (const TrackStatus *status : TrackStatus::map()) {
            if (status->code == TrackStatus::Unknown) {
                QCOMPARE(status->color.alpha(), 0);
                continue;
            }
            const qreal ratio = Contrast::ratio(status->color, base);
            QVERIFY2(ratio >= Contrast::graphics,
                     qPrintable(status->key + QStringLiteral(": ") + QString::number(ratio)));
        }
    }

    // Told apart at a glance: no two statuses share a colour, and none is a
    // raw screen primary (pure red, green, blue, cyan, yellow...).
    void coloursAreDistinctAndMuted()
    {
        QVector<const TrackStatus *> seen;
        for (const TrackStatus *status : TrackStatus::map()) {
            if (status->code == TrackStatus::Unknown)
                continue;
            const QColor c = status->color;
            const auto pure = [](int channel) {
                return channel == 0 || channel == 255;
            };
            QVERIFY2(!(pure(c.red()) && pure(c.green()) && pure(c.blue())),
                     qPrintable(status->key));
            for (const TrackStatus *other : qAsConst(seen)) {
                const QColor o = other->color;
                const int distance = qAbs(c.red() - o.red()) + qAbs(c.green() - o.green()) +
                                     qAbs(c.blue() - o.blue());
                QVERIFY2(distance >= 55, qPrintable(status->key + QLatin1Char('/') + other->key));
            }
            seen.append(status);
        }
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
