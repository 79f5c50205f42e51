#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/fontutils.h"
#include "ui/painterutils.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

// The shared look: fonts, style sheets, the dissolve between views, painting helpers.
class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    void fontSizesInOrder()
    {
        QVERIFY(FontUtils::small().pointSizeF() < QApplication::font().pointSizeF());
        QVERIFY(FontUtils::medium().pointSizeF() > QApplication::font().pointSizeF());
        QVERIFY(FontUtils::big().pointSizeF() > FontUtils::medium().pointSizeF());
        QVERIFY(FontUtils::smallBold().bold() && !FontUtils::small().bold());
        QVERIFY(FontUtils::mediumBold().bold() && FontUtils::bigBold().bold());
        QCOMPARE(FontUtils::bigBold().pointSizeF(), FontUtils::big().pointSizeF());
        QCOMPARE(FontUtils::light(20).pointSize(), 20);
        QCOMPARE(FontUtils::light(20).weight(), int(QFont::Light));
        QCOMPARE(FontUtils::light(0).pointSize(), 1);

        QFont content(QStringLiteral("Serif"), 13);
        FontUtils::setContentFont(content);
        QCOMPARE(FontUtils::getContentFont(), content);
    }

    void styleSheetsApply()
    {
        const QString sheet = Extra::styleSheet();
        // The shared rules and the platform's own.
        QVERIFY(sheet.contains(QStringLiteral("MessageBar")));
        QVERIFY(sheet.contains(QStringLiteral("#f9f7c8")));
        QVERIFY(sheet.contains(QStringLiteral("NavBar")));
        QVERIFY(sheet.contains(QStringLiteral("Linux desktops")));
        Extra::appSetup(qApp);
        QCOMPARE(qApp->styleSheet(), sheet);
        qApp->setStyleSheet(QString());
    }

    void fadeDissolvesAndGoes()
    {
        QLabel before(QStringLiteral("before"));
        before.resize(200, 100);
        QWidget to;
        to.resize(200, 100);
        // Nothing to lay over a widget that does not show.
        Extra::fadeInWidget(&before, &to);
        QVERIFY(to.findChildren<Fader *>().isEmpty());

        to.show();
        QVERIFY(QTest::qWaitForWindowExposed(&to));
        Extra::fadeInWidget(&before, &to);
        const QList<Fader *> faders = to.findChildren<Fader *>();
        QCOMPARE(faders.size(), 1);
        QVERIFY(faders.first()->isVisible());
        QCOMPARE(faders.first()->geometry(), to.rect());
        // Clicks reach the new view at once.
        QVERIFY(faders.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY(to.findChildren<Fader *>().isEmpty());

        Extra::flashInWidget(&to);
        QCOMPARE(to.children().size(), 1);
        QTRY_VERIFY(to.children().isEmpty());
    }

    void secondaryTextFollowsThePalette_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addRow("dark text") << QColor(Qt::black);
        QTest::addRow("light text") << QColor(Qt::white);
    }

    void secondaryTextFollowsThePalette()
    {
        QFETCH(QColor, text);
        QPalette palette;
        palette.setColor(QPalette::WindowText, text);
        const QColor secondary = PainterUtils::secondaryTextColor(palette);
        QCOMPARE(secondary.rgb(), text.rgb());
        QVERIFY(secondary.alphaF() > 0.4 && secondary.alphaF() < 0.8);

        QWidget parent;
        parent.setPalette(palette);
        QLabel label(&parent);
        PainterUtils::setSecondaryText(&label);
        QCOMPARE(label.palette().color(QPalette::WindowText), secondary);
    }

    void centredMessage()
    {
        QImage image(200, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterUtils::centeredMessage(
            painter, QStringLiteral("No Tracks"), image.rect(), Qt::black);
        painter.end();
        // Ink in the middle, none at the edges.
        QRect inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    inked |= QRect(x, y, 1, 1);
        QVERIFY(!inked.isEmpty());
        QVERIFY(qAbs(inked.center().x() - image.width() / 2) <= 3);
        QVERIFY(qAbs(inked.center().y() - image.height() / 2) <= 3);
    }
};

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
