#pragma once

#include <QString>

class QWidget;

// Opening a file or a folder for the user, who hears of it in a message box
// when the desktop has nothing to open it with: a click that seems to do
// nothing would leave the user waiting, and the log is not where one looks.
class DesktopActions
{
public:
    // Opens the file or folder with the desktop's handler for its kind.
    static bool open(QWidget *parent, const QString &path);
    // Shows the file or folder in the file manager, or opens its folder.
    static void showInFolder(QWidget *parent, const QString &path);
    // The message box, which does not hold up the event loop.
    static void tellNotOpened(QWidget *parent, const QString &path);

    DesktopActions() = delete;
};
