#pragma once

// Set-up of a server over its commands: the server's platform ("Linux x86_64"), the plan for the
// given agents (with the version and SHA-256 of the daemon release the app carries, when it does),
// the plan of what can be removed, running chosen steps and removing items. What a check read of
// the server is kept for the call that follows it on the same session (the plan for its run, the
// removal plan for its removal). A failed step is a result with its status; errors are the
// session's. Call on the main thread.

#include "core/ssh/SetupTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ServerCommands;

class ServerSetup {
public:
    explicit ServerSetup(std::shared_ptr<ServerCommands> commands);

    QCoro::Task<QString> platform() const;
    QCoro::Task<SetupPlan> setupPlan(QStringList agents, std::optional<QString> releaseVersion,
                                     std::optional<QString> releaseSha256) const;
    QCoro::Task<SetupPlan> removalPlan() const;
    QCoro::Task<QList<SetupStepResult>> runSteps(QStringList steps, QStringList agents, std::optional<QByteArray> executable,
                                                 std::optional<QString> releaseSha256, std::optional<QString> releaseVersion,
                                                 std::optional<QString> password) const;
    QCoro::Task<QList<SetupStepResult>> removeItems(QStringList items, std::optional<QString> password) const;

private:
    std::shared_ptr<ServerCommands> m_commands;
};
