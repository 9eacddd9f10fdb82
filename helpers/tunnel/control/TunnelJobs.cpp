#include "helpers/tunnel/control/TunnelJobs.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTunnelJobs, "tunnel")

namespace {
const QString kWorkKey = QStringLiteral("tunnel.work");

QList<TunnelForward> forwardsOf(const TunnelWork::Served &entry)
{
    QList<TunnelForward> out;
    for (const auto &f : entry.forwards)
        out.append({f.listenPort, f.targetHost, f.targetPort});
    return out;
}

bool isTunnelAddress(const QString &text)
{
    return text.startsWith(u"198.18.") || text.startsWith(u"198.19.");
}
} // namespace

QString problemText(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

size_t qHash(const TunnelJob &job, size_t seed)
{
    return job.kind == TunnelJob::Kind::route ? qHashMulti(seed, 0) : qHashMulti(seed, 1, job.server);
}

TunnelJobs::TunnelJobs(Environment environment, QObject *parent) : QObject(parent), m_env(std::move(environment)) {}

TunnelJobs::~TunnelJobs()
{
    m_watcher.cancel();
    m_loops.cancel();
}

QCoro::Task<void> TunnelJobs::start(TunnelWork work, PacketTunnelRef tunnel)
{
    m_tunnel = std::move(tunnel);
    co_await apply(std::move(work), true);
    startWatcher();
}

void TunnelJobs::startWatcher()
{
    // A second start replaces the watcher; the first ends at its next wake.
    m_watcher.cancel();
    QPointer<TunnelJobs> self(this);
    m_watcher = startTask("tunnel session watch", [self](TaskHandle handle) -> QCoro::Task<void> {
        quint64 number = 0;
        while (!handle.isCancelled()) {
            if (!self || !self->m_tunnel)
                co_return;
            // The wait holds no reference of its own to the tunnel: a tunnel kept by the task it
            // wakes would never go, and neither would the task. When the tunnel goes, the wait
            // breaks and the task ends.
            const TunnelStatus status = co_await self->m_tunnel->nextStatus(number);
            if (handle.isCancelled() || !self)
                co_return;
            number = status.changeNumber;
            self->checkSessions();
        }
    });
}

QCoro::Task<void> TunnelJobs::apply(TunnelWork work, bool first)
{
    if (!m_tunnel)
        co_return;
    QPointer<TunnelJobs> self(this);
    const std::optional<TunnelPlan> openPlan = m_route ? std::optional(m_route->plan) : std::nullopt;
    const bool routeChanges = openPlan != work.plan;
    m_work = work;
    storeWork();
    resolveAddresses();

    if (routeChanges) {
        if (m_route) {
            m_tunnel->dropRoute();
            m_route.reset();
        }
        m_routeNetworks.clear();
        m_routeProblem.reset();
        if (work.plan) {
            std::optional<QString> failure;
            try {
                co_await openRoute(*work.plan);
            } catch (const TaskCancelled &) {
                throw;
            } catch (const std::exception &e) {
                if (first && work.served.isEmpty())
                    throw;
                failure = problemText(e);
            }
            if (!self)
                co_return;
            if (failure) {
                m_routeProblem = failure;
                reconnect(TunnelJob::route());
            }
        }
    }

    for (const QUuid &id : m_served.keys()) {
        if (wants(TunnelJob::served(id)))
            continue;
        m_tunnel->unserve(m_served.value(id).entry.label);
        m_served.remove(id);
    }
    for (const QUuid &id : m_problems.keys())
        if (!m_work.servedEntry(id))
            m_problems.remove(id);

    co_await applyNetworkSettings();
    if (!self || !m_tunnel)
        co_return;

    for (const auto &entry : work.served) {
        if (entry.forwards.isEmpty())
            continue;
        auto chain = m_served.find(entry.server);
        if (chain != m_served.end()) {
            if (chain->entry.hops == entry.hops) {
                if (chain->entry == entry)
                    continue;
                if (chain->entry.label != entry.label)
                    m_tunnel->unserve(chain->entry.label);
                try {
                    m_tunnel->serve(entry.label, chain->session, forwardsOf(entry));
                    chain->entry = entry;
                } catch (const std::exception &e) {
                    m_problems.insert(entry.server, problemText(e));
                }
                continue;
            }
            m_tunnel->unserve(chain->entry.label);
            m_served.erase(chain);
        }
        if (!m_reconnecting.contains(TunnelJob::served(entry.server)))
            spawnOpen(TunnelJob::served(entry.server));
    }
}

void TunnelJobs::stop()
{
    m_stopping = true;
    m_watcher.cancel();
    m_loops.cancel();
    m_route.reset();
    m_served.clear();
}

std::optional<TunnelWork> TunnelJobs::storedWork(const Defaults &defaults)
{
    const auto stored = defaults.objectValue(kWorkKey);
    if (!stored)
        return std::nullopt;
    try {
        return TunnelWork::fromJson(*stored);
    } catch (const DecodeError &e) {
        qCWarning(lcTunnelJobs, "the stored work cannot be read: %s", e.what());
        return std::nullopt;
    }
}

void TunnelJobs::storeWork()
{
    if (m_env.defaults)
        m_env.defaults->setValue(kWorkKey, m_work.toJson());
}

QCoro::Task<void> TunnelJobs::openRoute(TunnelPlan plan)
{
    if (!m_tunnel)
        co_return;
    QPointer<TunnelJobs> self(this);
    TunnelSessionRef session = co_await m_env.sessions->open(resolvedHops(plan.hops));
    if (!self || !m_tunnel || m_work.plan != plan || m_stopping)
        co_return;
    if (plan.mode == TunnelPlan::Mode::network) {
        QStringList networks;
        try {
            networks = co_await session->networks();
        } catch (const TaskCancelled &) {
            throw;
        } catch (const std::exception &e) {
            qCInfo(lcTunnelJobs, "the server's networks could not be read: %s", e.what());
        }
        if (!self || !m_tunnel || m_work.plan != plan || m_stopping)
            co_return;
        m_routeNetworks = networks;
    }
    m_tunnel->setRoute(session, plan.mode == TunnelPlan::Mode::network);
    m_route = Route{session, plan};
    m_routeProblem.reset();
}

void TunnelJobs::spawnOpen(const TunnelJob &job)
{
    QPointer<TunnelJobs> self(this);
    startTask("tunnel open", [self, job](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->open(job);
    });
}

QCoro::Task<void> TunnelJobs::open(TunnelJob job)
{
    if (!m_tunnel || m_stopping)
        co_return;
    QPointer<TunnelJobs> self(this);
    if (job.kind == TunnelJob::Kind::route) {
        if (!m_work.plan || m_route)
            co_return;
        std::optional<QString> failure;
        try {
            co_await openRoute(*m_work.plan);
        } catch (const TaskCancelled &) {
            throw;
        } catch (const std::exception &e) {
            failure = problemText(e);
        }
        if (!self)
            co_return;
        if (failure) {
            m_routeProblem = failure;
            reconnect(job);
            co_return;
        }
        try {
            co_await applyNetworkSettings();
        } catch (const TaskCancelled &) {
            throw;
        } catch (const std::exception &e) {
            qCInfo(lcTunnelJobs, "network settings after the route opened: %s", e.what());
        }
        co_return;
    }

    if (!wants(job) || m_served.contains(job.server))
        co_return;
    const QList<TunnelPlan::Hop> hops = m_work.servedEntry(job.server)->hops;
    TunnelSessionRef session;
    std::optional<QString> failure;
    try {
        session = co_await m_env.sessions->open(resolvedHops(hops));
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &e) {
        failure = problemText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        m_problems.insert(job.server, *failure);
        reconnect(job);
        co_return;
    }
    const auto *entry = m_work.servedEntry(job.server);
    if (!m_tunnel || !entry || entry->hops != hops || entry->forwards.isEmpty() || m_served.contains(job.server) || m_stopping)
        co_return;
    try {
        m_tunnel->serve(entry->label, session, forwardsOf(*entry));
    } catch (const std::exception &e) {
        m_problems.insert(job.server, problemText(e));
        reconnect(job);
        co_return;
    }
    m_served.insert(job.server, Chain{session, *entry});
    m_problems.remove(job.server);
}

bool TunnelJobs::wants(const TunnelJob &job) const
{
    if (job.kind == TunnelJob::Kind::route)
        return m_work.plan.has_value();
    const auto *entry = m_work.servedEntry(job.server);
    return entry && !entry->forwards.isEmpty();
}

void TunnelJobs::reconnect(const TunnelJob &job)
{
    if (m_stopping || m_reconnecting.contains(job))
        return;
    m_reconnecting.insert(job);
    if (job.kind == TunnelJob::Kind::route)
        m_env.setReasserting(true);
    startRetry(job);
}

void TunnelJobs::startRetry(const TunnelJob &job)
{
    QPointer<TunnelJobs> self(this);
    startTask("tunnel retry", [self, job](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->retry(job);
    });
}

bool TunnelJobs::retryCheck(const TunnelJob &job) const
{
    if (m_stopping || !wants(job))
        return false;
    return job.kind == TunnelJob::Kind::route ? !m_route : !m_served.contains(job.server);
}

QCoro::Task<void> TunnelJobs::retry(TunnelJob job)
{
    QPointer<TunnelJobs> self(this);
    const TaskHandle loops = m_loops;
    std::size_t attempt = 0;
    while (retryCheck(job)) {
        const int delay = attempt < std::size(kRetryDelays) ? kRetryDelays[attempt] : kRetryAfter;
        ++attempt;
        if (delay > 0) {
            try {
                co_await sleep(std::chrono::seconds(delay), loops);
            } catch (const TaskCancelled &) {
                // A sleep ended early counts as over; the check below decides.
            }
            if (!self)
                co_return;
            if (!retryCheck(job))
                break;
        }
        resolveAddresses();
        try {
            co_await applyNetworkSettings();
        } catch (const TaskCancelled &) {
            throw;
        } catch (const std::exception &e) {
            qCInfo(lcTunnelJobs, "network settings before a retry: %s", e.what());
        }
        if (!self)
            co_return;
        co_await open(job);
        if (!self)
            co_return;
    }
    m_reconnecting.remove(job);
    if (job.kind == TunnelJob::Kind::route)
        m_env.setReasserting(false);
}

void TunnelJobs::networkChanged()
{
    if (m_stopping || !m_tunnel)
        return;
    if (m_route) {
        m_tunnel->dropRoute();
        m_route.reset();
        reconnect(TunnelJob::route());
    }
    for (const QUuid &id : m_served.keys()) {
        m_tunnel->unserve(m_served.value(id).entry.label);
        m_served.remove(id);
        const auto job = TunnelJob::served(id);
        if (m_stopping || m_reconnecting.contains(job))
            continue;
        m_reconnecting.insert(job);
        startRetry(job);
    }
}

void TunnelJobs::checkSessions()
{
    if (m_stopping || !m_tunnel)
        return;
    const TunnelStatus status = m_tunnel->status();
    if (!status.running)
        return;
    if (m_route && !status.routed) {
        m_route.reset();
        m_routeProblem = status.lastError;
        reconnect(TunnelJob::route());
    }
    for (const QUuid &id : m_served.keys()) {
        const Chain chain = m_served.value(id);
        if (status.served.contains(chain.entry.label))
            continue;
        m_served.remove(id);
        const QString name = chain.entry.hops.isEmpty() ? QStringLiteral("the server") : chain.entry.hops.last().name;
        m_problems.insert(id, status.lastError.value_or(QStringLiteral("The connection to %1 closed.").arg(name)));
        reconnect(TunnelJob::served(id));
    }
}

QStringList TunnelJobs::serverHosts() const
{
    QStringList hosts;
    if (m_work.plan && m_work.plan->firstHop())
        hosts.append(m_work.plan->firstHop()->host);
    for (const auto &entry : m_work.served)
        if (!entry.hops.isEmpty())
            hosts.append(entry.hops.first().host);
    return hosts;
}

void TunnelJobs::resolveAddresses()
{
    const bool allNamesInside = m_settings && m_settings->matchDomains == QStringList{QString()};
    for (const QString &host : serverHosts()) {
        if (m_addresses.contains(host) && allNamesInside)
            continue;
        HostAddresses::Resolved resolved = m_env.resolve(host);
        resolved.ipv4.removeIf(isTunnelAddress);
        if (!resolved.ipv4.isEmpty() || !resolved.ipv6.isEmpty())
            m_addresses.insert(host, resolved);
    }
}

QList<TunnelPlan::Hop> TunnelJobs::resolvedHops(QList<TunnelPlan::Hop> hops) const
{
    if (hops.isEmpty())
        return hops;
    const auto found = m_addresses.constFind(hops.first().host);
    if (found == m_addresses.cend())
        return hops;
    if (!found->ipv4.isEmpty())
        hops.first().host = found->ipv4.first();
    else if (!found->ipv6.isEmpty())
        hops.first().host = found->ipv6.first();
    return hops;
}

QCoro::Task<void> TunnelJobs::applyNetworkSettings()
{
    QList<HostAddresses::Resolved> known;
    for (const QString &host : serverHosts())
        if (m_addresses.contains(host))
            known.append(m_addresses.value(host));
    QStringList outside4, outside6;
    for (const auto &entry : known) {
        for (const auto &a : entry.ipv4)
            if (!outside4.contains(a))
                outside4.append(a);
        for (const auto &a : entry.ipv6)
            if (!outside6.contains(a))
                outside6.append(a);
    }
    std::sort(outside4.begin(), outside4.end());
    std::sort(outside6.begin(), outside6.end());
    TunnelNetworkPlan plan(m_work, tunnelAddresses(), m_routeNetworks, m_env.localNetworks(), outside4, outside6);
    if (m_settings && *m_settings == plan)
        co_return;

    QString remote = QStringLiteral("127.0.0.1");
    const auto firstHost = m_work.plan && m_work.plan->firstHop() ? std::optional(m_work.plan->firstHop()->host) : std::nullopt;
    if (firstHost && m_addresses.contains(*firstHost) && !m_addresses.value(*firstHost).ipv4.isEmpty())
        remote = m_addresses.value(*firstHost).ipv4.first();
    else if (!known.isEmpty() && !known.first().ipv4.isEmpty())
        remote = known.first().ipv4.first();

    if (!m_env.settings) {
        m_settings = plan;
        co_return;
    }
    QPointer<TunnelJobs> self(this);
    co_await m_env.settings->apply(plan, remote);
    if (self)
        m_settings = plan;
}

TunnelReport TunnelJobs::report() const
{
    TunnelReport r;
    TunnelStatus status;
    if (m_tunnel)
        status = m_tunnel->status();
    r.running = m_tunnel && status.running;
    r.openConnections = m_tunnel ? status.openConnections : 0;
    r.totalConnections = m_tunnel ? status.totalConnections : 0;
    r.bytesOut = m_tunnel ? status.bytesOut : 0;
    r.bytesIn = m_tunnel ? status.bytesIn : 0;
    if (m_routeProblem)
        r.lastError = m_routeProblem;
    else if (m_work.plan && m_tunnel)
        r.lastError = status.lastError;
    r.skippedNetworks = m_settings ? m_settings->skippedNetworks : QStringList();
    r.refusedNetworks = m_settings ? m_settings->refusedNetworks : QStringList();
    r.routed = m_tunnel && status.routed;
    r.served = m_tunnel ? status.served : QStringList();
    r.work = m_work;
    r.problems = m_problems;
    return r;
}
