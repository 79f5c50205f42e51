/*
 * Holds at most one sleep inhibition for the process, kept in a single State guarded by a mutex.
 * preventSystemSleep first drops any inhibition already held. It then asks the session-bus power
 * manager for a cookie and, if that fails, the system-bus login manager for a file descriptor.
 * release undoes whichever holder is recorded. Each bus call blocks for at most callTimeoutMs, so
 * a missing or slow service costs seconds rather than holding up the run.
 */
#include "platform/idle.h"

#include "base/constants.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

// A missing service must not hold up the start of a run.
const int callTimeoutMs = 3000;

const char *const powerService = "org.freedesktop.PowerManagement";
const char *const powerPath = "/org/freedesktop/PowerManagement/Inhibit";
const char *const powerInterface = "org.freedesktop.PowerManagement.Inhibit";

const char *const loginService = "org.freedesktop.login1";
const char *const loginPath = "/org/freedesktop/login1";
const char *const loginInterface = "org.freedesktop.login1.Manager";

// Records which service granted the current inhibition, and so how release must end it.
enum class Holder { None, PowerManagement, Login };

struct State
{
    QMutex mutex;
    Holder holder = Holder::None;
    // The power manager's handle for its inhibition, which UnInhibit needs; 0 when none is held.
    uint cookie = 0;
    // logind keeps the inhibition for as long as this descriptor is open.
    QDBusUnixFileDescriptor lock;
};

State &state()
{
    // Created on first use under thread-safe static initialisation, so every thread shares the
    // same mutex.
    static State s;
    return s;
}

// Asking only for registered names: calling an absent one could start a
// bus-activated service, and wait for it.
bool isRegistered(QDBusConnection &bus, const char *service, QString *why)
{
    if (!bus.isConnected()) {
        *why = bus.lastError().message();
        // A disconnected bus may leave no error text, so a fixed reason keeps the warning from
        // being blank.
        if (why->isEmpty())
            *why = QStringLiteral("bus not reachable");
        return false;
    }
    QDBusConnectionInterface *busInterface = bus.interface();
    // A missing bus interface counts as not running as well.
    if (!busInterface || !busInterface->isServiceRegistered(QLatin1String(service)).value()) {
        *why = QLatin1String(service) + QLatin1String(" is not running");
        return false;
    }
    return true;
}

bool inhibitPowerManagement(const QString &reason, uint *cookie, QString *why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!isRegistered(bus, powerService, why))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(powerService),
                                                       QLatin1String(powerPath),
                                                       QLatin1String(powerInterface),
                                                       QStringLiteral("Inhibit"));
    // Inhibit takes the application name and the reason.
    call << QString::fromLatin1(Constants::NAME) << reason;
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid()) {
        *why = reply.error().message();
        return false;
    }
    *cookie = reply.value();
    return true;
}

bool inhibitLogin(const QString &reason, QDBusUnixFileDescriptor *lock, QString *why)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!isRegistered(bus, loginService, why))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(loginService),
                                                       QLatin1String(loginPath),
                                                       QLatin1String(loginInterface),
                                                       QStringLiteral("Inhibit"));
    // The arguments are what to inhibit (idle and sleep), who asks, why, and the mode. "block"
    // holds both off until the lock is closed, rather than only delaying them.
    call << QStringLiteral("idle:sleep") << QString::fromLatin1(Constants::NAME) << reason
         << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, callTimeoutMs);
    // A valid reply that carries no usable descriptor is also a failure, with its own reason.
    if (!reply.isValid() || !reply.value().isValid()) {
        *why = reply.isValid() ? QStringLiteral("no lock was handed out") : reply.error().message();
        return false;
    }
    *lock = reply.value();
    return true;
}

// Called with the state's mutex held.
bool release(State &s)
{
    bool released = false;
    switch (s.holder) {
    case Holder::None:
        break;
    case Holder::PowerManagement: {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(powerService),
                                                           QLatin1String(powerPath),
                                                           QLatin1String(powerInterface),
                                                           QStringLiteral("UnInhibit"));
        call << s.cookie;
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
        // Only a method reply counts as released. An error or a timeout leaves this false, but the
        // state is still cleared below.
        released = reply.type() == QDBusMessage::ReplyMessage;
        if (!released)
            qWarning() << "Could not allow system sleep again:" << reply.errorMessage();
        break;
    }
    case Holder::Login:
        // Closing our copy of the descriptor ends the inhibition.
        s.lock = QDBusUnixFileDescriptor();
        released = true;
        break;
    }
    // The holder is cleared even when UnInhibit failed, so a later call never retries the same
    // cookie.
    s.holder = Holder::None;
    s.cookie = 0;
    return released;
}

} // namespace

bool Idle::preventSystemSleep(const QString &reason)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    // Dropping any earlier inhibition first keeps to one at a time; the result is ignored.
    release(s);

    QString powerWhy;
    if (inhibitPowerManagement(reason, &s.cookie, &powerWhy)) {
        s.holder = Holder::PowerManagement;
        return true;
    }
    QString loginWhy;
    // Tried only after the power manager has refused.
    if (inhibitLogin(reason, &s.lock, &loginWhy)) {
        s.holder = Holder::Login;
        return true;
    }
    qWarning().noquote() << "Could not prevent system sleep: power manager:" << powerWhy
                         << "- login manager:" << loginWhy;
    return false;
}

bool Idle::allowSystemSleep()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    // False both when nothing was held and when UnInhibit failed.
    return release(s);
}

bool Idle::isPreventingSleep()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    return s.holder != Holder::None;
}
