#pragma once

#include <QString>

// Keeps the computer from falling asleep while a run is working.
//
// On Linux there is no single interface for this: the desktop's power manager
// (org.freedesktop.PowerManagement.Inhibit on the session bus) is asked first,
// then systemd-logind (org.freedesktop.login1 on the system bus). Where neither
// answers, both calls return false and say why in a warning; the run goes on.
class Idle
{
public:
    // Holds one inhibition at a time; a second call replaces the first.
    static bool preventSystemSleep(const QString &reason);
    static bool allowSystemSleep();
    static bool isPreventingSleep();

    Idle() = delete;
};
