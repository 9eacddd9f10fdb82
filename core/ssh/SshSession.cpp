/*
 * Makes sessions through the current SshConnector and keeps an open one in use with a small
 * command. The three logins are static and return the connector's task directly, while keepAlive
 * is a coroutine that runs on an existing session.
 */
#include "core/ssh/SshSession.h"

#include "core/keys/HardwareSigner.h"
#include "core/ssh/SshConnector.h"

QCoro::Task<std::shared_ptr<SshSession>> SshSession::connectWithPassword(QString host, quint16 port, QString pinnedHostKey,
                                                                         QString user, QString password,
                                                                         std::shared_ptr<SshSession> via)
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
    // The move passes this function's share of the signer and of the relay session on to the
    // connector, so nothing here holds either one afterwards.
    return SshConnector::current().connectWithHardwareKey(std::move(host), port, std::move(pinnedHostKey), std::move(user),
                                                          std::move(publicKey), std::move(signer), std::move(via));
}

QCoro::Task<void> SshSession::keepAlive()
{
    // The command's result is dropped, so only an exception from run reaches whoever awaits this
    // task. The coroutine holds a plain this pointer, so the caller must keep the session alive
    // until the task ends.
    co_await run(QStringLiteral("true"));
}
