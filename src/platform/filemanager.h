#pragma once

#include <QString>

#include <functional>

// Shows a file in the desktop's file manager. The freedesktop file-manager
// service (org.freedesktop.FileManager1 on the session bus) opens the folder
// with the file selected; desktops without one get the folder opened by the
// desktop's default handler, which cannot select anything.
class FileManager
{
public:
    enum Reveal {
        // Nothing could be asked to show it.
        NotShown = 0,
        // The file-manager service was asked to show the file selected. Should
        // it answer with an error, the folder is opened instead.
        AskedFileManager,
        // The containing folder was opened.
        OpenedFolder
    };

    // notShown is called when nothing could show it after all: at once, or
    // later when the service failed and the folder would not open either, so
    // that the user hears of it and does not wait for a window that never comes.
    static Reveal reveal(const QString &path, const std::function<void()> &notShown = {});
    // Opens the file or folder with the desktop's handler for its kind; false
    // where the desktop has none.
    static bool open(const QString &path);

    // Whether a file-manager service runs on the session bus or can be started there.
    static bool hasFileManagerService();

    FileManager() = delete;
};
