/*
 * Builds a server row's badges and texts from the connection's present state, as free functions
 * that keep nothing between calls. badges() appends in display order, so the order of its blocks
 * is the order on screen. helpText() is a chain of early returns in which a problem with the link
 * hides the plain description of the server.
 */
#include "app/sidebar/ServerRowContent.h"

#include "app/sidebar/DaemonNotices.h"
#include "connection/ServerConnection.h"

#include <QCoreApplication>
#include <QStringList>

namespace ServerRowContent {

QList<ServerBadge> badges(const Server &server, const ServerConnection &connection, const NoticeDismissals &notices,
                          bool vpnSwitch, bool canSetUp)
{
    QList<ServerBadge> out;
    if (DaemonNotices::sandboxed(connection)) {
        ServerBadge badge;
        badge.kind = ServerBadge::Kind::sandboxed;
        badge.symbol = QStringLiteral("checkmark.shield");
        badge.tint = QStringLiteral("secondary");
        badge.title = DaemonNotices::sandboxedHelp();
        // With neither a sandboxed daemon nor a reason for an unsandboxed one, no sandbox badge is
        // added.
        out << badge;
    } else if (const auto reason = DaemonNotices::unsandboxedReason(connection)) {
        // Decides both the look and the offer. Where lingering doesn't apply, the badge is a grey
        // shield.slash and setUp stays false even if canSetUp is true.
        const bool fixable = connection.lingerApplies();
        ServerBadge badge;
        badge.kind = ServerBadge::Kind::notice;
        badge.notice = NoticeDismissals::Kind::sandbox;
        badge.symbol = fixable ? QStringLiteral("exclamationmark.shield.fill") : QStringLiteral("shield.slash");
        badge.tint = fixable ? QStringLiteral("orange") : QStringLiteral("secondary");
        badge.title = DaemonNotices::sandboxTitle();
        badge.detail = DaemonNotices::sandboxDetail(*reason);
        badge.setUp = fixable && canSetUp;
        badge.showAgain = notices.isDismissed(NoticeDismissals::Kind::sandbox, server.id, *reason);
        out << badge;
    }
    if (vpnSwitch) {
        // `notice` keeps its default, sandbox, here; it has meaning only when the kind is notice.
        ServerBadge badge;
        badge.kind = ServerBadge::Kind::vpn;
        badge.symbol = QStringLiteral("lock.shield");
        badge.tint = QStringLiteral("secondary");
        out << badge;
    }
    if (connection.lingerOff()) {
        ServerBadge badge;
        badge.kind = ServerBadge::Kind::notice;
        badge.notice = NoticeDismissals::Kind::linger;
        badge.symbol = QStringLiteral("moon.zzz");
        badge.tint = QStringLiteral("orange");
        badge.title = DaemonNotices::lingerTitle(server.name);
        badge.detail = DaemonNotices::lingerBadgeDetail();
        // Unlike the sandbox badge, this depends on canSetUp alone.
        badge.setUp = canSetUp;
        badge.showAgain = notices.isDismissed(NoticeDismissals::Kind::linger, server.id, QString());
        out << badge;
    }
    return out;
}

QString helpText(const Server &server, const ServerConnection &connection)
{
    using Kind = ServerConnection::State::Kind;
    const auto &state = connection.state();
    // Both conditions are needed: a failed state without a retry falls through to the later tests,
    // and so does a retry whose state is no longer failed.
    if (connection.reconnecting() && state.is(Kind::failed)) {
        if (connection.quietFailure())
            return state.text;
        return QCoreApplication::translate("ServerRow", "Reconnecting… ") + state.text;
    }
    if (connection.waitingForUnlock())
        return ServerConnection::keyringWaitText();
    // Comes before the no-daemon text, so a status line hides the address there too.
    if (const auto line = connection.statusLine())
        return *line;
    if (state.is(Kind::noDaemon))
        return server.address() + QStringLiteral(" · SSH and files");
    // The address is always first. With viaID set and a desktop session reported, the result
    // reads: address · via relay · desktop session. Without a hello the last part is left out.
    QStringList parts{server.address()};
    if (server.viaID)
        parts << QStringLiteral("via relay");
    if (connection.hello() && connection.hello()->host.desktopSession)
        parts << QStringLiteral("desktop session");
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> statusLine(const ServerConnection &connection)
{
    return connection.statusLine();
}

} // namespace ServerRowContent
