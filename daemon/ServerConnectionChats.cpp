// Requests that manage a server's chats.

#include "daemon/ServerConnection.h"

#include "core/Deadline.h"
#include "daemon/wire/DaemonMethods.h"

// Changes a chat's agent, keys and settings in one request where the daemon knows that method, and
// with separate requests where it answers that the method doesn't exist. The chat returned by a
// reply goes to replaceSession; the replies to single settings carry none. In the second way a
// failure partway leaves the changes already sent in place.
QCoro::Task<void> ServerConnection::configure(QString sessionID, std::optional<QString> agent,
                                              std::optional<StringMap> keys, std::optional<StringMap> config)
{
    // The connection can be destroyed while a request is awaited; self is null then, and no member
    // may be touched.
    QPointer<ServerConnection> self(this);
    std::exception_ptr failure;
    try {
        const DaemonMethods::SessionConfigure::Params params{sessionID, agent, keys, config};
        const auto reply =
            co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionConfigure::name), params);
        if (self)
            replaceSession(reply.session);
        co_return;
    } catch (...) {
        // co_await isn't allowed inside a catch block, so the error is kept and looked at after
        // it.
        failure = std::current_exception();
    }
    if (daemonErrorCode(failure) != methodNotFoundCode)
        std::rethrow_exception(failure);

    // An older daemon: one request per change.
    if (agent) {
        // This request carries the keys and settings too, so nothing is left to send after it.
        const DaemonMethods::SessionSetAgent::Params params{sessionID, *agent, config, keys};
        const auto reply = co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionSetAgent::name), params);
        if (self)
            replaceSession(reply.session);
        co_return;
    }
    if (keys) {
        const DaemonMethods::SessionSetKeys::Params params{sessionID, *keys};
        const auto reply = co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionSetKeys::name), params);
        if (!self)
            co_return;
        replaceSession(reply.session);
    }
    // QMap keeps its keys in ascending order.
    const StringMap settings = config.value_or(StringMap());
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        // Named apart from the co_await: g++ 12 destroys temporaries of a co_await expression twice.
        const Setting setting{sessionID, it.key(), it.value()};
        co_await request<NoResult>(QString::fromLatin1(DaemonMethods::SessionSetConfig::name), setting);
        if (!self)
            co_return;
    }
}

// error must hold an exception, since it is sorted by rethrowing it. A timeout or a notConnected
// error gives true, and other errors give false.
bool ServerConnection::retryableAcrossReconnects(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CallTimedOut &) {
        return true;
    } catch (const CoreError &e) {
        return e.kind() == CoreError::Kind::notConnected;
    } catch (...) {
        return false;
    }
}
