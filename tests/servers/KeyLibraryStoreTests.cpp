/*
 * Tests how SshKeyLibrary loads, saves and syncs its JSON file. The tests put a file, vault or
 * defaults in place, open the library, change it, and compare its memory, the file and the
 * recorded changes. Several call forgetFile() before a step, so that the file's return shows that
 * the step saved. Two rules recur: an unreadable file is moved aside rather than overwritten, and
 * a synced record must not overrule what this device knows about its own keys.
 */
#include "KeyLibraryFixture.h"

#include "HostileStoreFiles.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"

#include <QDirIterator>

namespace {
const QUuid serverA = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000001"));
const QUuid serverB = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000002"));

// A synced record whose public line is a real key line.
ManagedKey realKey(const QString &name, QStringList privateOn = {})
{
    // The private half is dropped when this function returns and never reaches the vault. The
    // library counts the key as held only if the test also passes its fingerprint to seed().
    const SshKey made = generateSshKey(QStringLiteral("ed25519"), name);
    ManagedKey k;
    k.fingerprint = made.fingerprint;
    k.name = name;
    k.publicLine = made.publicLine;
    k.algorithm = made.algorithm;
    k.kind = ManagedKey::Kind::generated;
    k.privateOn = std::move(privateOn);
    return k;
}

// Matches names such as "ssh-keys.json.unreadable-" plus some ending, in the same folder as the
// library file.
QStringList asideFiles(const QString &url)
{
    const QFileInfo info(url);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
}
} // namespace

TEST_F(KeyLibraryTest, MinimalFileLoadsAndSavesEveryContainer)
{
    // These two members are enough for a file to load; the rest are optional.
    writeFile(R"({"keys":[],"access":{}})");
    auto library = open();
    EXPECT_TRUE(library->loginMethods().isEmpty());
    EXPECT_FALSE(library->recordedDeviceKey());
    library->save();
    const auto object = stored();
    // Containers that were absent are written out empty, while the two device key values below
    // stay out of the file as long as they have no value.
    EXPECT_EQ(object.value("loginMethods"), QJsonObject());
    EXPECT_EQ(object.value("formerDeviceKeys"), QJsonArray());
    EXPECT_EQ(object.value("dismissedDeviceKeys"), QJsonArray());
    EXPECT_FALSE(object.contains("deviceKey"));
    EXPECT_FALSE(object.contains("deviceKeyMadeAt"));
    EXPECT_FALSE(fileBytes().contains('\n'));
    EXPECT_FALSE(library->problem());
}

TEST_F(KeyLibraryTest, ServerIdsReadInEitherCaseAndWrittenUpperCase)
{
    // "not-a-server" is not an id but has a well-formed record, so the entry is dropped and the
    // rest of the file still loads. The id under "access" is in lower case, and formerDeviceKeys
    // is out of order.
    writeFile(
        R"({"keys":[],"access":{"0b4e2d0c-7a51-4c43-9e7b-3a1f00000001":{"checkedAt":3,"logins":{"root":["F"]}},)"
        R"("not-a-server":{"checkedAt":4,"logins":{}}},"loginMethods":{"0B4E2D0C-7A51-4C43-9E7B-3A1F00000002":{"password":{}}},)"
        R"("deviceKey":"SHA256:dev","deviceKeyMadeAt":12.25,"formerDeviceKeys":["b","a"]})");
    auto library = open();
    ASSERT_EQ(library->access().size(), 1);
    EXPECT_TRUE(library->access().value(serverA).lists("F"));
    EXPECT_EQ(library->loginMethodFor(serverB), LoginMethod::password());
    EXPECT_EQ(library->deviceKeyMadeAt(), Date::fromReference(12.25));
    library->save();
    const auto object = stored();
    EXPECT_EQ(object.value("access").toObject().keys(), QStringList{"0B4E2D0C-7A51-4C43-9E7B-3A1F00000001"});
    // Read as "b", "a" and written sorted, so the same set of keys gives the same bytes whatever
    // order it came in.
    EXPECT_EQ(object.value("formerDeviceKeys"), QJsonArray({"a", "b"}));
    EXPECT_EQ(object.value("deviceKey"), "SHA256:dev");
    EXPECT_EQ(object.value("deviceKeyMadeAt"), 12.25);
}

TEST_F(KeyLibraryTest, UnreadableFileLoadsEmptyAndIsMovedAsideBeforeTheFirstSave)
{
    // One bad part makes the whole file unreadable; nothing is loaded from the parts that are
    // good. The "nope" row differs from "not-a-server" in the test above: its name would be
    // dropped too, but its record has no "logins", and that alone rejects the file.
    const QByteArray cases[] = {
        R"({"keys":[]})",                                   // no access
        R"({"keys":[{"name":"x"}],"access":{}})",           // a bad key record
        R"({"keys":[],"access":{},"loginMethods":[]})",     // optional member of the wrong type
        R"({"keys":[],"access":{"nope":{"checkedAt":1}}})", // a bad record under a dropped name
        R"({"keys":[],"access":{},"loginMethods":{"0B4E2D0C-7A51-4C43-9E7B-3A1F00000001":{}}})",
        "not json",
    };
    for (const auto &bytes : cases) {
        // Clears what the previous case left, so that the count of one below belongs to this case.
        for (const auto &name : asideFiles(url))
            QFile::remove(QFileInfo(url).absolutePath() + "/" + name);
        writeFile(bytes);
        auto library = open();
        EXPECT_TRUE(library->keys().isEmpty()) << bytes.constData();
        EXPECT_TRUE(library->access().isEmpty());
        EXPECT_TRUE(saved()) << "creation never writes";
        EXPECT_EQ(fileBytes(), bytes);

        // The save at start (registering this device's key) keeps the unreadable file aside.
        const auto device = SecureEnclaveSigner::generate()->publicKeyLine(QStringLiteral("mac"));
        library->refresh(device, QStringLiteral("mac"), true);
        const auto aside = asideFiles(url);
        ASSERT_EQ(aside.size(), 1) << bytes.constData();
        QFile kept(QFileInfo(url).absolutePath() + "/" + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        // The new file holds just the device key registered by refresh(); nothing was recovered
        // from the old bytes.
        EXPECT_EQ(stored().value("keys").toArray().size(), 1);

        // Only the first save moves a file aside.
        library->save();
        EXPECT_EQ(asideFiles(url).size(), 1);
    }
}

// Runs the fixture once for each kind of file that hostileStoreFiles() lists, with the kind's name
// in the test name.
class KeyLibraryHostileFile : public KeyLibraryTest, public ::testing::WithParamInterface<testing_support::HostileStoreFile> {};

TEST_P(KeyLibraryHostileFile, StartsEmptyAndKeepsItAsideBeforeTheFirstSave)
{
    using namespace testing_support;
    // The sample holds a key named "saved", so the empty key list after loading shows that none of
    // its content was taken in.
    QJsonObject sample;
    json::putList(sample, "keys", QList<ManagedKey>{key(QStringLiteral("saved"))});
    sample.insert("access", QJsonObject());
    QDir().mkpath(QFileInfo(url).absolutePath());
    GetParam().make(url, json::compact(sample));
    // Taken before the library opens and compared twice: with the same path after loading, and
    // with the entry kept aside after the first save.
    const PathEntry before = entryAt(url);
    auto library = open();
    EXPECT_TRUE(library->keys().isEmpty());
    EXPECT_EQ(entryAt(url), before) << "loading touches nothing";

    library->add(key(QStringLiteral("new")));
    EXPECT_FALSE(library->problem());
    const QStringList aside = keptAside(url);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(entryAt(aside.first()), before);
    EXPECT_EQ(names(json::requiredList<ManagedKey>(stored(), "keys")), QStringList{"new"});

    library->save();
    EXPECT_EQ(keptAside(url).size(), 1) << "only the first save keeps a file aside";
}

INSTANTIATE_TEST_SUITE_P(Files, KeyLibraryHostileFile, ::testing::ValuesIn(testing_support::hostileStoreFiles()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyLibraryTest, AnUnreadableFileThatCannotBeMovedAsideIsNeverReplaced)
{
    // The path has to change before writeFile() and open(), because both read url when they are
    // called.
    url = QFileInfo(url).absolutePath() + "/" + testing_support::unmovableName();
    writeFile("not json");
    auto library = open();
    QSignalSpy problems(library.get(), &SshKeyLibrary::problemChanged);
    library->add(key(QStringLiteral("new")));
    EXPECT_TRUE(library->problem());
    // The spy was attached after loading, so this one signal comes from the failed save.
    EXPECT_EQ(problems.count(), 1);
    EXPECT_EQ(fileBytes(), "not json");
    EXPECT_EQ(names(library->keys()), QStringList{"new"}) << "the change stays in memory";

    // Once the file is gone, the next save writes the library.
    forgetFile();
    // With no file in the way there is nothing to move aside, so the save goes through, clears the
    // problem and writes the key that had stayed in memory.
    library->save();
    EXPECT_FALSE(library->problem());
    EXPECT_EQ(names(json::requiredList<ManagedKey>(stored(), "keys")), QStringList{"new"});
}

TEST_F(KeyLibraryTest, FailedSaveKeepsTheOldFileAndReportsTheProblem)
{
    QDir().mkpath(dir.filePath("blocked"));
    // A plain file named "Vantle" stands where the library needs a folder of that name, so the
    // save can't create its file inside it.
    QFile blocker(dir.filePath("blocked/Vantle"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    SshKeyLibrary library(dir.filePath("blocked/Vantle/ssh-keys.json"));
    QSignalSpy problems(&library, &SshKeyLibrary::problemChanged);
    library.save();
    EXPECT_TRUE(library.problem());
    EXPECT_EQ(problems.count(), 1);
    QFile::remove(dir.filePath("blocked/Vantle"));
    library.save();
    EXPECT_FALSE(library.problem());
    // The signal fires when the problem appears and again when it clears: one after the failed
    // save, two after the good one.
    EXPECT_EQ(problems.count(), 2);
}

TEST_F(KeyLibraryTest, VaultFailureAtCreationShowsAProblem)
{
    // Has to be set before open(), because the vault is read during creation. The failure leaves
    // no held keys and a problem to show, but the library is still created.
    secrets.setUnavailable(true);
    auto library = open();
    EXPECT_TRUE(library->held().isEmpty());
    EXPECT_TRUE(library->problem());
}

TEST_F(KeyLibraryTest, AddReplacesTheRecordAtTheEndAndReportsIt)
{
    auto library = seed({key("a"), key("b")}, {});
    // Same name, so same fingerprint, "SHA256:a"; that makes add() replace the record instead of
    // adding a third. The order goes from a, b to b, A2.
    auto renamed = key("a");
    renamed.name = "A2";
    library->add(renamed);
    ASSERT_EQ(library->keys().size(), 2);
    EXPECT_EQ(library->keys().last(), renamed);
    EXPECT_EQ(changes, QList<SshKeyChange>{SshKeyChange::saved(renamed)});
    EXPECT_EQ(stored().value("keys").toArray().size(), 2);
}

TEST_F(KeyLibraryTest, SyncedKeysCorrectThisDevicesEntryAndReportNothing)
{
    // "elsewhere" claims that its private half is on MAC, but this vault doesn't hold it, so MAC
    // is taken out. "here" is held but lists PHONE alone, so MAC is added at the end. Real key
    // lines are needed because applySyncedKeys() checks them.
    const auto elsewhere = realKey("elsewhere", {"MAC", "PHONE"});
    const auto here = realKey("here", {"PHONE"});
    auto library = seed({}, {here.fingerprint});
    library->applySyncedKeys(elsewhere);
    library->applySyncedKeys(here);
    ASSERT_EQ(library->keys().size(), 2);
    EXPECT_EQ(library->keys().at(0).privateOn, QStringList{"PHONE"});
    EXPECT_EQ(library->keys().at(1).privateOn, (QStringList{"PHONE", "MAC"}));
    EXPECT_TRUE(changes.isEmpty());

    // The same record again, after the correction, writes nothing.
    forgetFile();
    // The incoming record still lists MAC and so differs from the stored one. The comparison must
    // be made after the correction; otherwise each sync would save the file again.
    library->applySyncedKeys(elsewhere);
    EXPECT_FALSE(saved());
}

TEST_F(KeyLibraryTest, SyncedKeyKeepsThisDevicesKindAndHardwareTag)
{
    auto mine = realKey("mine", {"MAC"});
    mine.kind = ManagedKey::Kind::device;
    mine.enclave = true;
    mine.hardware = "secure_enclave";
    auto library = seed({mine}, {mine.fingerprint});
    // The pulled record differs in kind, hardware tag and name. This device's kind and tag must
    // survive, while the new name is taken over.
    auto pulled = mine;
    pulled.kind = ManagedKey::Kind::generated;
    pulled.hardware.reset();
    pulled.name = "renamed elsewhere";
    library->applySyncedKeys(pulled);
    auto expected = pulled;
    expected.kind = ManagedKey::Kind::device;
    expected.hardware = "secure_enclave";
    EXPECT_EQ(library->keys(), QList<ManagedKey>{expected});
    // The merged record is reported as saved, unlike the corrections to privateOn in the test
    // above.
    EXPECT_EQ(changes, QList<SshKeyChange>{SshKeyChange::saved(expected)});
}

TEST_F(KeyLibraryTest, SyncedKeyLinesMustBeOneCleanLineOfTheRecordsKey)
{
    const auto good = realKey("good");
    const auto other = realKey("other");
    const QString blob = good.publicLine.section(' ', 1, 1);
    // Each line breaks the rule in its own way: a second line or a control character, options
    // before the key, a type that doesn't fit the key data, damaged data, another key, or nothing.
    // The shortened one is still valid base64: an ed25519 key takes 51 bytes or 68 characters, and
    // cutting four leaves 64 characters, which is 48 bytes.
    const QStringList bad{
        good.publicLine + "\nssh-ed25519 " + other.publicLine.section(' ', 1, 1) + " intruder",
        good.publicLine + "\r",
        good.publicLine + QChar(0) + "x",
        good.publicLine + QChar(0x2028) + "x",
        "command=\"sh\" " + good.publicLine,
        "ssh-dss " + blob + " good",
        "ssh-rsa " + blob + " good",
        "ssh-ed25519 " + blob.left(blob.size() - 4) + " good",
        "ssh-ed25519 !!!! good",
        other.publicLine,
        "",
    };
    auto library = seed({}, {});
    for (const auto &line : bad) {
        // The record keeps the good fingerprint and changes the line alone, so a refusal can come
        // from nothing else. This is also why the other key's line, valid in itself, must fail.
        auto record = good;
        record.publicLine = line;
        library->applySyncedKeys(record);
        EXPECT_TRUE(library->keys().isEmpty()) << line.toStdString();
    }
    // The untouched line has to pass, which shows that the loop above didn't succeed by refusing
    // everything.
    EXPECT_TRUE(isAcceptablePublicLine(good.publicLine, good.fingerprint));
    library->applySyncedKeys(good);
    EXPECT_EQ(library->keys().size(), 1);

    // Lines made by the hardware signer must be accepted as well, not just those of generated
    // keys.
    const auto enclaveLine = SecureEnclaveSigner::generate()->publicKeyLine("phone");
    EXPECT_TRUE(isAcceptablePublicLine(enclaveLine, *sshKeyFingerprint(enclaveLine)));
}

TEST_F(KeyLibraryTest, SyncedRemovalSparesKeysHeldHere)
{
    const auto here = key("here");
    const auto away = key("away");
    // The server's access record and its login method both refer to the key that is held
    // elsewhere, so the test can see whether removing the key touches them.
    auto library = seed({here, away}, {here.fingerprint}, {{serverA, ServerAccess{Date{}, {{"root", {away.fingerprint}}}}}},
                        {{serverA, LoginMethod::key(away.fingerprint)}});
    forgetFile();
    library->applySyncedRemoval(here.fingerprint);
    // Removal of a held key is ignored completely, without even a save.
    EXPECT_FALSE(saved());
    library->applySyncedRemoval(away.fingerprint);
    EXPECT_TRUE(saved());
    EXPECT_EQ(library->keys(), QList<ManagedKey>{here});
    // Only the key record goes. What was seen on the server and which login it uses stay, though
    // they name a key that is no longer listed.
    EXPECT_TRUE(library->access().value(serverA).lists(away.fingerprint));
    EXPECT_EQ(library->loginMethodFor(serverA), LoginMethod::key(away.fingerprint));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(KeyLibraryTest, SyncedAccessTakesOnlyNewerRecords)
{
    const ServerAccess stored{Date::fromReference(100), {{"root", {"F"}}}};
    auto library = seed({}, {}, {{serverA, stored}});
    forgetFile();
    // An equal date is not newer: 100 against 100 is refused like 50, and 101 is the first to be
    // taken.
    EXPECT_FALSE(library->applySyncedAccess(serverA, ServerAccess{Date::fromReference(100), {}}));
    EXPECT_FALSE(library->applySyncedAccess(serverA, ServerAccess{Date::fromReference(50), {}}));
    EXPECT_FALSE(saved());
    EXPECT_TRUE(library->applySyncedAccess(serverA, ServerAccess{Date::fromReference(101), {}}));
    EXPECT_TRUE(saved());
    // Nothing is stored for this server, so even a record dated 1 is accepted.
    EXPECT_TRUE(library->applySyncedAccess(serverB, ServerAccess{Date::fromReference(1), {}}));
    EXPECT_EQ(library->access().size(), 2);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(KeyLibraryTest, AfterPasswordLoginChoiceLivesInTheDefaults)
{
    // The stored text is matched exactly, so "Never" with a capital is not a known choice and
    // falls back to ask.
    defaults.setString("keys.afterPasswordLogin", "Never");
    EXPECT_EQ(open()->afterPasswordLogin(), AfterPasswordLogin::ask);
    defaults.setString("keys.afterPasswordLogin", "never");
    auto library = open();
    EXPECT_EQ(library->afterPasswordLogin(), AfterPasswordLogin::never);
    QSignalSpy spy(library.get(), &SshKeyLibrary::afterPasswordLoginChanged);
    library->saveAfterPasswordLogin(AfterPasswordLogin::installDeviceKey);
    // Saving the choice that is already set must not signal again, so the count stays at one.
    library->saveAfterPasswordLogin(AfterPasswordLogin::installDeviceKey);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(defaults.stringValue("keys.afterPasswordLogin"), QString("installDeviceKey"));
    EXPECT_FALSE(saved()) << "the choice is not part of the key file";
}

TEST_F(KeyLibraryTest, SortOrderPutsThisDevicesKeyFirstThenNames)
{
    const auto device = key("zed", ManagedKey::Kind::device);
    const auto otherDevice = key("Able", ManagedKey::Kind::device);
    const auto generatedHere = key("Bee", ManagedKey::Kind::generated);
    // Both a device key and a generated key are held here, so the checks can tell which of them
    // goes first: it takes a held key of the device kind.
    auto library = seed({}, {device.fingerprint, generatedHere.fingerprint});
    EXPECT_TRUE(library->sortsBefore(device, otherDevice));
    EXPECT_FALSE(library->sortsBefore(otherDevice, device));
    EXPECT_TRUE(library->sortsBefore(otherDevice, generatedHere)) << "a held generated key still ranks with the rest";
    // Names are compared without regard to case; by character code, "Banana" would come before
    // "apple".
    EXPECT_TRUE(library->sortsBefore(key("apple"), key("Banana")));
    // Names that differ in case alone rank as equal, so neither comes before the other. Sorting
    // needs this, since an order that said yes both ways would be invalid.
    EXPECT_FALSE(library->sortsBefore(key("same"), key("SAME")));
    EXPECT_FALSE(library->sortsBefore(key("SAME"), key("same")));
}
