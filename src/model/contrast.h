#pragma once

#include <QColor>

// How well one colour reads on another, by the WCAG 2 measure: text wants a
// ratio of 4.5, icons and chart slices 3.
class Contrast
{
public:
    static constexpr qreal text = 4.5;
    static constexpr qreal graphics = 3.0;

    // From 0 for black to 1 for white, weighing the channels as the eye does.
    static qreal luminance(const QColor &color);
    // From 1 (the same colour) to 21 (black and white), whichever is on top.
    // A translucent foreground counts as laid over the background; the
    // background is taken as opaque.
    static qreal ratio(const QColor &foreground, const QColor &background);
    // The foreground as it shows over the opaque background.
    static QColor over(const QColor &foreground, const QColor &background);

    Contrast() = delete;
};
