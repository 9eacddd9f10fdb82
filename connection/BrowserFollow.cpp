#include "connection/BrowserFollow.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>

BrowserFollow::BrowserFollow(ServerConnection &connection) : m_connection(connection) {}

QCoro::Task<void> BrowserFollow::reportActive(QString sessionID)
{
    if (refused)
        co_return;
    if (!m_connection.supports(QStringLiteral("browser_follow"), QStringLiteral("0.6.23")))
        co_return;
    QPointer<ServerConnection> self(&m_connection);
    const int link = m_connection.attempt;
    try {
        const BrowserActiveParams params{sessionID};
        auto call = m_connection.request<BrowserActiveAnswer>(QString::fromLatin1(DaemonMethods::BrowserActive::name), params);
        auto limited = withDeadline(reportLimit, std::move(call));
        co_await std::move(limited);
    } catch (const CoreError &e) {
        // Only an answer of the link it was asked on stops the reports of this link.
        if (self && m_connection.attempt == link && e.kind() == CoreError::Kind::daemonError
            && e.code() == ServerConnection::methodNotFoundCode)
            refused = true;
        else
            qCDebug(lcDaemon, "browser.active was not taken: %s", qUtf8Printable(errorText(e)));
    } catch (...) {
        // A report is a hint for the daemon: the next chat shown sends another.
        qCDebug(lcDaemon, "browser.active was not taken: %s", qUtf8Printable(errorText(std::current_exception())));
    }
}
