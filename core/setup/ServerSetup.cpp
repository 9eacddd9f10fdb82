// The set-up operations, carried out by the set-up runner over the server's commands.

#include "core/setup/ServerSetup.h"

#include "core/setup/SetupPlanner.h"
#include "core/setup/SetupRunner.h"
#include "core/ssh/ServerCommands.h"

#include <map>
#include <utility>

namespace {
// What set-up read of a session's server, kept from one call to the next of a Set Up check and
// run: `platform` hands its reading to the plan, the plan to the run that follows it, the removal
// plan to the removal. Each is taken once. Kept beside the sessions (main thread only), each entry
// dropped with its session.
struct KeptProbes {
    std::weak_ptr<ServerCommands> session;
    std::shared_ptr<const ServerProbe> forPlan;
    std::shared_ptr<const ServerProbe> forRun;
    std::shared_ptr<const ServerProbe> forRemoval;
};

KeptProbes &keptProbes(const std::shared_ptr<ServerCommands> &session)
{
    static std::map<const ServerCommands *, KeptProbes> kept;
    for (auto it = kept.begin(); it != kept.end();)
        it = it->second.session.expired() ? kept.erase(it) : std::next(it);
    KeptProbes &entry = kept[session.get()];
    entry.session = session;
    return entry;
}

// The operations as coroutines of their own, each holding the session (a ServerSetup may be a
// temporary).
QCoro::Task<QString> platformOf(std::shared_ptr<ServerCommands> self)
{
    // The probe names system and processor too, and the plan asked for next needs it whole: one
    // reading serves both.
    std::shared_ptr<const ServerProbe> read;
    try {
        const ServerProbe probe = co_await SetupRunner::probe(self);
        read = std::make_shared<const ServerProbe>(probe);
    } catch (const std::exception &) {
        // No POSIX shell, perhaps: the platform's own ways tell (or say why they can't).
    }
    if (read && !read->kernel.isEmpty() && !read->machine.isEmpty()) {
        KeptProbes &kept = keptProbes(self);
        kept.forPlan = read;
        kept.forRun.reset();
        co_return read->kernel + QLatin1Char(' ') + read->machine;
    }
    co_return co_await SetupRunner::platform(self);
}

QCoro::Task<SetupPlan> setupPlanOf(std::shared_ptr<ServerCommands> self, QStringList agents,
                                   std::optional<QString> releaseVersion, std::optional<QString> releaseSha256)
{
    std::shared_ptr<const ServerProbe> read = std::exchange(keptProbes(self).forPlan, {});
    if (!read) {
        const ServerProbe probe = co_await SetupRunner::probe(self);
        read = std::make_shared<const ServerProbe>(probe);
    }
    keptProbes(self).forRun = read;
    co_return SetupPlanner::plan(*read, agents, releaseVersion, releaseSha256);
}

QCoro::Task<SetupPlan> removalPlanOf(std::shared_ptr<ServerCommands> self)
{
    const ServerProbe probe = co_await SetupRunner::probe(self);
    keptProbes(self).forRemoval = std::make_shared<const ServerProbe>(probe);
    co_return SetupPlanner::removalPlan(probe);
}

QCoro::Task<QList<SetupStepResult>> runStepsOn(std::shared_ptr<ServerCommands> self, QStringList steps, QStringList agents,
                                               std::optional<QByteArray> executable, std::optional<QString> releaseSha256,
                                               std::optional<QString> releaseVersion, std::optional<QString> password)
{
    // The run follows the plan shown to the person: what its check read holds for it. The steps
    // check again on the server what they rely on (the daemon's folder, the upload's SHA-256).
    KeptProbes &kept = keptProbes(self);
    std::optional<ServerProbe> known;
    if (const std::shared_ptr<const ServerProbe> read = std::exchange(kept.forRun, {}))
        known = *read;
    kept.forPlan.reset();
    co_return co_await SetupRunner::runSteps(self, std::move(known), std::move(steps), std::move(agents), std::move(executable),
                                             std::move(releaseSha256), std::move(releaseVersion), std::move(password));
}

QCoro::Task<QList<SetupStepResult>> removeItemsOn(std::shared_ptr<ServerCommands> self, QStringList items,
                                                  std::optional<QString> password)
{
    std::optional<ServerProbe> known;
    if (const std::shared_ptr<const ServerProbe> read = std::exchange(keptProbes(self).forRemoval, {}))
        known = *read;
    co_return co_await SetupRunner::removeItems(self, std::move(known), std::move(items), std::move(password));
}
} // namespace

ServerSetup::ServerSetup(std::shared_ptr<ServerCommands> commands) : m_commands(std::move(commands)) {}

QCoro::Task<QString> ServerSetup::platform() const
{
    return platformOf(m_commands);
}

QCoro::Task<SetupPlan> ServerSetup::setupPlan(QStringList agents, std::optional<QString> releaseVersion,
                                              std::optional<QString> releaseSha256) const
{
    return setupPlanOf(m_commands, std::move(agents), std::move(releaseVersion), std::move(releaseSha256));
}

QCoro::Task<SetupPlan> ServerSetup::removalPlan() const
{
    return removalPlanOf(m_commands);
}

QCoro::Task<QList<SetupStepResult>> ServerSetup::runSteps(QStringList steps, QStringList agents,
                                                          std::optional<QByteArray> executable,
                                                          std::optional<QString> releaseSha256,
                                                          std::optional<QString> releaseVersion,
                                                          std::optional<QString> password) const
{
    return runStepsOn(m_commands, std::move(steps), std::move(agents), std::move(executable), std::move(releaseSha256),
                      std::move(releaseVersion), std::move(password));
}

QCoro::Task<QList<SetupStepResult>> ServerSetup::removeItems(QStringList items, std::optional<QString> password) const
{
    return removeItemsOn(m_commands, std::move(items), std::move(password));
}
