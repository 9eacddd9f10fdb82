// The app model's start: one idle connection per saved server, this device's key, the sidebar
// settings, the stores' change callbacks, the build-time texts, and the builder that makes the
// model from the saved files.

#include "AppModelFixture.h"

#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "app/model/VantleApp.h"
#include "chat/looks/BuiltInLooks.h"
#include "core/vault/KeyringState.h"
#include "core/AppPaths.h"
#include "app/model/PushRegistrar.h"
#include "core/keys/HardwareSigner.h"
#include "connection/DeviceRegistration.h"
#include "usage/UsageStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>

namespace app_model_test {
namespace {

using Kind = ServerConnection::State::Kind;

TEST_F(AppModelTest, StartMakesOneIdleConnectionPerSavedServerAndRecordsThisDevicesKey)
{
    const Server a = makeServer(QStringLiteral("Alpha"));
    const Server b = makeServer(QStringLiteral("Beta"));
    seed({a, b});
    start();
    ASSERT_EQ(app->connections().size(), 2);
    for (const auto *c : app->connections())
        EXPECT_TRUE(c->state().is(Kind::idle));
    EXPECT_TRUE(logins.isEmpty());
    ASSERT_TRUE(app->deviceKeys().cachedKey.has_value());
    const auto record = app->sshKeys().deviceKey();
    ASSERT_TRUE(record.has_value());
    // The key list's own record wins over the cached key.
    EXPECT_EQ(app->deviceKeyLine(), record->publicLine);
    // An id no saved server has still gets a connection, kept from then on.
    const QUuid stranger = QUuid::createUuid();
    ServerConnection *made = &app->connection(stranger);
    EXPECT_EQ(&app->connection(stranger), made);
    EXPECT_EQ(app->connections().size(), 3);
}

TEST_F(AppModelTest, AKeyThatCannotBeMadeAtStartLeavesTheModelUpAndIsTriedAgainOnUse)
{
    secrets.setUnavailable(true);
    start();
    EXPECT_FALSE(app->deviceKeys().cachedKey.has_value());
    EXPECT_FALSE(app->sshKeys().deviceKey().has_value());
    EXPECT_THROW(app->deviceKeyLine(), VaultError);
    secrets.setUnavailable(false);
    EXPECT_FALSE(app->deviceKeyLine().isEmpty());
    EXPECT_TRUE(app->deviceKeys().cachedKey.has_value());
}

TEST_F(AppModelTest, ThePushPartOfTheRegistrationNeedsATargetAndMakesThePushKeyOnce)
{
    start();
    EXPECT_FALSE(app->devicePush().has_value());
    app->push().setTarget(PushTarget{QUrl(QStringLiteral("https://push.example.com/v1")), QStringLiteral("T-1"),
                                     QStringLiteral("s3cret"), QStringLiteral("token"), QStringLiteral("production")});
    const auto push = app->devicePush();
    ASSERT_TRUE(push.has_value());
    EXPECT_EQ(push->gateway, QStringLiteral("https://push.example.com/v1"));
    EXPECT_EQ(push->targetId, QStringLiteral("T-1"));
    EXPECT_EQ(push->secret, QStringLiteral("s3cret"));
    const QByteArray point = QByteArray::fromBase64(push->publicKey.toLatin1());
    EXPECT_EQ(point.size(), 65); // an uncompressed X9.63 point
    EXPECT_EQ(point.at(0), 0x04);
    // The second one does not touch the key store.
    secrets.setUnavailable(true);
    EXPECT_EQ(app->devicePush(), push);
}

TEST_F(AppModelTest, SidebarSetsSkipWhatIsNotAServerIdAndAreWrittenBackOnEveryAssignment)
{
    const QUuid kept = QUuid::createUuid();
    defaults.setValue(QStringLiteral("sidebar.collapsedServers"), QJsonArray{uuidText(kept), QStringLiteral("not-an-id")});
    defaults.setValue(QStringLiteral("sidebar.foldedChatOpenings"), QJsonArray{QStringLiteral("chat-1")});
    start();
    EXPECT_EQ(app->collapsedServers(), UuidSet{kept});
    EXPECT_TRUE(app->openForwards().isEmpty());
    EXPECT_EQ(app->foldedChatOpenings(), TextSet{QStringLiteral("chat-1")});
    // An equal set is written all the same: the stray entry is gone from the settings.
    app->setCollapsedServers(app->collapsedServers());
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("sidebar.collapsedServers")), QJsonArray{uuidText(kept)});
}

TEST_F(AppModelTest, BuildTexts)
{
    EXPECT_EQ(versionLine(std::nullopt, std::nullopt), QStringLiteral("unknown · Vantle Daemon not bundled"));
    EXPECT_EQ(versionLine(QStringLiteral("app.vantle.Vantle"), QStringLiteral("1.4.0")),
              QStringLiteral("app.vantle.Vantle · Vantle Daemon 1.4.0"));
    const QString host = QSysInfo::machineHostName();
    qputenv("VANTLE_DEVELOPMENT", "1");
    EXPECT_EQ(thisDeviceName(), (host.isEmpty() ? QStringLiteral("linux") : host) + QStringLiteral(" (Vantle Dev)"));
    qunsetenv("VANTLE_DEVELOPMENT");
    EXPECT_EQ(thisDeviceName(), host.isEmpty() ? QStringLiteral("linux") : host);
}

TEST_F(AppModelTest, ChangesOfTheStoresReachAccountSyncAndRetryOnlyTheServersConcerned)
{
    const Server a = makeServer(QStringLiteral("Alpha"));
    const Server b = makeServer(QStringLiteral("Beta"));
    seed({a, b});
    start();
    const auto up = [&](const Server &s) { return app->connection(s.id).state().is(Kind::connected); };

    // A password saved for one server retries only that one.
    app->passwords().save(SavedPassword{QStringLiteral("pw"), QStringLiteral("pw")}, a.id);
    EXPECT_EQ(sync->with(QStringLiteral("password")), QStringList{QStringLiteral("password ") + uuidText(a.id) + " put"});
    ASSERT_TRUE(testing_support::eventually([&] { return up(a); }));
    testing_support::drainEvents();
    EXPECT_TRUE(app->connection(b.id).state().is(Kind::idle));
    EXPECT_EQ(logins.size(), 1);

    // A saved SSH key retries every server neither connected nor connecting: only Beta here.
    const ManagedKey key = app->sshKeys().generate(QStringLiteral("laptop"), false);
    ASSERT_TRUE(testing_support::eventually([&] { return up(b); }));
    EXPECT_EQ(logins.size(), 2);
    EXPECT_EQ(sync->with(QStringLiteral("ssh_key ") + key.fingerprint), QStringList{"ssh_key " + key.fingerprint + " put"});

    // A removed key retries nothing.
    app->connection(b.id).reset();
    app->sshKeys().remove(key);
    testing_support::drainEvents();
    EXPECT_EQ(logins.size(), 2);
    EXPECT_TRUE(app->connection(b.id).state().is(Kind::idle));
    EXPECT_EQ(sync->with(QStringLiteral("ssh_key ") + key.fingerprint).last(), "ssh_key " + key.fingerprint + " delete");

    // Looks, forwards and the other synced stores report under their kinds.
    app->chatLooks().setLook(ChatLook{{QStringLiteral("hat"), QStringLiteral("cap")}}, a.id, QStringLiteral("c1"));
    app->forwards().put(SavedForward::newFor(a.id));
    app->notices().dismiss(NoticeDismissals::Kind::linger, a.id, QString());
    EXPECT_EQ(sync->with(QStringLiteral("chat_look")).size(), 1);
    EXPECT_EQ(sync->with(QStringLiteral("forward")).size(), 1);
    EXPECT_EQ(sync->with(QStringLiteral("setting dismissed_notices")).size(), 1);
    app->usage().setWatched(QStringLiteral("claude/ann"), QStringLiteral("claude"));
    app->usage().setWatched(QStringLiteral("claude/ann"), QStringLiteral("claude"));
    EXPECT_EQ(sync->with(QStringLiteral("setting usage_watched_plans")), QStringList{"setting usage_watched_plans put"});
}

// ---- The builder ----

class VantleAppTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
    }
    void TearDown() override
    {
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    static void write(const QString &name, const QByteArray &data)
    {
        QDir().mkpath(AppPaths::appSupport());
        QFile file(AppPaths::appSupport() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

TEST_F(VantleAppTest, AFreshDeviceGetsEmptyStoresAndNoFolder)
{
    auto app = VantleApp::makeModel();
    EXPECT_TRUE(app->store().servers().isEmpty());
    EXPECT_TRUE(app->connections().isEmpty());
    EXPECT_TRUE(app->fileItems().items().isEmpty());
    EXPECT_TRUE(app->browserItems().items().isEmpty());
    EXPECT_TRUE(app->recentChats().entries().isEmpty());
    EXPECT_TRUE(app->keys().keys().isEmpty());
    EXPECT_FALSE(app->keys().problem().has_value());
    // New chats are given looks from the catalogue the app carries.
    EXPECT_EQ(app->chatLooks().catalogue, BuiltInLooks::catalogue());
    EXPECT_FALSE(app->chatLooks().catalogue.isEmpty());
    app.reset();
    // The builder writes nothing; the model records this device's key in the key list.
    EXPECT_EQ(QDir(AppPaths::appSupport()).entryList(QDir::Files), QStringList{QStringLiteral("ssh-keys.json")});
}

TEST_F(VantleAppTest, UnreadableFilesGiveEmptyStoresAndAreKeptAsideBeforeTheFirstWrite)
{
    const Server first = makeServer(QStringLiteral("First"));
    Server twin = makeServer(QStringLiteral("Twin"));
    twin.id = first.id;
    write(QStringLiteral("servers.json"), QJsonDocument(QJsonArray{first.toJson(), twin.toJson()}).toJson());
    write(QStringLiteral("files.json"), QByteArray(R"({"not":"an array"})"));
    write(QStringLiteral("recent-chats.json"), QByteArray(R"([{"serverID":"x","sessionID":"s","at":"2024-01-01"}])"));
    defaults.setValue(QStringLiteral("passwords.enabled"), QStringLiteral("yes"));
    auto app = VantleApp::makeModel();
    // Two records of one id: only the first.
    ASSERT_EQ(app->store().servers().size(), 1);
    EXPECT_EQ(app->store().servers().first().name, QStringLiteral("First"));
    EXPECT_EQ(app->connections().size(), 1);
    EXPECT_TRUE(app->fileItems().items().isEmpty());
    EXPECT_TRUE(app->recentChats().entries().isEmpty());
    EXPECT_TRUE(app->passwords().enabled());

    // The unreadable Files file stays untouched until the store writes, and is then kept aside.
    const QString files = AppPaths::appSupport() + QStringLiteral("/files.json");
    EXPECT_EQ(QDir(AppPaths::appSupport()).entryList({QStringLiteral("files.json.unreadable-*")}).size(), 0);
    app->fileItems().add(first.id);
    EXPECT_EQ(QDir(AppPaths::appSupport()).entryList({QStringLiteral("files.json.unreadable-*")}).size(), 1);
    EXPECT_EQ(app->fileItems().items().size(), 1);
    QFile written(files);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(written.readAll()).isArray());
}

TEST_F(VantleAppTest, KeychainListsAreReadOnceWithTheirProblemsKept)
{
    const QUuid saved = QUuid::createUuid();
    PasswordVault::store(SavedPassword{QStringLiteral("s"), QStringLiteral("s")}.toJson(), uuidText(saved));
    PasswordVault::store(SavedPassword{QStringLiteral("t"), QStringLiteral("t")}.toJson(), QStringLiteral("not-a-server"));
    ApiKeyVault::saveIndex(QByteArray(R"({"keys":[{"fingerprint":"F1","label":"work","envName":"OPENAI_API_KEY",)"
                                      R"("last4":"abcd","addedAt":1}],"defaults":{"OPENAI_API_KEY":"F1"}})"));
    auto app = VantleApp::makeModel();
    EXPECT_EQ(app->passwords().saved(), QSet<QUuid>{saved});
    ASSERT_EQ(app->keys().keys().size(), 1);
    EXPECT_TRUE(app->keys().removed().isEmpty());
    EXPECT_FALSE(app->keys().problem().has_value());
}

TEST_F(VantleAppTest, ALockedKeyringIsSaidAndUnlockingItReadsWhatItCouldNot)
{
    const QUuid saved = QUuid::createUuid();
    PasswordVault::store(SavedPassword{QStringLiteral("s"), QStringLiteral("s")}.toJson(), uuidText(saved));
    ApiKeyVault::saveIndex(QByteArray(R"({"keys":[{"fingerprint":"F1","label":"work","envName":"OPENAI_API_KEY",)"
                                      R"("last4":"abcd","addedAt":1}],"defaults":{"OPENAI_API_KEY":"F1"}})"));
    // Seen locked at start: nothing is read from it, and the window says so.
    KeyringState::shared().refused(KeyringState::Status::locked);
    secrets.setUnavailable(true);
    auto app = VantleApp::makeModel();
    KeyringAccess &keyring = app->deviceKeys().keyring();
    EXPECT_TRUE(keyring.unavailable());
    EXPECT_TRUE(keyring.locked());
    EXPECT_EQ(keyring.title(), QStringLiteral("The keyring is locked"));
    EXPECT_EQ(keyring.retryTitle(), QStringLiteral("Unlock Keyring…"));
    EXPECT_TRUE(keyring.offersKeyFile());
    EXPECT_TRUE(keyring.detail().contains(QStringLiteral("keep this device's SSH key in a file")));
    EXPECT_TRUE(app->keys().keys().isEmpty());
    EXPECT_FALSE(app->sshKeys().deviceKey().has_value());
    EXPECT_TRUE(app->sshKeys().problem().has_value()) << "the held keys couldn't be read";
    EXPECT_TRUE(app->passwords().saved().isEmpty());

    // Turned down: it stays locked and nothing more is asked.
    int asked = 0;
    bool unlocks = false;
    keyring.askToUnlock = [&](QObject *, std::function<void(bool)> done) {
        ++asked;
        if (unlocks) {
            secrets.setUnavailable(false);
            KeyringState::shared().answered(); // what the keyring's next answer reports
        }
        done(unlocks);
    };
    keyring.unlock();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(keyring.unavailable());
    EXPECT_TRUE(app->keys().keys().isEmpty());

    // Unlocked: this device's key and the API keys are read, and the notice goes.
    QSignalSpy changed(&keyring, &KeyringAccess::changed);
    unlocks = true;
    keyring.unlock();
    EXPECT_FALSE(keyring.unavailable());
    EXPECT_FALSE(keyring.offersKeyFile());
    EXPECT_TRUE(app->sshKeys().deviceKey().has_value());
    ASSERT_EQ(app->keys().keys().size(), 1);
    EXPECT_FALSE(app->keys().problem().has_value());
    // The SSH Keys page no longer says the keyring is locked, and knows this device holds its key;
    // the saved passwords are listed.
    EXPECT_FALSE(app->sshKeys().problem().has_value());
    EXPECT_TRUE(app->sshKeys().held().contains(app->sshKeys().deviceKey()->fingerprint));
    EXPECT_EQ(app->passwords().saved(), QSet<QUuid>{saved});
    EXPECT_GE(changed.count(), 1);
    KeyringState::shared().reset();
}

// A keyring prompt turned down is final until the person asks again, and asking again reaches the
// keyring: when it holds nothing to unlock (the prompt that makes its keyring was turned down), the
// calls go through once more, so that its own prompt shows again, once.
TEST_F(VantleAppTest, AskingAgainAfterATurnedDownPromptReachesTheKeyringOnlyWhenNothingIsLocked)
{
    for (const bool lockedThere : {true, false}) {
        SCOPED_TRACE(lockedThere ? "a locked keyring, its prompt turned down" : "no keyring made yet");
        KeyringState::shared().refused(KeyringState::Status::locked);
        secrets.setUnavailable(true);
        auto app = VantleApp::makeModel();
        KeyringAccess &keyring = app->deviceKeys().keyring();
        ASSERT_TRUE(keyring.unavailable());
        int asked = 0;
        keyring.askToUnlock = [&](QObject *, std::function<void(bool)> done) {
            ++asked;
            done(false);
        };
        keyring.lockedNow = [&] { return lockedThere; };
        // What the keyring would answer once reached: it makes this device's key.
        secrets.setUnavailable(false);
        keyring.unlock();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(app->sshKeys().deviceKey().has_value(), !lockedThere) << "whether the keyring was reached again";
        KeyringState::shared().reset();
    }
}

TEST_F(VantleAppTest, AKeyringUnlockedWithTheScreenIsReadAgainWithoutAPrompt)
{
    KeyringState::shared().refused(KeyringState::Status::locked);
    secrets.setUnavailable(true);
    auto app = VantleApp::makeModel();
    KeyringAccess &keyring = app->deviceKeys().keyring();
    bool unlockedNow = false;
    keyring.unlockedNow = [&] { return unlockedNow; };
    keyring.askToUnlock = [](QObject *, std::function<void(bool)>) { ADD_FAILURE() << "no prompt on a screen unlock"; };
    keyring.desktopUnlocked();
    EXPECT_TRUE(keyring.unavailable()) << "still locked";
    unlockedNow = true;
    secrets.setUnavailable(false);
    keyring.desktopUnlocked();
    EXPECT_TRUE(app->sshKeys().deviceKey().has_value());
    KeyringState::shared().reset();
}

} // namespace
} // namespace app_model_test
