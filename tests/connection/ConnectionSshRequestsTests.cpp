// A daemon link over a real sshd: its start-up after the greeting, the daemon's notifications
// reaching the parts that own them, side sessions, a call retried across a reconnect and the
// configure fallback of older daemons. The test daemon keeps a log of what each of its clients
// sent (test.received); the app's own start-up steps leave a mark on the link (a "test.echo"
// naming the step), and since one daemon session carries its requests in order, that log is one
// timeline of both sides. Timed rules run on the manual clock; real I/O is bounded by guards.

#include "LiveConnectionFixture.h"

#include "testing/RecordingServices.h"

#include "chat/session/SessionModel.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/keys/HardwareSigner.h"
#include "connection/ConnectionAgents.h"
#include "connection/DeviceRegistration.h"
#include "connection/wire/DaemonUpdate.h"
#include "terminal/TerminalModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

// JSON objects in failure messages, as their text.
inline void PrintTo(const QJsonObject &value, std::ostream *out)
{
    *out << QJsonDocument(value).toJson(QJsonDocument::Compact).toStdString();
}

namespace {
using Kind = ServerConnection::State::Kind;
using live_connection::await;
using live_connection::describe;
using live_connection::eventually;
using live_connection::object;
using live_connection::Pending;

QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The live app model, with the areas behind ConnectionServices recorded, this device's approval
// key, a push target, and marks on the link for the app-side steps of a start-up.
class RecordingApp : public testing_support::LiveConnectionApp {
public:
    class Services : public RecordingServices {
    public:
        explicit Services(RecordingApp &app) : m_app(app) {}

        QSet<QUuid> serverIDs; // every server id handed over
        QList<QJsonObject> browserArgs;
        QList<LinkMessage> relayed;

        void refreshOpenings(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID) override
        {
            serverIDs << serverID;
            RecordingServices::refreshOpenings(list, chatID, serverID);
        }
        void listOpenings(const QUuid &serverID) override
        {
            serverIDs << serverID;
            RecordingServices::listOpenings(serverID);
            m_app.markLater(serverID, QStringLiteral("openings listed"));
        }
        QCoro::Task<BrowserResult> handleBrowserRequest(QString requestID, QUuid serverID, QString chatID, QString op,
                                                        QJsonObject args) override
        {
            serverIDs << serverID;
            browserArgs << args;
            return RecordingServices::handleBrowserRequest(requestID, serverID, chatID, op, args);
        }
        void noteSessions(const QList<SessionInfo> &sessions, const QUuid &serverID, bool complete) override
        {
            serverIDs << serverID;
            RecordingServices::noteSessions(sessions, serverID, complete);
        }
        QCoro::Task<void> relayHandle(LinkMessage message, QUuid serverID) override
        {
            serverIDs << serverID;
            relayed << message;
            return RecordingServices::relayHandle(message, serverID);
        }
        QCoro::Task<void> relayServerReady(QUuid serverID) override
        {
            serverIDs << serverID;
            QCoro::Task<void> recorded = RecordingServices::relayServerReady(serverID);
            co_await std::move(recorded);
            QCoro::Task<void> marked = m_app.mark(serverID, QStringLiteral("relay told"));
            co_await std::move(marked);
        }
        void dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live) override
        {
            serverIDs << serverID;
            RecordingServices::dropEndedTerminals(serverID, live);
        }

    private:
        RecordingApp &m_app;
    };

    Services recorder{*this};
    std::optional<ApprovalKey> approval; // loaded on first use
    std::optional<DevicePush> push = DevicePush{QStringLiteral("https://push.example"), QStringLiteral("target-1"),
                                                QStringLiteral("push secret"), QStringLiteral("BPUSHKEY")};
    QList<Kind> stateWhenConnected; // the connection's state at each serverConnected

    ConnectionServices *services() override { return &recorder; }
    std::optional<ApprovalKey> approvalKey() override
    {
        if (!approval)
            approval = ApprovalKey::loadOrCreate();
        return approval;
    }
    std::optional<DevicePush> devicePush(const QUuid &) override { return push; }
    QString thisDeviceName() const override { return QStringLiteral("Ann's desk"); }
    void serverConnected(const QUuid &serverID) override
    {
        LiveConnectionApp::serverConnected(serverID);
        stateWhenConnected << connection(serverID).state().kind;
        markLater(serverID, QStringLiteral("forwards started"));
    }
    QCoro::Task<void> syncApiKeys(QUuid serverID) override
    {
        QCoro::Task<void> marked = mark(serverID, QStringLiteral("API keys synced"));
        co_await std::move(marked);
    }

    // Sends the mark on the server's daemon session (nothing without one).
    QCoro::Task<void> mark(QUuid serverID, QString step)
    {
        const QString params = compact(QJsonObject{{"mark", step}});
        try {
            QCoro::Task<QString> sent = connection(serverID).sendText(QStringLiteral("test.echo"), params);
            co_await std::move(sent);
        } catch (const std::exception &error) {
            // A missing mark shows in the steps the test checks; say why it is missing.
            qInfo("The mark \"%s\" was not sent: %s", qPrintable(step), error.what());
        }
    }
    // The same from a step that cannot wait: the request goes out now, its answer comes later.
    void markLater(const QUuid &serverID, const QString &step)
    {
        m_marks.push_back(std::make_unique<Pending<void>>(mark(serverID, step)));
    }

private:
    std::vector<std::unique_ptr<Pending<void>>> m_marks;
};

// One client of the test daemon, as test.received reports it.
struct ClientLog {
    QString client;
    QStringList features;
    bool open = true;
    QJsonArray requests;

    // Each request as a line: "mark: <step>" for a mark, else the method and its params, with
    // the device registration's params left out (they hold this device's key).
    QStringList steps() const
    {
        QStringList out;
        for (const auto &r : requests) {
            const QString method = r.toObject().value("method").toString();
            const QJsonObject params = r.toObject().value("params").toObject();
            if (method == QLatin1String("test.echo") && params.contains("mark"))
                out << QStringLiteral("mark: ") + params.value("mark").toString();
            else if (method == QLatin1String("hello") || method == QLatin1String("devices.register"))
                out << method;
            else
                out << method + QLatin1Char(' ') + compact(params);
        }
        return out;
    }
    QStringList methods() const
    {
        QStringList out;
        for (const auto &r : requests)
            out << r.toObject().value("method").toString();
        return out;
    }
    // The params of the requests of `method`, in order.
    QList<QJsonObject> params(const QString &method) const
    {
        QList<QJsonObject> out;
        for (const auto &r : requests)
            if (r.toObject().value("method").toString() == method)
                out << r.toObject().value("params").toObject();
        return out;
    }
};

class ConnectionSshRequestsTest : public live_connection::Fixture<RecordingApp> {
protected:
    RecordingApp::Services &services = app.recorder;

    // A connected server whose start-up has run to its end.
    ServerConnection &connected()
    {
        ServerConnection &c = authorizedServer();
        EXPECT_TRUE(connect(c));
        EXPECT_TRUE(c.state().is(Kind::connected)) << describe(c);
        EXPECT_TRUE(eventually([&] { return clients(c).size() == 1 && clients(c).last().steps().contains("mark: relay told"); }));
        return c;
    }
    QJsonObject call(ServerConnection &c, const QString &method, const QJsonObject &params = {})
    {
        return object(await(c.sendText(method, compact(params))));
    }
    // Every client the daemon has had, in the order they connected (asked over `c`).
    QList<ClientLog> clients(ServerConnection &c)
    {
        QList<ClientLog> out;
        for (const auto &entry : call(c, QStringLiteral("test.received")).value("clients").toArray()) {
            const QJsonObject o = entry.toObject();
            QStringList features;
            for (const auto &f : o.value("features").toArray())
                features << f.toString();
            out << ClientLog{o.value("client").toString(), features, o.value("open").toBool(), o.value("requests").toArray()};
        }
        return out;
    }
    // The daemon sends `method` with `params` to this client.
    void notify(ServerConnection &c, const QString &method, const QJsonValue &params)
    {
        call(c, QStringLiteral("test.notify"), QJsonObject{{"method", method}, {"params", params}});
    }
    QString createChat(ServerConnection &c, const QString &agent = QStringLiteral("claude"))
    {
        const QString id = call(c, QStringLiteral("session.create"), QJsonObject{{"agent", agent}, {"cwd", "/tmp"}})
                               .value("session")
                               .toObject()
                               .value("id")
                               .toString();
        EXPECT_TRUE(eventually([&] {
            return std::any_of(c.sessions().cbegin(), c.sessions().cend(), [&](const SessionInfo &s) { return s.id == id; });
        }));
        return id;
    }
    // The chat model applied its events up to `seq` (streamed ones wait a moment on the clock).
    bool applied(SessionModel *chat, qint64 seq)
    {
        return eventually([&] {
            advance(0.25);
            return chat->lastSeq() == seq;
        });
    }
    // Drops the main link from the daemon's side and waits until the connection saw it go.
    void dropLink(ServerConnection &c)
    {
        // The daemon drops the link without answering.
        EXPECT_THROW(await(c.sendText(QStringLiteral("test.drop"), QStringLiteral("{}"))), CoreError);
        ASSERT_TRUE(eventually([&] { return c.state().is(Kind::failed); })) << describe(c);
    }
};

const SessionInfo *listed(const ServerConnection &c, const QString &id)
{
    for (const auto &s : c.sessions())
        if (s.id == id)
            return &s;
    return nullptr;
}
} // namespace

TEST_F(ConnectionSshRequestsTest, StartUpAfterTheGreetingRunsInItsOrder)
{
    ServerConnection &c = connected();
    const QStringList lists{
        "hello",
        "devices.register",
        R"(sessions.list {"watch":true})",
        R"(agents.available {"watch":true})",
        R"(schedules.list {"watch":true})",
        R"(sessions.list {"archived":true})",
    };
    // The link is declared connected once the lists are read (openings listed and forwards
    // started), then the API keys, then the terminals, then the relay is told.
    const QStringList ready{"mark: openings listed", "mark: forwards started", "mark: API keys synced"};
    ClientLog first = clients(c).value(0);
    EXPECT_EQ(first.steps(), (lists + ready + QStringList{"terminals.list {}", "mark: relay told"}));
    EXPECT_EQ(app.stateWhenConnected, QList<Kind>{Kind::connected});
    EXPECT_EQ(app.connected, QList<QUuid>{c.serverID});

    // This device registered its approval key and push target under its name.
    ASSERT_EQ(first.params("devices.register").size(), 1);
    const QJsonObject registration = first.params("devices.register")[0];
    ASSERT_TRUE(app.approval);
    EXPECT_EQ(registration.value("device_id").toString(), app.approval->deviceID);
    EXPECT_EQ(registration.value("public_key").toString(), app.approval->publicKey);
    EXPECT_EQ(registration.value("name").toString(), "Ann's desk");
    EXPECT_EQ(registration.value("push").toObject(),
              (QJsonObject{{"gateway", "https://push.example"},
                           {"target_id", "target-1"},
                           {"secret", "push secret"},
                           {"public_key", "BPUSHKEY"},
                           {"server", uuidText(c.serverID)}}));
    ASSERT_TRUE(c.approvalKey());
    EXPECT_EQ(c.approvalKey()->deviceID, app.approval->deviceID);
    EXPECT_EQ(c.deviceRegistration().registeredPush, app.push);
    EXPECT_TRUE(c.supportsTerminals());
    EXPECT_TRUE(c.watching);

    // An open chat and two daemon terminals, one of them shown.
    const QString chatID = createChat(c);
    SessionModel *chat = c.model(chatID);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(eventually([&] { return chat->isAttached(); }));
    call(c, "test.emit", {{"count", 2}, {"session_id", chatID}});
    ASSERT_TRUE(applied(chat, 2));
    const TerminalInfo shownInfo = await(c.createTerminal(80, 24));
    const TerminalInfo hiddenInfo = await(c.createTerminal(80, 24));
    const auto shown = c.terminalModel(shownInfo.id);
    const auto hidden = c.terminalModel(hiddenInfo.id);
    ASSERT_TRUE(shown && hidden);
    RecordingScreen screen;
    shown->screens << &screen;
    await(shown->attach(true));
    call(c, "test.terminal_output", {{"terminal_id", shownInfo.id}, {"text", "ready"}});
    ASSERT_TRUE(eventually([&] { return screen.shown == "ready"; }));

    // The link goes; the retry after 2 s makes a new one, which brings both back in step.
    dropLink(c);
    EXPECT_FALSE(chat->isAttached());
    EXPECT_FALSE(shown->isAttached);
    advance(2);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << describe(c);
    ASSERT_TRUE(eventually([&] { return clients(c).size() == 2 && clients(c).value(1).steps().contains("mark: relay told"); }));
    const ClientLog second = clients(c).value(1);
    EXPECT_FALSE(clients(c).value(0).open);
    const QStringList again{
        QStringLiteral(R"(session.attach {"after_seq":2,"light":true,"session_id":"%1"})").arg(chatID),
        "terminals.list {}",
        QStringLiteral(R"(terminal.attach {"after":5,"terminal_id":"%1"})").arg(shownInfo.id),
        "mark: relay told",
    };
    EXPECT_EQ(second.steps(), lists + ready + again);
    EXPECT_EQ(app.stateWhenConnected, (QList<Kind>{Kind::connected, Kind::connected}));
    EXPECT_EQ(app.connected, (QList<QUuid>{c.serverID, c.serverID}));
    EXPECT_TRUE(chat->isAttached());
    EXPECT_TRUE(shown->isAttached);
    EXPECT_FALSE(hidden->isAttached);
    EXPECT_EQ(screen.shown, "ready");
    EXPECT_EQ(services.serverIDs, QSet<QUuid>{c.serverID});
}

TEST_F(ConnectionSshRequestsTest, NotificationsKeepTheConnectionsListsTerminalsAndChatsCurrent)
{
    ServerConnection &c = connected();

    // A chat made elsewhere: "sessions.changed" lists it, and the browser agent learns its name.
    services.calls.clear();
    const QString chatID = createChat(c);
    EXPECT_EQ(services.with("note"), QStringList{"note 1 0"});
    SessionModel *chat = c.model(chatID);
    ASSERT_TRUE(eventually([&] { return chat->isAttached(); }));
    // Its events reach its model.
    call(c, "test.emit", {{"count", 3}, {"session_id", chatID}});
    ASSERT_TRUE(applied(chat, 3));

    // A terminal made on a side session: the main session hears "terminals.changed".
    const QString made = await(c.sideCallText("terminal.create", R"({"cols":80,"rows":24})", seconds(20)));
    const QString terminalID = object(made).value("terminal").toObject().value("id").toString();
    ASSERT_TRUE(eventually([&] { return c.terminals().size() == 1; }));
    EXPECT_EQ(c.terminals()[0].id, terminalID);
    EXPECT_EQ(testing_support::lastOf(services.with("live")), "live " + terminalID);
    // Its output reaches its model and the screen showing it.
    const auto terminal = c.terminalModel(terminalID);
    RecordingScreen screen;
    terminal->screens << &screen;
    await(terminal->attach(true));
    call(c, "test.terminal_output", {{"terminal_id", terminalID}, {"text", "built"}});
    ASSERT_TRUE(eventually([&] { return screen.shown == "built"; }));
    // Its end marks the model and the listed entry, and the chat panes drop it.
    notify(c, "terminal.exit", QJsonObject{{"terminal_id", terminalID}, {"code", 3}});
    ASSERT_TRUE(eventually([&] { return terminal->info().isEnded(); }));
    EXPECT_EQ(terminal->info().exitCode, 3);
    ASSERT_EQ(c.terminals().size(), 1);
    EXPECT_TRUE(c.terminals()[0].isEnded());
    EXPECT_EQ(c.terminals()[0].exitCode, 3);
    EXPECT_EQ(testing_support::lastOf(services.with("live")), "live ");

    // Schedules, agents and the daemon's own update, in the daemon's spelling.
    const QJsonObject schedule{
        {"id", "sch-1"},      {"name", "Nightly"},   {"agent", "claude"},
        {"cwd", "/tmp"},      {"prompt", "Tidy up"}, {"every", QJsonObject{{"kind", "daily"}, {"time", "03:00"}}},
        {"time_zone", "UTC"}, {"enabled", true},     {"last_session_id", chatID}};
    notify(c, "schedules.changed", QJsonObject{{"schedules", QJsonArray{schedule}}, {"watching", true}});
    ASSERT_TRUE(eventually([&] { return c.schedules().size() == 1; }));
    EXPECT_EQ(c.schedules()[0].name, "Nightly");
    EXPECT_EQ(c.schedules()[0].timeZone, "UTC");
    EXPECT_EQ(c.schedules()[0].lastSessionId, chatID);
    notify(c, "agents.changed",
           QJsonObject{
               {"agents", QJsonArray{QJsonObject{{"id", "codex"}, {"name", "Codex"}, {"installed", true}, {"ready", true}}}}});
    ASSERT_TRUE(eventually([&] { return c.agents().size() == 1; }));
    EXPECT_EQ(c.agents()[0].id, "codex");
    const QJsonObject update{{"auto", false}, {"version", "0.7.0"}, {"checked_at", 1700000000}};
    notify(c, "update", update);
    ASSERT_TRUE(eventually([&] { return c.daemonUpdate().has_value(); }));
    EXPECT_FALSE(c.daemonUpdate()->automatic);
    EXPECT_EQ(c.daemonUpdate()->version, QStringLiteral("0.7.0"));
    EXPECT_EQ(c.daemonUpdate()->checkedAt, 1700000000);

    // A chat removed elsewhere leaves the list, its model goes, and so does its browser access.
    notify(c, "sessions.removed", QJsonObject{{"session_ids", QJsonArray{chatID}}});
    ASSERT_TRUE(eventually([&] { return !listed(c, chatID); }));
    EXPECT_EQ(c.existingModel(chatID), nullptr);
    EXPECT_EQ(services.with("forget"), QStringList{"forget " + chatID});
    EXPECT_EQ(services.serverIDs, QSet<QUuid>{c.serverID});
}

TEST_F(ConnectionSshRequestsTest, NotificationsForOtherAreasReachTheirConsumers)
{
    ServerConnection &c = connected();
    services.calls.clear();

    const QJsonObject openings{
        {"session_id", "s-1"},
        {"openings", QJsonArray{QJsonObject{{"id", "o-1"}, {"kind", "files"}, {"path", "/tmp/a"}, {"position", 0}}}}};
    notify(c, "openings.changed", openings);
    notify(c, "openings.changed", QJsonObject{{"openings", QJsonArray{}}});
    notify(c, "browser.request",
           QJsonObject{{"request_id", 7}, {"session_id", "s-1"}, {"op", "read"}, {"args", QJsonObject{{"selector", "h1"}}}});
    notify(c, "browser.request",
           QJsonObject{{"request_id", "r-2"}, {"session_id", "s-1"}, {"op", "look"}, {"args", QJsonArray{1}}});
    notify(c, "browser.moved", QJsonObject{{"session_id", "s-2"}, {"request_id", 12}});
    notify(c, "browser.moved", QJsonObject{{"session_id", "s-2"}});
    notify(c, "browser.cancel", QJsonObject{{"request_id", 9}});
    const QJsonObject message{{"message_id", "m-1"},
                              {"session_id", "s-1"},
                              {"link_id", "l-1"},
                              {"to", QJsonObject{{"name", "Other chat"}, {"server", "other box"}}},
                              {"ask", true},
                              {"text", "Can you check the build?"},
                              {"attachments", QJsonArray{}}};
    notify(c, "links.outgoing", QJsonObject{{"message", message}});
    notify(c, "links.requested", QJsonObject{{"session_id", "s-1"}, {"request_id", "q-1"}, {"reason", "help"}});
    notify(c, "links.requested", QJsonObject{{"session_id", "s-1"}, {"request_id", "q-1"}, {"reason", "help"}});
    notify(c, "links.requested", QJsonObject{{"session_id", "s-1"}, {"request_id", "q-1"}});
    // Unreadable or unknown ones change nothing; the last one shows that all before it were handled.
    notify(c, "openings.changed", QJsonObject{{"session_id", "s-1"}});
    notify(c, "browser.request", QJsonObject{{"request_id", "r-3"}, {"session_id", 5}, {"op", "look"}});
    notify(c, "browser.cancel", QJsonObject{});
    notify(c, "links.requested", QJsonObject{{"session_id", "s-1"}});
    notify(c, "something.newer", QJsonObject{{"a", 1}});
    notify(c, "browser.cancel", QJsonObject{{"request_id", "last"}});
    ASSERT_TRUE(eventually([&] { return services.calls.contains("cancel last"); }));
    ASSERT_TRUE(eventually([&] { return services.with("browser").size() == 2 && services.relayed.size() == 1; }));

    EXPECT_EQ(sorted(services.calls),
              sorted({"openings s-1", "openings -", "browser 7 s-1 read 1", "browser r-2 s-1 look 0", "moved s-2 12",
                      "moved s-2 -", "cancel 9", "relay m-1", "cancel last"}));
    ASSERT_EQ(services.openingLists.size(), 2);
    ASSERT_EQ(services.openingLists[0].openings.size(), 1);
    EXPECT_EQ(services.openingLists[0].openings[0].id, "o-1");
    EXPECT_EQ(services.openingLists[0].openings[0].path, QStringLiteral("/tmp/a"));
    EXPECT_EQ(services.browserArgs, (QList<QJsonObject>{QJsonObject{{"selector", "h1"}}, QJsonObject{}}));
    EXPECT_EQ(services.relayed[0].text, "Can you check the build?");
    EXPECT_EQ(services.relayed[0].to.server, "other box");
    EXPECT_TRUE(services.relayed[0].ask);
    EXPECT_EQ(services.requests, (QList<RelayRequest>{{c.serverID, "s-1", "q-1", "help"}, {c.serverID, "s-1", "q-1", ""}}));
    EXPECT_EQ(services.serverIDs, QSet<QUuid>{c.serverID});

    // The browser agent's answers went back to the daemon with each request id as it came.
    ASSERT_TRUE(eventually([&] { return clients(c).value(0).params("browser.answer").size() == 2; }));
    EXPECT_EQ(clients(c).value(0).params("browser.answer"),
              (QList<QJsonObject>{{{"request_id", 7}, {"result", "done"}}, {{"request_id", "r-2"}, {"result", "done"}}}));
}

TEST_F(ConnectionSshRequestsTest, ASideSessionCarriesOneRequestAndCloses)
{
    ServerConnection &c = connected();

    // One request on a session of its own, which introduces itself without features and is
    // closed once the reply is in.
    EXPECT_EQ(await(c.sideCallText("test.echo", R"({"side":1})", seconds(20))), R"({"side":1})");
    ASSERT_TRUE(eventually([&] { return clients(c).size() == 2 && !clients(c).value(1).open; }));
    const QList<ClientLog> log = clients(c);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].client.startsWith("Vantle macOS ")) << log[1].client.toStdString();
    EXPECT_EQ(log[1].features, QStringList{});
    EXPECT_EQ(log[1].steps(), (QStringList{"hello", R"(test.echo {"side":1})"}));
    EXPECT_TRUE(log[0].open);
    EXPECT_EQ(log[0].features, (QStringList{"browser", "terminal_text", "links_paged"}));
    EXPECT_FALSE(log[0].steps().contains(R"(test.echo {"side":1})"));

    // What the daemon pushes on a side session, and the side session's end, change nothing here.
    const QJsonObject schedules{{"method", "schedules.changed"},
                                {"params", QJsonObject{{"schedules", QJsonArray{QJsonObject{{"id", "sch-1"}}}}}}};
    await(c.sideCallText("test.notify", compact(schedules), seconds(20)));
    EXPECT_THROW(await(c.sideCallText("test.drop", "{}", seconds(20))), CoreError);
    call(c, "test.echo");
    testing_support::drainEvents();
    EXPECT_TRUE(c.schedules().isEmpty());
    EXPECT_TRUE(c.state().is(Kind::connected)) << describe(c);

    // A side call the daemon does not answer within its limit fails with the time-out, and its
    // session is closed.
    Pending<QString> hanging(c.sideCallText("test.hang", "{}", seconds(20)));
    ASSERT_TRUE(eventually([&] { return clients(c).size() == 5 && clients(c).value(4).methods().contains("test.hang"); }));
    advance(19.9);
    EXPECT_FALSE(hanging.done());
    EXPECT_TRUE(clients(c).value(4).open);
    advance(0.1);
    ASSERT_TRUE(hanging.done());
    EXPECT_THROW(hanging.result(), CallTimedOut);
    ASSERT_TRUE(eventually([&] { return !clients(c).value(4).open; }));

    // Without an SSH session nothing is opened.
    c.reset();
    try {
        await(c.sideCallText("test.echo", "{}", seconds(20)));
        ADD_FAILURE() << "a side call without an SSH session went through";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::notConnected);
    }
    ASSERT_TRUE(connect(c));
    EXPECT_EQ(clients(c).size(), 6); // the new main session only
}

TEST_F(ConnectionSshRequestsTest, ACallIsRetriedAcrossAReconnect)
{
    ServerConnection &c = connected();
    const QJsonArray options{QJsonObject{{"id", "model"},
                                         {"name", "Model"},
                                         {"type", "select"},
                                         {"current_value", "sonnet"},
                                         {"options", QJsonArray{QJsonObject{{"value", "sonnet"}, {"name", "Sonnet"}}}}}};
    call(c, "test.set_agents", {{"agents", QJsonArray{}}, {"options", QJsonObject{{"claude", options}}}});
    int retries = 0;
    const auto readOptions = [&](int attempts) {
        c.connectionAgents().optionsCache.clear();
        return c.retrying<QList<ConfigOption>>(
            attempts, [&] { ++retries; }, [&] { return c.agentOptions("claude"); });
    };

    // The daemon drops the link while the call is under way: the link is made again and the call
    // goes out on the new one, at once.
    call(c, "test.fault", {{"method", "agents.options"}, {"action", "drop"}});
    const QList<ConfigOption> got = await(readOptions(3));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].id, "model");
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(c.state().is(Kind::connected)) << describe(c);
    EXPECT_EQ(app.logins, 2);
    QList<ClientLog> log = clients(c);
    ASSERT_EQ(log.size(), 2);
    ASSERT_FALSE(log[0].methods().isEmpty());
    EXPECT_EQ(log[0].methods().last(), "agents.options");
    EXPECT_FALSE(log[0].open);
    EXPECT_EQ(log[1].methods().count("agents.options"), 1);
    EXPECT_EQ(log[1].methods().value(1), "devices.register"); // a whole start-up came first

    // Dropped twice: the third try waits 1 s on the clock first.
    retries = 0;
    call(c, "test.fault", {{"method", "agents.options"}, {"action", "drop"}, {"times", 2}});
    Pending<QList<ConfigOption>> twice(readOptions(3));
    ASSERT_TRUE(eventually([&] { return retries == 2 && c.state().is(Kind::failed); })) << describe(c);
    const int logins = app.logins;
    advance(0.9);
    EXPECT_FALSE(twice.done());
    EXPECT_EQ(app.logins, logins);
    advance(0.1);
    EXPECT_EQ(twice.result().size(), 1);
    EXPECT_EQ(app.logins, logins + 1);
    EXPECT_EQ(clients(c).size(), 4);

    // A daemon error is not worth another try.
    retries = 0;
    call(c, "test.fault", {{"method", "agents.options"}, {"action", "error"}, {"code", -32601}, {"message", "Method not found"}});
    try {
        await(readOptions(3));
        ADD_FAILURE() << "the daemon's error was not thrown";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::daemonError);
        EXPECT_EQ(e.code(), -32601);
    }
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(clients(c).size(), 4);
    EXPECT_EQ(clients(c).value(3).methods().count("agents.options"), 2); // the third try above, and this one
}

TEST_F(ConnectionSshRequestsTest, ConfigureFallsBackToTheOlderRequestsOnAnUnknownMethod)
{
    ServerConnection &c = connected();
    const auto option = [](const char *id, const QStringList &choices) {
        QJsonArray list;
        for (const auto &choice : choices)
            list.append(QJsonObject{{"value", choice}, {"name", choice}});
        return QJsonObject{{"id", id}, {"name", id}, {"type", "select"}, {"current_value", choices[0]}, {"options", list}};
    };
    const QJsonObject options{
        {"claude", QJsonArray{option("model", {"sonnet", "opus"}), option("effort", {"low", "high"})}},
        {"codex", QJsonArray{option("model", {"gpt", "gpt-mini"})}},
    };
    call(c, "test.set_agents", {{"agents", QJsonArray{}}, {"options", options}});
    const QString chatID = createChat(c);
    const auto sentSince = [&](qsizetype from) {
        const QStringList steps = clients(c).value(0).steps();
        QStringList out;
        for (qsizetype i = from; i < steps.size(); ++i)
            if (steps[i].startsWith("session."))
                out << steps[i];
        return out;
    };
    const auto mark = [&] { return clients(c).value(0).steps().size(); };
    const StringMap keys{{"ANTHROPIC_API_KEY", "sha256:abc"}};
    const StringMap config{{"model", "opus"}, {"effort", "high"}};
    const QString chat = QStringLiteral(R"("session_id":")") + chatID + QLatin1Char('"');

    // A daemon that knows "session.configure" gets the one request.
    qsizetype from = mark();
    await(c.configure(chatID, std::nullopt, keys, config));
    EXPECT_EQ(
        sentSince(from),
        QStringList{R"(session.configure {"config":{"effort":"high","model":"opus"},"keys":{"ANTHROPIC_API_KEY":"sha256:abc"},)"
                    + chat + "}"});

    // One that does not: the keys, then each option, by option id.
    call(c, "test.fault",
         {{"method", "session.configure"}, {"action", "error"}, {"code", -32601}, {"message", "Method not found"}, {"times", 0}});
    from = mark();
    const StringMap other{{"ANTHROPIC_API_KEY", "sha256:def"}};
    const StringMap back{{"model", "sonnet"}, {"effort", "low"}};
    await(c.configure(chatID, std::nullopt, other, back));
    EXPECT_EQ(sentSince(from),
              (QStringList{
                  R"(session.configure {"config":{"effort":"low","model":"sonnet"},"keys":{"ANTHROPIC_API_KEY":"sha256:def"},)"
                      + chat + "}",
                  R"(session.set_keys {"keys":{"ANTHROPIC_API_KEY":"sha256:def"},)" + chat + "}",
                  R"(session.set_config {"option_id":"effort",)" + chat + R"(,"value":"low"})",
                  R"(session.set_config {"option_id":"model",)" + chat + R"(,"value":"sonnet"})",
              }));
    ASSERT_TRUE(listed(c, chatID));
    EXPECT_EQ(listed(c, chatID)->keys, other); // from the set_keys reply

    // With an agent, the agent's request carries everything and nothing follows it.
    from = mark();
    const StringMap codex{{"model", "gpt-mini"}};
    await(c.configure(chatID, QStringLiteral("codex"), keys, codex));
    EXPECT_EQ(sentSince(from),
              (QStringList{
                  R"(session.configure {"agent":"codex","config":{"model":"gpt-mini"},"keys":{"ANTHROPIC_API_KEY":"sha256:abc"},)"
                      + chat + "}",
                  R"(session.set_agent {"agent":"codex","config":{"model":"gpt-mini"},"keys":{"ANTHROPIC_API_KEY":"sha256:abc"},)"
                      + chat + "}",
              }));
    EXPECT_EQ(listed(c, chatID)->agent, "codex");

    // Nothing to change: nothing more is sent, and it succeeds.
    from = mark();
    await(c.configure(chatID, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(sentSince(from), QStringList{"session.configure {" + chat + "}"});

    // The first failing step ends it; what went before stays on the daemon.
    call(c, "test.fault", {{"method", "session.set_config"}, {"action", "error"}, {"code", -32602}, {"message", "No."}});
    from = mark();
    const StringMap two{{"model", "gpt"}, {"zeta", "1"}};
    EXPECT_THROW(await(c.configure(chatID, std::nullopt, keys, two)), CoreError);
    EXPECT_EQ(
        sentSince(from),
        (QStringList{
            R"(session.configure {"config":{"model":"gpt","zeta":"1"},"keys":{"ANTHROPIC_API_KEY":"sha256:abc"},)" + chat + "}",
            R"(session.set_keys {"keys":{"ANTHROPIC_API_KEY":"sha256:abc"},)" + chat + "}",
            R"(session.set_config {"option_id":"model",)" + chat + R"(,"value":"gpt"})",
        }));
    EXPECT_EQ(listed(c, chatID)->keys, keys);

    // Any other error of "session.configure" is thrown as it is, with no fallback.
    call(c, "test.clear_faults");
    call(c, "test.fault", {{"method", "session.configure"}, {"action", "error"}, {"code", -32602}, {"message", "Bad option."}});
    from = mark();
    try {
        await(c.configure(chatID, std::nullopt, other, std::nullopt));
        ADD_FAILURE() << "the daemon's error was not thrown";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.code(), -32602);
        EXPECT_EQ(e.text(), "Bad option.");
    }
    EXPECT_EQ(sentSince(from), QStringList{R"(session.configure {"keys":{"ANTHROPIC_API_KEY":"sha256:def"},)" + chat + "}"});
    EXPECT_EQ(listed(c, chatID)->keys, keys);
}
