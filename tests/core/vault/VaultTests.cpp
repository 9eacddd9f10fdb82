/*
 * Runs the vaults for SSH keys, server passwords, API keys and the device, approval and push keys
 * against a secret store in memory, so no desktop keyring is asked. The fixture puts the store in
 * place for one test, and the vaults' static calls reach it without being handed it. The tests
 * hold the same store, which lets them make it refuse, count its items or put a damaged item under
 * a vault's name. The push server names at the end use a defaults file in a temporary folder
 * instead, set as the shared one for that test.
 */
#include "TestSupport.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/vault/Vaults.h"
#include "core/Defaults.h"
#include "core/push/PushServerNames.h"
#include "core/push/PushTarget.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class VaultTest : public ::testing::Test {
protected:
    MemorySecretStore store;
    // Members are built in this order and destroyed in reverse, so the scope, which refers to the
    // store, ends while the store still exists.
    ScopedSecretStore scoped{store};
};
} // namespace

TEST_F(VaultTest, SshKeysAreHeldByFingerprint)
{
    EXPECT_TRUE(SshKeyVault::held().isEmpty());
    const SshKey soft = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("a"));
    SshKeyVault::storeSoftware(soft.privateOpenssh, soft.fingerprint);
    auto enclave = SshKeyVault::makeEnclaveKey();
    const QString enclaveFp = *sshKeyFingerprint(enclave.signer->publicKeyLine());
    SshKeyVault::storeEnclave(enclave.blob, enclaveFp);

    QStringList held = SshKeyVault::held();
    held.sort();
    QStringList expected{soft.fingerprint, enclaveFp};
    expected.sort();
    EXPECT_EQ(held, expected);
    EXPECT_EQ(SshKeyVault::software(soft.fingerprint), soft.privateOpenssh);
    // The two kinds have separate readers: an enclave key's fingerprint gives no private text and
    // a software key's gives no enclave signer, although held() lists both.
    EXPECT_FALSE(SshKeyVault::software(enclaveFp).has_value());
    ASSERT_TRUE(SshKeyVault::enclaveSigner(enclaveFp));
    EXPECT_EQ(SshKeyVault::enclaveSigner(enclaveFp)->publicKeyBlob(), enclave.signer->publicKeyBlob());
    EXPECT_EQ(SshKeyVault::enclaveSigner(soft.fingerprint), nullptr);

    SshKeyVault::remove(soft.fingerprint);
    EXPECT_EQ(SshKeyVault::held(), QStringList{enclaveFp});
    EXPECT_FALSE(SshKeyVault::software(soft.fingerprint).has_value());
    SshKeyVault::remove(QStringLiteral("SHA256:never-stored")); // nothing to remove is fine
}

TEST_F(VaultTest, VaultsKeepTheirItemsApart)
{
    PasswordVault::store("{\"ssh\":\"pw\"}", QStringLiteral("A"));
    PasswordVault::store("{}", QStringLiteral("B"));
    PasswordVault::store("{\"ssh\":\"new\"}", QStringLiteral("A"));
    ApiKeyVault::store(QStringLiteral("sk-secret"), QStringLiteral("fp1"));
    ApiKeyVault::saveIndex("index-blob");
    EXPECT_EQ(PasswordVault::serverIDs(), (QStringList{"A", "B"}));
    EXPECT_EQ(PasswordVault::read(QStringLiteral("A")), QByteArray("{\"ssh\":\"new\"}"));
    EXPECT_EQ(ApiKeyVault::value(QStringLiteral("fp1")), QStringLiteral("sk-secret"));
    // The password vault holds an A at this point, so an empty answer shows that the two vaults
    // don't share names.
    EXPECT_FALSE(ApiKeyVault::value(QStringLiteral("A")).has_value());
    EXPECT_EQ(ApiKeyVault::loadIndex(), QByteArray("index-blob"));
    EXPECT_TRUE(SshKeyVault::held().isEmpty());
    PasswordVault::remove(QStringLiteral("A"));
    EXPECT_EQ(PasswordVault::serverIDs(), QStringList{"B"});
    EXPECT_FALSE(PasswordVault::read(QStringLiteral("A")).has_value());
}

TEST_F(VaultTest, LockedKeyringIsReportedNotWorkedAround)
{
    store.setUnavailable(true);
    std::exception_ptr error;
    try {
        PasswordVault::store("secret", QStringLiteral("A"));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(DeviceLock::refused(error));
    EXPECT_FALSE(DeviceLock::refused(std::make_exception_ptr(CoreError::failed("x"))));
    EXPECT_THROW(SshKeyVault::held(), VaultError);
    // A locked keyring must not pass for an empty one: loadOrCreate throws instead of making a
    // fresh key, which would differ from the one already kept.
    EXPECT_THROW(DeviceKey::loadOrCreate(QStringLiteral("box")), VaultError);
    store.setUnavailable(false);
    EXPECT_EQ(store.count(), 0); // nothing was written anywhere while locked
}

TEST_F(VaultTest, DeviceKeysAreMadeOnceAndKept)
{
    const DeviceKey first = DeviceKey::loadOrCreate(QStringLiteral("desk"));
    EXPECT_TRUE(first.created);
    EXPECT_TRUE(first.publicLine.startsWith(QStringLiteral("ecdsa-sha2-nistp256 ")));
    EXPECT_TRUE(first.publicLine.endsWith(QStringLiteral(" desk")));
    const DeviceKey second = DeviceKey::loadOrCreate(QStringLiteral("desk"));
    EXPECT_FALSE(second.created);
    EXPECT_EQ(second.signer->publicKeyBlob(), first.signer->publicKeyBlob());
    // The device key is one of the held keys.
    EXPECT_EQ(SshKeyVault::held(), QStringList{*sshKeyFingerprint(first.publicLine)});

    const ApprovalKey approval = ApprovalKey::loadOrCreate();
    const ApprovalKey approvalAgain = ApprovalKey::loadOrCreate();
    EXPECT_EQ(approval.deviceID, approvalAgain.deviceID);
    EXPECT_EQ(approval.publicKey, approvalAgain.publicKey);
    // 65 bytes is the length of an uncompressed P-256 point: one marker byte and two coordinates
    // of 32 bytes. The key is held as Base64 text, so it is decoded before it is measured.
    EXPECT_EQ(QByteArray::fromBase64(approval.publicKey.toLatin1()).size(), 65);
    EXPECT_NE(approval.signer->publicKeyBlob(), first.signer->publicKeyBlob());
    EXPECT_FALSE(approval.sign("m", QStringLiteral("test")).isEmpty());

    const DevicePushKey push = DevicePushKey::loadOrCreate();
    EXPECT_EQ(push.publicKeyX963(), DevicePushKey::loadOrCreate().publicKeyX963());
    EXPECT_NE(push.publicKeyX963(), approval.signer->publicKeyX963());
}

TEST_F(VaultTest, ThePushTargetIsKeptInTheVaultAndAnUnreadableOneIsNone)
{
    EXPECT_FALSE(PushTarget::load().has_value());
    const PushTarget target{QUrl(QStringLiteral("https://push.example.com/v1")), QStringLiteral("T-1"), QStringLiteral("s3cret"),
                            QStringLiteral("tok"), QStringLiteral("production")};
    target.save();
    EXPECT_EQ(PushTarget::load(), target);
    // Kept as a vault item.
    EXPECT_GT(store.count(), 0);
    // With the pin of the service's certificate, which daemons get after the address.
    PushTarget pinned = target;
    pinned.pin = QByteArray(32, '\xab');
    pinned.save();
    EXPECT_EQ(PushTarget::load(), pinned);
    // The address is the gateway with the pin after "#sha256:" in lower-case hex: 32 bytes of 0xab
    // give "ab" 32 times, 64 characters.
    EXPECT_EQ(pinned.gatewayAddress(), QStringLiteral("https://push.example.com/v1#sha256:") + QStringLiteral("ab").repeated(32));

    // Unreadable: a relative gateway, or a pin that is no SHA-256 (never taken as "no pin").
    store.write(QStringLiteral("Vantle push"), QStringLiteral("target"), QByteArray(R"({"gateway":"relative/path"})"));
    EXPECT_FALSE(PushTarget::load().has_value());
    // Four characters can't carry the 32 bytes of a SHA-256, so a target with this pin must not
    // load.
    store.write(QStringLiteral("Vantle push"), QStringLiteral("target"),
                QByteArray(R"({"gateway":"https://push.example.com/","targetID":"T-1","secret":"s","pin":"abcd"})"));
    EXPECT_FALSE(PushTarget::load().has_value());
    store.setUnavailable(true);
    // A locked store also gives no target here, without the VaultError that
    // DeviceKey::loadOrCreate throws.
    EXPECT_FALSE(PushTarget::load().has_value());
    store.setUnavailable(false);
    PushTarget::forget();
    EXPECT_FALSE(PushTarget::load().has_value());
}

TEST(PushServerNamesTest, NamesAreRememberedByHostAndForgottenByServer)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Defaults::setShared(&defaults);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    PushServerNames::remember(QStringLiteral("build-01"), a, QStringLiteral("Build box"));
    PushServerNames::remember(QStringLiteral("web"), b, QStringLiteral("Web"));
    // Names are looked up by host, but a server has one entry: remembering build-02 for the same
    // ID takes build-01 away.
    PushServerNames::remember(QStringLiteral("build-02"), a, QStringLiteral("Build box"));
    EXPECT_EQ(PushServerNames::name(QStringLiteral("build-02")), QStringLiteral("Build box"));
    EXPECT_FALSE(PushServerNames::name(QStringLiteral("build-01")).has_value()); // replaced
    PushServerNames::forget(a);
    EXPECT_FALSE(PushServerNames::name(QStringLiteral("build-02")).has_value());
    EXPECT_EQ(PushServerNames::name(QStringLiteral("web")), QStringLiteral("Web"));
    // Cleared while defaults still exists, since it is a local and is gone when the test returns.
    // The EXPECT checks above don't end the test early, so a failed one still gets here.
    Defaults::setShared(nullptr);
}
