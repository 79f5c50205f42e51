/*
 * Checks IconUtils against its bundled icon resources: each listed icon must exist in both light
 * and dark variants, five states and two scales at the declared pixel size. It also checks that
 * the variant is chosen by the brightness of a reference colour and that icons built from
 * resources carry several sizes and checked states. Further tests cover tinting and greyscale
 * conversion preserving alpha, actions re-rendering when the application palette changes, and the
 * application icon's sizes. initTestCase fixes the sizes before any test function runs, and the
 * private darkness helper turns renderings into comparable numbers.
 */
#include "ui/iconutils.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QTest>

class TestIconUtils : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so the icon sizes 16 and 24 are set before the data rows
    // below probe folders of those sizes.
    void initTestCase() { IconUtils::setSizes({16, 24}); }

    void everyIconInEveryState_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("name");
        // Names that exist in both size folders appear in both lists, so each yields two rows.
        const QStringList at24{"close",
                               "done",
                               "go-previous",
                               "log-debug",
                               "log-error",
                               "log-fatal",
                               "log-info",
                               "log-warning",
                               "media-playback-pause",
                               "menu",
                               "options",
                               "refresh",
                               "status-alreadyfixed",
                               "status-cannotfix",
                               "status-duplicate",
                               "status-missing",
                               "view-grid",
                               "view-list"};
        const QStringList at16{"close",
                               "ellipsis",
                               "play",
                               "refresh",
                               "search",
                               "status-alreadyfixed",
                               "status-cannotfix",
                               "status-duplicate",
                               "status-missing"};
        // Row names carry the size, so "close" becomes "24 close" and "16 close" and the row names
        // stay distinct.
        for (const QString &name : at24)
            QTest::addRow("24 %s", qPrintable(name)) << 24 << name;
        for (const QString &name : at16)
            QTest::addRow("16 %s", qPrintable(name)) << 16 << name;
    }

    void everyIconInEveryState()
    {
        QFETCH(int, size);
        QFETCH(QString, name);
        IconUtils::appIcon(); // makes the resources reachable
        for (const char *variant : {"light", "dark"}) {
            // The empty state is the plain file, so each row checks 2 variants × 5 states × 2
            // scales = 20 images.
            for (const char *state : {"", "_active", "_selected", "_disabled", "_checked"}) {
                for (const auto &[scale, suffix] :
                     {std::make_pair(1, ".png"), std::make_pair(2, "@2x.png")}) {
                    const QString path =
                        QStringLiteral(":/icons/%1/%2/%3%4%5")
                            .arg(QLatin1String(variant))
                            .arg(size)
                            .arg(name, QLatin1String(state), QLatin1String(suffix));
                    const QImage image(path);
                    // Passing the path as the message makes a failure name the exact missing file.
                    QVERIFY2(!image.isNull(), qPrintable(path));
                    QCOMPARE(image.size(), QSize(size * scale, size * scale));
                }
            }
        }
    }

    void variantByReferenceColour_data()
    {
        QTest::addColumn<QColor>("reference");
        QTest::addColumn<QString>("variant");
        // The rows put the cut between HSV value 128 and 129: 128 and below pick "dark", 129 and
        // above pick "light". Deep blue has value 120 and so falls on the dark side.
        QTest::addRow("black text") << QColor(Qt::black) << "dark";
        QTest::addRow("value 128") << QColor::fromHsv(0, 0, 128) << "dark";
        QTest::addRow("value 129") << QColor::fromHsv(0, 0, 129) << "light";
        QTest::addRow("white text") << QColor(Qt::white) << "light";
        QTest::addRow("deep blue") << QColor(0, 0, 120) << "dark";
    }

    void variantByReferenceColour()
    {
        QFETCH(QColor, reference);
        QFETCH(QString, variant);
        QCOMPARE(IconUtils::variantFor(reference), variant);
    }

    void iconsFromResources()
    {
        const QIcon onLight = IconUtils::fromResources(QStringLiteral("close"), Qt::black);
        const QIcon onDark = IconUtils::fromResources(QStringLiteral("close"), Qt::white);
        QVERIFY(!onLight.isNull());
        QVERIFY(onLight.availableSizes().contains(QSize(16, 16)));
        QVERIFY(onLight.availableSizes().contains(QSize(24, 24)));
        // 48 is required even though only 16 and 24 were passed to setSizes.
        QVERIFY(onLight.availableSizes().contains(QSize(48, 48)));
        // Dark strokes for a light window, light ones for a dark window.
        QVERIFY(darkness(onLight.pixmap(24).toImage()) > darkness(onDark.pixmap(24).toImage()));
        // A checked action shows another picture than an unchecked one.
        QVERIFY(onLight.pixmap(24, QIcon::Normal, QIcon::On).toImage() !=
                onLight.pixmap(24, QIcon::Normal, QIcon::Off).toImage());
        // An unknown name must give a null icon rather than an empty placeholder.
        QVERIFY(IconUtils::fromResources(QStringLiteral("no-such-icon")).isNull());
        // Without a desktop theme the resources serve.
        QVERIFY(!IconUtils::icon(QStringLiteral("go-previous")).isNull());
    }

    void tintKeepsTheShape()
    {
        // Arguments are name, pixel size, reference colour and scale; black picks the dark-stroke
        // variant.
        const QPixmap source = IconUtils::iconPixmap(QStringLiteral("done"), 24, Qt::black, 1.0);
        QVERIFY(!source.isNull());
        // Every pixel must keep its alpha. Only fully opaque pixels must match the tint exactly,
        // because antialiased edges are checked for alpha alone.
        const QImage tinted = IconUtils::tinted(source, QColor(200, 30, 40)).toImage();
        const QImage original = source.toImage();
        int coloured = 0;
        for (int y = 0; y < tinted.height(); ++y) {
            for (int x = 0; x < tinted.width(); ++x) {
                const QColor pixel = tinted.pixelColor(x, y);
                QCOMPARE(pixel.alpha(), original.pixelColor(x, y).alpha());
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel.rgb(), QColor(200, 30, 40).rgb());
                    ++coloured;
                }
            }
        }
        // Requiring more than ten opaque pixels stops a blank pixmap from passing the loop
        // vacuously.
        QVERIFY(coloured > 10);
        QVERIFY(!IconUtils::tintedIcon(QStringLiteral("status-missing"), Qt::red).isNull());
    }

    void grayscaled()
    {
        // One semi-transparent red pixel (alpha 200) and one opaque blue pixel, so both alpha
        // handling and unequal channels are exercised.
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixelColor(0, 0, QColor(255, 0, 0, 200));
        image.setPixelColor(1, 0, QColor(0, 0, 255));
        const QImage grey = IconUtils::grayscaled(image);
        for (int x = 0; x < 2; ++x) {
            const QColor pixel = grey.pixelColor(x, 0);
            QCOMPARE(pixel.red(), pixel.green());
            QCOMPARE(pixel.green(), pixel.blue());
        }
        // Only the first pixel's alpha is compared, since it is the one that is not 255.
        QCOMPARE(grey.pixelColor(0, 0).alpha(), 200);
    }

    void actionsFollowThePalette()
    {
        QAction action;
        IconUtils::setIcon(&action, QStringLiteral("menu"));
        const QImage before = action.icon().pixmap(24).toImage();
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Window, Qt::black);
        QApplication::setPalette(dark);
        // QTRY_VERIFY keeps polling while spinning the event loop, so a palette change delivered
        // through events has time to reach the action's icon.
        QTRY_VERIFY(action.icon().pixmap(24).toImage() != before);
        QVERIFY(darkness(action.icon().pixmap(24).toImage()) < darkness(before));
        // Restoring the palette keeps the dark palette from leaking into later test functions.
        QApplication::setPalette(saved);
    }

    void applicationIcon()
    {
        const QIcon icon = IconUtils::appIcon();
        for (int size : {16, 32, 48, 64, 128, 256})
            QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    }

private:
    // The mean darkness of the opaque pixels, 0 (white) to 255 (black).
    static int darkness(const QImage &image)
    {
        qint64 sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Pixels under half opacity are skipped, so the transparent background and faint
                // edges do not dilute the mean.
                if (pixel.alpha() < 128)
                    continue;
                // qGray is a weighted grey level, so a black stroke adds 255 and a white one adds
                // 0.
                sum += 255 - qGray(pixel.rgb());
                ++count;
            }
        }
        // Returns -1 when no pixel is opaque enough, which compares below any real darkness.
        return count ? int(sum / count) : -1;
    }
};

// QTEST_MAIN builds a QApplication here, which the palette and pixmap tests need.
QTEST_MAIN(TestIconUtils)
#include "tst_iconutils.moc"
