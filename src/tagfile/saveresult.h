#pragma once

#include <QString>

// How a save ended: done, or refused with the reason in words for the user
// ("the file is read-only"). A refused save left the file as it was.
class SaveResult
{
public:
    static SaveResult done() { return SaveResult(true, QString()); }
    static SaveResult refused(const QString &reason) { return SaveResult(false, reason); }

    bool isDone() const { return ok; }
    // Empty when the save was done.
    QString reason() const { return why; }

private:
    SaveResult(bool ok, const QString &why)
        : ok(ok)
        , why(why)
    {
    }

    bool ok;
    QString why;
};
