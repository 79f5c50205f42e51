// Linked into the test programs of a ThreadSanitizer build only.
//
// The distribution's Qt is not built with ThreadSanitizer, so the sanitizer
// cannot see the synchronisation that happens inside it: a QMutex that is
// contended waits on a futex, and a queued call hands its arguments over
// through Qt's own event queue. Without help every guarded list and every
// queued signal would be reported as a data race, and the real races would
// drown in them. These definitions take the place of Qt's exported functions
// for calls made from our code, tell the sanitizer what they synchronise, and
// then call Qt's own implementation.

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QObject>

#include <cstring>
#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
}

namespace {

template <typename Function> Function real(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address)
        qFatal("ThreadSanitizer support: %s not found in Qt", symbol);
    Function function;
    static_assert(sizeof(function) == sizeof(address), "a plain function pointer");
    std::memcpy(&function, &address, sizeof(function));
    return function;
}

} // namespace

void QMutex::lock()
{
    static const auto qtLock = real<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    qtLock(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout)
{
    static const auto qtTryLock = real<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = qtTryLock(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qtUnlock = real<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    qtUnlock(this);
}

// What was written before an event was posted is seen by whoever handles it.
void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto qtPostEvent = real<void (*)(QObject *, QEvent *, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(event);
    qtPostEvent(receiver, event, priority);
}

bool QObject::event(QEvent *event)
{
    static const auto qtEvent = real<bool (*)(QObject *, QEvent *)>("_ZN7QObject5eventEP6QEvent");
    __tsan_acquire(event);
    return qtEvent(this, event);
}
