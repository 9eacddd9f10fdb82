#include "KeyLibraryFixture.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/sync/SyncDevice.h"

namespace {
const QUuid serverA = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000001"));
const QUuid serverB = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000002"));

// An OpenSSH private key with the comment "alice@laptop" (made for these tests only).
const QString commentedKey = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n"
                                            "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
                                            "QyNTUxOQAAACDRMwlMPRX0wQViQCTysjk6E9RwFyFe9BW8/CL/H3tGXQAAAJCIWrKBiFqy\n"
                                            "gQAAAAtzc2gtZWQyNTUxOQAAACDRMwlMPRX0wQViQCTysjk6E9RwFyFe9BW8/CL/H3tGXQ\n"
                                            "AAAEBXiIcexRPghfU2rwOQ1FpZZ4rt0jVHmrT9TTzbucTQ5dEzCUw9FfTBBWJAJPKyOToT\n"
                                            "1HAXIV70Fbz8Iv8fe0ZdAAAADGFsaWNlQGxhcHRvcAE=\n"
                                            "-----END OPENSSH PRIVATE KEY-----\n");

QString deviceLine(const QString &comment = QStringLiteral("old comment"))
{
    return SecureEnclaveSigner::generate()->publicKeyLine(comment);
}
} // namespace

TEST_F(KeyLibraryTest, RefreshRegistersThisDevicesKeyOnce)
{
    auto library = open();
    const QString line = deviceLine();
    const QString fingerprint = *sshKeyFingerprint(line);
    library->refresh(line, "Work Mac", true);

    ASSERT_EQ(library->keys().size(), 1);
    const auto record = library->keys().first();
    EXPECT_EQ(record.fingerprint, fingerprint);
    EXPECT_EQ(record.name, "Work Mac");
    EXPECT_TRUE(record.publicLine.endsWith(" Work Mac"));
    EXPECT_EQ(record.algorithm, "ecdsa-sha2-nistp256");
    EXPECT_EQ(record.kind, ManagedKey::Kind::device);
    EXPECT_EQ(record.privateOn, QStringList{"MAC"});
    EXPECT_EQ(record.createdAt, clock.clock.now());
    EXPECT_TRUE(record.enclave);
    EXPECT_EQ(record.hardware, QString("secure_enclave"));
    EXPECT_EQ(library->recordedDeviceKey(), fingerprint);
    EXPECT_EQ(library->deviceKeyMadeAt(), clock.clock.now());
    EXPECT_EQ(library->deviceKey(), record);
    EXPECT_EQ(changes, QList<SshKeyChange>{SshKeyChange::saved(record)});

    // A later start with the same key writes nothing and adds nothing.
    library.reset();
    changes.clear();
    auto reopened = open();
    forgetFile();
    reopened->refresh(line, "Work Mac", false);
    EXPECT_FALSE(saved());
    EXPECT_EQ(reopened->keys().size(), 1);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(KeyLibraryTest, RefreshWithANewDeviceKeyRemembersTheOldOne)
{
    auto library = open();
    const QString first = deviceLine();
    library->refresh(first, "mac", true);
    clock.clock.advanceSeconds(1000);
    const QString second = deviceLine();
    library->refresh(second, "mac", true);
    EXPECT_EQ(library->keys().size(), 2);
    EXPECT_EQ(library->formerDeviceKeys(), FingerprintSet{*sshKeyFingerprint(first)});
    EXPECT_EQ(library->recordedDeviceKey(), *sshKeyFingerprint(second));
    EXPECT_EQ(library->deviceKeyMadeAt(), clock.clock.now());
}

TEST_F(KeyLibraryTest, RefreshTurnsAnExistingRecordIntoTheDeviceKeyQuietly)
{
    const QString line = deviceLine();
    auto existing = key("Laptop");
    existing.fingerprint = *sshKeyFingerprint(line);
    existing.enclave = true;
    existing.hardware = "secure_enclave";
    auto legacy = key("Legacy enclave", ManagedKey::Kind::generated, {}, 0, true); // held, no hardware tag
    auto library = seed({existing, legacy}, {legacy.fingerprint});
    library->refresh(line, "mac", false);
    ASSERT_EQ(library->keys().size(), 2);
    EXPECT_EQ(library->keys().at(0).kind, ManagedKey::Kind::device);
    EXPECT_EQ(library->keys().at(0).name, "Laptop");
    EXPECT_EQ(library->keys().at(1).hardware, QString("secure_enclave"));
    ASSERT_EQ(changes.size(), 1) << "only the newly tagged key is announced";
    EXPECT_EQ(changes.first().key.fingerprint, legacy.fingerprint);
    EXPECT_EQ(stored().value("keys").toArray().at(0).toObject().value("kind"), "device");
}

TEST_F(KeyLibraryTest, RefreshKeepsHeldWhenTheVaultFailsAndIgnoresAnUnreadableLine)
{
    const auto held = key("held");
    auto library = seed({held}, {held.fingerprint});
    secrets.setUnavailable(true);
    library->refresh("not a key", "mac", true);
    EXPECT_EQ(library->held(), FingerprintSet{held.fingerprint});
    EXPECT_FALSE(library->recordedDeviceKey());
}

TEST_F(KeyLibraryTest, GenerateMakesSoftwareAndEnclaveKeys)
{
    auto library = open();
    const auto software = library->generate("  build\nbox ", false);
    EXPECT_EQ(software.name, "build box");
    EXPECT_EQ(software.algorithm, "ssh-ed25519");
    EXPECT_EQ(software.kind, ManagedKey::Kind::generated);
    EXPECT_FALSE(software.enclave);
    EXPECT_FALSE(software.hardware);
    EXPECT_EQ(software.privateOn, QStringList{"MAC"});
    EXPECT_TRUE(SshKeyVault::software(software.fingerprint));
    EXPECT_TRUE(library->held().contains(software.fingerprint));

    thisDevice.reset();
    const auto enclave = library->generate("", true);
    EXPECT_EQ(enclave.name, "SSH key");
    EXPECT_EQ(enclave.algorithm, "ecdsa-sha2-nistp256");
    EXPECT_TRUE(enclave.enclave);
    EXPECT_EQ(enclave.hardware, QString("secure_enclave"));
    EXPECT_TRUE(enclave.privateOn.isEmpty());
    EXPECT_TRUE(SshKeyVault::enclaveSigner(enclave.fingerprint));
    EXPECT_EQ(*sshKeyFingerprint(enclave.publicLine), enclave.fingerprint);
    EXPECT_EQ(library->keys(), (QList<ManagedKey>{software, enclave}));
    EXPECT_EQ(changes.size(), 2);

    secrets.setUnavailable(true);
    EXPECT_ANY_THROW(library->generate("fails", false));
    EXPECT_ANY_THROW(library->generate("fails", true));
    EXPECT_EQ(library->keys().size(), 2);
    EXPECT_EQ(library->held().size(), 2);
}

TEST_F(KeyLibraryTest, ImportNamesAndMergesKeys)
{
    const SshKey commented = importSshKey(commentedKey, std::nullopt);
    const SshKey bare = generateSshKey("ed25519", "");
    auto library = open();

    EXPECT_EQ(library->importKey(commented.privateOpenssh, "", "").name, "alice@laptop");
    EXPECT_EQ(library->importKey(bare.privateOpenssh, "", " \n ").name, "SSH key");
    const auto renamed = library->importKey(commented.privateOpenssh, "", "work\nkey");
    EXPECT_EQ(renamed.name, "work key");
    EXPECT_TRUE(renamed.publicLine.endsWith(" work key"));
    EXPECT_EQ(renamed.kind, ManagedKey::Kind::imported);
    ASSERT_EQ(library->keys().size(), 2);
    EXPECT_EQ(library->keys().last().fingerprint, commented.fingerprint) << "re-import moves to the end";

    // A key already listed keeps its kind and date and gains this device.
    auto listed = key("listed", ManagedKey::Kind::generated, {"PHONE", "MAC"}, 42);
    const SshKey third = generateSshKey("ed25519", "third");
    listed.fingerprint = third.fingerprint;
    library->add(listed);
    clock.clock.advanceSeconds(10);
    const auto merged = library->importKey(third.privateOpenssh, "", "");
    EXPECT_EQ(merged.kind, ManagedKey::Kind::generated);
    EXPECT_EQ(merged.createdAt, Date::fromReference(42));
    EXPECT_EQ(merged.privateOn, (QStringList{"PHONE", "MAC"}));
    EXPECT_TRUE(SshKeyVault::software(third.fingerprint));

    const auto before = library->keys();
    EXPECT_ANY_THROW(library->importKey("garbage", "", "x"));
    EXPECT_EQ(library->keys(), before);
}

TEST_F(KeyLibraryTest, RenameChangesTheRecordAndItsComment)
{
    const SshKey made = generateSshKey("ed25519", "old");
    auto listed = key("old");
    listed.fingerprint = made.fingerprint;
    listed.publicLine = made.publicLine;
    auto library = seed({listed}, {});
    forgetFile();
    const auto stranger = key("stranger");
    EXPECT_EQ(library->rename(stranger, "new"), stranger);
    EXPECT_FALSE(saved());

    const auto renamed = library->rename(listed, "new\nname");
    EXPECT_EQ(renamed.name, "new name");
    EXPECT_EQ(*sshKeyFingerprint(renamed.publicLine), made.fingerprint);
    EXPECT_TRUE(renamed.publicLine.endsWith(" new name"));
    EXPECT_EQ(library->keys(), QList<ManagedKey>{renamed});
    EXPECT_EQ(changes, QList<SshKeyChange>{SshKeyChange::saved(renamed)});
}

TEST_F(KeyLibraryTest, RemoveClearsLoginMethodsButNotAccessRecords)
{
    const auto gone = key("gone");
    const auto kept = key("kept");
    SshKeyVault::storeSoftware("secret", gone.fingerprint);
    const ServerAccess access{Date{}, {{"root", {gone.fingerprint}}}};
    auto library = seed({gone, kept}, {kept.fingerprint}, {{serverA, access}},
                        {{serverA, LoginMethod::key(gone.fingerprint)}, {serverB, LoginMethod::password()}});
    library->remove(gone);
    EXPECT_EQ(library->keys(), QList<ManagedKey>{kept});
    EXPECT_FALSE(library->held().contains(gone.fingerprint));
    EXPECT_FALSE(SshKeyVault::software(gone.fingerprint));
    EXPECT_FALSE(library->loginMethods().contains(serverA));
    EXPECT_EQ(library->loginMethods().value(serverB), LoginMethod::password());
    EXPECT_EQ(library->access().value(serverA), access);
    EXPECT_EQ(changes, QList<SshKeyChange>{SshKeyChange::removed(gone)});

    // A vault that refuses does not keep the record; the record may be handed in from the
    // library's own list.
    secrets.setUnavailable(true);
    changes.clear();
    library->remove(library->keys().first());
    EXPECT_TRUE(library->keys().isEmpty());
    EXPECT_EQ(changes, QList<SshKeyChange>{SshKeyChange::removed(kept)});
}

TEST_F(KeyLibraryTest, KeepKeysHeldHereForgetsEverythingElseQuietly)
{
    const auto here = key("here");
    auto library = seed({key("a"), here, key("b")}, {here.fingerprint}, {{serverA, ServerAccess{}}},
                        {{serverA, LoginMethod::password()}});
    library->keepKeysHeldHere();
    EXPECT_EQ(library->keys(), QList<ManagedKey>{here});
    EXPECT_TRUE(library->access().isEmpty());
    EXPECT_TRUE(library->loginMethods().isEmpty());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(stored().value("keys").toArray().size(), 1);
}

TEST_F(KeyLibraryTest, HoldersAndTypeSummary)
{
    const QList<SyncDevice> devices{{"MAC", "This", "macos", true},
                                    {"PHONE", "Pixel", "android", false},
                                    {"OLD", "Old iPad", "ios", false},
                                    {"LAPTOP", "Air", "macos", false}};
    const Date now = clock.clock.now();
    const DevicesSeen seen{
        {"PHONE", now.addingSeconds(-10)}, {"OLD", now.addingSeconds(-31 * 86400.0)}, {"LAPTOP", now.addingSeconds(-5)}};
    auto enclave = key("enclave", ManagedKey::Kind::device, {"MAC", "OLD", "PHONE", "LAPTOP"}, 0, true);
    const auto onlyHere = key("only here", ManagedKey::Kind::generated, {"MAC"});
    auto library = seed({enclave, onlyHere}, {onlyHere.fingerprint});

    EXPECT_EQ(library->holders(onlyHere, devices, seen, "This Mac"), QStringList{"This Mac"});
    EXPECT_EQ(library->holders(enclave, devices, seen, "This Mac"), (QStringList{"Air", "Pixel"}));
    EXPECT_EQ(library->holders(enclave, devices, std::nullopt, "This Mac"), (QStringList{"Old iPad", "Pixel", "Air"}));

    EXPECT_EQ(library->holderSummary(enclave, devices), "Android Keystore");
    enclave.privateOn = {"MAC"};
    EXPECT_EQ(library->holderSummary(enclave, devices), "Device key");
    enclave.privateOn = {"LAPTOP", "GONE"};
    EXPECT_EQ(library->holderSummary(enclave, devices), "Device key");
    EXPECT_EQ(library->holderSummary(onlyHere, devices), "Ed25519");
}

TEST_F(KeyLibraryTest, ReplacedDeviceKeysAndTheServersThatNeedTheNewOne)
{
    const Date start = clock.clock.now();
    const auto current = key("mac", ManagedKey::Kind::device, {"MAC"}, start.secondsSinceReferenceDate, true);
    const auto former = key("former", ManagedKey::Kind::device, {}, 0, true);
    auto sameName = key("mac", ManagedKey::Kind::device, {}, 10, true);
    sameName.fingerprint = "SHA256:same name";
    const auto byId = key("old name", ManagedKey::Kind::device, {"MAC"}, 10, true);
    auto seenElsewhere = key("mac", ManagedKey::Kind::device, {"PHONE"}, 10, true);
    seenElsewhere.fingerprint = "SHA256:seen elsewhere";
    const auto dismissed = key("dismissed", ManagedKey::Kind::device, {}, 0, true);
    const auto stillHere = key("still here", ManagedKey::Kind::device, {}, 0, true);
    auto software = key("mac", ManagedKey::Kind::device, {}, 10, false);
    software.fingerprint = "SHA256:software";
    const QList<SyncDevice> devices{{"PHONE", "Pixel", "android", false}};

    auto library = seed({current, former, sameName, byId, seenElsewhere, dismissed, stillHere, software},
                        {current.fingerprint, stillHere.fingerprint},
                        {{serverA, ServerAccess{Date{}, {{"root", {former.fingerprint}}}}},
                         {serverB, ServerAccess{Date{}, {{"root", {former.fingerprint}}, {"admin", {current.fingerprint}}}}}});
    QJsonObject object = stored();
    object.insert("deviceKeyMadeAt", start.secondsSinceReferenceDate);
    object.insert("formerDeviceKeys", QJsonArray{former.fingerprint, dismissed.fingerprint, stillHere.fingerprint});
    object.insert("dismissedDeviceKeys", QJsonArray{dismissed.fingerprint});
    writeFile(json::compact(object));
    library = open();

    const auto replaced = library->replacedKeys(devices, std::nullopt, start.addingSeconds(100));
    EXPECT_EQ(replaced, (QList<ManagedKey>{former, sameName, byId}));
    // After 30 days only the recorded former key remains.
    EXPECT_EQ(library->replacedKeys(devices, std::nullopt, start.addingSeconds(recentHolderWindow)), QList<ManagedKey>{former});

    EXPECT_EQ(library->serversNeedingDeviceKey(replaced), QList<QUuid>{serverA});
    library->dismissFormerDeviceKeys({former});
    EXPECT_TRUE(library->dismissedDeviceKeys().contains(former.fingerprint));
    EXPECT_TRUE(library->replacedKeys(devices, std::nullopt, start.addingSeconds(recentHolderWindow)).isEmpty());
    EXPECT_TRUE(changes.isEmpty());
}
