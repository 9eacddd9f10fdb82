#pragma once

// Requests the main window makes on one saved server: the sheet that fixes a refused login, putting
// this device's key on the server with one password login, and the server's colour and icon.

#include <QCoro/QCoroTask>

#include <QString>
#include <QUuid>

#include <optional>

class AppModel;
struct Server;

class ServerRequests {
public:
    explicit ServerRequests(AppModel &app);

    void requestLogIn(const Server &server);
    // Logs in once with the saved SSH password (only to the pinned host key: a server without one
    // is refused before the password is read) and adds this device's key to the login's
    // authorized keys. Throws.
    QCoro::Task<void> addDeviceKey(QUuid serverID);
    void setServerColor(const std::optional<QString> &color, const QUuid &serverID);
    void setServerIcon(const std::optional<QString> &icon, const QUuid &serverID);

private:
    AppModel &m_app;
};
