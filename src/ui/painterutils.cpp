#include "ui/painterutils.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

void PainterUtils::centeredMessage(QPainter &painter,
                                   const QString &message,
                                   const QRect &rect,
                                   const QColor &color)
{
    painter.save();
    QFont font = painter.font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.3);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, message);
    painter.restore();
}

void PainterUtils::roundedBox(QPainter &painter,
                              const QRectF &rect,
                              const QColor &color,
                              qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(130));
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

QColor PainterUtils::secondaryTextColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.62);
    return color;
}

void PainterUtils::setSecondaryText(QWidget *widget)
{
    // From the surroundings: the widget's own text colour is the faded one.
    const QWidget *parent = widget->parentWidget();
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText,
                     secondaryTextColor(parent ? parent->palette() : QPalette()));
    widget->setPalette(palette);
}
