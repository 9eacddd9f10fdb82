// The vaults on the desktop's Secret Service through qtkeychain: a private keyring in its own
// D-Bus session (see CMakeLists.txt), and no keyring at all.

#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/vault/KeyringState.h"
#include "core/vault/Vaults.h"

#include <QDir>
#include <QDirIterator>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {
bool privateKeyring()
{
    return qEnvironmentVariable("VANTLE_PRIVATE_KEYRING") == QLatin1String("1");
}

// Every file under a folder, for checking that no secret was written to one.
QByteArray allFileContents(const QString &folder)
{
    QByteArray all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}
} // namespace

TEST(Keyring, SecretsGoToTheKeyringAndComeBack)
{
    if (!privateKeyring())
        GTEST_SKIP() << "runs only in its private D-Bus session (ctest: corevault_keyring)";
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray secret = "{\"ssh\":\"hunter2-" + id.toUtf8() + "\"}";
    PasswordVault::store(secret, id);
    EXPECT_EQ(PasswordVault::read(id), secret);
    EXPECT_TRUE(PasswordVault::serverIDs().contains(id));

    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("kept"));
    SshKeyVault::storeSoftware(key.privateOpenssh, key.fingerprint);
    EXPECT_EQ(SshKeyVault::software(key.fingerprint), key.privateOpenssh);
    EXPECT_TRUE(SshKeyVault::held().contains(key.fingerprint));

    const DeviceKey device = DeviceKey::loadOrCreate(QStringLiteral("desk"));
    EXPECT_EQ(DeviceKey::loadOrCreate(QStringLiteral("desk")).signer->publicKeyBlob(), device.signer->publicKeyBlob());

    // Nothing of it reached a plain file of ours or of the home folder's settings.
    const QByteArray files = allFileContents(testing_support::home()) + allFileContents(QDir::homePath() + "/.config");
    EXPECT_FALSE(files.contains("hunter2-" + id.toUtf8()));
    EXPECT_FALSE(files.contains(key.privateOpenssh.toUtf8().mid(40, 40)));

    PasswordVault::remove(id);
    EXPECT_FALSE(PasswordVault::read(id).has_value());
    EXPECT_FALSE(PasswordVault::serverIDs().contains(id));
    SshKeyVault::remove(key.fingerprint);
    EXPECT_FALSE(SshKeyVault::software(key.fingerprint).has_value());
}

TEST(NoKeyring, TheVaultIsUnavailableAndNothingIsWrittenElsewhere)
{
    if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent-vantle-bus")))
        GTEST_SKIP() << "runs only without a session bus (ctest: corevault)";
    std::exception_ptr error;
    try {
        PasswordVault::store("{\"ssh\":\"never-stored\"}", QStringLiteral("A"));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(DeviceLock::refused(error));
    // Refused once, the keyring is asked nothing more (no prompt after prompt) until the app tries
    // again; then it is asked, and refuses again.
    EXPECT_TRUE(KeyringState::shared().heldBack());
    EXPECT_NE(KeyringState::shared().status(), KeyringState::Status::available);
    EXPECT_THROW(SshKeyVault::held(), VaultError);
    KeyringState::shared().tryAgain();
    EXPECT_FALSE(KeyringState::shared().heldBack());
    EXPECT_THROW(SshKeyVault::held(), VaultError);
    EXPECT_TRUE(KeyringState::shared().heldBack());
    EXPECT_FALSE(allFileContents(testing_support::home()).contains("never-stored"));
    KeyringState::shared().reset();
}

// The first read after the window shows may raise the keyring's prompt: only the thread making it
// reaches the keyring until its pass is done or the keyring refuses, so no second prompt stacks
// behind the first (a read that finds nothing answers, and the write after it still prompts).
TEST(KeyringHold, OnlyTheThreadLetThroughReachesTheKeyringUntilItsPassIsDone)
{
    using Status = KeyringState::Status;
    struct Case {
        const char *name;
        std::function<void()> outcome; // on the thread let through
        Status status;
        bool othersHeldAfter;
    };
    const Case cases[] = {
        {"refused: all wait for the person", [] { KeyringState::shared().refused(Status::absent); }, Status::absent, true},
        {"answered: all go through once done", [] { KeyringState::shared().answered(); }, Status::available, false},
        {"answered, then its prompt turned down: all wait",
         [] {
             KeyringState::shared().answered();
             KeyringState::shared().refused(Status::locked);
         },
         Status::locked, true},
        {"not asked: as before the pass", [] {}, Status::unknown, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyringState::shared().reset();
        KeyringState::shared().deferUntilWindow();
        bool passHeld = true;
        bool othersHeldDuring = false;
        bool othersHeldBeforeDone = false;
        std::thread worker([&] {
            KeyringState::shared().letThroughOnlyThisThread();
            passHeld = KeyringState::shared().heldBack();
            std::thread other([&] { othersHeldDuring = KeyringState::shared().heldBack(); });
            other.join();
            c.outcome();
            std::thread before([&] { othersHeldBeforeDone = KeyringState::shared().heldBack(); });
            before.join();
            KeyringState::shared().passDone();
        });
        worker.join();
        EXPECT_FALSE(passHeld);
        EXPECT_TRUE(othersHeldDuring);
        EXPECT_TRUE(othersHeldBeforeDone) << "another call reached the keyring before the pass was done";
        EXPECT_FALSE(KeyringState::shared().deferred());
        EXPECT_EQ(KeyringState::shared().status(), c.status);
        EXPECT_EQ(KeyringState::shared().heldBack(), c.othersHeldAfter);
    }
    KeyringState::shared().reset();
}
