#include "model/contrast.h"

#include <QTest>

// The measure of how well text and icons read, against figures worked out by
// hand from the WCAG definition.
class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<qreal>("expected");
        QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::addRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::addRow("same colour") << QColor(0x3d, 0x8e, 0xe8) << QColor(0x3d, 0x8e, 0xe8) << 1.0;
        // The lightest grey that still passes for text on white.
        QTest::addRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::addRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        QTest::addRow("pure red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.0;
        QTest::addRow("pure green on black") << QColor(Qt::green) << QColor(Qt::black) << 15.3;
        // Half-transparent black over white shows as mid grey.
        QTest::addRow("translucent black on white")
            << QColor::fromRgbF(0, 0, 0, 0.5) << QColor(Qt::white) << 3.98;
        QTest::addRow("invisible text") << QColor(0, 0, 0, 0) << QColor(Qt::white) << 1.0;
    }

    void ratio()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(qreal, expected);
        QVERIFY2(qAbs(Contrast::ratio(foreground, background) - expected) < 0.02,
                 qPrintable(QString::number(Contrast::ratio(foreground, background))));
    }

    void luminanceEnds()
    {
        QCOMPARE(Contrast::luminance(Qt::black), 0.0);
        QCOMPARE(Contrast::luminance(Qt::white), 1.0);
        // Green weighs most, blue least.
        QVERIFY(Contrast::luminance(Qt::green) > Contrast::luminance(Qt::red));
        QVERIFY(Contrast::luminance(Qt::red) > Contrast::luminance(Qt::blue));
    }
};

QTEST_GUILESS_MAIN(TestContrast)
#include "tst_contrast.moc"
