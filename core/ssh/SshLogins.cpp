/*
 * Forwards each call to whichever connector SshConnector::current() returns at that moment and
 * hands that connector's task back as its own. None of the three functions is a coroutine, so no
 * frame here keeps the arguments alive while the login runs.
 */
#include "core/ssh/SshLogins.h"

#include "core/ssh/SshConnector.h"

QCoro::Task<LoginReport> sshLogIn(QString host, quint16 port, QString pinnedHostKey, QString user, QList<LoginKey> keys,
                                  std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                  std::shared_ptr<SshSession> via, bool compress)
{
    // Each parameter is this function's own copy and is not read again, so moving it on leaves the
    // caller's values alone.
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
