#pragma once

// The app model of the app model's tests (real stores in a temporary folder, logins that reach a
// scripted daemon), with what the chat actions' tests set up on it: a server's lists as the daemon
// would report them, and the daemon's version in its hello.

#include "AppModelFixture.h"

#include "chat/screens/SessionActionHost.h"
#include "chat/connections/ChatConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/DaemonHello.h"
#include "connection/wire/SessionInfo.h"

#include <QJsonDocument>

namespace actions_test {

using namespace app_model_test;

inline AgentInfo agent(const QString &id, const QString &name, QStringList keys = {}, bool installed = true)
{
    AgentInfo a;
    a.id = id;
    a.name = name;
    a.installed = installed;
    a.ready = true;
    if (!keys.isEmpty())
        a.keys = keys;
    return a;
}

inline DaemonHello hello(const QString &version)
{
    return DaemonHello::fromJson(
        QJsonDocument::fromJson(
            QStringLiteral(
                R"({"protocol_version":1,"daemon":{"version":"%1"},"host":{"hostname":"box","os":"linux","arch":"x86_64","desktop_session":false}})")
                .arg(version)
                .toUtf8())
            .object());
}

// A chat as "sessions.list" lists it.
inline QJsonObject chatJson(const QString &id, const QString &agentID = QStringLiteral("claude"),
                            const QString &status = QStringLiteral("idle"))
{
    return QJsonObject{{"id", id},
                       {"agent", agentID},
                       {"cwd", "/home/ann/" + id},
                       {"status", status},
                       {"created_at", "2024-05-01T10:00:00Z"},
                       {"updated_at", "2024-05-01T10:00:00Z"},
                       {"last_seq", 0},
                       {"pending_approvals", 0},
                       {"queued_prompts", 0},
                       {"config", QJsonArray{}}};
}

// A connection both chats may send on, nothing else allowed.
inline ChatConnection joined(const QString &id, const ChatConnection::End &a, const ChatConnection::End &b)
{
    ChatConnection c;
    c.id = id;
    c.a = a;
    c.b = b;
    c.aSends = true;
    c.bSends = true;
    return c;
}

// One of this device's API keys, put in the vault before the app model starts.
struct SeededKey {
    QString fingerprint;
    QString label;
    QString envName;
    QString last4;
    QString secret;
    bool isDefault = false;
};

class ActionsTest : public AppModelTest {
protected:
    Server server;
    std::unique_ptr<SessionActionHost> host;
    // This device's keys when the model starts (a test sets them in its constructor).
    QList<SeededKey> deviceKeys;

    void SetUp() override
    {
        AppModelTest::SetUp();
        QJsonArray keys;
        QJsonObject defaults;
        for (const SeededKey &k : std::as_const(deviceKeys)) {
            ApiKeyVault::store(k.secret, k.fingerprint);
            keys.append(QJsonObject{{"fingerprint", k.fingerprint},
                                    {"label", k.label},
                                    {"envName", k.envName},
                                    {"last4", k.last4},
                                    {"addedAt", json::write(Date{})}});
            if (k.isDefault)
                defaults.insert(k.envName, k.fingerprint);
        }
        if (!deviceKeys.isEmpty())
            ApiKeyVault::saveIndex(QJsonDocument(QJsonObject{{"keys", keys}, {"defaults", defaults}}).toJson());
        start();
        server = add(QStringLiteral("Box"));
        host = std::make_unique<SessionActionHost>(*app);
    }
    void TearDown() override
    {
        host.reset();
        AppModelTest::TearDown();
    }
    SessionSelection selection(const QString &id) const { return {server.id, id}; }
    // The server's connection with the chats, archived chats and agents the daemon lists (and a
    // daemon at `version`), connected through the scripted daemon.
    ServerConnection &live(const QJsonArray &chats, const QJsonArray &archived = {}, const QJsonArray &agents = {},
                           const QString &version = QStringLiteral("0.9.0"))
    {
        daemon->helloText =
            QStringLiteral(
                R"({"protocol_version":1,"daemon":{"version":"%1"},"host":{"hostname":"box","os":"linux","arch":"x86_64","desktop_session":false}})")
                .arg(version);
        answers.insert(QStringLiteral("sessions.list"), [chats, archived](const QString &params) {
            const bool wantsArchive = params.contains(QLatin1String("\"archived\":true"));
            return text(QJsonObject{{"sessions", wantsArchive ? archived : chats}, {"watching", true}});
        });
        answers.insert(QStringLiteral("agents.available"), [agents](const QString &) {
            return text(QJsonObject{{"agents", agents}, {"watching", true}});
        });
        return connected(server);
    }
    // Runs the tasks the host started.
    static void settleTasks()
    {
        for (int i = 0; i < 5; ++i)
            settle();
    }
};

} // namespace actions_test
