#pragma once

// Commands on a server over an SSH link: one shell command at a time, the identity query and
// interactive shells.

#include "core/ssh/ServerIdentity.h"
#include "core/ssh/SshTerminal.h"
#include "core/ssh/SshTransport.h"
#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class ServerCommands : public virtual SshTransport {
public:
    // One shell command; exit status, standard output and standard error.
    virtual QCoro::Task<CommandResult> run(QString command) = 0;
    // One shell command with bytes on its standard input (a script, or a sudo password, which so
    // never appears in a command line). Links that can't fail with CoreError::failed.
    virtual QCoro::Task<CommandResult> runWithInput(QString command, QByteArray input);

    // The identity query: what the server's machine is (read-only).
    virtual QCoro::Task<ServerIdentity> describeSystem() = 0;
    QCoro::Task<ServerIdentity> identity() { return describeSystem(); }

    // An interactive shell on a terminal of the given size.
    virtual QCoro::Task<std::shared_ptr<SshTerminal>> openShell(int cols, int rows) = 0;
};
