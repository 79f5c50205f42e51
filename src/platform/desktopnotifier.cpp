/*
 * Sends notifications to the freedesktop service on the session bus without waiting for it. notify
 * builds the Notify call, and a watcher later stores the id the service returns under the tag. The
 * next notify with that tag passes the stored id as the one to replace, and the result is reported
 * through shown or failed.
 */
#include "platform/desktopnotifier.h"

#include "base/constants.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const char *const service = "org.freedesktop.Notifications";
const char *const path = "/org/freedesktop/Notifications";
const char *const interface = "org.freedesktop.Notifications";

// A notification that nobody clicks goes away at the server's own pace.
const int serverDefaultTimeout = -1;

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

// A function-local static, created on first use and kept until the program exits.
DesktopNotifier *DesktopNotifier::instance()
{
    static DesktopNotifier notifier;
    return &notifier;
}

bool DesktopNotifier::notify(const QString &title, const QString &text, const QString &tag)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit failed(tag, bus.lastError().message());
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service),
                                                       QLatin1String(path),
                                                       QLatin1String(interface),
                                                       QStringLiteral("Notify"));
    // An untagged notification, or a tag with no answer yet, sends 0, which asks for a new
    // notification rather than a replacement.
    const uint replaces = tag.isEmpty() ? 0 : idsByTag.value(tag);
    // Lets the desktop show our name and icon, and group our notifications.
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(Constants::UNIX_NAME)}};
    // The arguments go in the order Notify takes them: application name, id to replace, icon,
    // summary, body, actions (none here), hints and timeout.
    call << QString::fromLatin1(Constants::NAME) << replaces
         << QString::fromLatin1(Constants::UNIX_NAME) << title << text << QStringList() << hints
         << serverDefaultTimeout;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tag](auto *finished) {
        // deleteLater rather than delete, because the watcher is still emitting this signal.
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            emit failed(tag, reply.error().message());
            return;
        }
        if (!tag.isEmpty())
            idsByTag.insert(tag, reply.value());
        emit shown(tag, reply.value());
    });
    return true;
}
