#pragma once

// A connection whose logins hand out scripted SSH sessions sharing one scripted daemon, on the
// manual clock and private defaults: for the typed operations around the request path.

#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ops_test {

// A greeting: daemon version and host os, and `extra` members (",\"ai\":{...}") at the top level.
inline QString helloText(const QString &version, const QString &os = QStringLiteral("linux"), const QString &extra = QString(),
                         const QString &hostExtra = QString())
{
    return QStringLiteral(
               R"({"protocol_version":1,"daemon":{"version":"%1"},"host":{"hostname":"box","os":"%2","arch":"x86_64","desktop_session":false%4}%3})")
        .arg(version, os, extra, hostExtra);
}

inline DaemonHello hello(const QString &version, const QString &os = QStringLiteral("linux"), const QString &extra = QString(),
                         const QString &hostExtra = QString())
{
    return daemonJSONDecoder.decode<DaemonHello>(helloText(version, os, extra, hostExtra));
}

// The SSH-side calls of an operation: recorded, answered at once or once `hold` is fulfilled.
class OpsSsh : public FakeSsh {
public:
    QStringList ops;
    std::optional<Promise<void>> hold;
    std::exception_ptr error;
    QString sudoPassword = QStringLiteral("right");
    DaemonUninstallReport report{{QStringLiteral("vantled")}, {}};

    QCoro::Task<AdminFileRead> adminRead(QString path, std::optional<QString> password) override
    {
        ops << QStringLiteral("read ") + path;
        co_return co_await admin(path, password);
    }
    QCoro::Task<AdminFileRead> adminList(QString path, std::optional<QString> password) override
    {
        ops << QStringLiteral("list ") + path;
        co_return co_await admin(path, password);
    }
    QCoro::Task<ServerAccounts> accounts() override
    {
        ops << QStringLiteral("accounts");
        if (hold)
            co_await *hold;
        if (error)
            std::rethrow_exception(error);
        ServerAccounts found;
        found.users = {ServerAccount{QStringLiteral("ann"), 1000}};
        co_return found;
    }
    QCoro::Task<AuthorizedKeyChange> addAuthorizedKey(QString line) override
    {
        ops << QStringLiteral("add ") + line;
        if (error)
            std::rethrow_exception(error);
        co_return AuthorizedKeyChange{QStringLiteral("added"), QStringLiteral("~/.ssh/authorized_keys"), std::nullopt};
    }
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents) override
    {
        ops << QStringLiteral("remove %1 %2").arg(keepHistory).arg(removeAgents);
        if (error)
            std::rethrow_exception(error);
        co_return DaemonUninstallReport(report);
    }

private:
    QCoro::Task<AdminFileRead> admin(QString path, std::optional<QString> password)
    {
        if (hold)
            co_await *hold;
        if (error)
            std::rethrow_exception(error);
        if (password != sudoPassword)
            co_return AdminFileRead::of(AdminFileRead::Kind::passwordRefused);
        co_return AdminFileRead::ofBytes(path.toUtf8());
    }
};

class OpsApp : public ServicesApp {
public:
    int saves = 0;
    SessionModel *draft = nullptr;
    void saveServer(const Server &s) override
    {
        ++saves;
        ServicesApp::saveServer(s);
    }
    SessionModel *draftChat() const override { return draft; }
};

class OperationsTest : public ::testing::Test {
protected:
    using Kind = ServerConnection::State::Kind;

    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    OpsApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    // Every session a login made, newest last.
    QList<std::shared_ptr<OpsSsh>> logins;
    // Whether new logins find a daemon.
    bool daemonInstalled = true;
    // The daemon's answers; replace only while no request waits for one.
    std::function<QCoro::Task<QString>(QString, QString)> answer = [](QString method, QString) -> QCoro::Task<QString> {
        co_return FakeDaemon::defaultReply(method);
    };

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        daemon->onCall = [this](QString method, QString params) { return answer(method, params); };
        app.onLogIn = [this](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
            auto session = std::make_shared<OpsSsh>();
            session->daemon = daemon;
            if (!daemonInstalled)
                session->daemonPath.reset();
            logins << session;
            co_return KeyLoginSuccess{session, 0, {}};
        };
    }
    void TearDown() override { Defaults::setShared(nullptr); }

    // Connected through a login whose daemon greets with `greeting`.
    void connectWith(const QString &greeting)
    {
        daemon->helloText = greeting;
        testing_support::wait(conn.connect(true));
        testing_support::drainEvents();
        ASSERT_EQ(conn.state().kind, Kind::connected);
    }
    // A daemon session and hello set in place, without logging in.
    void linkWith(const DaemonHello &greeting)
    {
        conn.setDaemon(daemon);
        conn.setHello(greeting);
        conn.setState(ServerConnection::State::connected());
    }
    // The params of every request of `method` the daemon saw.
    QStringList sent(const QString &method) const
    {
        QStringList out;
        const QString prefix = method + QLatin1Char(' ');
        for (const auto &call : daemon->calls)
            if (call.startsWith(prefix))
                out << call.mid(prefix.size());
        return out;
    }
};

} // namespace ops_test
