// A key copied between two app profiles through the real vantle-service on loopback: the laptop's
// copy sheet files the request, the desk's request banner sends the key after its owner agreed,
// and the laptop's sheet imports the key that came into its key library. Timed rules run on the
// manual clock; the service's replies take real time, which the guards bound.

#include "GuardedTask.h"
#include "ServiceProcess.h"
#include "SyncProfiles.h"
#include "TestSupport.h"

#include "account/SyncHost.h"
#include "account/SyncService.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/vault/SecretStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyBanners.h"
#include "servers/screens/keys/KeyCopyForm.h"
#include "servers/screens/keys/KeyTexts.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::Pending;

// One app profile: its settings, keyring, key library and account engine, the engine's host
// answering from the key library.
class KeyProfile : public QObject, public SyncHost {
public:
    KeyProfile(QString name, QString address) : m_name(std::move(name))
    {
        defaults = std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("defaults.json")));
        {
            ScopedSecretStore scoped(keyring);
            library = std::make_unique<SshKeyLibrary>(m_dir.filePath(QStringLiteral("ssh-keys.json")));
        }
        const QString data = m_dir.filePath(QStringLiteral("sync"));
        const SyncService::AccountShelf shelf = testing_support::profileShelf(keyring, data);
        sync = std::make_unique<SyncService>(*defaults, shelf);
        sync->attach(this, this);
        testing_support::placeProfile(*sync, keyring, data, address, m_name);
        sync->confirmsOwner = [this](QString reason) -> QCoro::Task<bool> {
            reasons << reason;
            co_return true;
        };
        library->thisDeviceID = [s = sync.get()] { return s->thisDeviceID(); };
    }
    ~KeyProfile() override { sync.reset(); }

    SyncAccount::Local local()
    {
        ScopedSecretStore scoped(keyring);
        const SyncKey::Loaded key = SyncKey::loadOrCreate();
        return {m_dir.filePath(QStringLiteral("sync")), m_name, QStringLiteral("linux"), key.publicKey, key.signer};
    }

    // ---- SyncHost: the key library's keys; nothing else is synced here.
    QList<ManagedKey> sshKeys() const override { return library->keys(); }
    QSet<QString> heldKeys() const override { return library->held(); }
    std::optional<QString> privateKeyText(const QString &fingerprint) const override
    {
        ScopedSecretStore scoped(const_cast<MemorySecretStore &>(keyring));
        return SshKeyVault::software(fingerprint);
    }
    std::optional<QString> fingerprintOf(const QString &text) const override
    {
        try {
            return importSshKey(text, std::nullopt).fingerprint;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    QCoro::Task<void> clearSyncedData() override { co_return; }
    QCoro::Task<void> reconcileAfterSync() override { co_return; }

    QTemporaryDir m_dir;
    MemorySecretStore keyring;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<SshKeyLibrary> library;
    std::unique_ptr<SyncService> sync;
    QStringList reasons; // what the owner was asked

private:
    QString m_name;
};

struct KeyCopyService : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(service.listening()); }

    template <typename T>
    T drive(QCoro::Task<T> task)
    {
        return testing_support::drive(clock.clock, std::move(task));
    }
    bool driveUntil(const std::function<bool()> &done) { return testing_support::driveUntil(clock.clock, done); }

    ScopedManualClock clock;
    ServiceProcess service;
};

} // namespace

TEST_F(KeyCopyService, ALaptopCopiesADeskKeyAfterBothOwnersAgree)
{
    KeyProfile desk(QStringLiteral("Desk"), service.address());
    KeyProfile laptop(QStringLiteral("Laptop"), service.address());
    ASSERT_TRUE(drive(desk.sync->createAccount(QStringLiteral("me@example.org"), QStringLiteral("correct horse battery"))));
    ASSERT_EQ(testing_support::pairDevice(clock.clock, service.address(), *desk.sync, *laptop.sync, laptop.local()),
              QStringLiteral("Laptop"));

    // The desk holds the key; the laptop knows its record only.
    const SshKey made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("deploy"));
    ManagedKey record;
    {
        ScopedSecretStore scoped(desk.keyring);
        record = desk.library->importKey(made.privateOpenssh, QString(), QStringLiteral("Deploy"));
    }
    ManagedKey known = record;
    known.privateOn = {*desk.sync->thisDeviceID()};
    laptop.library->add(known);
    drive(desk.sync->refreshDevicesSeen(true));
    drive(laptop.sync->refreshDevicesSeen(true));

    KeyCopyForm copy(laptop.library.get(), laptop.sync.get(), KeyCopyAccount::of(*laptop.sync), known);
    copy.start();
    ASSERT_TRUE(driveUntil([&] { return copy.phase() != KeyCopyForm::Phase::asking; }));
    ASSERT_EQ(copy.phase(), KeyCopyForm::Phase::waiting) << copy.failure().toStdString();
    EXPECT_EQ(copy.statusText(), QStringLiteral("Waiting for Desk\u2026"));
    EXPECT_EQ(laptop.reasons.last(), "Copy Deploy to this computer.");

    // The desk's banner for the request sends the key once its owner agreed. The request may have
    // woken the desk's wait for changes already, and a sync asked for while one runs is that one:
    // the desk's own look begins once it is done.
    ASSERT_TRUE(driveUntil([&] { return !desk.sync->isSyncing(); }));
    drive(desk.sync->syncNow());
    KeyRequestBanners banners(desk.sync.get(), desk.library.get());
    ASSERT_EQ(banners.banners().size(), 1);
    EXPECT_EQ(banners.banners().first()->text(), "Laptop asks for your key Deploy");
    {
        ScopedSecretStore scoped(desk.keyring);
        drive(banners.banners().first()->sendNow());
    }
    EXPECT_EQ(desk.reasons.last(), "Send Deploy to Laptop.");
    EXPECT_TRUE(banners.banners().isEmpty()) << "sending drops the request";

    // The laptop's sheet finds it on its next look and imports it.
    {
        ScopedSecretStore scoped(laptop.keyring);
        ASSERT_TRUE(driveUntil([&] { return copy.phase() != KeyCopyForm::Phase::waiting; }));
        ASSERT_EQ(copy.phase(), KeyCopyForm::Phase::done) << copy.failure().toStdString();
        EXPECT_TRUE(laptop.library->held().contains(known.fingerprint));
        EXPECT_EQ(SshKeyVault::software(known.fingerprint), made.privateOpenssh);
    }
}

TEST_F(KeyCopyService, ADeviceJustPairedIsSeenAtOnceAndItsKeyIsNoOldOne)
{
    KeyProfile desk(QStringLiteral("Desk"), service.address());
    KeyProfile laptop(QStringLiteral("Laptop"), service.address());
    ASSERT_TRUE(drive(desk.sync->createAccount(QStringLiteral("me@example.org"), QStringLiteral("correct horse battery"))));
    // The desk read its devices' last-seen dates just now, before the laptop joined; the pairing
    // and the sync after it take seconds, not the minute between reads.
    drive(desk.sync->refreshDevicesSeen(true));
    const double step = 0.001;
    ASSERT_EQ(testing_support::pairDevice(
                  clock.clock, service.address(), *desk.sync, *laptop.sync, laptop.local(),
                  [](const QString &code) { return code; }, step),
              QStringLiteral("Laptop"));
    // A sync the pairing began (a wait for changes woken) runs first: the desk's own look follows it.
    ASSERT_TRUE(testing_support::driveUntil(
        clock.clock, [&] { return !desk.sync->isSyncing(); }, step));
    testing_support::drive(clock.clock, desk.sync->syncNow(), step);
    const QString laptopID = laptop.sync->thisDeviceID().value_or(QString());
    ASSERT_FALSE(laptopID.isEmpty());
    ASSERT_TRUE(desk.sync->devicesSeen().has_value());
    EXPECT_TRUE(desk.sync->devicesSeen()->contains(laptopID)) << "the laptop shows as signed out";

    // The laptop's device key, on the desk's Keys page: a current key, not an old one.
    ManagedKey deviceKey;
    deviceKey.fingerprint = QStringLiteral("SHA256:laptop-device-key");
    deviceKey.name = QStringLiteral("Laptop key");
    deviceKey.kind = ManagedKey::Kind::device;
    deviceKey.enclave = true;
    deviceKey.privateOn = {laptopID};
    desk.library->add(deviceKey);
    const auto lists = keytexts::keyLists(*desk.library, desk.sync->devices(), desk.sync->devicesSeen(), clock.clock.now());
    EXPECT_TRUE(lists.old.isEmpty());
    EXPECT_EQ(lists.current.size(), 1);
}
