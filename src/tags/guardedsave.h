#pragma once

#include <QString>

class Fix;

// Saves a fix without trusting TagLib with the user's file. TagLib loads
// some damaged files that play normally and then, saving them, loops while
// the file grows, takes gigabytes of memory, or reports success over a file
// whose audio it scrambled. So the save runs in a helper process under
// memory, file-size and time limits, into a hidden copy beside the file; the
// copy must read back with the new tags, the same audio properties and the
// same audio bytes before it is written over the original.
class GuardedSave
{
public:
    // Empty on success; otherwise why the file was left exactly as it was.
    // growthLimit is the most the save may add to the file.
    static QString save(const QString &path, Fix *fix, qint64 growthLimit);

    // Seconds a save may take before its helper is stopped; 0 restores the
    // default, which grows with the file's size.
    static void setTimeLimit(int seconds);
    // Stops the helper; the next save starts a new one.
    static void stopHelper();
    // The helper's process id, or 0 when none runs.
    static qint64 helperProcessId();

    // The helper program: beside the application, else the one of the build.
    static QString helperPath();

    GuardedSave() = delete;
};
