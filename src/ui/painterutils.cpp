/*
 * Stateless drawing and colour helpers for views that paint their own rows and cells. Each
 * painting helper wraps its work in save and restore, so the caller's painter comes back as it
 * was. withContrast keeps a process-wide cache of adjusted colours, and albumCover uses
 * QPixmapCache with a key that changes when the cover file is rewritten. focusFrame builds on
 * withContrast, and the bool overload of checkBox maps onto the CheckState one.
 */
#include "ui/painterutils.h"

#include "base/coverstore.h"
#include "model/album.h"
#include "model/contrast.h"
#include "ui/albumcover.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

void PainterUtils::centeredMessage(QPainter &painter,
                                   const QString &message,
                                   const QRect &rect,
                                   const QColor &color)
{
    painter.save();
    QFont font = painter.font();
    // A font sized in pixels reports no positive point size; only a point-sized font is enlarged,
    // and a pixel font is kept as it is.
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
    // Fading through alpha rather than picking a fixed grey lets the text take on whatever
    // background it lands on.
    color.setAlphaF(0.62);
    return color;
}

QColor PainterUtils::withContrast(const QColor &color, const QColor &against, qreal ratio)
{
    // Rows ask for the same few colours on every paint; the answer depends
    // on the three values alone. Painting happens on the interface thread.
    static QHash<QPair<quint64, qreal>, QColor> known;
    // Both ARGB values are packed into one 64-bit number, the colour in the high half and the
    // other colour in the low half, paired with the ratio; the same pair asked at another ratio is
    // a separate entry.
    const QPair<quint64, qreal> key((quint64(color.rgba()) << 32) | against.rgba(), ratio);
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return found.value();
    // Away from the other colour: darker on a light one, lighter on a dark one.
    const bool darken = Contrast::luminance(against) > 0.18;
    QColor hsl = color.toHsl();
    // Each step moves lightness by 3 of 255, clamped to 0..255, for at most 100 steps, which is
    // enough to reach black or white from any start. Example: lightness 200 on a light base
    // reaches 0 after 67 steps; if even 0 misses the ratio, the loop just ends there.
    for (int step = 0; step < 100 && Contrast::ratio(hsl, against) < ratio; ++step) {
        hsl.setHsl(hsl.hslHue(),
                   hsl.hslSaturation(),
                   qBound(0, hsl.lightness() + (darken ? -3 : 3), 255),
                   hsl.alpha());
    }
    // insert returns an iterator to the stored entry, so the colour is cached and returned in one
    // step, converted back from HSL to RGB.
    return known.insert(key, hsl.toRgb()).value();
}

void PainterUtils::focusFrame(QPainter &painter, const QRect &rect, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Two pixels of the highlight, strong enough to find on either base.
    painter.setPen(QPen(withContrast(palette.color(QPalette::Highlight),
                                     palette.color(QPalette::Base),
                                     Contrast::graphics),
                        2));
    // Inset by two pixels so the two-pixel pen, centred on the path, stays within rect.
    painter.drawRoundedRect(QRectF(rect).adjusted(2, 2, -2, -2), 4, 4);
    painter.restore();
}

QColor PainterUtils::warningTextColor(const QPalette &palette)
{
    // A window lightness below 128 counts as dark and gets the light red; any other gets the dark
    // red.
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0xff, 0x8a, 0x80)
                                                             : QColor(0xc0, 0x2b, 0x1f);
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

void PainterUtils::repolish(QWidget *widget)
{
    // Unpolish followed by polish makes the style evaluate its selectors again; update then asks
    // for a repaint with the new look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void PainterUtils::checkBox(QPainter &painter,
                            const QRect &rect,
                            bool checked,
                            const QWidget *widget)
{
    checkBox(painter, rect, checked ? Qt::Checked : Qt::Unchecked, widget);
}

void PainterUtils::checkBox(QPainter &painter,
                            const QRect &rect,
                            Qt::CheckState state,
                            const QWidget *widget)
{
    QStyleOptionButton option;
    option.rect = rect;
    // The box is always drawn enabled; a partial state becomes the style's NoChange state.
    option.state = QStyle::State_Enabled;
    if (state == Qt::Checked)
        option.state |= QStyle::State_On;
    else if (state == Qt::PartiallyChecked)
        option.state |= QStyle::State_NoChange;
    else
        option.state |= QStyle::State_Off;
    // Without a widget, the application style draws with the option's default palette, and that
    // palette also decides the outline below.
    if (widget)
        option.palette = widget->palette();
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    // On a dark base some styles draw the box in nearly the base's colour: a
    // faint outline keeps an unchecked box findable.
    if (option.palette.color(QPalette::Base).value() < 128) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor outline = option.palette.color(QPalette::Text);
        outline.setAlpha(110);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel antialiased outline inside rect.
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter.restore();
    }
}

QPixmap PainterUtils::albumCover(const Album &album, const QSize &size, qreal devicePixelRatio)
{
    // Rows repaint often; the file is read and scaled once per size, and
    // again when the next run writes another cover under the same name.
    const QFileInfo file(CoverStore::coverPath(album.getHash()));
    if (!file.exists())
        return {};
    // The key holds the path, the file's modification time in milliseconds, the width and the
    // device pixel ratio; a rewritten cover changes the time and so misses the cache.
    const QString key = file.filePath() + QLatin1Char('@') +
                        QString::number(file.lastModified().toMSecsSinceEpoch()) +
                        QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A null pixmap is returned without being cached, so the next paint reads the file again.
    pixmap = AlbumCover::getPixmap(album);
    if (pixmap.isNull())
        return pixmap;
    // Scaled in device pixels, then tagged with the ratio so it paints at its logical size: a
    // 64x64 size at ratio 2 becomes at most 128x128 pixels.
    pixmap = pixmap.scaled(size * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
