// Telling daemons that follow the browser which chat the person has in front of them.

#include "daemon/ServerConnection.h"

#include "core/Deadline.h"
#include "daemon/wire/DaemonMethods.h"

bool ServerConnection::supports(const QString &feature, const QString &since) const
{
    return helloSupports(m_hello, feature, since);
}

QCoro::Task<void> ServerConnection::reportBrowserActive(QString sessionID)
{
    if (browserFollowRefused)
        co_return;
    if (!supports(QStringLiteral("browser_follow"), QStringLiteral("0.6.23")))
        co_return;
    QPointer<ServerConnection> self(this);
    const int link = attempt;
    try {
        const BrowserActiveParams params{sessionID};
        auto call = request<BrowserActiveAnswer>(QString::fromLatin1(DaemonMethods::BrowserActive::name), params);
        auto limited = withDeadline(browserReportLimit, std::move(call));
        co_await std::move(limited);
    } catch (const CoreError &e) {
        // Only an answer of the link it was asked on stops the reports of this link.
        if (self && attempt == link && e.kind() == CoreError::Kind::daemonError && e.code() == methodNotFoundCode)
            browserFollowRefused = true;
    } catch (...) {
    }
}
