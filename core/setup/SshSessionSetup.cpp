// The set-up operations of an SSH session, carried out by the set-up runner over the session's
// own commands and SFTP.

#include "core/setup/SetupPlanner.h"
#include "core/setup/SetupRunner.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>

QCoro::Task<CommandResult> SshSession::runWithInput(QString, QByteArray)
{
    throw CoreError::failed(QCoreApplication::translate("SshSession", "This connection can't run commands with input."));
    co_return CommandResult();
}

QCoro::Task<std::optional<QString>> SshSession::startDaemon()
{
    co_return co_await findDaemon();
}

QCoro::Task<QString> SshSession::platform()
{
    co_return co_await SetupRunner::platform(shared_from_this());
}

QCoro::Task<SetupPlan> SshSession::setupPlan(QStringList agents, std::optional<QString> releaseVersion,
                                             std::optional<QString> releaseSha256)
{
    const ServerProbe probe = co_await SetupRunner::probe(shared_from_this());
    co_return SetupPlanner::plan(probe, agents, releaseVersion, releaseSha256);
}

QCoro::Task<SetupPlan> SshSession::removalPlan()
{
    const ServerProbe probe = co_await SetupRunner::probe(shared_from_this());
    co_return SetupPlanner::removalPlan(probe);
}

QCoro::Task<QList<SetupStepResult>> SshSession::runSteps(QStringList steps, QStringList agents, std::optional<QByteArray> executable,
                                                         std::optional<QString> releaseSha256, std::optional<QString> releaseVersion,
                                                         std::optional<QString> password)
{
    co_return co_await SetupRunner::runSteps(shared_from_this(), std::move(steps), std::move(agents), std::move(executable),
                                             std::move(releaseSha256), std::move(releaseVersion), std::move(password));
}

QCoro::Task<QList<SetupStepResult>> SshSession::removeItems(QStringList items, std::optional<QString> password)
{
    co_return co_await SetupRunner::removeItems(shared_from_this(), std::move(items), std::move(password));
}
