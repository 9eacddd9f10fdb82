// Side calls: one request on a daemon session of its own.

#include "daemon/ServerConnection.h"

#include "core/AppInfo.h"
#include "core/Deadline.h"
#include "core/ssh/SshSession.h"
#include "daemon/SideConnection.h"

namespace {
// Both shared pointers are held by value, so the SSH session and the side connection live as long
// as this coroutine does.
QCoro::Task<QString> openAndCall(std::shared_ptr<SshSession> ssh, std::shared_ptr<SideConnection> side, QString method,
                                 QString params)
{
    const QString client = QStringLiteral("Vantle macOS ") + AppInfo::shortVersion();
    auto session = co_await ssh->openSideDaemonSession(client, std::make_shared<QuietDaemonListener>());
    // Attached before the call starts, so that side already knows the session when sideCallText
    // closes it.
    side->attach(session);
    co_return co_await session->call(method, params);
}
} // namespace

// Throws notConnected without an SSH session or app, and passes on whatever the call or the
// deadline throws.
QCoro::Task<QString> ServerConnection::sideCallText(QString method, QString params, Duration limit)
{
    if (!m_ssh || !app)
        throw CoreError::notConnected();
    auto side = std::make_shared<SideConnection>();
    // The failure is kept and thrown again later, so that side is closed after a reply, an error
    // or a passed deadline alike.
    std::exception_ptr failure;
    QString reply;
    try {
        reply = co_await withDeadline(limit, openAndCall(m_ssh, side, std::move(method), std::move(params)));
    } catch (...) {
        failure = std::current_exception();
    }
    side->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return reply;
}
