#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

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

    PainterUtils() = delete;
};
