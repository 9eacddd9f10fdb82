#pragma once

// What the tests over a real sshd share: the guarded waits, and a fixture with an sshd,
// the test daemon behind it and an app model built from the real key login, whose timed rules run
// on the manual clock.

#include "GuardedTask.h"
#include "LiveConnectionApp.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "VantledProcess.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "connection/ServerConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace live_connection {
using testing_support::eventually;
using testing_support::guardMs;
using testing_support::Pending;

inline std::string describe(const ServerConnection &c)
{
    static const char *const kinds[] = {"failed", "idle", "connecting", "connected", "noDaemon"};
    return std::string(kinds[int(c.state().kind)]) + " " + c.state().text.toStdString();
}

template <typename T>
T await(QCoro::Task<T> task)
{
    return testing_support::awaitGuarded(std::move(task));
}

inline QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The daemon behind the sshd: vantled, or the test daemon for faults a real daemon cannot be made
// to show.
template <typename Daemon>
std::unique_ptr<Daemon> daemonOn(const QString &socket)
{
    if constexpr (std::is_base_of_v<testing_support::VantledProcess, Daemon>)
        return std::make_unique<Daemon>(socket);
    else
        return std::make_unique<Daemon>(QStringList{}, socket);
}

// An sshd on loopback, a daemon on the socket its logins are pointed at, and the app model
// (LiveConnectionApp or a test's own kind of it).
template <typename App = testing_support::LiveConnectionApp, typename Daemon = testing_support::TestDaemonProcess>
class Fixture : public ::testing::Test {
protected:
    using Kind = ServerConnection::State::Kind;

    ScopedManualClock time;
    testing_support::SshServer sshd;
    std::unique_ptr<Daemon> daemon = daemonOn<Daemon>(sshd.daemonSocketPath());
    App app;

    // A saved server on `server` (the test's sshd by default) that knows the app's key.
    ServerConnection &authorizedServer(const QString &name = QStringLiteral("box"), testing_support::SshServer *server = nullptr,
                                       std::optional<QUuid> via = std::nullopt)
    {
        testing_support::SshServer &target = server ? *server : sshd;
        target.authorize(app.key().publicLine);
        return app.connection(app.addServer(name, target, via).id);
    }
    // Starts a connect with force and waits until the attempt has ended one way or the other.
    bool connect(ServerConnection &c)
    {
        c.connect(true);
        return eventually([&] { return !c.state().is(Kind::connecting) && !c.connectTask; });
    }
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};
} // namespace live_connection
