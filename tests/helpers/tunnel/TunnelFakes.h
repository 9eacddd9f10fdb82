/*
 * Holds test doubles that do no networking: a test sets their public fields to choose what fails,
 * runs the jobs, then reads what was recorded. FakeSessions hands out sessions carrying its own
 * network list, and FakeTunnel takes such sessions but keeps only labels, forward counts and the
 * route flag in its status. To play a loss, a test edits that status and calls changed(), which
 * delivers it to whoever awaits nextStatus(). The builders at the end make new random ids on each
 * call.
 */
#pragma once

// Fakes of the tunnel engine: hop chains that open or fail by host, a network stack that records
// what it is told, and system settings that count what they are given.

#include "core/Async.h"
#include "core/Errors.h"
#include "helpers/tunnel/words/TunnelEngine.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QSet>

namespace tunnel_test {

struct FakeSession : TunnelSession {
    QStringList nets;
    QCoro::Task<QStringList> networks() override { co_return nets; }
};

struct FakeSessions : TunnelSessions {
    QSet<QString> failing;                // first-hop hosts that cannot be reached
    QList<QList<TunnelPlan::Hop>> opened; // every attempt, with the hosts as dialled
    QStringList nets;
    std::function<void()> onOpen;

    QCoro::Task<TunnelSessionRef> open(QList<TunnelPlan::Hop> hops) override
    {
        // Recorded before the failure check, so a refused attempt counts too. The host checked is
        // the one dialled: a first hop replaced by its address no longer matches its name in
        // `failing`. An empty hop list opens.
        opened.append(hops);
        if (onOpen)
            onOpen();
        if (!hops.isEmpty() && failing.contains(hops.first().host))
            throw UserError(QStringLiteral("%1 cannot be reached.").arg(hops.first().host));
        auto session = std::make_shared<FakeSession>();
        session->nets = nets;
        co_return session;
    }
};

struct FakeTunnel : PacketTunnel {
    QStringList calls;
    QSet<QString> refusedLabels;
    TunnelStatus now{.running = true};
    Promise<TunnelStatus> next;
    bool closed = false;

    void setRoute(TunnelSessionRef, bool networksOnly) override
    {
        calls.append(networksOnly ? QStringLiteral("route networks") : QStringLiteral("route everything"));
        now.routed = true;
    }
    void dropRoute() override
    {
        calls.append(QStringLiteral("drop route"));
        now.routed = false;
    }
    void serve(const QString &label, TunnelSessionRef, const QList<TunnelForward> &forwards) override
    {
        // A refused label leaves no trace in `calls` or `now`. Serving a known label again records
        // the call but lists the label once.
        if (refusedLabels.contains(label))
            throw UserError(QStringLiteral("Port taken."));
        calls.append(QStringLiteral("serve %1 %2").arg(label).arg(forwards.size()));
        if (!now.served.contains(label))
            now.served.append(label);
    }
    void unserve(const QString &label) override
    {
        calls.append(QStringLiteral("unserve %1").arg(label));
        now.served.removeAll(label);
    }
    TunnelStatus status() const override { return now; }
    QCoro::Task<TunnelStatus> nextStatus(quint64) override
    {
        // The change number is ignored, so a change made while nobody waits is not replayed; the
        // wait is for the next changed().
        Promise<TunnelStatus> waiting = next;
        co_return co_await std::move(waiting);
    }
    // The stack's state changed: the watcher wakes.
    void changed()
    {
        ++now.changeNumber;
        // The fresh promise is in place before the old one is fulfilled, so a watcher that asks
        // again on waking waits for a later change and not for the one it just got.
        const Promise<TunnelStatus> waking = std::exchange(next, Promise<TunnelStatus>());
        waking.fulfil(now);
    }
    void close() override { closed = true; }
};

struct FakeSettings : NetworkSettings {
    QList<TunnelNetworkPlan> given;
    QStringList remotes;
    bool refuse = false;
    QCoro::Task<void> apply(const TunnelNetworkPlan &plan, const QString &remote) override
    {
        // Refused settings are not recorded, so `given` counts accepted ones only.
        if (refuse)
            throw UserError(QStringLiteral("The system refused the settings."));
        given.append(plan);
        remotes.append(remote);
        co_return;
    }
};

inline TunnelPlan::Hop hop(const QString &host, const QString &name = QStringLiteral("Alpha"))
{
    return TunnelPlan::Hop{.id = QUuid::createUuid(), .name = name, .host = host, .port = 22, .user = QStringLiteral("me")};
}

inline TunnelWork::Served served(const QUuid &server, const QString &label, QList<TunnelPlan::Hop> hops, int forwards = 1)
{
    TunnelWork::Served entry{.server = server, .label = label, .hops = std::move(hops)};
    // Two forwards take ports 8000 and 8001, aimed at 3000 and 3001.
    for (int i = 0; i < forwards; ++i)
        entry.forwards.append({QUuid::createUuid(), quint16(8000 + i), QStringLiteral("localhost"), quint16(3000 + i)});
    return entry;
}

inline TunnelPlan plan(QList<TunnelPlan::Hop> hops, TunnelPlan::Mode mode = TunnelPlan::Mode::everything)
{
    return TunnelPlan{mode, std::move(hops)};
}

} // namespace tunnel_test
