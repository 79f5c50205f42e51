#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), which every common Linux
// desktop runs. Calls never block: the service answers later, or an error
// says that none is there, and either way the program goes on.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // The notifier the interface uses.
    static DesktopNotifier *instance();

    // Shows a notification; one with the same non-empty tag replaces the
    // earlier one instead of piling up. False when there is no session bus to
    // ask at all.
    bool notify(const QString &title, const QString &text, const QString &tag = QString());

signals:
    // The service took the notification and gave it this id.
    void shown(const QString &tag, uint id);
    void failed(const QString &tag, const QString &reason);

private:
    QHash<QString, uint> idsByTag;
};
