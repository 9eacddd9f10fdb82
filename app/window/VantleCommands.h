#pragma once

// The app's menu-bar commands, menu by menu, with their shortcuts and enabled states. A command
// acts on the app model (new chats, terminals and Files views, the add-server sheet, the pages,
// refreshing and reconnecting, recent chats) or on what the window in front publishes (the
// sidebar toggle, a chat's commands, a document's zoom); without that value it is disabled. The
// commands keep no state of their own.

#include "app/model/RecentChats.h"
#include "app/window/AboutCredits.h"
#include "app/window/FocusedValues.h"
#include "app/window/MenuCommand.h"
#include "app/window/UpdateCheck.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppModel;
class ConnectionsWatcher;
class NotificationMute;
struct Date;

class VantleCommands : public QObject {
    Q_OBJECT
public:
    explicit VantleCommands(AppModel &app, QObject *parent = nullptr);
    ~VantleCommands() override;

    // The menus for what the window in front publishes: Vantle, File, Edit, View.
    QList<Menu> menus(const FocusedValues &focused) const;
    // One entry by id (searched through every menu and submenu); none when no menu has it.
    std::optional<MenuCommand> command(const QString &id, const FocusedValues &focused) const;
    // Runs an enabled command; a disabled or unknown one does nothing.
    void run(const QString &id, const FocusedValues &focused);

    // The rows of the recent chats the View menu offers.
    QList<RecentChats::Row> recentRows() const;

    // ---- What the host supplies ----
    // The build's channel (none: direct download) and the version of the daemon the app carries.
    std::optional<AppChannel> channel;
    std::function<std::optional<QString>()> bundledDaemonVersion;
    // Shows the About panel with its credits.
    std::function<void(const AboutCredits &)> showAbout;
    // The application-update framework's own check; none when the framework is not in use.
    std::function<void()> updaterCheck;
    // A forced update-notice check (by default the app model's update notice); none: the check
    // cannot be made.
    std::function<QCoro::Task<UpdateCheckOutcome>()> checkNow;
    // The service's host name, named when the check fails (asked then: the person may name a
    // service at any time).
    std::function<QString()> serviceHost = [] { return QStringLiteral("the Vantle service"); };
    std::function<void(const UpdateCheckAlert &)> showAlert;
    // Opens a link in the system; false when it did not open.
    std::function<bool(const QUrl &)> openLink;
    // The Mute Notifications submenu's items and their action (by default the app model's mute).
    std::function<QList<MenuCommand>()> muteItems;
    std::function<void(const QString &id)> runMute;
    // Opens the Settings window; quits the app.
    std::function<void()> openSettings;
    std::function<void()> quit;
    // Hands the current key event to a focused terminal; true when one took it.
    std::function<bool()> terminalTakesKey;
    // "Refresh All Servers" and "Reconnect All"; by default an account sync pass, then every
    // connected server's lists read again and the others reconnected; and every saved server's
    // connection reconnecting now.
    std::function<QCoro::Task<void>()> refreshAll;
    std::function<void()> reconnectAll;

    // The Mute Notifications submenu at `now`: the three ways to mute while no mute is in force,
    // else a heading with the mute's end and "Unmute"; and what choosing one of them does.
    static QList<MenuCommand> muteMenuItems(const NotificationMute &mute, const Date &now);
    static void runMuteCommand(NotificationMute &mute, const QString &id);

Q_SIGNALS:
    // What the menus show may have changed (servers, recent chats, their count).
    void changed();

private:
    QCoro::Task<void> checkForUpdates();
    QCoro::Task<void> refreshEveryServer();
    void reconnectEveryServer();

    AppModel &m_app;
    ConnectionsWatcher *m_watcher;
};
