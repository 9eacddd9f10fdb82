#pragma once

// Notifications shown through the desktop's notification server (org.freedesktop.Notifications
// on the session bus), each with a default action. Clicking one hands back the user info it was
// shown with; the server's "ActionInvoked" and "NotificationClosed" signals count only when they
// come from the service that owns the notifications name.

#include "core/platform/DesktopBuses.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// One notification as the app shows it.
struct DesktopNotification {
    QString title;
    QString body;
    // Texts handed back when the notification is clicked ("kind", "request_id", "session_id").
    QHash<QString, QString> userInfo;
    // Notifications of one thread (a server, or key requests) are told apart by the desktop
    // through this category hint.
    QString thread;
    // Played without sound and shown without a banner where the server supports it.
    bool quiet = false;
};

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(DesktopBuses buses = {}, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // The name the notification server shows as the sender.
    QString appName = QStringLiteral("Vantle");
    // The desktop entry of the app (the "desktop-entry" hint), so the server can tie its
    // notifications to it.
    QString desktopEntry;

    // Shows the notification; its id at the server, none when no server took it (logged).
    QCoro::Task<std::optional<quint32>> show(DesktopNotification notification);
    // How many shown notifications still wait for a click or a close.
    int waiting() const;

Q_SIGNALS:
    // The person clicked a notification this object showed.
    void activated(const QHash<QString, QString> &userInfo);

private:
    class Receiver;
    friend class Receiver;
    std::unique_ptr<Receiver> m_receiver;
};
