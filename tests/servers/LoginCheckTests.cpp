#include "KeyLibraryFixture.h"

#include "core/keys/SshKeyVault.h"
#include "testing/FakeSsh.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "core/sync/SyncDevice.h"
#include "servers/KeyAccessProblem.h"
#include "servers/LoginCheck.h"
#include "servers/Server.h"

namespace {
const QUuid serverID = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000001"));
const QString hostKey = QStringLiteral("ssh-ed25519 AAAAHOSTKEY");

Server testServer()
{
    Server server;
    server.id = serverID;
    server.name = QStringLiteral("Atlas");
    server.host = QStringLiteral("atlas.test");
    server.user = QStringLiteral("deploy");
    server.hostKey = hostKey;
    return server;
}
} // namespace

class LoginCheckTest : public KeyLibraryTest {
protected:
    // A key whose public line is its own (the fake server compares lines by key).
    static ManagedKey lined(const QString &name, ManagedKey::Kind kind = ManagedKey::Kind::generated, QStringList privateOn = {},
                            bool enclave = false)
    {
        auto k = key(name, kind, std::move(privateOn), 0, enclave);
        k.publicLine = QStringLiteral("ssh-ed25519 ") + QString::fromLatin1(name.toUtf8().toBase64()) + QLatin1Char(' ') + name;
        return k;
    }

    FakeSshConnector::Server &addServer(QStringList accepted, QStringList methods = {"publickey", "password"})
    {
        FakeSshConnector::Server server;
        server.hostKey = hostKey;
        server.acceptedKeys = std::move(accepted);
        server.methods = std::move(methods);
        return ssh.addServer("atlas.test", 22, server);
    }

    LoginCheck check(const SshKeyLibrary &library, std::optional<QUuid> id, std::optional<DevicesSeen> seen = std::nullopt)
    {
        return testing_support::wait(
            checkLogin(library, devices, std::move(seen), id, "atlas.test", 22, hostKey, "deploy", nullptr));
    }

    FakeSshConnector ssh;
    ScopedSshConnector scopedSsh{ssh};
    QList<SyncDevice> devices{{"PHONE", "Pixel", "android", false}};
};

TEST_F(LoginCheckTest, SendsTheTenBestKeysAndSortsTheAnswer)
{
    QList<ManagedKey> keys;
    for (int i = 0; i < 12; ++i)
        keys.append(lined(QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0'))));
    auto library = seed(keys, {keys[0].fingerprint, keys[5].fingerprint});
    const auto candidates = loginCheckCandidates(*library, devices, std::nullopt, std::nullopt, clock.clock.now());
    EXPECT_EQ(names(candidates),
              (QStringList{"key00", "key05", "key01", "key02", "key03", "key04", "key06", "key07", "key08", "key09"}));

    addServer({keys[5].publicLine, keys[7].publicLine, keys[11].publicLine});
    const LoginCheck result = check(*library, std::nullopt);
    EXPECT_EQ(result, (LoginCheck{{keys[5]}, {keys[7]}, true, true})) << "key11 was not asked about";

    auto ten = seed(keys.mid(0, 10), {});
    EXPECT_EQ(loginCheckCandidates(*ten, devices, std::nullopt, std::nullopt, clock.clock.now()).size(), 10);
}

TEST_F(LoginCheckTest, RanksThePreferredKeyThenListedThenHeldKeys)
{
    const auto device = lined("mac", ManagedKey::Kind::device, {"MAC"}, true);
    const auto listedHere = lined("zeta");
    const auto listedElsewhere = lined("yank", ManagedKey::Kind::generated, {"PHONE"});
    const auto plainHere = lined("alpha");
    const auto away = lined("beta", ManagedKey::Kind::generated, {"PHONE"});
    const auto otherServer = QUuid::createUuid();
    auto library = seed({away, plainHere, listedElsewhere, listedHere, device},
                        {device.fingerprint, listedHere.fingerprint, plainHere.fingerprint},
                        {{serverID, ServerAccess{Date{}, {{"deploy", {listedHere.fingerprint, listedElsewhere.fingerprint}}}}},
                         {otherServer, ServerAccess{Date{}, {{"root", {away.fingerprint}}}}}});
    const auto now = clock.clock.now();
    // The server's automatic choice is the listed key; keys listed by any server lead their rank.
    EXPECT_EQ(names(loginCheckCandidates(*library, devices, std::nullopt, serverID, now)),
              (QStringList{"zeta", "alpha", "mac", "beta", "yank"}));
    EXPECT_EQ(names(loginCheckCandidates(*library, devices, std::nullopt, std::nullopt, now)),
              (QStringList{"mac", "zeta", "alpha", "beta", "yank"}));
    library->chooseLoginMethod(LoginMethod::deviceKey(), serverID);
    EXPECT_EQ(names(loginCheckCandidates(*library, devices, std::nullopt, serverID, now)),
              (QStringList{"mac", "zeta", "alpha", "beta", "yank"}));
    library->setLoginMethod(LoginMethod::password(), serverID);
    EXPECT_EQ(names(loginCheckCandidates(*library, devices, std::nullopt, serverID, now)),
              (QStringList{"zeta", "alpha", "mac", "beta", "yank"}));
    library->setLoginMethod(LoginMethod::key(plainHere.fingerprint), serverID);
    EXPECT_EQ(names(loginCheckCandidates(*library, devices, std::nullopt, serverID, now)).value(0), "alpha");
}

TEST_F(LoginCheckTest, EnclaveKeysCountOnlyWhileAHolderIsRecent)
{
    const auto phoneKey = lined("phone", ManagedKey::Kind::device, {"PHONE"}, true);
    auto library = seed({phoneKey}, {});
    const auto now = clock.clock.now();
    EXPECT_EQ(loginCheckCandidates(*library, devices, std::nullopt, serverID, now).size(), 1);
    EXPECT_TRUE(loginCheckCandidates(*library, devices, DevicesSeen{{"PHONE", now.addingSeconds(-31 * 86400.0)}}, serverID, now)
                    .isEmpty());
    EXPECT_EQ(loginCheckCandidates(*library, devices, DevicesSeen{{"PHONE", now.addingSeconds(-60)}}, serverID, now).size(), 1);
}

TEST_F(LoginCheckTest, ServerFlagsAndAnEmptyKeyList)
{
    auto library = seed({}, {});
    addServer({}, {"password"});
    EXPECT_EQ(check(*library, serverID), (LoginCheck{{}, {}, true, false}));
    const auto k = lined("k");
    library = seed({k}, {k.fingerprint});
    addServer({k.publicLine}, {"publickey", "keyboard-interactive"});
    EXPECT_EQ(check(*library, serverID), (LoginCheck{{k}, {}, false, true}));

    // A changed host key fails the check.
    ssh.server("atlas.test", 22).hostKey = "ssh-ed25519 AAAAOTHER";
    EXPECT_THROW(check(*library, serverID), CoreError);
}

TEST_F(LoginCheckTest, TryKeyLoginUsesTheDeviceKeyTheVaultOrNothing)
{
    const Server server = testServer();
    std::optional<DeviceKey> cached;
    const DeviceKey deviceKey = DeviceKey::loadOrCreate("mac");
    auto deviceRecord = lined("mac", ManagedKey::Kind::device, {}, true);
    deviceRecord.fingerprint = *sshKeyFingerprint(deviceKey.publicLine);
    deviceRecord.publicLine = deviceKey.publicLine;

    const SshKey software = generateSshKey("ed25519", "soft");
    SshKeyVault::storeSoftware(software.privateOpenssh, software.fingerprint);
    auto softwareRecord = lined("soft");
    softwareRecord.fingerprint = software.fingerprint;
    softwareRecord.publicLine = software.publicLine;

    const auto enclave = SshKeyVault::makeEnclaveKey();
    const QString enclaveLine = enclave.signer->publicKeyLine("enclave");
    SshKeyVault::storeEnclave(enclave.blob, *sshKeyFingerprint(enclaveLine));
    auto enclaveRecord = lined("enclave", ManagedKey::Kind::generated, {}, true);
    enclaveRecord.fingerprint = *sshKeyFingerprint(enclaveLine);
    enclaveRecord.publicLine = enclaveLine;

    addServer({deviceKey.publicLine, software.publicLine, enclaveLine});
    for (const auto &record : {deviceRecord, softwareRecord, enclaveRecord}) {
        const auto session = testing_support::wait(tryKeyLogin(record, server, nullptr, &cached));
        ASSERT_TRUE(session) << record.name.toStdString();
        EXPECT_EQ(publicKeyCore(std::static_pointer_cast<FakeSshSession>(session)->loggedInWith),
                  publicKeyCore(record.publicLine));
    }
    ASSERT_TRUE(cached);
    EXPECT_EQ(sshKeyFingerprint(cached->publicLine), deviceRecord.fingerprint);

    // Another device's own key is not this device's key, and this device holds nothing for it.
    const auto phone = lined("Pixel key", ManagedKey::Kind::device, {"PHONE"}, true);
    try {
        testing_support::wait(tryKeyLogin(phone, server, nullptr, &cached));
        ADD_FAILURE() << "logged in without the key";
    } catch (const KeyAccessProblem &problem) {
        EXPECT_EQ(problem.problem(), KeyAccessProblem::Case::notHeld);
        EXPECT_EQ(problem.message(), "This device doesn't have Pixel key's private key.");
    }
    EXPECT_EQ(ssh.attempts.size(), 3);

    // A refused login passes the core layer's error on.
    ssh.server("atlas.test", 22).acceptedKeys = {};
    EXPECT_THROW(testing_support::wait(tryKeyLogin(softwareRecord, server, nullptr, &cached)), CoreError);
}
