/*
 * Reveals a file by asking the FileManager1 service on the session bus to show it selected. Where
 * that service is neither running nor activatable, the file's folder is opened with the desktop's
 * default handler instead. The service call is asynchronous: an error reply falls back to opening
 * the folder, and notShown is called only when that also fails.
 */
#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const char *const service = "org.freedesktop.FileManager1";
const char *const path = "/org/freedesktop/FileManager1";
const char *const interface = "org.freedesktop.FileManager1";

bool openFolder(const QString &file)
{
    // The folder is the file's absolute path without its last part, so "/music/a.flac" gives
    // "/music".
    return FileManager::open(QFileInfo(file).absolutePath());
}

} // namespace

bool FileManager::hasFileManagerService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QLatin1String(service);
    if (bus.interface()->isServiceRegistered(name))
        return true;
    // File managers are usually started by the bus on their first call.
    const QDBusReply<QStringList> activatable =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

bool FileManager::open(const QString &path)
{
    // An empty path is refused before any handler is asked.
    return !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

FileManager::Reveal FileManager::reveal(const QString &file, const std::function<void()> &notShown)
{
    const bool viaService = !file.isEmpty() && hasFileManagerService();
    if (!viaService) {
        if (!file.isEmpty() && openFolder(file))
            return OpenedFolder;
        if (notShown)
            notShown();
        return NotShown;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service),
                                                       QLatin1String(path),
                                                       QLatin1String(interface),
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of fully encoded file URLs and a startup id, which is left empty
    // here.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())
                            .toString(QUrl::FullyEncoded)}
         << QString();
    // Not waited for: a file manager being started can take seconds, and the
    // window must not freeze meanwhile.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    // file and notShown are copied into the lambda because reveal returns before the reply
    // arrives. The watcher has no parent and frees itself with deleteLater.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file, notShown](auto *finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError() && !openFolder(file) && notShown)
            notShown();
    });
    return AskedFileManager;
}
