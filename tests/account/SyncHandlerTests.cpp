// The stores' change reports as item changes for the outbox, and the publishing of the push target.

#include "account/SyncService.h"
#include "account/SyncSteps.h"

#include "agents/ApiKeyLibrary.h"
#include "chat/looks/ChatLookStore.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "usage/PlanChoice.h"
#include "usage/UsageStore.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Account sync that keeps what it is handed, in order ("kind id put <body>|delete").
class HandedSync : public SyncService {
public:
    HandedSync(Defaults &defaults)
        : SyncService(defaults, AccountShelf{[] { return std::nullopt; }, [](const QString &) {}, [] {}, [] {}})
    {
        attach(&appModel, nullptr);
    }
    QStringList handed;
    void queue(SyncKind kind, const QString &id, const SyncChange &change) override
    {
        QString body;
        if (change.kind == SyncChange::Kind::put)
            body = QString::fromUtf8(encodeSyncedBody(change.body));
        else if (change.kind == SyncChange::Kind::putJSON)
            body = QString::fromUtf8(change.json);
        handed << kindText(kind) + QLatin1Char(' ') + id
                + (change.isDelete() ? QStringLiteral(" delete") : QStringLiteral(" put ") + body);
    }
    QObject appModel;
};

// The synced stores wired to the engine as the app wires them; each test hands a store's hook the
// change the store would report.
struct SyncHandlers : ::testing::Test {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    HandedSync sync{defaults};
    // The stores read and write the test's keyring, never the desktop's.
    MemorySecretStore ring;
    ScopedSecretStore scoped{ring};
    std::unique_ptr<ApiKeyLibrary> keys = std::make_unique<ApiKeyLibrary>();
    ServerStore servers{dir.filePath(QStringLiteral("servers.json"))};
    ServerPasswords passwords{defaults};
    SshKeyLibrary sshKeys{dir.filePath(QStringLiteral("ssh-keys.json"))};
    SnippetLibrary snippets{dir.filePath(QStringLiteral("snippets.json")), defaults};
    ChatLookStore looks{dir.filePath(QStringLiteral("chat-looks.json"))};
    UsageStore usage{defaults};

    void SetUp() override
    {
        SyncStores stores;
        stores.give(keys.get());
        stores.give(&servers);
        stores.give(&passwords);
        stores.give(&sshKeys);
        stores.give(&snippets);
        stores.give(&looks);
        stores.give(&usage);
        installSyncSteps(sync, stores);
    }
};

} // namespace

TEST_F(SyncHandlers, ApiKeyChangesBecomeTheirItemsInOrder)
{
    ApiKey key;
    key.fingerprint = QStringLiteral("fp1");
    key.label = QStringLiteral("Work");
    key.envName = QStringLiteral("ANTHROPIC_API_KEY");
    key.addedAt = Date::fromUnix(1767225600);

    // No value in the vault: nothing goes.
    sync.apiKeyRecord = [](const QString &) -> std::optional<SyncedApiKey> { return std::nullopt; };
    keys->onChange(ApiKeyChange{ApiKeyChange::Kind::saved, key, {}, {}});
    EXPECT_TRUE(sync.handed.isEmpty());

    sync.apiKeyRecord = [&](const QString &) -> std::optional<SyncedApiKey> {
        return SyncedApiKey{key.label, key.envName, QStringLiteral("sk-1"), key.addedAt, std::nullopt};
    };
    sync.apiKeyDefaults = [] {
        return QMap<QString, QString>{{QStringLiteral("B"), QStringLiteral("2")}, {QStringLiteral("A"), QStringLiteral("1")}};
    };
    keys->onChange(ApiKeyChange{ApiKeyChange::Kind::saved, key, {}, {}});
    keys->onChange(ApiKeyChange{ApiKeyChange::Kind::removed, key, ApiKeyRemoval{key.envName, Date::fromUnix(1.9)}, {}});
    keys->onChange(ApiKeyChange{ApiKeyChange::Kind::unremoved, {}, {}, QStringLiteral("fp1")});
    keys->onChange(ApiKeyChange{ApiKeyChange::Kind::defaults, {}, {}, {}});
    EXPECT_EQ(
        sync.handed,
        (QStringList{
            R"(api_key fp1 put {"added_at":"2026-01-01T00:00:00Z","env_name":"ANTHROPIC_API_KEY","label":"Work","value":"sk-1"})",
            QStringLiteral("api_key fp1 delete"),
            R"(api_key_removed fp1 put {"env_name":"ANTHROPIC_API_KEY","removed_at":1})",
            QStringLiteral("api_key_removed fp1 delete"),
            R"(setting api_key_defaults put {"defaults":[{"env_name":"A","fingerprint":"1"},{"env_name":"B","fingerprint":"2"}]})",
        }));

    // Without the app model every API-key report is dropped.
    sync.handed.clear();
    sync.app = nullptr;
    keys->onChange(ApiKeyChange{ApiKeyChange::Kind::unremoved, {}, {}, QStringLiteral("fp1")});
    EXPECT_TRUE(sync.handed.isEmpty());
}

TEST_F(SyncHandlers, PasswordAndAccessChangesBecomeTheirItems)
{
    const QUuid server = QUuid::fromString(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000abcd}"));
    PasswordChange off;
    off.kind = PasswordChange::Kind::enabled;
    off.enabled = false;
    passwords.onChange(off);
    PasswordChange forgotten;
    forgotten.kind = PasswordChange::Kind::forgotten;
    forgotten.serverID = server;
    passwords.onChange(forgotten);
    SshKeyChange access;
    access.kind = SshKeyChange::Kind::access;
    access.serverID = server;
    access.access.checkedAt = Date::fromUnix(1767225600.5);
    access.access.logins.insert(QStringLiteral("deploy_user"), {QStringLiteral("SHA256:k")});
    sshKeys.onChange(access);
    EXPECT_EQ(
        sync.handed,
        (QStringList{
            R"(setting server_passwords put {"enabled":false})",
            QStringLiteral("password 0A1B2C3D-0000-4000-8000-00000000ABCD delete"),
            R"(server_access 0A1B2C3D-0000-4000-8000-00000000ABCD put {"checked_at":"2026-01-01T00:00:00Z","logins":{"deploy_user":["SHA256:k"]}})",
        }));
}

TEST_F(SyncHandlers, StoreRecordsTravelWithISODatesAndTheirOwnTableKeys)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000abcd}"));
    Snippet snippet;
    snippet.id = id;
    snippet.name = QStringLiteral("deploy");
    snippet.command = QStringLiteral("make");
    snippet.sort = 2;
    snippet.updatedAt = Date::fromUnix(1767225600.75);
    snippets.onChange(SnippetChange::saved(snippet));
    PasswordChange saved;
    saved.serverID = id;
    saved.password = SavedPassword{QString(), QStringLiteral("s3cret")};
    passwords.onChange(saved);
    looks.onChange(
        ChatLookChange{ChatLookChange::Kind::saved, QStringLiteral("K"), {{QStringLiteral("hatColor"), QStringLiteral("red")}}});
    EXPECT_EQ(
        sync.handed,
        (QStringList{
            R"(snippet 0A1B2C3D-0000-4000-8000-00000000ABCD put {"command":"make","name":"deploy","note":"","run":false,"servers":[],"sort":2,"tags":[],"updated_at":"2026-01-01T00:00:00Z"})",
            R"(password 0A1B2C3D-0000-4000-8000-00000000ABCD put {"ssh":"","sudo":"s3cret"})",
            R"(chat_look K put {"choices":{"hatColor":"red"}})",
        }));

    // What is written reads back as the same record, the date at its whole second.
    const auto body = snippetBody(snippet);
    const auto back = snippetFromBody(encodeSyncedBody(body), id);
    ASSERT_TRUE(back);
    snippet.updatedAt = Date::fromUnix(1767225600);
    EXPECT_EQ(*back, snippet);
    EXPECT_EQ(chatLookFromBody(R"({"choices":{"hatColor":"red"}})"),
              (QMap<QString, QString>{{QStringLiteral("hatColor"), QStringLiteral("red")}}));
    EXPECT_FALSE(chatLookFromBody(R"({"choices":{"hat":1}})"));
    EXPECT_FALSE(snippetFromBody(
        R"({"name":"deploy","command":"make","note":"","run":false,"servers":[],"sort":2,"tags":[],"updated_at":1})", id));
}

TEST_F(SyncHandlers, LookAndSettingChangesBecomeTheirItemsAndSettingsNeedTheAppModel)
{
    looks.onChange(ChatLookChange{ChatLookChange::Kind::removed, QStringLiteral("K"), {}});
    sync.changed(SyncedNoticeDismissals::fromTable({{QStringLiteral("S/update"), QStringLiteral("d1")}}));
    usage.setWatched(QStringLiteral("claude/me"), QStringLiteral("claude"));
    ASSERT_EQ(sync.handed.size(), 3);
    EXPECT_EQ(sync.handed.at(0), QStringLiteral("chat_look K delete"));
    EXPECT_TRUE(sync.handed.at(1).startsWith(QStringLiteral("setting dismissed_notices put {"))) << qPrintable(sync.handed.at(1));
    EXPECT_TRUE(sync.handed.at(1).contains(QStringLiteral("\"d1\""))) << qPrintable(sync.handed.at(1));
    EXPECT_EQ(sync.handed.at(2), QStringLiteral(R"(setting usage_watched_plans put {"claude":"me"})"));

    // The settings are read back through the app model: without it they are not sent.
    sync.handed.clear();
    sync.app = nullptr;
    sync.changed(SyncedNoticeDismissals::fromTable({}));
    usage.setWatched(std::nullopt, QStringLiteral("claude"));
    EXPECT_TRUE(sync.handed.isEmpty());
}
