#pragma once

#include <QString>

class QApplication;
class QWidget;

// The application-wide look and the small effects the views share.
class Extra
{
public:
    // Loads the style sheets into the application: the shared ones, those of
    // a dark palette where it has one, then the platform's own; and again
    // whenever the application's palette changes.
    static void appSetup(QApplication *app);
    // The style sheet text appSetup applies, for the palette of the moment.
    static QString styleSheet();
    // True when the application's palette is a dark one.
    static bool isDarkPalette();

    // Takes a picture of "from" now and lays it over "to", fading it out, so
    // "to" appears to dissolve out of it. Called just before a change of view,
    // both are usually the window's view stack. Nothing when "to" is hidden.
    static void fadeInWidget(QWidget *from, QWidget *to);
    // Draws the eye to a widget that just changed: a brief highlight.
    static void flashInWidget(QWidget *widget);
    // A desktop notification; one with the same id replaces the earlier one.
    static void notify(const QString &title, const QString &text, const QString &id);

    Extra() = delete;
};
