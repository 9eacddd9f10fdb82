/*
 * Runs a whole app model against scripted servers inside one test process. A test prepares files,
 * secrets and answers, then start() builds the model from stores(), which hands the fakes over and
 * keeps plain pointers to them. add() saves a server and connected() logs it in through the
 * keyLogin hook, where every login gets its own FakeSsh but the same FakeDaemon. Requests end in
 * the daemon's onCall, which looks in answers before using the default reply. Tests then read what
 * happened from sent(), the recording fakes and the lists of logins, opened links and copied text.
 */
#pragma once

// The app model built from real stores in a temporary folder, with its own settings, an in-memory
// vault, account sync that records what it is given, and logins that reach scripted daemons
// (FakeSsh and FakeDaemon). Timed rules run on the manual clock.

#include "testing/ConnectionFakes.h"

#include "GuardedTask.h"
#include "TestSupport.h"

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "app/model/AppStores.h"
#include "app/model/DeviceKeys.h"
#include "app/model/TypedCommands.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/RecentChats.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "terminal/TerminalModel.h"
#include "testing/FakeTunnel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace app_model_test {

// Account sync that keeps every item it is given ("kind id put|delete") and can be signed in.
class RecordingSync : public SyncService {
public:
    QStringList queued;        // every item handed over
    QStringList whileSignedIn; // the items that would reach the account
    int deviceRefreshes = 0;

    // Only flips the state, with no account behind it. From here on queue() also fills
    // whileSignedIn.
    void signIn() { setState(State::signedIn); }
    using SyncService::setDevices;
    using SyncService::setState;
    int signOuts = 0;
    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        co_await SyncService::signOut();
    }
    // Records an item as, for example, "forward <id> put", then passes it on so that the real
    // queueing still runs.
    void queue(SyncKind kind, const QString &id, const SyncChange &change) override
    {
        const QString item = kindText(kind) + QLatin1Char(' ') + id
            + (change.isDelete() ? QStringLiteral(" delete") : QStringLiteral(" put"));
        queued << item;
        // Decided at the moment of queueing: an item handed over before signIn() stays out of
        // whileSignedIn for good.
        if (isSignedIn())
            whileSignedIn << item;
        SyncService::queue(kind, id, change);
    }
    QCoro::Task<void> refreshDevicesSeen(bool force) override
    {
        ++deviceRefreshes;
        co_await SyncService::refreshDevicesSeen(force);
    }

    // What the app model asked of account sync, in order ("syncNow", "publishPushTarget", ...).
    QStringList asked;
    // Whether a sync pass completes within syncSoon's limit, and the open key requests after it.
    bool passCompletes = true;
    // Used by syncSoon() only while passCompletes is true.
    QStringList keyRequestsAfterSync;
    // Unlike queue() and signOut(), this and the overrides below don't call the base class: they
    // note the request and finish at once, so no sync work runs.
    QCoro::Task<void> syncNow() override
    {
        asked << QStringLiteral("syncNow");
        co_return;
    }
    // The limit is recorded, as in "syncSoon 1500" for 1500 ms, but never waited for. The key
    // requests are put in place before the result is returned, so a caller that gets true already
    // finds them.
    QCoro::Task<bool> syncSoon(std::chrono::milliseconds limit) override
    {
        asked << QStringLiteral("syncSoon %1").arg(limit.count());
        if (passCompletes)
            holdKeyRequests(keyRequestsAfterSync);
        co_return passCompletes;
    }
    QCoro::Task<void> publishPushTarget() override
    {
        asked << QStringLiteral("publishPushTarget");
        co_return;
    }
    QCoro::Task<void> resumePendingRemoval() override
    {
        asked << QStringLiteral("resumePendingRemoval");
        co_return;
    }
    QCoro::Task<void> awaitRestore() override
    {
        asked << QStringLiteral("awaitRestore");
        co_return;
    }
    void startWatching() override { asked << QStringLiteral("startWatching"); }
    // Only the id of each request is filled in; its other fields stay empty. Tests can also call
    // this directly, without a sync pass.
    void holdKeyRequests(const QStringList &ids)
    {
        QList<KeyRequest> requests;
        for (const QString &id : ids)
            requests.append(KeyRequest{id, {}, {}, {}});
        setKeyRequests(requests);
    }
    // Matches the whole text, so "syncSoon" alone counts nothing: the limit has to be included.
    int count(const QString &what) const { return int(asked.count(what)); }
    // Matches by prefix and keeps the queueing order, so last() is the newest item. A bare kind
    // covers all its ids; add a space and the id to narrow it.
    QStringList with(const QString &prefix) const
    {
        QStringList out;
        for (const auto &item : queued)
            if (item.startsWith(prefix))
                out << item;
        return out;
    }
};

// The chat-connection carrier with the servers a live chat connection ends on.
class RecordingRelay : public ConnectionRelay {
public:
    QSet<QUuid> linked;
    QList<QUuid> fetched;
    int staleMarks = 0;
    // The date is ignored: a server in linked counts as connected at any time.
    bool hasConnection(const QUuid &serverID, const Date &) const override { return linked.contains(serverID); }
    // Notes the server without fetching anything, whereas markStale() still runs the real code.
    QCoro::Task<void> fetchPending(QUuid serverID) override
    {
        fetched << serverID;
        co_return;
    }
    void markStale() override
    {
        ++staleMarks;
        ConnectionRelay::markStale();
    }
};

// Host and host key both derive from the name, so "Box" gives box.invalid and servers with
// different names don't share a host key.
inline Server makeServer(const QString &name, const QString &group = {})
{
    Server s;
    s.name = name;
    // Under the reserved .invalid name, a connection the app tries fails at once without asking a resolver.
    s.host = name.toLower() + QStringLiteral(".invalid");
    s.user = QStringLiteral("ann");
    s.group = group;
    s.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + name;
    return s;
}

inline SessionInfo chat(const QString &id, SessionStatus status = SessionStatus::idle)
{
    SessionInfo info;
    info.id = id;
    info.agent = QStringLiteral("claude");
    info.cwd = QStringLiteral("/home/ann/") + id;
    info.status = status;
    return info;
}

inline TerminalInfo terminal(const QString &id, const std::optional<QString> &fromChat = std::nullopt)
{
    TerminalInfo info;
    info.id = id;
    info.title = id;
    info.cols = 80;
    info.rows = 24;
    info.status = QStringLiteral("running");
    info.fromChat = fromChat;
    return info;
}

// A daemon terminal record as the daemon sends it.
inline QJsonObject terminalJson(const QString &id, const std::optional<QString> &fromChat = std::nullopt,
                                const QString &status = QStringLiteral("running"), std::optional<bool> busy = std::nullopt,
                                const std::optional<QString> &program = std::nullopt)
{
    // The fields below are left out, not sent as null, when no value is given, so a test can tell
    // a missing busy from a false one.
    QJsonObject o{{"id", id},
                  {"title", id},
                  {"cols", 80},
                  {"rows", 24},
                  {"created_at", "2024-05-01T10:00:00Z"},
                  {"updated_at", "2024-05-01T10:00:00Z"},
                  {"status", status}};
    if (fromChat)
        o.insert("from_chat", *fromChat);
    if (busy)
        o.insert("busy", *busy);
    if (program)
        o.insert("program", *program);
    return o;
}

// Compact JSON, the form in which scripted answers return their replies.
inline QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Members are built in the order written and destroyed in reverse, so the order matters: defaults
// needs the folder's path, and scopedSecrets refers to secrets.
class AppModelTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<AppModel> app;
    // This pointer and the three after it are set by stores() and don't own their objects. They
    // are null before start() and must not be used once the app is gone.
    RecordingSync *sync = nullptr;
    RecordingRelay *relay = nullptr;
    testing_support::FakeTunnelSystem *tunnelSystem = nullptr;
    testing_support::FakeHelperInstall *helperInstall = nullptr;
    // Every session a login made, and the daemon every login reaches.
    QList<std::shared_ptr<FakeSsh>> logins;
    // Shared by all logins, so the calls of several servers land in one list.
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    // The daemon's answers by method; FakeDaemon's defaults for the others.
    QHash<QString, std::function<QString(const QString &params)>> answers{
        {QStringLiteral("terminals.list"), [](const QString &) { return QStringLiteral(R"({"terminals":[]})"); }},
    };
    QList<QUrl> opened; // what the system browser was asked to open
    QStringList copied; // what went to the clipboard

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        daemon->onCall = [this](QString method, QString params) -> QCoro::Task<QString> {
            // Looked up on each call, so a test can add or replace an answer after start(). An
            // answer that throws fails that one request.
            if (const auto it = answers.find(method); it != answers.end())
                co_return (*it)(params);
            co_return FakeDaemon::defaultReply(method);
        };
    }
    void TearDown() override
    {
        // The model goes first, while the fakes, clock and settings it uses still exist. Draining
        // then lets leftover work finish before the shared settings are cleared, as defaults is
        // about to be destroyed.
        app.reset();
        testing_support::drainEvents();
        Defaults::setShared(nullptr);
    }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    // Saved servers written to servers.json before the model starts.
    void seed(const QList<Server> &servers)
    {
        QJsonArray array;
        for (const auto &s : servers)
            array.append(s.toJson());
        // The file is flushed and closed when it goes out of scope, so a later start() reads it
        // complete. A failed ASSERT here only leaves seed(); the test itself goes on.
        QFile file(path("servers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(array).toJson());
    }

    AppStores stores()
    {
        AppStores s;
        s.store = std::make_unique<ServerStore>(path("servers.json"));
        s.snippets = std::make_unique<SnippetLibrary>(path("snippets.json"), defaults);
        s.fileItems = std::make_unique<FilesItemStore>(path("files.json"));
        s.forwards = std::make_unique<ForwardLibrary>(path("forwards.json"));
        s.chatConnections = std::make_unique<ChatConnectionLibrary>(path("connections.json"));
        s.chatLooks = std::make_unique<ChatLookStore>(path("chat-looks.json"));
        // Takes no path: its index lives in the vault, here the in-memory one, so tests save it
        // there before start().
        s.keys = std::make_unique<ApiKeyLibrary>();
        s.passwords = std::make_unique<ServerPasswords>(defaults);
        s.sshKeys = std::make_unique<SshKeyLibrary>(path("ssh-keys.json"));
        s.notices = std::make_unique<NoticeDismissals>(defaults);
        auto recordingRelay = std::make_unique<RecordingRelay>();
        // The pointer is taken before the move, which leaves the local unique_ptr null. The other
        // fakes follow the same pattern.
        relay = recordingRelay.get();
        s.relay = std::move(recordingRelay);
        auto recording = std::make_unique<RecordingSync>();
        sync = recording.get();
        s.sync = std::move(recording);
        s.chatOpenings = std::make_unique<ChatOpenings>(defaults, path("chat-openings.json"));
        s.browserItems = std::make_unique<BrowserItemStore>(path("browser.json"));
        s.browserAgent = std::make_unique<BrowserAgent>();
        s.recentChats = std::make_unique<RecentChats>(path("recent-chats.json"));
        auto fakeTunnel = std::make_unique<testing_support::FakeTunnelSystem>();
        tunnelSystem = fakeTunnel.get();
        s.tunnelSystem = std::move(fakeTunnel);
        auto fakeInstall = std::make_unique<testing_support::FakeHelperInstall>();
        helperInstall = fakeInstall.get();
        s.helperInstall = std::move(fakeInstall);
        return s;
    }

    // Starts the model; logins reach `daemon` unless `daemonInstalled` is false.
    void start(bool daemonInstalled = true)
    {
        // stores() runs and the new model is built before an earlier one is destroyed, so a second
        // start() has both alive for a moment.
        app = std::make_unique<AppModel>(stores());
        app->systemBrowser = [this](const QUrl &url) { opened << url; };
        // Keys, password, server and the session passed in are all ignored: every login succeeds.
        // daemonInstalled is captured by value because the hook outlives this call.
        app->keyLogin = [this, daemonInstalled](QList<ManagedKey>, std::optional<QString>, Server,
                                                std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
            auto session = std::make_shared<FakeSsh>();
            session->daemon = daemon;
            // Clearing the path makes the session look like a server without a daemon, though the
            // fake is still attached.
            if (!daemonInstalled)
                session->daemonPath.reset();
            logins << session;
            co_return KeyLoginSuccess{session, 0, {}};
        };
        app->typedCommands().copyToClipboard = [this](const QString &text) { copied << text; };
    }

    // Needs start() first. It goes through the store, so the model hears of the server as it would
    // of any other added one.
    Server add(const QString &name, const QString &group = {})
    {
        const Server s = makeServer(name, group);
        app->store().add(s);
        return s;
    }

    // The server's connection, connected through a login to `daemon`.
    ServerConnection &connected(const Server &s)
    {
        ServerConnection &c = app->connection(s.id);
        testing_support::wait(c.connect(true));
        // Lets the work that follows a connection run before the test looks at its effects.
        testing_support::drainEvents();
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value; a
        // failed connection is reported and the test continues.
        EXPECT_TRUE(c.state().is(ServerConnection::State::Kind::connected)) << c.state().text.toStdString();
        return c;
    }

    // The params of every request of `method` the daemon saw.
    QStringList sent(const QString &method) const
    {
        QStringList out;
        // The trailing space keeps a method from matching a longer one that starts with the same
        // text, and cutting the prefix leaves just the params.
        const QString prefix = method + QLatin1Char(' ');
        for (const auto &call : daemon->calls)
            if (call.startsWith(prefix))
                out << call.mid(prefix.size());
        return out;
    }

    // Runs what waits for the event loop, deletions included.
    static void settle()
    {
        // Qt holds deleteLater() objects back when events are merely processed, so their deletions
        // are sent explicitly, after the drained work that may have asked for them.
        testing_support::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Moves the manual clock by s seconds without real waiting, then runs what came due.
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};

} // namespace app_model_test
