#include "KeyLibraryFixture.h"

#include "account/SyncService.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "core/sync/SyncDevice.h"
#include "servers/screens/keys/CreateKeyForm.h"
#include "servers/screens/keys/ImportKeyForm.h"
#include "servers/screens/keys/KeyDetail.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/KeyTexts.h"
#include "servers/screens/keys/KeysPage.h"
#include "servers/screens/keys/RenameKeyForm.h"

#include <QFileInfo>

namespace {
const QUuid serverA = QUuid::fromString(QStringLiteral("0B4E2D0C-7A51-4C43-9E7B-3A1F00000001"));
constexpr double day = 86400;

QString deviceLine()
{
    return SecureEnclaveSigner::generate()->publicKeyLine(QStringLiteral("device"));
}

// Account sync whose devices a test sets.
class DevicesSync : public SyncService {
public:
    using SyncService::setDevices;
};

ServerAccess listing(const QString &fingerprint)
{
    ServerAccess access;
    access.logins.insert(QStringLiteral("root"), {fingerprint});
    return access;
}

QStringList cardNames(const QVariantList &cards)
{
    QStringList out;
    for (const auto &card : cards)
        out.append(card.toMap().value("name").toString());
    return out;
}
} // namespace

class KeysPageTest : public KeyLibraryTest {
protected:
    void seeDevice(const QString &id, const QString &name, std::optional<double> daysAgo)
    {
        SyncDevice device;
        device.id = id;
        device.name = name;
        devices.append(device);
        if (daysAgo)
            seen.insert(id, clock.clock.now().addingSeconds(-*daysAgo * day));
        sync.setDevices(devices, seen);
    }

    DevicesSync sync;
    QList<SyncDevice> devices;
    DevicesSeen seen;
};

TEST_F(KeysPageTest, OldDeviceKeysNeedAnAnsweredAccountAndNoRecentHolder)
{
    // A hardware key held only by the device "AIR"; a software key held nowhere; a hardware key
    // this device holds.
    const auto hardware = key("air", ManagedKey::Kind::device, {"AIR"}, 0, true);
    const auto software = key("loose", ManagedKey::Kind::imported, {"AIR"});
    const auto mine = key("mine", ManagedKey::Kind::generated, {"MAC"}, 0, true);
    auto library = seed({hardware, software, mine}, {mine.fingerprint});
    const auto oldNames = [&] {
        return names(keytexts::keyLists(*library, sync.devices(), sync.devicesSeen(), clock.clock.now()).old);
    };

    EXPECT_EQ(oldNames(), QStringList()) << "no last-seen table yet: nothing is old";
    seeDevice("AIR", "Air", 30); // exactly 30 days: still recent
    EXPECT_EQ(oldNames(), QStringList());
    devices.clear();
    seen.clear();
    seeDevice("AIR", "Air", 31);
    EXPECT_EQ(oldNames(), QStringList{"air"});
    devices.clear();
    seen.clear();
    seeDevice("OTHER", "Other", 1); // AIR removed from the account
    EXPECT_EQ(oldNames(), QStringList{"air"});
}

TEST_F(KeysPageTest, CardsSortAndReadTheLibrary)
{
    const QString thisLine = deviceLine();
    auto library = seed({key("zeta"), key("Beta"), key("alpha", ManagedKey::Kind::imported)}, {"SHA256:zeta", "SHA256:alpha"},
                        {{serverA, listing("SHA256:Beta")}});
    library->refresh(thisLine, "Zed workstation", true);
    KeysPage page(library.get(), &sync, nullptr, "This computer", "Zed");

    const auto cards = page.cards();
    EXPECT_EQ(cardNames(cards), (QStringList{"Zed workstation", "alpha", "Beta", "zeta"}));
    const auto own = cards.at(0).toMap();
    EXPECT_EQ(own.value("chip"), "This device");
    EXPECT_EQ(own.value("holderLine"), "Private key on this computer");
    const auto beta = cards.at(2).toMap();
    EXPECT_EQ(beta.value("chip"), "Not on this device");
    EXPECT_EQ(beta.value("holderLine"), "Private key on none of your devices");
    EXPECT_EQ(beta.value("serverLine"), "on 1 server");
    EXPECT_EQ(beta.value("typeLine").toString(), QStringLiteral("Ed25519 \u00B7 SHA256:Beta"));
    EXPECT_EQ(cards.at(1).toMap().value("chip"), "");
    EXPECT_TRUE(page.oldCards().isEmpty());
}

TEST_F(KeysPageTest, OldKeysAreRemovedOnlyAfterTheAlert)
{
    const auto listed = key("listed", ManagedKey::Kind::device, {"GONE"}, 0, true);
    const auto unused = key("unused", ManagedKey::Kind::device, {"GONE"}, 0, true);
    auto library = seed({listed, unused, key("kept")}, {}, {{serverA, listing(listed.fingerprint)}});
    seeDevice("OTHER", "Other", 1);
    KeysPage page(library.get(), &sync, nullptr, "This computer", "Zed");

    EXPECT_EQ(cardNames(page.oldCards()), (QStringList{"listed", "unused"}));
    EXPECT_EQ(cardNames(page.cards()), QStringList{"kept"});
    EXPECT_EQ(page.removeUnusedTitle(), "Remove 1 Unused");
    EXPECT_TRUE(page.oldCards().at(0).toMap().value("onServers").toBool());

    page.askToRemoveUnused();
    EXPECT_EQ(page.removalTitle(), QStringLiteral("Remove \u201Cunused\u201D?"));
    page.cancelRemoval();
    EXPECT_FALSE(page.confirmingRemoval());
    EXPECT_EQ(library->keys().size(), 3);

    // One a server still lists goes to the remove-from-servers sheet instead of the alert.
    page.askToRemoveOld(listed.fingerprint);
    EXPECT_FALSE(page.confirmingRemoval());
    ASSERT_NE(page.unserving(), nullptr);
    EXPECT_EQ(page.unserving()->title(), "Remove listed");
    page.sheetDismissed();
    EXPECT_EQ(page.unserving(), nullptr);

    page.askToRemoveOld(unused.fingerprint);
    page.confirmRemoval();
    EXPECT_EQ(names(library->keys()), (QStringList{"listed", "kept"}));
    EXPECT_FALSE(page.confirmingRemoval());
    EXPECT_EQ(page.removeUnusedTitle(), "");
}

TEST_F(KeysPageTest, CreateNamesAnEmptyKeyAfterThisDevice)
{
    auto library = open();
    KeysPage page(library.get(), &sync, nullptr, "This computer", "studio");
    page.startCreating();
    ASSERT_NE(page.creating(), nullptr);
    page.creating()->create();
    EXPECT_EQ(names(library->keys()), QStringList{"studio key"});
    EXPECT_EQ(page.creating(), nullptr) << "the sheet closes after a key was made";

    page.startCreating();
    page.creating()->setName("   ");
    page.creating()->create();
    EXPECT_TRUE(names(library->keys()).contains("SSH key"));
}

TEST_F(KeysPageTest, ImportAsksForThePassphraseThenForgetsIt)
{
    const SshKey made = generateSshKey("ed25519", "laptop");
    const QString encrypted = exportSshPrivateKey(made.privateOpenssh, QStringLiteral("correct horse"));
    ASSERT_NE(encrypted, exportSshPrivateKey(made.privateOpenssh, std::nullopt));
    auto library = open();
    ImportKeyForm form(library.get());
    QList<ManagedKey> imported;
    QObject::connect(&form, &ImportKeyForm::imported, [&](const ManagedKey &k) { imported.append(k); });
    QSignalSpy finished(&form, &ImportKeyForm::finished);

    form.setText(" \n\t\n");
    EXPECT_FALSE(form.canImport());
    form.setText(encrypted);
    EXPECT_TRUE(form.canImport());
    form.importKey();
    EXPECT_TRUE(form.needsPassphrase());
    EXPECT_TRUE(form.problem().contains("passphrase"));
    EXPECT_TRUE(form.problem().at(0).isUpper());
    form.setPassphrase("wrong");
    form.importKey();
    EXPECT_TRUE(form.problem().contains("passphrase")) << form.problem().toStdString();
    EXPECT_TRUE(library->keys().isEmpty());

    form.setPassphrase("correct horse");
    form.importKey();
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported.first().fingerprint, made.fingerprint);
    EXPECT_EQ(imported.first().name, "SSH key") << "no name typed, and the file carries no comment";
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(form.passphrase(), "");
    EXPECT_EQ(form.text(), "");
}

TEST_F(KeysPageTest, ImportReadsAChosenFileUpToTheKeyLimit)
{
    auto library = open();
    ImportKeyForm form(library.get());
    const QString good = dir.filePath("id_ed25519");
    const QString big = dir.filePath("huge.key");
    const QString binary = dir.filePath("binary.key");
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(good, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    write(big, QByteArray(SshKeyLibrary::importedKeyTextLimit + 1, 'a'));
    write(binary, QByteArray("\xff\xfe\x00\x81", 4));

    form.readFile(QUrl::fromLocalFile(good).toString());
    EXPECT_EQ(form.text(), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    EXPECT_EQ(form.problem(), "");
    for (const auto &path : {big, binary, dir.filePath("missing")}) {
        form.readFile(path);
        EXPECT_EQ(form.problem(), "Couldn't read " + QFileInfo(path).fileName() + ".");
        EXPECT_EQ(form.text(), "-----BEGIN OPENSSH PRIVATE KEY-----\n") << "the editor keeps its text";
    }
    EXPECT_TRUE(library->keys().isEmpty());
}

TEST_F(KeysPageTest, RenameCleansTheNameBeforeItReachesThePublicLine)
{
    auto library = seed({key("old")}, {"SHA256:old"});
    KeyDetail detail(library.get(), &sync, nullptr, "SHA256:old", "This computer");
    detail.startRenaming();
    ASSERT_NE(detail.renaming(), nullptr);
    detail.renaming()->setName("   ");
    EXPECT_FALSE(detail.renaming()->canRename());
    detail.renaming()->setName(QStringLiteral("new\r\nname\u2028x") + QChar(0) + QStringLiteral("y"));
    detail.renaming()->rename();
    EXPECT_EQ(detail.renaming(), nullptr);
    const auto renamed = library->key(QStringLiteral("SHA256:old"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, "new name x y");
    EXPECT_FALSE(renamed->publicLine.contains('\r') || renamed->publicLine.contains('\n')
                 || renamed->publicLine.contains(QChar(0x2028)) || renamed->publicLine.contains(QChar(0)));
    EXPECT_TRUE(renamed->publicLine.endsWith(" new name x y"));
}

TEST_F(KeysPageTest, DetailsWriteThePublicFilePrivatelyAndDelete)
{
    auto undated = key("a/b c");
    undated.createdAt = distantPast();
    auto library = seed({undated}, {"SHA256:a/b c"});
    KeyDetail detail(library.get(), &sync, nullptr, "SHA256:a/b c", "This computer");
    EXPECT_EQ(detail.holdersText(), "This computer");
    EXPECT_EQ(detail.added(), "") << "created at the distant past: no date";
    EXPECT_EQ(detail.notHereText(), "");

    const QString path = detail.writePublicKeyFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), "a-b-c.pub");
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "ssh-ed25519 AAAA a/b c\n");

    EXPECT_EQ(detail.deleteMessage(), "It's forgotten on all your devices, and its private key is erased from this one.");
    QSignalSpy finished(&detail, &KeyDetail::finished);
    detail.deleteNow();
    EXPECT_TRUE(library->keys().isEmpty());
    EXPECT_FALSE(detail.exists());
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(KeysPageTest, DetailsOfAKeyHeldNowhereNameItsFormerHolders)
{
    QLocale::setDefault(QLocale(QLocale::English));
    auto library = seed({key("far", ManagedKey::Kind::imported, {"AIR", "IPAD"})}, {});
    seeDevice("AIR", "Air", 31);
    seeDevice("IPAD", "iPad", 40);
    KeyDetail detail(library.get(), &sync, nullptr, "SHA256:far", "This computer");
    EXPECT_EQ(detail.notHereText(), "Not on any of your devices now.");
    EXPECT_EQ(detail.notHereDetail(), "It was on Air and iPad.");
    EXPECT_EQ(detail.holdersText(), "None of your devices");
    EXPECT_EQ(detail.canDelete(), true);
    QLocale::setDefault(QLocale::c());
}
