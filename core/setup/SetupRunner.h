#pragma once

// Runs set-up on a server over its commands: reads the server (the probe, one script), plans,
// and runs the chosen steps in plan order. Steps that need no answer from the person run together
// in one command (SetupBatch), each still with its own result; Admin steps go through sudo with
// the password on sudo's standard input only (`sudo -S -p ''`), or `sudo -n` without one, each in
// a command of its own. The daemon's folder is made, or refused when another account could change
// it, by the check the daemon's updates run, before the daemon or an agent program goes in it; the
// daemon executable goes up on the install command's standard input under a temporary name, is
// checked against its SHA-256 on the server and only then renamed into place. A failed step is a
// result, never an error; errors are the session's.

#include "core/setup/ServerProbe.h"
#include "core/ssh/SetupTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ServerCommands;

namespace SetupRunner {
QCoro::Task<ServerProbe> probe(std::shared_ptr<ServerCommands> session);
QCoro::Task<QString> platform(std::shared_ptr<ServerCommands> session);
// `known` is what the check that made the plan (or the removal plan) read, when it holds for this
// run; else the server is read again.
QCoro::Task<QList<SetupStepResult>> runSteps(std::shared_ptr<ServerCommands> session, std::optional<ServerProbe> known,
                                             QStringList steps, QStringList agents, std::optional<QByteArray> executable,
                                             std::optional<QString> sha256, std::optional<QString> version,
                                             std::optional<QString> password);
QCoro::Task<QList<SetupStepResult>> removeItems(std::shared_ptr<ServerCommands> session, std::optional<ServerProbe> known,
                                                QStringList items, std::optional<QString> password);
} // namespace SetupRunner
