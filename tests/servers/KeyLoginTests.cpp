// The combined key login against the scripted SSH layer: which keys are offered, in what order and
// with what, and how the server's answer is read back into the caller's key list.

#include "KeyLibraryFixture.h"

#include "core/keys/SshKeyVault.h"
#include "testing/FakeSsh.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "servers/KeyAccessProblem.h"
#include "servers/KeyLogin.h"
#include "servers/Server.h"

namespace {
const QString knownHostKey = QStringLiteral("ssh-ed25519 AAAAHOSTKEY");
} // namespace

class KeyLoginTest : public KeyLibraryTest {
protected:
    KeyLoginTest()
    {
        server.name = QStringLiteral("Atlas");
        server.host = QStringLiteral("atlas.test");
        server.user = QStringLiteral("deploy");
        server.hostKey = knownHostKey;
        FakeSshConnector::Server fake;
        fake.hostKey = knownHostKey;
        ssh.addServer(server.host, 22, fake);
    }

    // A key whose private text is in the vault.
    static ManagedKey software(const QString &name)
    {
        const SshKey made = generateSshKey(QStringLiteral("ed25519"), name);
        SshKeyVault::storeSoftware(made.privateOpenssh, made.fingerprint);
        auto k = key(name);
        k.fingerprint = made.fingerprint;
        k.publicLine = made.publicLine;
        return k;
    }
    // A key whose enclave signer is in the vault.
    static ManagedKey enclave(const QString &name)
    {
        const auto made = SshKeyVault::makeEnclaveKey();
        auto k = key(name, ManagedKey::Kind::generated, {}, 0, true);
        k.publicLine = made.signer->publicKeyLine(name);
        k.fingerprint = *sshKeyFingerprint(k.publicLine);
        SshKeyVault::storeEnclave(made.blob, k.fingerprint);
        return k;
    }
    // This device's own key record (its key is made by the first login that needs it).
    ManagedKey device()
    {
        const DeviceKey made = DeviceKey::loadOrCreate(QStringLiteral("desk"));
        auto k = key(QStringLiteral("desk"), ManagedKey::Kind::device, {}, 0, true);
        k.publicLine = made.publicLine;
        k.fingerprint = *sshKeyFingerprint(made.publicLine);
        deviceRecord = k;
        return k;
    }
    // A key only another device holds.
    static ManagedKey elsewhere(const QString &name)
    {
        const SshKey made = generateSshKey(QStringLiteral("ed25519"), name);
        auto k = key(name);
        k.fingerprint = made.fingerprint;
        k.publicLine = made.publicLine;
        return k;
    }

    FakeSshConnector::Server &fake() { return ssh.server(server.host, 22); }

    KeyLoginSuccess logIn(const QList<ManagedKey> &keys, std::optional<QString> password = std::nullopt)
    {
        return testing_support::wait(::logInWithKeys(keys, std::move(password), server, nullptr, deviceRecord, &cached));
    }
    KeyLoginOutcome refused(const QList<ManagedKey> &keys, std::optional<QString> password = std::nullopt)
    {
        try {
            logIn(keys, std::move(password));
        } catch (const KeysRefused &e) {
            return e.outcome;
        }
        ADD_FAILURE() << "the login did not end with KeysRefused";
        return {};
    }
    // What the fake server was offered, in order: "key <name>" or "password".
    QStringList offered(const QList<ManagedKey> &keys) const
    {
        QStringList out;
        for (const QString &attempt : ssh.attempts) {
            if (attempt.endsWith(QLatin1String(" password"))) {
                out << QStringLiteral("password");
                continue;
            }
            QString which = QStringLiteral("key ?");
            for (const auto &k : keys)
                if (attempt.endsWith(publicKeyCore(k.publicLine)))
                    which = QStringLiteral("key ") + k.name;
            out << which;
        }
        return out;
    }

    FakeSshConnector ssh;
    ScopedSshConnector scopedSsh{ssh};
    Server server;
    std::optional<ManagedKey> deviceRecord;
    std::optional<DeviceKey> cached;
};

TEST_F(KeyLoginTest, OffersEveryUsableKeyInOrderThenThePassword)
{
    const auto desk = device();
    const auto soft = software("soft");
    const auto first = enclave("first enclave");
    const auto second = enclave("second enclave");
    const auto phone = elsewhere("phone only");
    const QList<ManagedKey> keys{phone, desk, soft, first, second};

    const KeyLoginOutcome outcome = refused(keys, QStringLiteral("guess"));
    // One hardware signer per login: this device's key takes it, both enclave keys wait. The key
    // held only elsewhere leaves no trace (the caller adds it as elsewhere).
    EXPECT_EQ(offered(keys), (QStringList{"key desk", "key soft", "password"}));
    EXPECT_EQ(names(outcome.refused), (QStringList{"desk", "soft"}));
    EXPECT_EQ(names(outcome.untried), (QStringList{"first enclave", "second enclave"}));
    EXPECT_TRUE(outcome.unusable.isEmpty());
    EXPECT_TRUE(outcome.passwordRefused);
    EXPECT_TRUE(outcome.elsewhere.isEmpty());
    EXPECT_EQ(outcome.stopped, std::nullopt);
    // The device key was loaded once and kept for the next login.
    ASSERT_TRUE(cached);
    EXPECT_EQ(sshKeyFingerprint(cached->publicLine), desk.fingerprint);

    // Without this device's key the first enclave key gets the signer, and this device's key
    // after it is passed over like another enclave key.
    ssh.attempts.clear();
    const KeyLoginOutcome later = refused({first, desk, second});
    EXPECT_EQ(offered(keys), (QStringList{"key first enclave"}));
    EXPECT_EQ(names(later.refused), QStringList{"first enclave"});
    EXPECT_EQ(names(later.untried), (QStringList{"desk", "second enclave"}));
    EXPECT_FALSE(later.passwordRefused);
}

TEST_F(KeyLoginTest, ThePositionIsInTheCallersList)
{
    const auto phone = elsewhere("phone only");
    const auto stranger = software("stranger");
    const auto good = software("good");
    fake().acceptedKeys = {good.publicLine};
    fake().password = QStringLiteral("secret");

    // Skipped keys still count: the position is in the list given, not in the offered one.
    KeyLoginSuccess success = logIn({phone, stranger, good}, QStringLiteral("secret"));
    ASSERT_TRUE(success.session);
    EXPECT_EQ(success.position, 2);
    EXPECT_EQ(names(success.refused), QStringList{"stranger"});
    EXPECT_EQ(std::static_pointer_cast<FakeSshSession>(success.session)->loggedInWith, good.publicLine);

    // The password logging in: the count of the keys.
    success = logIn({phone, stranger}, QStringLiteral("secret"));
    EXPECT_EQ(success.position, 2);
    EXPECT_EQ(names(success.refused), QStringList{"stranger"});
    EXPECT_EQ(std::static_pointer_cast<FakeSshSession>(success.session)->loggedInWith, "password");

    // Only a password: no keys offered, position 0.
    ssh.attempts.clear();
    success = logIn({}, QStringLiteral("secret"));
    EXPECT_EQ(success.position, 0);
    EXPECT_EQ(offered({}), QStringList{"password"});
}

TEST_F(KeyLoginTest, AServerThatStopsTheLoginLeavesTheRestUntried)
{
    fake().maxKeyTries = 1;
    const auto a = software("a");
    const auto b = software("b");
    const auto outcome = refused({a, b});
    EXPECT_EQ(names(outcome.refused), QStringList{"a"});
    EXPECT_EQ(names(outcome.untried), QStringList{"b"});
    EXPECT_TRUE(outcome.stopped.has_value());
}

TEST_F(KeyLoginTest, NothingToOfferNamesTheFirstKey)
{
    const auto expectNotHeld = [&](const QList<ManagedKey> &keys, const QString &text) {
        try {
            logIn(keys);
            ADD_FAILURE() << "logged in";
        } catch (const KeyAccessProblem &problem) {
            EXPECT_EQ(problem.problem(), KeyAccessProblem::Case::notHeld);
            EXPECT_EQ(problem.message(), text);
        }
    };
    expectNotHeld({}, "This device doesn't have the chosen key's private key.");
    expectNotHeld({elsewhere("Pixel key"), elsewhere("other")}, "This device doesn't have Pixel key's private key.");
    // Nothing reached the server.
    EXPECT_TRUE(ssh.attempts.isEmpty());
}

TEST_F(KeyLoginTest, VaultAndSshFailuresPassUnchanged)
{
    const auto soft = software("soft");
    fake().hostKey = QStringLiteral("ssh-ed25519 AAAAOTHER");
    try {
        logIn({soft});
        ADD_FAILURE() << "logged in";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::hostKeyChanged);
    }

    secrets.setUnavailable(true);
    EXPECT_THROW(logIn({soft}, QStringLiteral("pw")), VaultError);
    EXPECT_TRUE(ssh.attempts.isEmpty());
}
