#include "core/ssh/SshSession.h"

#include "core/keys/HardwareSigner.h"

#include <QCoreApplication>

#include <atomic>

// The libssh connector; defined in LibsshSession.cpp.
SshConnector &libsshConnector();

namespace {
std::atomic<SshConnector *> g_connector{nullptr};
}

SshConnector &SshConnector::current()
{
    if (auto *installed = g_connector.load())
        return *installed;
    return libsshConnector();
}

void SshConnector::setCurrent(SshConnector *connector)
{
    g_connector.store(connector);
}

ScopedSshConnector::ScopedSshConnector(SshConnector &connector) : m_previous(g_connector.load())
{
    SshConnector::setCurrent(&connector);
}

ScopedSshConnector::~ScopedSshConnector()
{
    SshConnector::setCurrent(m_previous);
}

QCoro::Task<std::shared_ptr<SshSession>> SshSession::connectWithPassword(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                                         QString password, std::shared_ptr<SshSession> via)
{
    return SshConnector::current().connectWithPassword(std::move(host), port, std::move(pinnedHostKey), std::move(user),
                                                       std::move(password), std::move(via));
}

QCoro::Task<std::shared_ptr<SshSession>> SshSession::connectWithPrivateKey(QString host, quint16 port, QString pinnedHostKey,
                                                                           QString user, QString privateOpenssh,
                                                                           std::shared_ptr<SshSession> via)
{
    return SshConnector::current().connectWithPrivateKey(std::move(host), port, std::move(pinnedHostKey), std::move(user),
                                                         std::move(privateOpenssh), std::move(via));
}

QCoro::Task<std::shared_ptr<SshSession>> SshSession::connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey,
                                                                            QString user, QString publicKey,
                                                                            std::shared_ptr<HardwareSigner> signer,
                                                                            std::shared_ptr<SshSession> via)
{
    return SshConnector::current().connectWithHardwareKey(std::move(host), port, std::move(pinnedHostKey), std::move(user),
                                                          std::move(publicKey), std::move(signer), std::move(via));
}

QCoro::Task<LoginReport> sshLogIn(QString host, quint16 port, QString pinnedHostKey, QString user, QList<LoginKey> keys,
                                  std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                  std::shared_ptr<SshSession> via, bool compress)
{
    return SshConnector::current().logIn(std::move(host), port, std::move(pinnedHostKey), std::move(user), std::move(keys),
                                         std::move(signer), std::move(password), std::move(via), compress);
}

QCoro::Task<LoginOptions> loginOptions(QString host, quint16 port, QString pinnedHostKey, QString user, QStringList publicKeys,
                                       std::shared_ptr<SshSession> via)
{
    return SshConnector::current().loginOptions(std::move(host), port, std::move(pinnedHostKey), std::move(user),
                                                std::move(publicKeys), std::move(via));
}

QCoro::Task<HostIdentity> fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via)
{
    return SshConnector::current().fetchHostKey(std::move(host), port, std::move(via));
}

QCoro::Task<void> SshSession::keepAlive()
{
    co_await run(QStringLiteral("true"));
}

QCoro::Task<std::shared_ptr<PortForward>> SshSession::openForward(ForwardSetup)
{
    throw CoreError::failed(QCoreApplication::translate("PortForward", "This connection can't forward ports."));
    co_return std::shared_ptr<PortForward>();
}
