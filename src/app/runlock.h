#pragma once

#include <QLockFile>
#include <QString>

// Held while a run works on the step state (the settings keys and the step
// list of the data folder): two runs at once, say one from a shell and one in
// the window, would cut and close the same steps and lose files from the
// series. The lock is a file in the data folder naming the holder's process;
// one left by a process that has died is taken over.
class RunLock
{
public:
    RunLock();

    bool tryLock();
    void unlock();
    bool isLocked() const { return file.isLocked(); }
    // Why tryLock() failed, for the user.
    QString errorMessage() const;

    static QString path();

private:
    QLockFile file;
};
