#pragma once

// What the downloads of server files need of the app: how a server can be reached, its name, its
// files (through a ServerFileAccess), the app's transfer queue and the run that copies a file into
// it, and the Files view a folder is shown in instead.

#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ServerFileAccess;
class TransferQueue;
struct TransferJob;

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
    // The server's files; fails when they can't be reached.
    virtual QCoro::Task<std::shared_ptr<ServerFileAccess>> serverFiles(QUuid serverID) = 0;
    virtual TransferQueue &transfers() = 0;
    // Carries out one transfer (runTransfer with the app's connections).
    virtual QCoro::Task<void> copy(TransferJob job) = 0;
    // Shows a folder of the server in a Files view of the main window.
    virtual void showFolder(const QUuid &serverID, const QString &path) = 0;
};
