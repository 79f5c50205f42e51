#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVector>

class QAction;

// The interface icons. Each name exists in the resources as
// ":/icons/<variant>/<size>/<name><state>.png" plus an "@2x" file, in two
// variants: "dark" pictures for light backgrounds and "light" ones for dark
// backgrounds. The states are "" (normal), "_active" (hovered), "_selected",
// "_disabled" and "_checked".
class IconUtils
{
public:
    // The pixel sizes loaded into every icon; set once at start-up.
    static void setSizes(const QVector<int> &sizes);
    static QVector<int> getSizes();

    // The desktop theme's icon of that name (or its "-symbolic" form) when the
    // theme has one, else the resource icon suited to the reference colour:
    // the colour of what is drawn around it, by default the palette's window
    // text.
    static QIcon icon(const QString &name, const QColor &reference = QColor());
    static QIcon fromResources(const QString &name, const QColor &reference = QColor());
    // Gives the action the named icon, and again whenever the application
    // palette changes (a switch between light and dark).
    static void setIcon(QAction *action, const QString &name);

    // "dark" when the reference colour is dark (HSV value below 129), else "light".
    static QString variantFor(const QColor &reference);

    // A resource image (":/images/<name>"), its "@2x" form on high-density screens.
    static QPixmap pixmap(const QString &name, qreal devicePixelRatio);
    // The normal state of a resource icon at one size.
    static QPixmap
    iconPixmap(const QString &name, int size, const QColor &reference, qreal devicePixelRatio);

    // Paints every visible pixel of the pixmap in the colour, keeping its alpha.
    static void tint(QPixmap &pixmap, const QColor &color);
    static QPixmap tinted(const QPixmap &pixmap, const QColor &color);
    // The resource icon at every configured size, in one colour.
    static QIcon tintedIcon(const QString &name, const QColor &color);
    static QImage grayscaled(const QImage &image);

    // The application's own icon at every size it is drawn in.
    static QIcon appIcon();

    // Makes the window's resources (icons, images, style sheets) reachable;
    // every reader calls it first.
    static void initResources();

    IconUtils() = delete;
};
