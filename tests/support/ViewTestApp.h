#pragma once

// An app model for view tests: real stores in a temporary folder on the shared settings, secrets
// in memory and time on the manual clock. Put it on the test's engine before loading a view that
// reads the model; the settings keys a test uses are removed again at the end.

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
#include "chat/looks/LooksUpdater.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The account as view tests drive it: its prompts and other devices' key requests set by the test,
// and an unlock that takes one password.
class PromptingSync : public SyncService {
public:
    using SyncService::setKeyRequests;
    QString masterPassword = QStringLiteral("correct horse");
    QStringList tried;
    // Set, an unlock waits for it (the account's first sync after the unlock) before it ends.
    std::optional<Promise<void>> holdUnlock;
    QCoro::Task<void> unlock(QString password) override
    {
        tried << password;
        if (holdUnlock) {
            Promise<void> hold = *holdUnlock;
            co_await std::move(hold);
        }
        if (password != masterPassword)
            throw UserError(QStringLiteral("That isn't the master password."));
        setNeedsUnlock(false);
        co_return;
    }
    // Signed in as far as the views can tell, without an account behind it.
    void pretendSignedIn() { setState(State::signedIn); }
    void pretendDevices(QList<SyncDevice> devices) { setDevices(std::move(devices)); }
};

class ViewTestApp {
public:
    ScopedManualClock time;
    QTemporaryDir folder;
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<AppModel> app;
    PromptingSync *sync = nullptr;
    // Settings keys to remove when the test ends.
    QStringList usedKeys{QStringLiteral("settings.tab"),
                         QStringLiteral("sidebar.recentChats"),
                         QStringLiteral("sidebar.recentFolded"),
                         QStringLiteral("sidebar.recentCount"),
                         QStringLiteral("sidebar.foldedGroups"),
                         QStringLiteral("windowState.main.selection"),
                         QStringLiteral("chatDefaults.lastServer"),
                         QStringLiteral("theme.color"),
                         QStringLiteral("theme.appearance")};

    ViewTestApp()
    {
        AppStores s;
        Defaults &defaults = Defaults::shared();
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
        auto prompting = std::make_unique<PromptingSync>();
        sync = prompting.get();
        s.sync = std::move(prompting);
        s.chatOpenings = std::make_unique<ChatOpenings>(defaults, path("chat-openings.json"));
        s.browserItems = std::make_unique<BrowserItemStore>(path("browser.json"));
        s.browserAgent = std::make_unique<BrowserAgent>();
        s.recentChats = std::make_unique<RecentChats>(path("recent-chats.json"));
        app = std::make_unique<AppModel>(std::move(s));
        app->systemBrowser = [](const QUrl &) {};
        // The looks catalogue's checks ask nobody outside.
        app->looks().fetch = [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    }
    ~ViewTestApp()
    {
        app.reset();
        for (const auto &key : usedKeys)
            Defaults::shared().remove(key);
    }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    Server add(const QString &name, const QString &group = {}, const QStringList &tags = {})
    {
        Server s;
        s.name = name;
        s.host = name.toLower() + QStringLiteral(".invalid");
        s.user = QStringLiteral("ann");
        s.group = group;
        s.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + name;
        s.hostKeyFingerprint = QStringLiteral("SHA256:pinned") + name;
        s.setTags(tags);
        app->store().add(s);
        return s;
    }

    static SessionInfo chat(const QString &id, const std::optional<QString> &title = std::nullopt,
                            SessionStatus status = SessionStatus::idle)
    {
        SessionInfo info;
        info.id = id;
        info.title = title;
        info.agent = QStringLiteral("claude");
        info.status = status;
        return info;
    }
};
