#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class Album;
class QPainter;
class QPixmap;
class QSize;
class QPalette;
class QWidget;

// Drawing shared by the views' custom painting.
class PainterUtils
{
public:
    // A short message ("No Tracks") centred in rect, in the given colour and
    // the painter's font enlarged a little; long text wraps at word bounds.
    static void centeredMessage(QPainter &painter,
                                const QString &message,
                                const QRect &rect,
                                const QColor &color);
    // A filled rounded rectangle with a border one shade darker.
    static void
    roundedBox(QPainter &painter, const QRectF &rect, const QColor &color, qreal radius);
    // Text that matters less (counts, descriptions): the window text, faded,
    // so it reads on light and dark palettes alike.
    static QColor secondaryTextColor(const QPalette &palette);
    // The colour made darker or lighter, as little as needed, until it reads
    // at the ratio (see Contrast) against the other colour.
    static QColor withContrast(const QColor &color, const QColor &against, qreal ratio);
    // The frame that shows which row or cell has the keyboard's focus.
    static void focusFrame(QPainter &painter, const QRect &rect, const QPalette &palette);
    // Text that warns (two tracks on one place, an album short of tracks):
    // a red that reads on the palette's window, light or dark.
    static QColor warningTextColor(const QPalette &palette);
    // Gives the widget that colour for its text.
    static void setSecondaryText(QWidget *widget);
    // Applies the style sheet again after a dynamic property it selects on
    // changed.
    static void repolish(QWidget *widget);
    // The style's check box, for rows and cells that paint their own.
    static void checkBox(QPainter &painter, const QRect &rect, bool checked, const QWidget *widget);
    static void
    checkBox(QPainter &painter, const QRect &rect, Qt::CheckState state, const QWidget *widget);
    // An album's cover scaled to fit size, cached; null without a cover.
    static QPixmap albumCover(const Album &album, const QSize &size, qreal devicePixelRatio);

    PainterUtils() = delete;
};
