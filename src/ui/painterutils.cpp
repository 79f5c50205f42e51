#include "ui/painterutils.h"

#include <QPainter>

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
