/*
 * Builds plain value fixtures and a world object that keeps an AppModel running over files in its
 * own folder. The world's constructor makes its settings the shared ones and then calls start(),
 * which fills an AppStores, moves it into a new model and keeps raw pointers to two of the fakes
 * inside. The add helpers write through the running model's stores and return copies. Calling
 * start() again replaces the model but keeps folder, settings and secrets, so references taken
 * from the old model must not be used afterwards.
 */
#pragma once

// An app model for the sidebar's tests: real stores in a temporary folder, its own settings, an
// in-memory vault and the manual clock; servers added and their connections put in any state
// directly, without logging in anywhere.

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "app/model/AppStores.h"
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
#include "connection/ServerConnection.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "testing/FakeForwards.h"
#include "testing/FakeTunnel.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace sidebar_test {

// Runs what waits for the event loop (queued calls, deletions).
inline void settle()
{
    // One pass is not enough when handled work queues more, so ten are made; work that keeps
    // queuing beyond that stays pending. Deferred deletions are sent explicitly because
    // processEvents() alone does not deliver them.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// `updatedAt` counts from the reference date and also becomes the creation time, so a chat looks
// as old as its last change. A null title leaves the chat untitled.
inline SessionInfo chat(const QString &id, const std::optional<QString> &title, SessionStatus status, double updatedAt)
{
    SessionInfo info;
    info.id = id;
    info.agent = QStringLiteral("claude");
    info.title = title;
    info.cwd = QStringLiteral("/home/ann");
    info.status = status;
    info.updatedAt = Date::fromReference(updatedAt);
    info.createdAt = info.updatedAt;
    return info;
}

// The id doubles as the title, so a test can look for a terminal's row by its id.
inline TerminalInfo terminal(const QString &id, double updatedAt, const std::optional<QString> &fromChat = std::nullopt,
                             const QString &status = QStringLiteral("running"))
{
    TerminalInfo info;
    info.id = id;
    info.title = id;
    info.status = status;
    info.updatedAt = Date::fromReference(updatedAt);
    info.createdAt = info.updatedAt;
    info.fromChat = fromChat;
    return info;
}

// A null `sandbox` means the daemon said nothing about one, which differs from sandbox(false),
// where it reports one that is off.
inline DaemonHello hello(const QString &os, std::optional<DaemonHello::AgentSandbox> sandbox, bool desktop = false)
{
    DaemonHello h;
    h.protocolVersion = 1;
    h.daemon.version = QStringLiteral("1.0.0");
    h.host.hostname = QStringLiteral("box");
    h.host.os = os;
    h.host.arch = QStringLiteral("x86_64");
    h.host.desktopSession = desktop;
    h.host.agentSandbox = std::move(sandbox);
    return h;
}

inline DaemonHello::AgentSandbox sandbox(bool enabled, const std::optional<QString> &reason = std::nullopt)
{
    DaemonHello::AgentSandbox s;
    s.enabled = enabled;
    s.reason = reason;
    return s;
}

// Account sync whose state a test sets.
class TestSync : public SyncService {
public:
    using SyncService::setState;
};

// Member order matters: `defaults` takes its path from `folder` and `scopedSecrets` refers to
// `secrets`, so each must come after what it uses.
class SidebarWorld {
public:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<AppModel> app;
    // The VPN's system side and the helper's installation, both stand-ins.
    testing_support::FakeTunnelSystem *tunnelSystem = nullptr;
    // Neither pointer owns its object, and start() sets both anew, so read them again after a
    // restart.
    testing_support::FakeHelperInstall *helperInstall = nullptr;

    SidebarWorld()
    {
        // Set before start(), so that anything reading the shared settings while the model is
        // built gets these.
        Defaults::setShared(&defaults);
        start();
    }
    ~SidebarWorld()
    {
        // The model goes first, while settings, secrets and folder still exist; settle() then runs
        // the deletions it queued. Only after that is the shared pointer cleared, before
        // `defaults` itself is destroyed.
        app.reset();
        settle();
        Defaults::setShared(nullptr);
    }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    // A new app model over the same files and settings (a restart).
    void start()
    {
        // The old model is gone before new stores open the same files, so two models never share
        // them. On the first call `app` is null and this does nothing.
        app.reset();
        settle();
        AppStores s;
        s.store = std::make_unique<ServerStore>(path("servers.json"));
        s.snippets = std::make_unique<SnippetLibrary>(path("snippets.json"), defaults);
        s.fileItems = std::make_unique<FilesItemStore>(path("files.json"));
        s.forwards = std::make_unique<ForwardLibrary>(path("forwards.json"));
        s.chatConnections = std::make_unique<ChatConnectionLibrary>(path("connections.json"));
        s.chatLooks = std::make_unique<ChatLookStore>(path("chat-looks.json"));
        s.keys = std::make_unique<ApiKeyLibrary>();
        s.passwords = std::make_unique<ServerPasswords>(defaults);
        s.sshKeys = std::make_unique<SshKeyLibrary>(path("ssh-keys.json"));
        s.notices = std::make_unique<NoticeDismissals>(defaults);
        s.relay = std::make_unique<ConnectionRelay>();
        s.sync = std::make_unique<TestSync>();
        s.chatOpenings = std::make_unique<ChatOpenings>(defaults, path("chat-openings.json"));
        s.browserItems = std::make_unique<BrowserItemStore>(path("browser.json"));
        s.browserAgent = std::make_unique<BrowserAgent>();
        s.recentChats = std::make_unique<RecentChats>(path("recent-chats.json"));
        auto fakeTunnel = std::make_unique<testing_support::FakeTunnelSystem>();
        // Taken before the move, which leaves `fakeTunnel` empty.
        tunnelSystem = fakeTunnel.get();
        s.tunnelSystem = std::move(fakeTunnel);
        auto fakeInstall = std::make_unique<testing_support::FakeHelperInstall>();
        helperInstall = fakeInstall.get();
        s.helperInstall = std::move(fakeInstall);
        app = std::make_unique<AppModel>(std::move(s));
    }

    Server addServer(const QString &name, const QString &group = {})
    {
        Server s;
        s.name = name;
        // "Build Box" becomes "build-box.invalid"; the .invalid domain is reserved and never
        // resolves, so no real machine can be reached.
        s.host = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".invalid");
        s.user = QStringLiteral("ann");
        s.group = group;
        // The hash gives one name the same key text each time, and different names different texts
        // unless their hashes collide.
        s.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + QString::number(qHash(name));
        app->store().add(s);
        return s;
    }

    ServerConnection &connection(const Server &server) { return app->connection(server.id); }
    // The cast holds because start() always puts a TestSync in the stores.
    TestSync &sync() { return static_cast<TestSync &>(app->sync()); }
    // From now on servers.json cannot be written.
    void breakTheServersFile()
    {
        // A directory in the file's place makes opening it for writing fail. The file has to go
        // first, since mkpath() cannot create a directory over it.
        QFile::remove(path("servers.json"));
        QDir().mkpath(path("servers.json"));
    }

    // A Files view of the server, saved; opened from `fromChat` when given.
    FilesItem addFilesView(const Server &server, const QString &name, const std::optional<QString> &fromChat = std::nullopt)
    {
        const FilesItem added = app->fileItems().add(server.id);
        app->fileItems().update(added.id, [&](FilesItem &item) {
            item.name = name;
            item.fromChat = fromChat;
            // A view opened from a chat is titled by its right pane's folder.
            if (fromChat)
                item.right.path = QStringLiteral("/srv/") + name;
        });
        // Read again because `added` was copied before the update and lacks the name. With
        // `fromChat` set, the name "logs" gives the right pane "/srv/logs"; otherwise that pane
        // stays as add() left it.
        return *app->fileItems().item(added.id);
    }

    SavedForward addForward(const Server &server, const QString &name)
    {
        SavedForward forward = SavedForward::newFor(server.id);
        forward.name = name;
        app->forwards().put(forward);
        return *app->forwards().forward(forward.id);
    }

    // Switches a forward on: it runs on a stand-in for the server's session.
    void switchOn(const SavedForward &forward)
    {
        // Must be in place before start() runs below, or the runner would not use the fake.
        app->forwardRunner().setStarter(forwardStarter.starter());
        QEventLoop loop;
        bool done = false;
        // Everything is passed as a parameter, not captured: the lambda is a temporary that dies
        // at the end of this statement, while its coroutine may still be suspended. The references
        // stay valid because the function waits below until `done` is set.
        [](ForwardRunner &runner, SavedForward f, bool &done, QEventLoop &loop) -> QCoro::Task<void> {
            co_await runner.start(f);
            done = true;
            loop.quit();
        }(app->forwardRunner(), forward, done, loop);
        // If start() finished without suspending, quit() was called before the loop ran and had no
        // effect, so exec() would then wait forever.
        if (!done)
            loop.exec();
    }

    FakeStarter forwardStarter;
};

} // namespace sidebar_test
