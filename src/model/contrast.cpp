/*
 * Computes WCAG 2 relative luminance and contrast ratio. over() flattens a translucent foreground
 * onto the background, luminance() linearises and weighs each channel, and ratio() compares the
 * two luminances.
 */
#include "model/contrast.h"

#include <QtMath>

namespace {

qreal linear(qreal channel)
{
    // The sRGB curve undone, so the channels add up as light does.
    return channel <= 0.03928 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

qreal Contrast::luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

qreal Contrast::ratio(const QColor &foreground, const QColor &background)
{
    const qreal a = luminance(over(foreground, background));
    const qreal b = luminance(background);
    // The 0.05 term keeps the ratio finite: white on black gives (1 + 0.05) / (0 + 0.05) = 21, and
    // equal colours give 1.
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

QColor Contrast::over(const QColor &foreground, const QColor &background)
{
    const QColor top = foreground.toRgb();
    const QColor bottom = background.toRgb();
    const qreal alpha = top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}
