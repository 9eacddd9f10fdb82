// Resetting this device: its ten steps in order over injected keyring, folders, settings, tunnel
// and quit, none of them stopped by a failure, ending with the quit.

#include "AppModelFixture.h"

#include "app/model/DeviceReset.h"
#include "core/keys/SshKeyVault.h"
#include "core/vault/VantleKeychain.h"
#include "forwards/ForwardRunner.h"

#include <QDir>
#include <QFile>

namespace app_model_test {
namespace {

class DeviceResetTest : public AppModelTest {
protected:
    QStringList steps; // what the injected fields saw, in order
    QTemporaryDir place;

    QString made(const QString &relative, bool folder = false)
    {
        const QString path = place.filePath(relative);
        QDir().mkpath(folder ? path : QFileInfo(path).path());
        if (!folder) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        return path;
    }

    // A reset whose fields record what they are asked; the pair `failing` throws.
    DeviceReset recording(std::optional<QString> failing = std::nullopt)
    {
        DeviceReset reset;
        reset.keychainServices = {QStringLiteral("A"), QStringLiteral("B")};
        reset.accessGroups = {std::nullopt, QStringLiteral("team")};
        reset.deleteKeychain = [this, failing](const QString &service, const std::optional<QString> &group) {
            const QString pair = service + QLatin1Char('/') + group.value_or(QStringLiteral("-"));
            steps << QStringLiteral("keychain ") + pair;
            if (failing == pair)
                throw VaultError::unavailable();
        };
        reset.folders = {place.filePath(QStringLiteral("data"))};
        reset.emptied = {place.filePath(QStringLiteral("caches")), place.filePath(QStringLiteral("tmp")),
                         place.filePath(QStringLiteral("never-made"))};
        reset.defaultsDomains = {defaults.path()};
        reset.removeVPN = [this](TunnelController &) -> QCoro::Task<void> {
            // By now the forwards have stopped and the connections dropped.
            steps << QStringLiteral("vpn forwards=%1 connected=%2")
                         .arg(app->forwardRunner().states().size())
                         .arg(std::count_if(app->connections().cbegin(), app->connections().cend(), [](const auto *c) {
                             return c->state().kind == ServerConnection::State::Kind::connected;
                         }));
            co_return;
        };
        reset.quit = [this] {
            steps << QStringLiteral("quit data=%1 settings=%2")
                         .arg(QFileInfo::exists(place.filePath(QStringLiteral("data"))))
                         .arg(QFileInfo::exists(defaults.path()));
        };
        return reset;
    }
};

TEST_F(DeviceResetTest, TheStepsRunInOrderWhateverTheAccountStateAndEndByQuitting)
{
    const struct {
        SyncService::State state;
        std::optional<QString> failing;
        bool dataFolder;
        int signOuts;
    } cases[] = {
        // Without an account the local data is erased; no sign-out is awaited.
        {SyncService::State::signedOut, std::nullopt, true, 0},
        {SyncService::State::signedIn, std::nullopt, true, 1},
        // A sign-in under way is not signed out: the data is erased directly.
        {SyncService::State::signingIn, std::nullopt, true, 0},
        // A failing pair does not stop the others; a missing data folder does not stop the rest.
        {SyncService::State::signedOut, QStringLiteral("A/team"), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        steps.clear();
        start();
        const Server a = add(QStringLiteral("Alpha"));
        connected(a);
        defaults.setString(QStringLiteral("chatIcons"), QStringLiteral("plain"));
        ApiKeyVault::store(QStringLiteral("sk"), QStringLiteral("F1"));
        sync->setState(c.state);
        sync->signOuts = 0;
        if (c.dataFolder)
            made(QStringLiteral("data/servers.json"));
        made(QStringLiteral("caches/thumbs/one.png"));
        made(QStringLiteral("caches/.hidden"));
        made(QStringLiteral("tmp/empty"), true);

        testing_support::wait(recording(c.failing).run(*app));

        EXPECT_EQ(sync->signOuts, c.signOuts);
        EXPECT_EQ(sync->state(), SyncService::State::signedOut);
        EXPECT_TRUE(app->store().servers().isEmpty()); // cleared locally, never in the account
        // Every (service, group) pair, in order; the quit comes last, after the erase.
        EXPECT_EQ(steps,
                  (QStringList{QStringLiteral("vpn forwards=0 connected=0"), QStringLiteral("keychain A/-"),
                               QStringLiteral("keychain A/team"), QStringLiteral("keychain B/-"),
                               QStringLiteral("keychain B/team"), QStringLiteral("quit data=0 settings=0")}));
        EXPECT_TRUE(QDir(place.filePath(QStringLiteral("caches"))).exists());
        EXPECT_TRUE(QDir(place.filePath(QStringLiteral("caches")))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
        EXPECT_TRUE(QDir(place.filePath(QStringLiteral("tmp"))).isEmpty());
        // The settings are gone: a new start reads every default.
        EXPECT_FALSE(defaults.stringValue(QStringLiteral("chatIcons")));
        app.reset();
        settle();
    }
}

TEST_F(DeviceResetTest, TheStandardKeyringDeletionTakesEveryItemTheAppKeeps)
{
    ApiKeyVault::store(QStringLiteral("sk-secret"), QStringLiteral("F1"));
    ApiKeyVault::saveIndex(QByteArrayLiteral("{}"));
    PasswordVault::store(QByteArrayLiteral("pw"), QUuid::createUuid().toString());
    WebSignInVault::store(QByteArrayLiteral("cookie"), QStringLiteral("github"));
    SshKeyVault::storeSoftware(QStringLiteral("private"), QStringLiteral("SHA256:x"));
    SecretVault(QStringLiteral("Vantle account")).store(QByteArrayLiteral("secrets"), QStringLiteral("account"));
    SecretVault(QStringLiteral("Vantle device keys")).store(QByteArrayLiteral("key"), QStringLiteral("device"));
    SecretVault(QStringLiteral("Vantle push")).store(QByteArrayLiteral("token"), QStringLiteral("receiver"));
    SecretVault(QStringLiteral("Someone else")).store(QByteArrayLiteral("theirs"), QStringLiteral("item"));
    ASSERT_GT(secrets.count(), 2);

    DeviceReset reset;
    reset.deleteKeychain = VantleKeychain::deleteAll;
    reset.keychainServices = VantleKeychain::services();
    reset.accessGroups = VantleKeychain::accessGroups();
    reset.erase();

    EXPECT_EQ(secrets.count(), 2); // another program's item and its index stay
    EXPECT_TRUE(SecretVault(QStringLiteral("Someone else")).read(QStringLiteral("item")).has_value());
    EXPECT_FALSE(ApiKeyVault::loadIndex().has_value());
}

} // namespace
} // namespace app_model_test
