#pragma once

// Where the SSH layer's logins go: the real libssh layer by default, a scripted fake in unit tests.

#include "core/ssh/SshTypes.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HardwareSigner;
class SshSession;

class SshConnector {
public:
    virtual ~SshConnector() = default;

    virtual QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString host, quint16 port, QString pinnedHostKey,
                                                                         QString user, QString password,
                                                                         std::shared_ptr<SshSession> via) = 0;
    virtual QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString host, quint16 port, QString pinnedHostKey,
                                                                           QString user, QString privateOpenssh,
                                                                           std::shared_ptr<SshSession> via) = 0;
    virtual QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey,
                                                                            QString user, QString publicKey,
                                                                            std::shared_ptr<HardwareSigner> signer,
                                                                            std::shared_ptr<SshSession> via) = 0;
    virtual QCoro::Task<LoginReport> logIn(QString host, quint16 port, QString pinnedHostKey, QString user, QList<LoginKey> keys,
                                           std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                           std::shared_ptr<SshSession> via, bool compress) = 0;
    virtual QCoro::Task<LoginOptions> loginOptions(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                   QStringList publicKeys, std::shared_ptr<SshSession> via) = 0;
    virtual QCoro::Task<HostIdentity> fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via) = 0;

    // The connector in use. setCurrent(nullptr) goes back to the real one; the caller keeps
    // ownership of what it installs.
    static SshConnector &current();
    static void setCurrent(SshConnector *connector);
    // The connector installed with setCurrent, or none while the real one is in use.
    static SshConnector *installed();
};
