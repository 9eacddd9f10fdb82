#pragma once

// A logged-in SSH session: its link (SshTransport) with every server operation done over it, and
// the single logins that make one. The key login and the looks at a server before one are in
// SshLogins.h; where every login goes, in SshConnector.h. Code that needs one side only includes
// that side's header and takes it (ServerCommands, ServerFiles, ...).
//
// Every operation is asynchronous and runs off the main thread; results come back to the main
// thread. Failures are CoreError (connectionFailed, hostKeyChanged, authenticationFailed, ssh,
// failed), or VaultError / SignerError where a key is involved. Every login compares the server's
// host key with the pinned one before anything is sent; a different key (or an empty pin) fails
// with CoreError::hostKeyChanged.

#include "core/Errors.h"
#include "core/ssh/ServerAuthorizedKeys.h"
#include "core/ssh/ServerCommands.h"
#include "core/ssh/ServerDaemon.h"
#include "core/ssh/ServerFiles.h"
#include "core/ssh/ServerForwards.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HardwareSigner;

// Shared: the app keeps it in its connection, a relay hop keeps its relay's session alive. Call on
// the main thread.
class SshSession : public ServerCommands,
                   public ServerFiles,
                   public ServerAuthorizedKeys,
                   public ServerDaemon,
                   public ServerForwards,
                   public std::enable_shared_from_this<SshSession> {
public:
    // Logins. `via` is the open session of a relay the connection goes through, or none.
    static QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString host, quint16 port, QString pinnedHostKey,
                                                                        QString user, QString password,
                                                                        std::shared_ptr<SshSession> via = {});
    static QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString host, quint16 port, QString pinnedHostKey,
                                                                          QString user, QString privateOpenssh,
                                                                          std::shared_ptr<SshSession> via = {});
    static QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey,
                                                                           QString user, QString publicKey,
                                                                           std::shared_ptr<HardwareSigner> signer,
                                                                           std::shared_ptr<SshSession> via = {});

    // Sessions without a lighter way run "true".
    QCoro::Task<void> keepAlive() override;
};
