#include "servers/access/PasswordSession.h"

#include "core/ssh/SshSession.h"
#include "servers/Server.h"

QCoro::Task<std::shared_ptr<SshSession>> openPasswordSession(QString password, Server server, std::shared_ptr<SshSession> via)
{
    co_return co_await SshSession::connectWithPassword(server.host, server.port, server.hostKey, server.user, password,
                                                       std::move(via));
}
