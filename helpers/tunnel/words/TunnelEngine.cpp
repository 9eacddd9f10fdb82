/*
 * Gives sessions default answers for opening TCP connections and for naming a resolver.
 */
#include "helpers/tunnel/words/TunnelEngine.h"

#include "core/Errors.h"

QCoro::Task<int> TunnelSession::openTcp(QString, quint16)
{
    throw UserError(QStringLiteral("This connection carries no TCP."));
    // Makes this a coroutine, so the error above reaches whoever awaits the task.
    co_return -1;
}

QCoro::Task<QString> TunnelSession::resolver()
{
    co_return QStringLiteral("127.0.0.1");
}
