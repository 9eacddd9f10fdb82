/*
 * Decides whether a server's row warns that its agents run without a sandbox or stop at log-out,
 * records when a warning is dismissed, and supplies the wording. The facts are read from the
 * connection on each call, and nothing is stored here. A dismissal is kept under its kind, the
 * server's id and a detail text, so the functions that look one up and dismiss() must form that
 * detail alike, or a dismissed notice would show again.
 */
#include "app/sidebar/DaemonNotices.h"

#include "connection/ServerConnection.h"

#include <QCoreApplication>

namespace DaemonNotices {

namespace {
QString daemonNoticesText(const char *text)
{
    return QCoreApplication::translate("DaemonNotices", text);
}
} // namespace

// No value means there is nothing to warn of: no hello yet, no word on the sandbox, or the sandbox
// is on. An empty string means it is off and no reason was given, which still warns.
std::optional<QString> unsandboxedReason(const ServerConnection &connection)
{
    const auto &hello = connection.hello();
    if (!hello || !hello->host.agentSandbox || hello->host.agentSandbox->enabled)
        return std::nullopt;
    return hello->host.agentSandbox->reason.value_or(QString());
}

// Not the opposite of unsandboxedReason(): before the hello, or without word on the sandbox,
// neither reports anything.
bool sandboxed(const ServerConnection &connection)
{
    const auto &hello = connection.hello();
    return hello && hello->host.agentSandbox && hello->host.agentSandbox->enabled;
}

bool showsSandboxNotice(const ServerConnection &connection, const NoticeDismissals &notices)
{
    const auto reason = unsandboxedReason(connection);
    return reason && !notices.isDismissed(NoticeDismissals::Kind::sandbox, connection.serverID, *reason);
}

bool showsLingerNotice(const ServerConnection &connection, const NoticeDismissals &notices)
{
    // The linger notice has no detail, so the empty string here must match the one from
    // dismissalDetail().
    return connection.lingerOff() && !notices.isDismissed(NoticeDismissals::Kind::linger, connection.serverID, QString());
}

QString dismissalDetail(NoticeDismissals::Kind kind, const ServerConnection &connection)
{
    if (kind == NoticeDismissals::Kind::linger)
        return {};
    return unsandboxedReason(connection).value_or(QString());
}

void dismiss(NoticeDismissals &notices, NoticeDismissals::Kind kind, const ServerConnection &connection)
{
    notices.dismiss(kind, connection.serverID, dismissalDetail(kind, connection));
}

QString sandboxTitle()
{
    return daemonNoticesText("Agents here aren't sandboxed");
}

QString sandboxDetail(const QString &reason)
{
    return reason.isEmpty() ? daemonNoticesText("The Vantle Daemon didn't say why.") : reason;
}

QString lingerTitle(const QString &serverName)
{
    // The name is added after translating, so the text looked up is the same for every server.
    return daemonNoticesText("Agents stop when you log out of ") + serverName;
}

QString lingerRowDetail()
{
    return daemonNoticesText("Set Up can keep them running.");
}

QString lingerBadgeDetail()
{
    return daemonNoticesText("Set Up can keep them running after you log out. It needs the sudo password once.");
}

QString sandboxedHelp()
{
    return daemonNoticesText("Agents run in a sandbox, away from the Vantle Daemon and its keys.");
}

QString kindName(NoticeDismissals::Kind kind)
{
    // Whatever is not the sandbox is named "linger", so a further kind would need its own branch
    // here and in kindNamed().
    return kind == NoticeDismissals::Kind::sandbox ? QStringLiteral("sandbox") : QStringLiteral("linger");
}

// The reverse of kindName(), matching case; any other word gives no kind.
std::optional<NoticeDismissals::Kind> kindNamed(const QString &name)
{
    if (name == QLatin1String("sandbox"))
        return NoticeDismissals::Kind::sandbox;
    if (name == QLatin1String("linger"))
        return NoticeDismissals::Kind::linger;
    return std::nullopt;
}

} // namespace DaemonNotices
