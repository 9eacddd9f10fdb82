// The set-up operations of an SSH session, carried out by the set-up runner over the session's
// own commands.

#include "core/setup/SetupPlanner.h"
#include "core/setup/SetupRunner.h"
#include "core/ssh/SshSession.h"

#include <map>
#include <utility>

namespace {
// What set-up read of a session's server, kept from one call to the next of a Set Up check and
// run: `platform` hands its reading to the plan, the plan to the run that follows it, the removal
// plan to the removal. Each is taken once. Kept beside the sessions (main thread only), each entry
// dropped with its session.
struct KeptProbes {
    std::weak_ptr<SshSession> session;
    std::shared_ptr<const ServerProbe> forPlan;
    std::shared_ptr<const ServerProbe> forRun;
    std::shared_ptr<const ServerProbe> forRemoval;
};

KeptProbes &keptProbes(const std::shared_ptr<SshSession> &session)
{
    static std::map<const SshSession *, KeptProbes> kept;
    for (auto it = kept.begin(); it != kept.end();)
        it = it->second.session.expired() ? kept.erase(it) : std::next(it);
    KeptProbes &entry = kept[session.get()];
    entry.session = session;
    return entry;
}
} // namespace

QCoro::Task<QString> SshSession::platform()
{
    // The probe names system and processor too, and the plan asked for next needs it whole: one
    // reading serves both.
    const std::shared_ptr<SshSession> self = shared_from_this();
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

QCoro::Task<SetupPlan> SshSession::setupPlan(QStringList agents, std::optional<QString> releaseVersion,
                                             std::optional<QString> releaseSha256)
{
    const std::shared_ptr<SshSession> self = shared_from_this();
    std::shared_ptr<const ServerProbe> read = std::exchange(keptProbes(self).forPlan, {});
    if (!read) {
        const ServerProbe probe = co_await SetupRunner::probe(self);
        read = std::make_shared<const ServerProbe>(probe);
    }
    keptProbes(self).forRun = read;
    co_return SetupPlanner::plan(*read, agents, releaseVersion, releaseSha256);
}

QCoro::Task<SetupPlan> SshSession::removalPlan()
{
    const std::shared_ptr<SshSession> self = shared_from_this();
    const ServerProbe probe = co_await SetupRunner::probe(self);
    keptProbes(self).forRemoval = std::make_shared<const ServerProbe>(probe);
    co_return SetupPlanner::removalPlan(probe);
}

QCoro::Task<QList<SetupStepResult>> SshSession::runSteps(QStringList steps, QStringList agents, std::optional<QByteArray> executable,
                                                         std::optional<QString> releaseSha256, std::optional<QString> releaseVersion,
                                                         std::optional<QString> password)
{
    // The run follows the plan shown to the person: what its check read holds for it. The steps
    // check again on the server what they rely on (the daemon's folder, the upload's SHA-256).
    const std::shared_ptr<SshSession> self = shared_from_this();
    KeptProbes &kept = keptProbes(self);
    std::optional<ServerProbe> known;
    if (const std::shared_ptr<const ServerProbe> read = std::exchange(kept.forRun, {}))
        known = *read;
    kept.forPlan.reset();
    co_return co_await SetupRunner::runSteps(self, std::move(known), std::move(steps), std::move(agents),
                                             std::move(executable), std::move(releaseSha256), std::move(releaseVersion),
                                             std::move(password));
}

QCoro::Task<QList<SetupStepResult>> SshSession::removeItems(QStringList items, std::optional<QString> password)
{
    const std::shared_ptr<SshSession> self = shared_from_this();
    std::optional<ServerProbe> known;
    if (const std::shared_ptr<const ServerProbe> read = std::exchange(keptProbes(self).forRemoval, {}))
        known = *read;
    co_return co_await SetupRunner::removeItems(self, std::move(known), std::move(items), std::move(password));
}
