#pragma once

#include <QFont>

// The few font sizes the views use, all derived from the application font so
// they follow the desktop's choice.
class FontUtils
{
public:
    static QFont small();
    static QFont smallBold();
    static QFont medium();
    static QFont mediumBold();
    static QFont big();
    static QFont bigBold();
    // The application font at size points (at least 1), in a light weight.
    static QFont light(int size);

    // The font of the window's main content area.
    static void setContentFont(const QFont &font);
    static QFont getContentFont();

    FontUtils() = delete;
};
