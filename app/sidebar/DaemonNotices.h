#pragma once

// The two facts about a server that the sidebar brings to the user's attention, each as a list
// notice under the server's row (which the user can dismiss) and as a badge beside its name
// (which stays): the server's agents run without a sandbox, and lingering is off so agents stop
// when the user logs out. A dismissal is tied to the notice's detail, so a new sandbox reason
// shows the notice again.

#include "app/model/NoticeDismissals.h"

#include <QString>
#include <QUuid>

#include <optional>

class ServerConnection;

namespace DaemonNotices {

// The daemon's hello says its agents run without a sandbox: the reason it gave, empty when none.
// None before a hello, without a sandbox record, or with the sandbox enabled.
std::optional<QString> unsandboxedReason(const ServerConnection &connection);
// The daemon's hello says its agents run in a sandbox.
bool sandboxed(const ServerConnection &connection);

// The sandbox list notice shows: the fact holds and it is not dismissed for the current reason.
bool showsSandboxNotice(const ServerConnection &connection, const NoticeDismissals &notices);
// The linger list notice shows: lingering is off and the notice is not dismissed.
bool showsLingerNotice(const ServerConnection &connection, const NoticeDismissals &notices);

// The detail a dismissal is tied to: the sandbox reason (empty when none), empty for lingering.
QString dismissalDetail(NoticeDismissals::Kind kind, const ServerConnection &connection);
void dismiss(NoticeDismissals &notices, NoticeDismissals::Kind kind, const ServerConnection &connection);

// The words of the notices.
QString sandboxTitle();
// The reason as the daemon wrote it, or "The Vantle Daemon didn't say why."
QString sandboxDetail(const QString &reason);
QString lingerTitle(const QString &serverName);
QString lingerRowDetail();
QString lingerBadgeDetail();
QString sandboxedHelp();

// The kind's word as views name it: "sandbox" or "linger"; and back (none for another word).
QString kindName(NoticeDismissals::Kind kind);
std::optional<NoticeDismissals::Kind> kindNamed(const QString &name);

} // namespace DaemonNotices
