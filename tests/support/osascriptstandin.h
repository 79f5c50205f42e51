#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Puts the stand-in osascript (tests/fixtures/osascript) first on the PATH for
// as long as the object lives, with a fake Music library of its own and a
// record of every script it was asked to run. Restores the PATH afterwards.
class OsascriptStandIn
{
public:
    OsascriptStandIn();
    ~OsascriptStandIn();

    OsascriptStandIn(const OsascriptStandIn &) = delete;
    OsascriptStandIn &operator=(const OsascriptStandIn &) = delete;

    bool isValid() const { return valid; }

    // Classic locations ("Macintosh HD:Users:me:a.mp3"), one per library track.
    void setLibrary(const QStringList &locations);
    // Makes every later call fail with this exit code and standard error text.
    void setFailure(int exitCode, const QString &standardError);
    // The names of the scripts run so far, in order.
    QStringList calls() const;

    // Hides every osascript from the PATH, as on a system without one.
    static QByteArray pathWithout(const QString &program);

private:
    QTemporaryDir dir;
    QByteArray oldPath;
    bool valid = false;
};
