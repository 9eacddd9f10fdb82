/*
 * Tests drive a real controller and direct tunnel step by step: run() starts a coroutine, status()
 * plays a VPN status and advance() moves the clock, each handling the waiting events before it
 * returns. A task that needs an install, a status or a timer is still pending after run(). The
 * fakes outlive make(), so their counters carry over until a test resets them.
 */
#pragma once

// A tunnel controller over a fake VPN system and a fake helper install, on the manual clock.

#include "testing/FakeTunnel.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tunnel_test {

inline TunnelPlan::Hop hopTo(const QUuid &id, const QString &host, TunnelPlan::Login login = {})
{
    return TunnelPlan::Hop{id, host, host, 22, QStringLiteral("me"), QStringLiteral("ssh-ed25519 AAAA"), login};
}

inline TunnelWork routeWork(const QUuid &id, TunnelPlan::Mode mode = TunnelPlan::Mode::everything)
{
    return TunnelWork{TunnelPlan{mode, {hopTo(id, QStringLiteral("a.example"))}}, {}};
}

class TunnelFixture : public ::testing::Test {
protected:
    TunnelFixture()
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        make();
    }
    ~TunnelFixture() override
    {
        // The controller was built on the direct tunnel and has to go first. The last drain runs
        // while the fakes still exist.
        controller.reset();
        direct.reset();
        clock.clock.abandonTimers();
        testing_support::drainEvents();
    }
    void make()
    {
        // Same order as in the destructor. The defaults stay, so a new controller reads what was
        // saved before.
        controller.reset();
        direct = std::make_unique<DirectTunnel>(install, *defaults);
        controller = std::make_unique<TunnelController>(system, *direct, *defaults);
    }
    // Starts a task and lets it run as far as it goes without the clock moving.
    void run(QCoro::Task<void> task)
    {
        // A Task can only be moved, so a shared pointer keeps the lambda copyable.
        auto shared = std::make_shared<QCoro::Task<void>>(std::move(task));
        startTask("test", [shared](TaskHandle) -> QCoro::Task<void> { co_await std::move(*shared); });
        settle();
    }
    void settle() { testing_support::drainEvents(); }
    void advance(double s)
    {
        clock.clock.advanceSeconds(s);
        settle();
    }
    void status(int raw)
    {
        system.fake.setStatus(raw);
        settle();
    }

    ScopedManualClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    testing_support::FakeTunnelSystem system;
    testing_support::FakeHelperInstall install;
    std::unique_ptr<DirectTunnel> direct;
    std::unique_ptr<TunnelController> controller;
};

} // namespace tunnel_test
