#pragma once

// What the downloads of server files need of the app: how a server can be reached, its name and
// home folder, its logged-in SSH session, and the Files view a folder is shown in instead.

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class SshSession;

class ServerFileHost {
public:
    enum class Reach {
        // Logged in (with or without the daemon): its files can be read.
        connected,
        // On its way back: worth saying so.
        reconnecting,
        offline,
    };

    virtual ~ServerFileHost() = default;

    virtual Reach reach(const QUuid &serverID) = 0;
    // The server's name; none when its record is missing.
    virtual std::optional<QString> serverName(const QUuid &serverID) = 0;
    virtual std::optional<QString> home(const QUuid &serverID) = 0;
    // The live session while connected; null otherwise.
    virtual std::shared_ptr<SshSession> session(const QUuid &serverID) = 0;
    // Shows a folder of the server in a Files view of the main window.
    virtual void showFolder(const QUuid &serverID, const QString &path) = 0;
};
