#pragma once

// The login's daemon (vantled) on a server over an SSH link: where its socket is, starting and
// removing it, and daemon sessions over channels to its socket.

#include "core/ssh/SshTransport.h"
#include "core/ssh/SshTypes.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class DaemonListener;
class DaemonSessionProtocol;

class ServerDaemon : public virtual SshTransport {
public:
    // The daemon's socket path for this login: $VANTLED_SOCKET when set in the login's
    // environment, else $HOME/.vantled/vantled.sock; none when no socket is there.
    virtual QCoro::Task<std::optional<QString>> findDaemon() = 0;
    // findDaemon(), after starting the daemon Set Up installed when it isn't running (through its
    // user service where one is enabled, else detached with "vantled start": one instance, by its
    // pid file). Links without a shell only look.
    virtual QCoro::Task<std::optional<QString>> startDaemon();
    // Stops and removes the daemon of this login (and its history / installed agents).
    virtual QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents) = 0;

    // A daemon session over a channel to the socket findDaemon() names. The greeting has been
    // read when it returns; the listener is called on the link's I/O thread.
    virtual QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openDaemonSession(QString client, QStringList features,
                                                                                  std::shared_ptr<DaemonListener> listener) = 0;
    virtual QCoro::Task<std::shared_ptr<DaemonSessionProtocol>>
    openSideDaemonSession(QString client, std::shared_ptr<DaemonListener> listener) = 0;
};
