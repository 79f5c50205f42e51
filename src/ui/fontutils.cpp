/*
 * Builds the views' fonts from the application font, scaled by a fixed factor and rounded to half
 * points, and keeps one shared content font that the window sets and views read back.
 */
#include "ui/fontutils.h"

#include <QApplication>

#include <cmath>

namespace {

// A function-local static, so it exists before first use; until setContentFont runs it holds a
// default QFont.
QFont &contentFont()
{
    static QFont font;
    return font;
}

// Relative sizes keep their proportion on desktops that set a larger base font.
QFont scaled(qreal factor, bool bold)
{
    QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1, so 10 points stands in.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // Example: base 9 at 1.15 is 10.35, doubled 20.7, rounded 21, halved 10.5 points; never below
    // 1.
    font.setPointSizeF(std::max<qreal>(1.0, std::round(base * factor * 2) / 2));
    font.setBold(bold);
    return font;
}

} // namespace

QFont FontUtils::small()
{
    return scaled(0.85, false);
}

QFont FontUtils::smallBold()
{
    return scaled(0.85, true);
}

QFont FontUtils::medium()
{
    return scaled(1.15, false);
}

QFont FontUtils::mediumBold()
{
    return scaled(1.15, true);
}

QFont FontUtils::big()
{
    return scaled(1.5, false);
}

QFont FontUtils::bigBold()
{
    return scaled(1.5, true);
}

QFont FontUtils::light(int size)
{
    QFont font = QApplication::font();
    font.setPointSize(std::max(1, size));
    font.setWeight(QFont::Light);
    return font;
}

void FontUtils::setContentFont(const QFont &font)
{
    contentFont() = font;
}

QFont FontUtils::getContentFont()
{
    return contentFont();
}
