// Draws the interface icons and the application icon into resources/. The
// PNGs are committed; run this only to change the drawings:
//   cmake --build build --target sorvanel-icongen && build/tools/sorvanel-icongen resources
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Every drawing works on a 24 by 24 grid; the painter scales it.
using Drawing = std::function<void(QPainter &, const QColor &)>;

// Builds the stroke pen used by most drawings. Round caps and joins keep line ends and path
// corners soft when they are scaled to 16 or 24 pixels. The width is in grid units, so the default
// 2.0 becomes about 1.33 px at 16 px and 2.67 px at 32 px.
QPen strokePen(const QColor &color, qreal width = 2.0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Ring of radius 8.5 centred on the grid. The 2-unit stroke reaches 9.5 from the centre, which
// leaves a margin of 2.5 on each side. It leaves the stroke pen set, and several drawings rely on
// that for the lines they draw next.
void circle(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
}

// Filled disc with no outline. It leaves the pen as Qt::NoPen, so a caller that strokes afterwards
// has to set its pen again.
void dot(QPainter &p, const QColor &c, QPointF at, qreal r = 1.4)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
}

// Two diagonals, inset from every edge of the grid by the same amount. An inset of 6 spans 6..18;
// an inset of 8.5 spans 8.5..15.5, which is small enough to sit inside circle().
void cross(QPainter &p, const QColor &c, qreal inset)
{
    p.setPen(strokePen(c));
    p.drawLine(QPointF(inset, inset), QPointF(24 - inset, 24 - inset));
    p.drawLine(QPointF(24 - inset, inset), QPointF(inset, 24 - inset));
}

// Tick around the grid centre, sized by scale. At 1.1 its points are (5.4, 12.55), (9.8, 16.95)
// and (19.15, 6.5). At 0.65 they are (8.1, 12.33), (10.7, 14.93) and (16.23, 8.75), which fits
// inside the radius 8.5 ring.
void check(QPainter &p, const QColor &c, qreal scale)
{
    QPainterPath path;
    path.moveTo(12 - 6 * scale, 12 + 0.5 * scale);
    path.lineTo(12 - 2 * scale, 12 + 4.5 * scale);
    path.lineTo(12 + 6.5 * scale, 12 - 5 * scale);
    p.setPen(strokePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Vertical bar from top to bottom, with a dot 3.5 below the bar's end. With 7 and 12.5 the dot
// lands at y 16; with 9 and 13 it lands at 16.5.
void exclamation(QPainter &p, const QColor &c, qreal top, qreal bottom)
{
    p.setPen(strokePen(c));
    p.drawLine(QPointF(12, top), QPointF(12, bottom));
    dot(p, c, QPointF(12, bottom + 3.5));
}

void refreshArrow(QPainter &p, const QColor &c)
{
    p.setPen(strokePen(c));
    p.setBrush(Qt::NoBrush);
    const QRectF box(4, 4, 16, 16);
    // Qt gives arc angles in sixteenths of a degree, counter-clockwise from 3 o'clock. The arc
    // runs from 60° through 290°, ending at 350°, and leaves a 70° gap at the top right.
    p.drawArc(box, 60 * 16, 290 * 16);
    // The head at the arc's start, pointing along it.
    const qreal a = qDegreesToRadians(60.0);
    // Point at 60° on the radius-8 arc. The y term is subtracted because screen y grows downward
    // while Qt arc angles grow counter-clockwise. This gives about (16, 5.07), so the head's ends
    // fall near (11.5, 3.57) and (15.5, 9.57).
    const QPointF tip(12 + 8 * qCos(a), 12 - 8 * qSin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(-4.5, -1.5));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(-0.5, 4.5));
    p.drawPath(head);
}

// Maps each icon name to its drawing on the 24-unit grid. The static local is built on first call
// and reused by every later lookup. Each name in names24 and names16 must be a key here. value()
// returns an empty Drawing for an unknown name, and calling an empty std::function throws.
const QMap<QString, Drawing> &drawings()
{
    static const QMap<QString, Drawing> map{
        {QStringLiteral("close"),
         [](QPainter &p, const QColor &c) {
             cross(p, c, 6);
         }},
        {QStringLiteral("done"),
         [](QPainter &p, const QColor &c) {
             check(p, c, 1.1);
         }},
        {QStringLiteral("go-previous"),
         [](QPainter &p, const QColor &c) {
             QPainterPath path;
             path.moveTo(14.5, 5.5);
             path.lineTo(8, 12);
             path.lineTo(14.5, 18.5);
             p.setPen(strokePen(c, 2.2));
             p.drawPath(path);
         }},
        {QStringLiteral("log-debug"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(8, 8, 8, 11), 4, 4);
             p.drawLine(QPointF(9.5, 6), QPointF(11, 8));
             p.drawLine(QPointF(14.5, 6), QPointF(13, 8));
             for (qreal y : {11.0, 14.5, 18.0}) {
                 p.drawLine(QPointF(4.5, y - 1), QPointF(8, y));
                 p.drawLine(QPointF(19.5, y - 1), QPointF(16, y));
             }
         }},
        {QStringLiteral("log-error"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             cross(p, c, 8.5);
         }},
        {QStringLiteral("log-fatal"),
         [](QPainter &p, const QColor &c) {
             // Vertices at 22.5° plus multiples of 45° on radius 9. This puts flat edges at the
             // top, bottom and sides rather than points.
             QPolygonF octagon;
             for (int i = 0; i < 8; ++i) {
                 const qreal a = qDegreesToRadians(22.5 + 45.0 * i);
                 octagon << QPointF(12 + 9 * qCos(a), 12 + 9 * qSin(a));
             }
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             p.drawPolygon(octagon);
             exclamation(p, c, 7, 12.5);
         }},
        {QStringLiteral("log-info"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             p.setPen(strokePen(c));
             p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
             dot(p, c, QPointF(12, 7.8));
         }},
        {QStringLiteral("log-warning"),
         [](QPainter &p, const QColor &c) {
             QPolygonF triangle(
                 QVector<QPointF>{QPointF(12, 3.5), QPointF(21, 19.5), QPointF(3, 19.5)});
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             p.drawPolygon(triangle);
             exclamation(p, c, 9, 13);
         }},
        {QStringLiteral("media-playback-pause"),
         [](QPainter &p, const QColor &c) {
             // Filled bars with no outline, so their 4-unit width is the visible width.
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
             p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
         }},
        {QStringLiteral("menu"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c));
             for (qreal y : {6.5, 12.0, 17.5})
                 p.drawLine(QPointF(4.5, y), QPointF(19.5, y));
         }},
        {QStringLiteral("options"),
         [](QPainter &p, const QColor &c) {
             // Three sliders.
             p.setPen(strokePen(c));
             // Knob x positions for the three rows, paired by index with rows[]. The brush is set
             // for the knobs, so each knob is filled and also outlined by the stroke pen.
             const qreal knobs[] = {15, 8, 13};
             const qreal rows[] = {6, 12, 18};
             for (int i = 0; i < 3; ++i) {
                 p.drawLine(QPointF(4, rows[i]), QPointF(20, rows[i]));
                 p.setBrush(c);
                 p.drawEllipse(QPointF(knobs[i], rows[i]), 2.2, 2.2);
             }
         }},
        {QStringLiteral("refresh"), refreshArrow},
        {QStringLiteral("status-alreadyfixed"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             check(p, c, 0.65);
         }},
        {QStringLiteral("status-cannotfix"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             // This stroke relies on the pen left set by circle().
             p.drawLine(QPointF(6, 18), QPointF(18, 6));
         }},
        {QStringLiteral("status-duplicate"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(4, 4, 11, 11), 2, 2);
             p.drawRoundedRect(QRectF(9, 9, 11, 11), 2, 2);
         }},
        {QStringLiteral("status-missing"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             QPainterPath hook;
             hook.moveTo(9.5, 9.8);
             hook.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.8);
             hook.cubicTo(14.5, 12, 12, 12, 12, 14);
             p.setPen(strokePen(c, 1.8));
             p.drawPath(hook);
             dot(p, c, QPointF(12, 17), 1.2);
         }},
        {QStringLiteral("object-select"),
         [](QPainter &p, const QColor &c) {
             check(p, c, 1.1);
         }},
        {QStringLiteral("status-readytofix"),
         [](QPainter &p, const QColor &c) {
             // A pen: the tags are about to be written.
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             QPainterPath pen;
             pen.moveTo(5, 19);
             pen.lineTo(6, 15);
             pen.lineTo(16, 5);
             pen.lineTo(19, 8);
             pen.lineTo(9, 18);
             pen.closeSubpath();
             p.drawPath(pen);
             p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
         }},
        {QStringLiteral("status-dontfix"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             // Like status-cannotfix, this stroke uses the pen left set by circle().
             p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
         }},
        {QStringLiteral("status-fixed"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             // The mark must contrast with the filled disc. A dark tone like 0x3c3c3c (lightness
             // about 0.24) gets a white tick. The light tones and the all-white _selected colour
             // get a 0x202020 tick.
             QColor mark = c.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(0x20, 0x20, 0x20);
             check(p, mark, 0.65);
         }},
        {QStringLiteral("status-errorfixing"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             exclamation(p, c, 7, 12.5);
         }},
        {QStringLiteral("status-dontremove"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(4, 4, 11, 11), 2, 2);
             p.drawLine(QPointF(11, 17), QPointF(14, 20));
             p.drawLine(QPointF(14, 20), QPointF(20, 12));
         }},
        {QStringLiteral("status-removed"),
         [](QPainter &p, const QColor &c) {
             // A bin.
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(5, 7), QPointF(19, 7));
             p.drawLine(QPointF(10, 7), QPointF(10.5, 4.5));
             p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
             p.drawLine(QPointF(13.5, 4.5), QPointF(14, 7));
             QPainterPath bin;
             bin.moveTo(7, 7);
             bin.lineTo(8, 20);
             bin.lineTo(16, 20);
             bin.lineTo(17, 7);
             p.drawPath(bin);
         }},
        {QStringLiteral("status-unsure"),
         [](QPainter &p, const QColor &c) {
             circle(p, c);
             for (qreal x : {8.0, 12.0, 16.0})
                 dot(p, c, QPointF(x, 12), 1.3);
         }},
        {QStringLiteral("view-grid"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c));
             p.setBrush(Qt::NoBrush);
             for (qreal x : {4.5, 13.5})
                 for (qreal y : {4.5, 13.5})
                     p.drawRoundedRect(QRectF(x, y, 6, 6), 1, 1);
         }},
        {QStringLiteral("view-list"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c));
             for (qreal y : {6.5, 12.0, 17.5}) {
                 // dot() sets the pen to Qt::NoPen, so the stroke pen is set again on each pass
                 // before drawing the line.
                 dot(p, c, QPointF(5, y));
                 p.setPen(strokePen(c));
                 p.drawLine(QPointF(9, y), QPointF(20, y));
             }
         }},
        {QStringLiteral("ellipsis"),
         [](QPainter &p, const QColor &c) {
             for (qreal x : {6.0, 12.0, 18.0})
                 dot(p, c, QPointF(x, 12), 2.0);
         }},
        {QStringLiteral("play"),
         [](QPainter &p, const QColor &c) {
             QPolygonF triangle(QVector<QPointF>{QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)});
             p.setPen(strokePen(c, 1.5));
             p.setBrush(c);
             p.drawPolygon(triangle);
         }},
        {QStringLiteral("search"),
         [](QPainter &p, const QColor &c) {
             p.setPen(strokePen(c, 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
             p.drawLine(QPointF(14.2, 14.2), QPointF(19.5, 19.5));
         }},
    };
    return map;
}

// Icons produced at 24 px. Every name must be a key of drawings(), and each one yields five states
// times two densities per variant folder.
const QStringList names24{"close",
                          "done",
                          "go-previous",
                          "log-debug",
                          "log-error",
                          "log-fatal",
                          "log-info",
                          "log-warning",
                          "media-playback-pause",
                          "menu",
                          "object-select",
                          "options",
                          "refresh",
                          "status-alreadyfixed",
                          "status-cannotfix",
                          "status-dontfix",
                          "status-dontremove",
                          "status-duplicate",
                          "status-errorfixing",
                          "status-fixed",
                          "status-missing",
                          "status-readytofix",
                          "status-removed",
                          "status-unsure",
                          "view-grid",
                          "view-list"};
// Icons produced at 16 px, a different subset from names24. "refresh", "close" and the status
// icons appear in both lists.
const QStringList names16{"close",
                          "ellipsis",
                          "play",
                          "refresh",
                          "search",
                          "status-alreadyfixed",
                          "status-cannotfix",
                          "status-dontfix",
                          "status-dontremove",
                          "status-duplicate",
                          "status-errorfixing",
                          "status-fixed",
                          "status-missing",
                          "status-readytofix",
                          "status-removed",
                          "status-unsure"};

// One appearance of an icon: the file name suffix and the colour used in each variant folder.
struct State
{
    const char *suffix;
    QColor dark;  // for light backgrounds
    QColor light; // for dark backgrounds
};

// Five states per icon, written as name, name_active, name_selected, name_disabled and
// name_checked. The _disabled colours differ from the plain ones only by their alpha.
const State states[] = {
    {"", QColor(0x3c, 0x3c, 0x3c), QColor(0xdc, 0xdc, 0xdc)},
    {"_active", QColor(0x14, 0x14, 0x14), QColor(0xff, 0xff, 0xff)},
    {"_selected", QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff)},
    {"_disabled", QColor(0x3c, 0x3c, 0x3c, 0x70), QColor(0xdc, 0xdc, 0xdc, 0x60)},
    {"_checked", QColor(0x1f, 0x6f, 0xcf), QColor(0x6c, 0xb0, 0xff)},
};

// Renders one drawing to a square PNG of size × ratio pixels. The 24-unit grid is scaled to fit,
// so size 16 at ratio 2 gives a 32 px image with a scale of 32/24 ≈ 1.33. It returns whether the
// save succeeded.
bool writeIcon(const QString &path, const Drawing &draw, int size, int ratio, const QColor &color)
{
    QImage image(size * ratio, size * ratio, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined data, so it is cleared to transparent before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size * ratio / 24.0, size * ratio / 24.0);
    draw(painter, color);
    // Ends painting before saving, so every stroke is in the image.
    painter.end();
    return image.save(path);
}

// Draws the application icon on a 256-unit grid scaled to size pixels. At size 16 the scale is
// 0.0625, so the 18-unit tick stroke shrinks to about 1.1 px.
void appIcon(QPainter &p, int size)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    // The gradient runs vertically from y 16 to 240, the same span as the rounded square, so its
    // end colours meet the square's top and bottom edges.
    QLinearGradient background(0, 16, 0, 240);
    background.setColorAt(0, QColor(0x3b, 0x8e, 0xea));
    background.setColorAt(1, QColor(0x6a, 0x3d, 0xc8));
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    // A quaver.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(96, 180), 30, 24);
    // The stem rises from the note head's right side (x 116..128). The flag starts at x 122, the
    // stem's middle.
    p.drawRect(QRectF(116, 60, 12, 122));
    QPainterPath flag;
    flag.moveTo(122, 60);
    flag.cubicTo(150, 64, 176, 86, 166, 124);
    flag.cubicTo(160, 104, 146, 92, 122, 92);
    flag.closeSubpath();
    p.drawPath(flag);
    // A check mark: the tags are put right.
    QPen pen(QColor(0x7c, 0xe0, 0x8a), 18);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(150, 176);
    tick.lineTo(172, 198);
    tick.lineTo(212, 150);
    p.drawPath(tick);
}

// Stands in for a missing cover in the album grid: a record in its sleeve.
void albumPlaceholder(QPainter &p, int size)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Works on a 140-unit grid, so the 140 px image is drawn 1:1 and the 280 px one at double
    // scale. All fills are translucent greys and white, so they take on the background tone.
    p.scale(size / 140.0, size / 140.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x88, 0x88, 0x88, 0x40));
    p.drawRoundedRect(QRectF(0, 0, 140, 140), 4, 4);
    p.setBrush(QColor(0x88, 0x88, 0x88, 0x70));
    p.drawEllipse(QPointF(70, 70), 46, 46);
    p.setBrush(QColor(0xff, 0xff, 0xff, 0x90));
    p.drawEllipse(QPointF(70, 70), 14, 14);
    p.setBrush(QColor(0x88, 0x88, 0x88, 0x90));
    p.drawEllipse(QPointF(70, 70), 3, 3);
}

} // namespace

int main(int argc, char **argv)
{
    // Selects the offscreen platform before QGuiApplication is constructed, because the platform
    // plugin is chosen during construction. This lets the tool run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        // Exit code 2 means a usage error; 1 means an image failed to save.
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    int written = 0;
    // Each variant folder holds icons drawn in its tone: "dark" takes State::dark and "light"
    // takes State::light, as selected below.
    for (const char *variant : {"light", "dark"}) {
        for (int size : {16, 24}) {
            // For example, variant "light" and size 16 give resources/icons/light/16.
            const QString folder =
                resources.filePath(QStringLiteral("icons/%1/%2").arg(variant).arg(size));
            // The result of mkpath is not checked. If the folder cannot be made, the first save
            // into it fails and main returns 1.
            QDir().mkpath(folder);
            for (const QString &name : size == 16 ? names16 : names24) {
                const Drawing &draw = drawings().value(name);
                for (const State &state : states) {
                    const QColor color = qstrcmp(variant, "dark") == 0 ? state.dark : state.light;
                    // For example, icons/dark/24/refresh_active, which is then saved as .png and
                    // @2x.png.
                    const QString base = folder + QLatin1Char('/') + name + state.suffix;
                    // The first failed save stops the run, so files written earlier stay on disk.
                    // The @2x image is only attempted after its 1x image is saved.
                    if (!writeIcon(base + QStringLiteral(".png"), draw, size, 1, color) ||
                        !writeIcon(base + QStringLiteral("@2x.png"), draw, size, 2, color))
                        return 1;
                    // Counts both densities. Per variant this is 26 × 5 × 2 = 260 files at 24 px
                    // and 16 × 5 × 2 = 160 at 16 px, so 840 for the two variants.
                    written += 2;
                }
            }
        }
    }
    QDir().mkpath(resources.filePath(QStringLiteral("images")));
    // Each size is painted directly at that resolution rather than scaled down from 256. This
    // keeps small sizes sharp; there is no @2x for these.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        appIcon(painter, size);
        painter.end();
        // The file names carry the pixel size, such as images/sorvanel-48.png.
        if (!image.save(resources.filePath(QStringLiteral("images/sorvanel-%1.png").arg(size))))
            return 1;
        ++written;
    }
    for (int ratio : {1, 2}) {
        // The placeholder is 140 px, with a 280 px @2x copy.
        QImage image(140 * ratio, 140 * ratio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        albumPlaceholder(painter, 140 * ratio);
        painter.end();
        const QString name =
            ratio == 1 ? QStringLiteral("album.png") : QStringLiteral("album@2x.png");
        if (!image.save(resources.filePath(QStringLiteral("images/") + name)))
            return 1;
        ++written;
    }
    // With every save succeeding the count is 840 + 7 + 2 = 849.
    std::printf("%d images written\n", written);
    return 0;
}
