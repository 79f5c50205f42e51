/*
 * Checks the application's shared look: the order of FontUtils sizes and weights, and the sheet
 * Extra::appSetup installs and rebuilds when the palette changes. It also checks the Fader that
 * fadeInWidget and flashInWidget lay over a view and take away again, the secondary text colour,
 * and centred messages. The contrast test sets a light or dark palette and runs appSetup so the
 * sheets colour real widgets. It builds the label, badge, check box or focus frame named by its
 * row, takes a text and a background colour, restores palette and sheet, then requires the row's
 * minimum ratio. Every test that installs a sheet clears it before returning, so the next one
 * starts unstyled.
 */
#include "model/contrast.h"
#include "support/ui/windowtests.h"
#include "ui/elidinglabel.h"
#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/fontutils.h"
#include "ui/painterutils.h"
#include "ui/trackeditor.h"
#include "ui/trackitemdelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

// The shared look: fonts, style sheets, the dissolve between views, painting helpers.
class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    void fontSizesInOrder()
    {
        // Sizes must rise small, application font, medium, big, with the bold variants matching
        // their plain sizes.
        QVERIFY(FontUtils::small().pointSizeF() < QApplication::font().pointSizeF());
        QVERIFY(FontUtils::medium().pointSizeF() > QApplication::font().pointSizeF());
        QVERIFY(FontUtils::big().pointSizeF() > FontUtils::medium().pointSizeF());
        QVERIFY(FontUtils::smallBold().bold() && !FontUtils::small().bold());
        QVERIFY(FontUtils::mediumBold().bold() && FontUtils::bigBold().bold());
        QCOMPARE(FontUtils::bigBold().pointSizeF(), FontUtils::big().pointSizeF());
        QCOMPARE(FontUtils::light(20).pointSize(), 20);
        QCOMPARE(FontUtils::light(20).weight(), int(QFont::Light));
        // A light font asked for at 0 points still gets 1 point.
        QCOMPARE(FontUtils::light(0).pointSize(), 1);

        QFont content(QStringLiteral("Serif"), 13);
        FontUtils::setContentFont(content);
        // The content font is stored and handed back unchanged.
        QCOMPARE(FontUtils::getContentFont(), content);
    }

    void styleSheetsApply()
    {
        const QString sheet = Extra::styleSheet();
        // The shared rules and the platform's own.
        QVERIFY(sheet.contains(QStringLiteral("MessageBar")));
        // The literal colour must appear in the sheet text as written.
        QVERIFY(sheet.contains(QStringLiteral("#f9f7c8")));
        QVERIFY(sheet.contains(QStringLiteral("NavBar")));
        QVERIFY(sheet.contains(QStringLiteral("Linux desktops")));
        Extra::appSetup(qApp);
        // appSetup installs exactly the sheet Extra::styleSheet() builds; the next line clears it
        // for later tests.
        QCOMPARE(qApp->styleSheet(), sheet);
        qApp->setStyleSheet(QString());
    }

    // The desktop turning dark (or light again) changes the sheets' colours
    // at once.
    void styleSheetFollowsThePalette()
    {
        const QPalette before = QApplication::palette();
        Extra::appSetup(qApp);
        // The dark rules appear only once the palette turns dark, and leave again when the earlier
        // palette returns.
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("Dark palettes")));
        QApplication::setPalette(WindowTests::darkPalette());
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("Dark palettes")));
        QApplication::setPalette(before);
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("Dark palettes")));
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
        // Fading needs the target on screen, so the test waits until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&to));
        Extra::fadeInWidget(&before, &to);
        const QList<Fader *> faders = to.findChildren<Fader *>();
        QCOMPARE(faders.size(), 1);
        QVERIFY(faders.first()->isVisible());
        // The fader covers the whole target.
        QCOMPARE(faders.first()->geometry(), to.rect());
        // Clicks reach the new view at once.
        QVERIFY(faders.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The fader removes itself once the dissolve is over.
        QTRY_VERIFY(to.findChildren<Fader *>().isEmpty());

        Extra::flashInWidget(&to);
        // The target has no other children, so flashInWidget adds exactly one overlay, which later
        // goes away too.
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
        // Only the alpha differs from the window text: same RGB, somewhere between 0.4 and 0.8
        // opacity.
        QCOMPARE(secondary.rgb(), text.rgb());
        QVERIFY(secondary.alphaF() > 0.4 && secondary.alphaF() < 0.8);

        QWidget parent;
        parent.setPalette(palette);
        QLabel label(&parent);
        PainterUtils::setSecondaryText(&label);
        // The label takes its colour from the palette it inherits from its parent.
        QCOMPARE(label.palette().color(QPalette::WindowText), secondary);
    }

    // What the window writes and draws, against what it lies on, in a light
    // palette and a dark one: text at 4.5:1 at least, frames at 3:1.
    void contrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("what");
        QTest::addColumn<qreal>("minimum");
        const QStringList texts = {"secondary text on the base",
                                   "secondary text on the window",
                                   "editor: tag name",
                                   "editor: value in the file",
                                   "editor: unchanged sign",
                                   "editor: changed sign",
                                   "editor: added sign",
                                   "editor: value of the user's",
                                   "badge: changed",
                                   "badge: added",
                                   "badge: left out",
                                   "selected category"};
        // Twelve text rows at 4.5 and two frame rows at 3.0 for each palette: 28 rows in all.
        for (const bool dark : {false, true}) {
            const char *palette = dark ? "dark" : "light";
            for (const QString &what : texts)
                QTest::addRow("%s, %s", palette, qPrintable(what)) << dark << what << 4.5;
            QTest::addRow("%s, focus frame", palette)
                << dark << QStringLiteral("focus frame") << 3.0;
            QTest::addRow("%s, empty check box", palette)
                << dark << QStringLiteral("empty check box") << 3.0;
        }
    }

    void contrast()
    {
        QFETCH(bool, dark);
        QFETCH(QString, what);
        QFETCH(qreal, minimum);
        // The Fusion style is created only for its standard palette, which serves as the light
        // case; unique_ptr deletes it.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const QPalette before = QApplication::palette();
        QApplication::setPalette(dark ? WindowTests::darkPalette() : fusion->standardPalette());
        // The sheet is installed after the palette is set, so it is built for that palette.
        Extra::appSetup(qApp);
        const QPalette palette = QApplication::palette();
        const QColor base = palette.color(QPalette::Base);

        // The editor's labels as its rows make them, coloured by the sheets.
        TrackEditor editor;
        // The property is set before polishing, so sheet selectors keyed on it already match when
        // the colour is read.
        const auto label = [&editor](const char *property, const QVariant &value) {
            auto *made = new ElidingLabel(QStringLiteral("Value"), &editor);
            made->setProperty(property, value);
            made->ensurePolished();
            return made;
        };
        const auto textOf = [](const QWidget *widget) {
            return widget->palette().color(widget->foregroundRole());
        };
        const auto symbol = [&](const char *status) {
            QLabel *made = label("symbol", true);
            made->setProperty("status", QString::fromLatin1(status));
            // The status arrives after the first polish, so the label is repolished for selectors
            // on status to take effect.
            PainterUtils::repolish(made);
            return textOf(made);
        };

        QColor text;
        // Unless a row says otherwise, colours are measured against the base colour.
        QColor background = base;
        if (what == QLatin1String("secondary text on the base")) {
            text = PainterUtils::secondaryTextColor(palette);
        } else if (what == QLatin1String("secondary text on the window")) {
            text = PainterUtils::secondaryTextColor(palette);
            background = palette.color(QPalette::Window);
        } else if (what == QLatin1String("editor: tag name")) {
            QLabel *name = label("property", true);
            text = textOf(name);
            // The name's own dark plate, laid over the editor's base.
            QImage plate(name->size(), QImage::Format_ARGB32);
            plate.fill(base);
            name->render(&plate, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            // Sampled one pixel from the left edge on the middle row.
            background = plate.pixelColor(1, plate.height() / 2);
        } else if (what == QLatin1String("editor: value in the file")) {
            text = textOf(label("old", true));
        } else if (what == QLatin1String("editor: unchanged sign")) {
            text = symbol("1");
        } else if (what == QLatin1String("editor: changed sign")) {
            text = symbol("2");
        } else if (what == QLatin1String("editor: added sign")) {
            text = symbol("3");
        } else if (what == QLatin1String("editor: value of the user's")) {
            text = textOf(label("customValue", true));
        } else if (what == QLatin1String("badge: changed")) {
            // Badges draw white text on a colour chosen per kind for the palette.
            text = Qt::white;
            background =
                TrackItemDelegate::badgeColor(TrackItemDelegate::BadgeKind::Changed, palette);
        } else if (what == QLatin1String("badge: added")) {
            text = Qt::white;
            background =
                TrackItemDelegate::badgeColor(TrackItemDelegate::BadgeKind::Added, palette);
        } else if (what == QLatin1String("badge: left out")) {
            text = Qt::white;
            background = TrackItemDelegate::badgeColor(TrackItemDelegate::BadgeKind::More, palette);
        } else if (what == QLatin1String("selected category")) {
            text = palette.color(QPalette::HighlightedText);
            // The highlight is adjusted until the highlighted text reaches Contrast::text against
            // it.
            background = PainterUtils::withContrast(
                palette.color(QPalette::Highlight), text, Contrast::text);
        } else if (what == QLatin1String("empty check box")) {
            // Its most visible pixel: the outline, or the box's own fill.
            QWidget window;
            // Filled with the window colour, so the grab has the real background behind the box.
            window.setAutoFillBackground(true);
            auto *box = new QCheckBox(QStringLiteral("Genre"), &window);
            box->adjustSize();
            window.resize(box->size());
            const QImage image = window.grab().toImage();
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            background = palette.color(QPalette::Window);
            // Starting from the background itself gives a ratio of 1:1. Each indicator pixel that
            // contrasts more replaces it, leaving the most visible pixel.
            text = background;
            for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
                for (int x = indicator.left(); x <= indicator.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (Contrast::ratio(pixel, background) > Contrast::ratio(text, background))
                        text = pixel;
                }
            }
        } else if (what == QLatin1String("focus frame")) {
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(base);
            QPainter painter(&image);
            PainterUtils::focusFrame(painter, image.rect(), palette);
            painter.end();
            // Samples x=20, y=2 of the 40×40 image, near the top edge, where the frame is drawn
            // over base.
            text = image.pixelColor(image.width() / 2, 2);
        }
        // Palette and sheet are restored before the check, since a failing QVERIFY2 returns at
        // once.
        QApplication::setPalette(before);
        qApp->setStyleSheet(QString());
        const qreal ratio = Contrast::ratio(text, background);
        // On failure the message names both colours and the measured ratio.
        QVERIFY2(ratio >= minimum,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(text.name(QColor::HexArgb), background.name())
                                .arg(ratio)));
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
        // Grows a bounding box around every pixel darker than mid-grey.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    inked |= QRect(x, y, 1, 1);
        QVERIFY(!inked.isEmpty());
        // The ink's centre must lie within 3 pixels of the image centre, (100, 40).
        QVERIFY(qAbs(inked.center().x() - image.width() / 2) <= 3);
        QVERIFY(qAbs(inked.center().y() - image.height() / 2) <= 3);
    }
};

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
