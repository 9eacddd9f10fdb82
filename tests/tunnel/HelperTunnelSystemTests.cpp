// The VPN turned on through the real tunnel helper program, run in a network namespace of the
// test's own: the app's side starts it, gives it the work, follows it, and shows what the helper
// says when it cannot carry the work, after its one retry; a running helper outlives the app and
// is taken up by its next run rather than started again; one that does not end when stopped is
// killed after its limit.

#include "testing/FakeTunnel.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/HelperTunnelSystem.h"
#include "tunnel/TunnelController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <signal.h>

namespace tunnel_test {
namespace {

bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

TEST(HelperTunnelSystem, TheRealHelperIsStartedGivenTheWorkAndItsRefusalShown)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no network namespace can be made here (unshare -rn failed)";
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    // The helper runs in a network namespace of its own; its socket is reached through the file
    // system as usual.
    const QString wrapper = dir.filePath(QStringLiteral("helper"));
    {
        QFile file(wrapper);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexec unshare -rn '" VANTLE_TUNNEL_PATH "' \"$@\"\n");
    }
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    testing_support::FakeHelperInstall install;
    HelperTunnelSystem system(dir.filePath(QStringLiteral("vpn-configuration.json")),
                              dir.filePath(QStringLiteral("run/vantle/tunnel.sock")), [&] { return wrapper; });
    DirectTunnel direct(install, defaults);
    TunnelController controller(system, direct, defaults);

    const QUuid a = QUuid::createUuid();
    TunnelWork work{TunnelPlan{TunnelPlan::Mode::everything,
                               {TunnelPlan::Hop{a,
                                                QStringLiteral("A"),
                                                QStringLiteral("127.0.0.1"),
                                                22,
                                                QStringLiteral("me"),
                                                QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE"),
                                                {}}}},
                    {}};
    QList<TunnelController::Phase> phases;
    QObject::connect(&controller, &TunnelController::phaseChanged, [&] { phases << controller.phase(); });
    testing_support::wait(controller.apply(work));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vpn-configuration.json"))));

    ASSERT_TRUE(waitFor([&] { return controller.problem().has_value(); })) << "the helper's refusal never came";
    // The helper makes its device and stack, then cannot open the route: the app handed no login.
    EXPECT_EQ(*controller.problem(), QStringLiteral("Vantle gave the tunnel no login for A."));
    EXPECT_EQ(controller.phase(), TunnelController::Phase::off);
    EXPECT_TRUE(controller.work().isIdle());
    // Connecting, off, and again for the one retry.
    EXPECT_EQ(phases.count(TunnelController::Phase::connecting), 2);
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(dir.filePath(QStringLiteral("run/vantle/tunnel.sock"))); }))
        << "the helper ends once its start was refused";
}

// One run of the app: the VPN system over the helper's socket, its approval and its controller.
struct AppRun {
    Defaults defaults;
    testing_support::FakeHelperInstall install;
    HelperTunnelSystem system;
    DirectTunnel direct;
    TunnelController controller;

    AppRun(const QTemporaryDir &dir, const QString &program)
        : defaults(dir.filePath(QStringLiteral("defaults.json"))),
          system(dir.filePath(QStringLiteral("vpn-configuration.json")), dir.filePath(QStringLiteral("run/vantle/tunnel.sock")),
                 [program] { return program; }),
          direct(install, defaults),
          controller(system, direct, defaults)
    {}
};

TEST(HelperTunnelSystem, AHelperLeftRunningIsTakenUpByTheNextRunInsteadOfAnother)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no network namespace can be made here (unshare -rn failed)";
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    // The real helper in a network namespace of its own; every start of it is counted.
    const QString wrapper = dir.filePath(QStringLiteral("helper"));
    const QString starts = dir.filePath(QStringLiteral("starts"));
    {
        QFile file(wrapper);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho started >> '" + starts.toUtf8() + "'\nexec unshare -rn '" VANTLE_TUNNEL_PATH "' \"$@\"\n");
    }
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto startCount = [&] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("started") : 0;
    };
    const QString socket = dir.filePath(QStringLiteral("run/vantle/tunnel.sock"));

    // A work of served forwards only: the helper runs with it while their server is tried again in
    // the background (the namespace reaches no server).
    const auto servedWork = [](QList<TunnelWork::Forward> forwards) {
        const QUuid server = QUuid(QStringLiteral("{7d0f3c56-3a55-4a49-9f0e-0a3bb1d1d001}"));
        const TunnelPlan::Hop hop{server, QStringLiteral("A"),  QStringLiteral("127.0.0.1"),
                                  22,     QStringLiteral("me"), QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE"),
                                  {}};
        return TunnelWork{std::nullopt, {TunnelWork::Served{server, QStringLiteral("a"), {hop}, std::move(forwards)}}};
    };
    const TunnelWork::Forward web{QUuid::createUuid(), 8080, QStringLiteral("127.0.0.1"), 80};
    const TunnelWork::Forward api{QUuid::createUuid(), 9090, QStringLiteral("127.0.0.1"), 90};

    {
        AppRun first(dir, wrapper);
        testing_support::wait(first.controller.apply(servedWork({web})));
        ASSERT_TRUE(waitFor([&] { return first.controller.phase() == TunnelController::Phase::on; }))
            << first.controller.problem().value_or(QStringLiteral("(no problem)")).toStdString();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(startCount(), 1);

    {
        // The next run takes the running helper up at its start: the VPN is on with its work.
        AppRun second(dir, wrapper);
        testing_support::wait(second.controller.load());
        ASSERT_TRUE(waitFor([&] { return second.controller.phase() == TunnelController::Phase::on; }));
        EXPECT_EQ(second.controller.work(), servedWork({web}));
        // A new work goes to that helper; none is started.
        testing_support::wait(second.controller.apply(servedWork({web, api})));
        ASSERT_TRUE(waitFor([&] {
            return second.controller.report() && second.controller.report()->work == servedWork({web, api});
        }));
        EXPECT_EQ(startCount(), 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    {
        // A run that kept no configuration, turning the VPN on, hands the running helper the work
        // instead of starting another one beside it.
        QFile::remove(dir.filePath(QStringLiteral("vpn-configuration.json")));
        AppRun third(dir, wrapper);
        testing_support::wait(third.controller.load());
        EXPECT_EQ(third.controller.phase(), TunnelController::Phase::off);
        testing_support::wait(third.controller.apply(servedWork({api})));
        ASSERT_TRUE(waitFor([&] { return third.controller.phase() == TunnelController::Phase::on; }))
            << third.controller.problem().value_or(QStringLiteral("(no problem)")).toStdString();
        ASSERT_TRUE(waitFor([&] { return third.controller.report() && third.controller.report()->work == servedWork({api}); }));
        EXPECT_EQ(startCount(), 1);

        // Turning it off ends the helper.
        testing_support::wait(third.controller.apply(TunnelWork{}));
        EXPECT_TRUE(waitFor([&] { return !QFile::exists(socket); })) << "the helper ends once stopped";
        EXPECT_TRUE(waitFor([&] { return third.controller.phase() == TunnelController::Phase::off; }));
    }
}

TEST(HelperTunnelSystem, ARunningHelperOutlivesTheApp)
{
    QTemporaryDir dir;
    // A stand-in helper that says who it is and waits.
    const QString program = dir.filePath(QStringLiteral("helper"));
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qint64 pid = 0;
    {
        HelperTunnelSystem system(dir.filePath(QStringLiteral("vpn-configuration.json")),
                                  dir.filePath(QStringLiteral("tunnel.sock")), [&] { return program; });
        system.start(TunnelConfiguration{}, {});
        ASSERT_TRUE(waitFor([&] {
            QFile file(pidFile);
            return file.open(QIODevice::ReadOnly) && (pid = file.readAll().trimmed().toLongLong()) > 0;
        }));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(::kill(pid_t(pid), 0), 0) << "the helper was ended with the app";
    ::kill(pid_t(pid), SIGKILL);
}

// A helper that does not end when stopped (as one whose own ending hangs) is killed after the
// limit on the manual clock: the VPN then reads off.
TEST(HelperTunnelSystem, AHelperThatDoesNotEndWhenStoppedIsEndedAfterItsLimit)
{
    ScopedManualClock time;
    QTemporaryDir dir;
    // A stand-in helper that never listens and takes no SIGTERM; it says who it is once it is so.
    const QString program = dir.filePath(QStringLiteral("helper"));
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qint64 pid = 0;
    HelperTunnelSystem system(dir.filePath(QStringLiteral("vpn-configuration.json")), dir.filePath(QStringLiteral("tunnel.sock")),
                              [&] { return program; });
    TunnelConnection &connection = system.connection();
    system.start(TunnelConfiguration{}, {});
    ASSERT_TRUE(waitFor([&] {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) && (pid = file.readAll().trimmed().toLongLong()) > 0;
    }));
    const auto cleanup = qScopeGuard([&] {
        if (connection.status() != TunnelConnection::disconnected)
            ::kill(pid_t(pid), SIGKILL);
    });

    connection.stopTunnel();
    EXPECT_EQ(connection.status(), TunnelConnection::disconnecting);
    // Not listening yet, it is told to end by a signal, which it does not take: just short of the
    // limit, it still runs.
    time.clock.advance(HelperTunnelSystem::kStopLimit - std::chrono::milliseconds(1));
    EXPECT_FALSE(waitFor([&] { return connection.status() == TunnelConnection::disconnected; }, 300));
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);
    time.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(waitFor([&] { return connection.status() == TunnelConnection::disconnected; })) << "the VPN never read off";
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the helper still runs";
    EXPECT_EQ(testing_support::wait(connection.lastDisconnectError()), nullptr) << "a stop the app asked for is no failure";
}

} // namespace
} // namespace tunnel_test
