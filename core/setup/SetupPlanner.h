#pragma once

// Plans set-up from what the server probe read: which steps to run (with their exact commands
// and Admin marks), what set-up can't fix, and how the login may use sudo. Also plans removals
// of what set-up installed, and gives the command a step runs. Pure: no I/O.

#include "core/setup/ServerProbe.h"
#include "core/ssh/SetupTypes.h"

#include <QStringList>

#include <optional>

namespace SetupPlanner {
// The plan for preparing the server for `agents`. `releaseVersion` and `releaseSha256` describe
// the daemon executable the app carries for the server (none when it carries none).
SetupPlan plan(const ServerProbe &probe, const QStringList &agents, const std::optional<QString> &releaseVersion,
               const std::optional<QString> &releaseSha256);
// What set-up installed that can be removed, each as a step.
SetupPlan removalPlan(const ServerProbe &probe);

// The command a step runs, as the login or (Admin steps) as root, without sudo in front.
// `releaseSha256` is checked by the "daemon" step before the upload takes the program's place.
QString stepCommand(const ServerProbe &probe, const QString &id, const std::optional<QString> &releaseSha256);
QString removalCommand(const ServerProbe &probe, const QString &id);
// The name of the uploaded executable before its check, in the daemon's bin folder.
QString uploadPath(const ServerProbe &probe);
// The text shown for an Admin command: as root it runs as it is, else through sudo.
QString asAdministrator(const ServerProbe &probe, const QString &command);
} // namespace SetupPlanner
