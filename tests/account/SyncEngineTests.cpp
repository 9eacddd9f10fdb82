// The account sync engine with two and three app profiles (each its own settings, keyring and data
// folder) against the real vantle-service on loopback. Timed rules run on the manual clock; the
// service's replies take real time, which the guards bound.

#include "GuardedTask.h"
#include "ServiceProcess.h"
#include "SyncProfiles.h"
#include "TestSupport.h"
#include "../servers/access/PamStandIn.h"

#include "account/SyncHost.h"
#include "account/SyncService.h"
#include "account/SyncSteps.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/keys/SshKeys.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncSecrets.h"
#include "core/vault/SecretStore.h"
#include "servers/KeyAccessProblem.h"
#include "servers/ServerStore.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using testing_support::Pending;

namespace {

const QString email = QStringLiteral("me@example.org");
const QString password = QStringLiteral("correct horse battery staple");

// The app around one profile's engine: its keys, and one synced kind (snippets, as ids and JSON
// bodies) that a step of the run applies.
class TestHost : public QObject, public SyncHost {
public:
    QList<ManagedKey> keys;
    QSet<QString> held;
    QHash<QString, QString> privateKeys;
    QMap<QString, QByteArray> snippets;
    int cleared = 0;
    int reconciled = 0;

    QList<ManagedKey> sshKeys() const override { return keys; }
    QSet<QString> heldKeys() const override { return held; }
    std::optional<QString> privateKeyText(const QString &fingerprint) const override
    {
        if (!privateKeys.contains(fingerprint))
            return std::nullopt;
        return privateKeys.value(fingerprint);
    }
    std::optional<QString> fingerprintOf(const QString &text) const override
    {
        try {
            return importSshKey(text, std::nullopt).fingerprint;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    QCoro::Task<void> clearSyncedData() override
    {
        ++cleared;
        snippets.clear();
        co_return;
    }
    QCoro::Task<void> reconcileAfterSync() override
    {
        ++reconciled;
        co_return;
    }
};

// The snippets step: this device's unsent changes first, then the account's items, applied
// without change reports.
SyncService::Step snippetStep(TestHost &host)
{
    return [&host](SyncService &sync, std::shared_ptr<SyncAccount> account) -> QCoro::Task<void> {
        const Ledger::Pending pending = sync.ledger().pending(SyncKind::snippet);
        for (const QString &id : pending.deletes)
            co_await sync.send(SyncChange::remove(), SyncKind::snippet, id, account);
        for (const QString &id : pending.puts)
            if (host.snippets.contains(id))
                co_await sync.send(SyncChange::putJSON(host.snippets.value(id)), SyncKind::snippet, id, account);
        QMap<QString, QByteArray> items;
        QSet<QString> ids;
        for (const SyncItem &item : account->items(QStringLiteral("snippet"))) {
            items.insert(item.id, item.body);
            ids.insert(item.id);
        }
        host.snippets = items;
        sync.ledger().seen.insert(QStringLiteral("snippet"), ids);
        sync.saveLedger();
    };
}

// Watching only where a test asks for it, so that a run the test starts is never dropped for one
// the watcher started.
class ProfileSync : public SyncService {
public:
    using SyncService::SyncService;
    bool watching = false;
    void startWatching() override
    {
        if (watching)
            SyncService::startWatching();
    }
    // Runs once at the start of the next sync.
    std::function<void()> beforeNextSync;
    QCoro::Task<void> syncNow() override
    {
        if (beforeNextSync)
            std::exchange(beforeNextSync, {})();
        co_await SyncService::syncNow();
    }
};

// One app profile: settings, keyring and data folder of its own, kept across a restart.
class Profile {
public:
    Profile(QString name, QString address, const pam_stand_in::StandInService &pam)
        : m_name(std::move(name)), m_address(std::move(address)), m_owner(pam.service())
    {
        QObject::connect(&m_owner, &DeviceOwnerCheck::askingChanged, &m_owner, [this] {
            if (m_owner.asking())
                QTimer::singleShot(0, &m_owner, [this] {
                    ++ownerChecks;
                    if (ownerAgrees)
                        m_owner.submit(pam_stand_in::rightPassword);
                    else
                        m_owner.cancel();
                });
        });
        open();
    }
    ~Profile() { close(); }

    // Quits and starts again on the same settings, keyring and folder.
    void restart()
    {
        close();
        open();
    }

    ProfileSync &sync() { return *m_sync; }
    TestHost host;
    MemorySecretStore keyring;
    int ownerChecks = 0;
    bool ownerAgrees = true;
    QString folder() const { return m_dir.path(); }
    Defaults &defaults() { return *m_defaults; }

    SyncAccount::Local local()
    {
        ScopedSecretStore scoped(keyring);
        const SyncKey::Loaded key = SyncKey::loadOrCreate();
        return {m_dir.filePath(QStringLiteral("sync")), m_name, QStringLiteral("linux"), key.publicKey, key.signer};
    }
    std::optional<QString> storedSecrets()
    {
        ScopedSecretStore scoped(keyring);
        return SyncSecrets::load();
    }

private:
    void open()
    {
        m_defaults = std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("defaults.json")));
        const QString data = m_dir.filePath(QStringLiteral("sync"));
        const SyncService::AccountShelf shelf = testing_support::profileShelf(keyring, data);
        m_sync = std::make_unique<ProfileSync>(*m_defaults, shelf);
        m_sync->attach(&host, &host);
        testing_support::placeProfile(*m_sync, keyring, data, m_address, m_name);
        m_sync->confirmsOwner = [owner = &m_owner](QString reason) { return owner->authenticate(std::move(reason)); };
        m_sync->setStep(QStringLiteral("snippets"), snippetStep(host));
        // What the join question counts: the synced kinds' own counts over this profile's stores.
        servers = std::make_unique<ServerStore>(m_dir.filePath(QStringLiteral("servers.json")));
        savedSnippets = std::make_unique<SnippetLibrary>(m_dir.filePath(QStringLiteral("snippets.json")), *m_defaults);
        SyncStores stores;
        stores.give(servers.get());
        stores.give(savedSnippets.get());
        installJoinCounts(*m_sync, stores);
    }
    void close()
    {
        m_sync.reset();
        savedSnippets.reset();
        servers.reset();
    }

    QString m_name;
    QString m_address;
    QTemporaryDir m_dir;
    DeviceOwnerCheck m_owner;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<ProfileSync> m_sync;

public:
    // This profile's saved servers and snippets, as the join question counts them.
    std::unique_ptr<ServerStore> servers;
    std::unique_ptr<SnippetLibrary> savedSnippets;
};

// The engine's log lines while the object lives (they say what the engine did when its state
// alone cannot).
class LogLines {
public:
    LogLines()
    {
        current = this;
        m_previous = qInstallMessageHandler(&LogLines::record);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        current = nullptr;
    }
    QStringList starting(const char *prefix) const
    {
        const std::lock_guard guard(m_lock);
        QStringList out;
        for (const QString &line : m_lines)
            if (line.startsWith(QLatin1String(prefix)))
                out << line;
        return out;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (current) {
            {
                const std::lock_guard guard(current->m_lock);
                current->m_lines << message;
            }
            if (current->m_previous)
                current->m_previous(type, context, message);
        }
    }
    static inline LogLines *current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_lock; // messages may come from any thread
    QStringList m_lines;
};

struct SyncEngine : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(service.listening()); }

    // Runs the task to its end, letting virtual time pass in small steps while it waits.
    template <typename T>
    T drive(QCoro::Task<T> task, double step = 0.1)
    {
        return testing_support::drive(clock.clock, std::move(task), step);
    }
    bool driveUntil(const std::function<bool()> &done, double step = 0.1)
    {
        return testing_support::driveUntil(clock.clock, done, step);
    }
    static QByteArray snippet(const char *name) { return QByteArray(R"({"name":")") + name + "\"}"; }
    // Puts a snippet on a profile as its store would, reporting the change.
    static void putSnippet(Profile &p, const QString &id, const QByteArray &body)
    {
        p.host.snippets.insert(id, body);
        p.sync().queue(SyncKind::snippet, id, SyncChange::putJSON(body));
    }
    // A profile that made the account; another that joined it through pairing.
    void createAndPair(Profile &desk, Profile &laptop)
    {
        ASSERT_TRUE(drive(desk.sync().createAccount(email, password)));
        // The code as a person pastes it, with white space around it.
        EXPECT_EQ(
            testing_support::pairDevice(clock.clock, service.address(), desk.sync(), laptop.sync(), laptop.local(),
                                        [](const QString &code) { return QStringLiteral("  ") + code + QStringLiteral("\n"); }),
            QStringLiteral("Laptop"));
    }

    ScopedManualClock clock;
    ServiceProcess service;
    pam_stand_in::StandInService pam;
};

} // namespace

TEST_F(SyncEngine, TwoProfilesCreatePairAndSyncItemsBothWays)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);
    EXPECT_EQ(desk.ownerChecks, 1); // the approval asked the owner, through PAM

    ASSERT_EQ(desk.sync().state(), SyncService::State::signedIn);
    ASSERT_EQ(laptop.sync().email(), email);
    ASSERT_TRUE(laptop.storedSecrets()); // secrets live in the profile's keyring only
    EXPECT_FALSE(desk.storedSecrets() == laptop.storedSecrets());
    ASSERT_EQ(laptop.sync().devices().size(), 2);
    EXPECT_TRUE(laptop.sync().thisDeviceID());
    EXPECT_NE(desk.sync().thisDeviceID(), laptop.sync().thisDeviceID());

    // Desk to laptop.
    putSnippet(desk, QStringLiteral("S1"), snippet("deploy"));
    drive(desk.sync().drainOutbox());
    EXPECT_TRUE(Ledger::ids(SyncKind::snippet, desk.sync().ledger().seen).contains(QStringLiteral("S1")));
    drive(laptop.sync().syncNow());
    EXPECT_EQ(laptop.host.snippets.value(QStringLiteral("S1")), snippet("deploy"));
    EXPECT_TRUE(laptop.sync().lastSynced());
    EXPECT_EQ(laptop.host.reconciled, 2); // after joining and after this run

    // Laptop to desk: a change and a delete, in order.
    putSnippet(laptop, QStringLiteral("S1"), snippet("deploy v2"));
    putSnippet(laptop, QStringLiteral("S2"), snippet("logs"));
    laptop.host.snippets.remove(QStringLiteral("S2"));
    laptop.sync().queue(SyncKind::snippet, QStringLiteral("S2"), SyncChange::remove());
    drive(laptop.sync().drainOutbox());
    drive(desk.sync().syncNow());
    EXPECT_EQ(desk.host.snippets, (QMap<QString, QByteArray>{{QStringLiteral("S1"), snippet("deploy v2")}}));
    const auto steps = desk.sync().chatLookTrace().steps;
    EXPECT_EQ(steps.size(), 10);
    EXPECT_FALSE(steps.value(QStringLiteral("snippets")).error);

    // A recovery code made on the desk is noted for the other devices and opens the account once.
    const QString code = drive(desk.sync().makeRecoveryCode(password));
    ASSERT_FALSE(code.isEmpty());
    drive(laptop.sync().syncNow());
    ASSERT_TRUE(laptop.sync().recoveryCode());
    EXPECT_EQ(laptop.sync().recoveryCode()->deviceName, QStringLiteral("Desk"));
    Profile spare(QStringLiteral("Spare"), service.address(), pam);
    ASSERT_TRUE(drive(spare.sync().recover(email, code, QStringLiteral("a new master password"))));
    EXPECT_EQ(spare.sync().email(), email);
    EXPECT_EQ(spare.host.snippets, desk.host.snippets);
    // Without a mail program the service confirmed the address when the account was made.
    EXPECT_FALSE(drive(desk.sync().resendConfirmation()));
    EXPECT_EQ(desk.sync().emailConfirmed(), true);
}

TEST_F(SyncEngine, OneSnippetEditedOnBothProfilesBeforeEitherSentEndsTheSameOnBoth)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);
    putSnippet(desk, QStringLiteral("S1"), snippet("first"));
    drive(desk.sync().drainOutbox());
    drive(laptop.sync().syncNow());
    drive(desk.sync().syncNow());
    ASSERT_EQ(laptop.host.snippets.value(QStringLiteral("S1")), snippet("first"));

    // Both have seen the same writes, so their edits get the same counter and the device id
    // decides. Each edit waits in its outbox; the one that loses reaches the service last.
    const bool deskWins = *desk.sync().thisDeviceID() > *laptop.sync().thisDeviceID();
    Profile &winner = deskWins ? desk : laptop;
    Profile &loser = deskWins ? laptop : desk;
    putSnippet(winner, QStringLiteral("S1"), snippet("winner"));
    putSnippet(loser, QStringLiteral("S1"), snippet("loser"));
    drive(winner.sync().drainOutbox());
    drive(loser.sync().drainOutbox());
    drive(winner.sync().syncNow());
    drive(loser.sync().syncNow());
    drive(winner.sync().syncNow());
    EXPECT_EQ(desk.host.snippets.value(QStringLiteral("S1")), snippet("winner"));
    EXPECT_EQ(laptop.host.snippets, desk.host.snippets);
}

TEST_F(SyncEngine, TheJoinQuestionDecidesWhetherAnAccountIsKept)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Server box;
    box.host = QStringLiteral("box.example.org");
    desk.servers->add(box);

    // Declined before the account is made: none is made.
    Pending<bool> declined(desk.sync().createAccount(email, password));
    ASSERT_TRUE(driveUntil([&] { return desk.sync().joinQuestion().has_value(); }));
    EXPECT_EQ(desk.sync().joinQuestion()->text, QStringLiteral("Add this computer's 1 server to your new account?"));
    desk.sync().answerJoinQuestion(false);
    ASSERT_TRUE(driveUntil([&] { return declined.done(); }));
    EXPECT_FALSE(declined.result());
    EXPECT_EQ(desk.sync().state(), SyncService::State::signedOut);
    EXPECT_FALSE(desk.storedSecrets());

    Pending<bool> made(desk.sync().createAccount(email, password));
    ASSERT_TRUE(driveUntil([&] { return desk.sync().joinQuestion().has_value(); }));
    desk.sync().answerJoinQuestion(true);
    ASSERT_TRUE(driveUntil([&] { return made.done(); }));
    ASSERT_TRUE(made.result());

    // Signing in from a profile with a snippet the account lacks asks, naming the account.
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    Snippet saved;
    saved.id = QUuid::createUuid();
    saved.name = QStringLiteral("deploy");
    laptop.savedSnippets->put(saved);
    Pending<bool> signingIn(laptop.sync().signIn(email, password));
    ASSERT_TRUE(driveUntil([&] { return laptop.sync().joinQuestion().has_value(); }));
    EXPECT_EQ(laptop.sync().joinQuestion()->text, QStringLiteral("Add this computer's 1 snippet to me@example.org?"));
    EXPECT_EQ(laptop.sync().state(), SyncService::State::signingIn);
    laptop.sync().answerJoinQuestion(false);
    ASSERT_TRUE(driveUntil([&] { return signingIn.done(); }));
    EXPECT_FALSE(signingIn.result());
    EXPECT_EQ(laptop.sync().state(), SyncService::State::signedOut);
    EXPECT_FALSE(laptop.storedSecrets());

    // A wrong password is the client's refusal, thrown unchanged.
    Profile spare(QStringLiteral("Spare"), service.address(), pam);
    try {
        drive(spare.sync().signIn(email, QStringLiteral("wrong")));
        ADD_FAILURE() << "signed in with a wrong password";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::authenticationFailed);
    }
    EXPECT_EQ(spare.sync().state(), SyncService::State::signedOut);
}

TEST_F(SyncEngine, TheOutboxKeepsItsOrderAndWhatItDidNotSendOutlivesARestart)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    ASSERT_TRUE(drive(desk.sync().createAccount(email, password)));

    // Three versions of one item in a row: the account ends with the last.
    for (const char *version : {"v1", "v2", "v3"})
        putSnippet(desk, QStringLiteral("S1"), snippet(version));
    drive(desk.sync().drainOutbox());
    auto check = testing_support::awaitGuarded(SyncAccount::restore(*desk.storedSecrets(), desk.local()));
    testing_support::awaitGuarded(check->pull());
    EXPECT_EQ(check->items(QStringLiteral("snippet")), (QList<SyncItem>{{QStringLiteral("S1"), snippet("v3")}}));

    // Changes queued just before quitting stay in the ledger and go with the next run.
    putSnippet(desk, QStringLiteral("S2"), snippet("two"));
    putSnippet(desk, QStringLiteral("S3"), snippet("three"));
    desk.host.snippets.remove(QStringLiteral("S1"));
    desk.sync().queue(SyncKind::snippet, QStringLiteral("S1"), SyncChange::remove());
    desk.restart();
    const Ledger::Pending pending = desk.sync().ledger().pending(SyncKind::snippet);
    EXPECT_TRUE(pending.deletes.contains(QStringLiteral("S1")));
    EXPECT_TRUE(pending.puts.contains(QStringLiteral("S3")));

    // A sync asked for while the launch restore runs waits for it, then runs once more.
    Pending<void> restoring(desk.sync().awaitRestore());
    EXPECT_TRUE(drive(desk.sync().syncSoon(std::chrono::seconds(20))));
    ASSERT_TRUE(driveUntil([&] { return restoring.done(); }));
    ASSERT_EQ(desk.sync().state(), SyncService::State::signedIn);
    EXPECT_TRUE(desk.sync().ledger().pending(SyncKind::snippet).puts.isEmpty());
    EXPECT_TRUE(desk.sync().ledger().pending(SyncKind::snippet).deletes.isEmpty());
    testing_support::awaitGuarded(check->pull());
    EXPECT_EQ(check->items(QStringLiteral("snippet")),
              (QList<SyncItem>{{QStringLiteral("S2"), snippet("two")}, {QStringLiteral("S3"), snippet("three")}}));

    // Without an account or stored secrets there is nothing to wait for.
    Profile fresh(QStringLiteral("Fresh"), service.address(), pam);
    Pending<bool> soon(fresh.sync().syncSoon(std::chrono::seconds(20)));
    ASSERT_TRUE(soon.done());
    EXPECT_FALSE(soon.result());

    // While signed out nothing is noted.
    drive(desk.sync().signOut());
    const QJsonValue before = desk.defaults().value(QStringLiteral("sync.ledger"));
    putSnippet(desk, QStringLiteral("S4"), snippet("four"));
    EXPECT_EQ(desk.defaults().value(QStringLiteral("sync.ledger")), before);
    EXPECT_EQ(desk.host.cleared, 1);
    EXPECT_FALSE(desk.storedSecrets());
}

TEST_F(SyncEngine, ARemovalElsewhereIsDetectedAndWipedAndAKeyChangeLocksUntilTheMasterPassword)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);
    Profile spare(QStringLiteral("Spare"), service.address(), pam);
    ASSERT_TRUE(drive(spare.sync().signIn(email, password)));
    putSnippet(laptop, QStringLiteral("S1"), snippet("kept"));
    drive(laptop.sync().drainOutbox());

    drive(desk.sync().syncNow());
    SyncDevice gone;
    for (const SyncDevice &d : desk.sync().devices())
        if (d.name == QLatin1String("Laptop"))
            gone = d;
    ASSERT_FALSE(gone.id.isEmpty());
    // A wrong master password changes nothing.
    EXPECT_THROW(drive(desk.sync().removeDevice(gone, QStringLiteral("wrong"))), std::exception);
    drive(desk.sync().removeDevice(gone, password));
    EXPECT_EQ(desk.sync().devices().size(), 2);

    // The laptop's next run is refused; the check after five seconds confirms it and wipes.
    drive(laptop.sync().syncNow());
    EXPECT_EQ(laptop.sync().state(), SyncService::State::signedIn);
    EXPECT_EQ(laptop.host.cleared, 0);
    ASSERT_TRUE(driveUntil([&] { return laptop.sync().state() == SyncService::State::signedOut; }));
    EXPECT_EQ(laptop.host.cleared, 1);
    EXPECT_TRUE(laptop.host.snippets.isEmpty());
    EXPECT_FALSE(laptop.storedSecrets());
    EXPECT_EQ(
        laptop.sync().removedNotice(),
        QStringLiteral(
            "This computer was removed from me@example.org on another device, so its servers and keys were cleared from it."));
    laptop.restart();
    EXPECT_TRUE(laptop.sync().removedNotice()); // kept for the next start
    EXPECT_TRUE(laptop.sync().ledger() == Ledger());

    // The spare device meets the new key: sync pauses until the master password.
    drive(spare.sync().syncNow());
    EXPECT_TRUE(spare.sync().needsUnlock());
    ASSERT_TRUE(spare.sync().lockedSince());
    const Date lockedSince = *spare.sync().lockedSince();
    EXPECT_EQ(
        spare.sync().problem(),
        QStringLiteral(
            "A device was removed from your account, so its encryption key changed. Enter your master password to continue."));
    drive(spare.sync().syncNow()); // still locked; the first date stays
    EXPECT_EQ(spare.sync().lockedSince(), lockedSince);
    EXPECT_THROW(drive(spare.sync().unlock(QStringLiteral("wrong"))), std::exception);
    EXPECT_TRUE(spare.sync().needsUnlock());
    drive(spare.sync().unlock(password));
    EXPECT_FALSE(spare.sync().needsUnlock());
    EXPECT_FALSE(spare.sync().problem());
    EXPECT_EQ(spare.host.snippets.value(QStringLiteral("S1")), snippet("kept"));

    // Deleting the account on the desk: the spare device wipes with the deleted wording.
    drive(desk.sync().deleteAccount(password));
    EXPECT_EQ(desk.sync().state(), SyncService::State::signedOut);
    EXPECT_EQ(desk.host.cleared, 0); // the deleting device keeps its data
    drive(spare.sync().syncNow());
    ASSERT_TRUE(driveUntil([&] { return spare.sync().state() == SyncService::State::signedOut; }));
    EXPECT_EQ(
        spare.sync().removedNotice(),
        QStringLiteral(
            "me@example.org's account was deleted on another device, so its servers and keys were cleared from this computer."));
}

TEST_F(SyncEngine, AKeyRequestIsAnsweredBetweenTwoProfiles)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);
    const SshKey made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("deploy"));
    ManagedKey key;
    key.fingerprint = made.fingerprint;
    key.name = QStringLiteral("deploy");
    key.publicLine = made.publicLine;
    key.privateOn = {*desk.sync().thisDeviceID()};
    desk.host.keys = {key};
    desk.host.held = {key.fingerprint};
    desk.host.privateKeys.insert(key.fingerprint, made.privateOpenssh);
    laptop.host.keys = {key};

    // The owner refuses: nothing reaches the account.
    laptop.ownerAgrees = false;
    EXPECT_THROW(drive(laptop.sync().requestKey(key)), TaskCancelled);
    laptop.ownerAgrees = true;
    const QString id = drive(laptop.sync().requestKey(key));

    drive(desk.sync().syncNow());
    ASSERT_EQ(desk.sync().keyRequests().size(), 1);
    const KeyRequest request = desk.sync().keyRequests().first();
    EXPECT_EQ(request.id, id);
    EXPECT_EQ(request.deviceName, QStringLiteral("Laptop"));
    EXPECT_EQ(drive(laptop.sync().receivedKey(id, key.fingerprint)), std::nullopt);

    // Refusing the owner check on the holding side sends nothing and keeps the request.
    desk.ownerAgrees = false;
    drive(desk.sync().sendKey(request));
    EXPECT_EQ(desk.sync().keyRequests().size(), 1);
    desk.ownerAgrees = true;
    drive(desk.sync().sendKey(request));
    EXPECT_TRUE(desk.sync().keyRequests().isEmpty());

    // The key that came is taken only as the key that was asked for.
    EXPECT_THROW(drive(laptop.sync().receivedKey(id, QStringLiteral("SHA256:another"))), CoreError);
    EXPECT_EQ(drive(laptop.sync().receivedKey(id, key.fingerprint)), made.privateOpenssh);

    // A request for a key this device does not hold never shows.
    desk.host.held.clear();
    drive(laptop.sync().requestKey(key));
    drive(desk.sync().syncNow());
    EXPECT_TRUE(desk.sync().keyRequests().isEmpty());
    // Nor can one be answered for a key it does not list, before any owner check.
    const int checks = desk.ownerChecks;
    desk.host.keys.clear();
    EXPECT_THROW(drive(desk.sync().sendKey(request)), KeyAccessProblem);
    EXPECT_EQ(desk.ownerChecks, checks);
}

TEST_F(SyncEngine, AKeyRequestStandsWhenTellingTheOtherDevicesOfItFails)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);
    ManagedKey key;
    key.fingerprint = QStringLiteral("SHA256:deploy");
    key.name = QStringLiteral("deploy");
    key.privateOn = {*desk.sync().thisDeviceID()};
    laptop.host.keys = {key};
    // The service goes away once the request is on the account, before its holders are told:
    // the request's id comes back all the same, for the copy to wait on.
    LogLines log;
    laptop.sync().beforeNextSync = [this] { service.stop(); };
    const QString id = drive(laptop.sync().requestKey(key));
    EXPECT_EQ(id.size(), 32) << id.toStdString();
    EXPECT_EQ(log.starting("telling the devices of a key request failed").size(), 1);
}

TEST_F(SyncEngine, TheWatcherSyncsOnChangesAndBacksOffWhenTheServiceFails)
{
    LogLines log;
    const auto failedWaits = [&] { return int(log.starting("waiting for changes failed").size()); };
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);

    // A change on the desk wakes the laptop's wait, which runs a sync by itself.
    laptop.sync().watching = true;
    laptop.sync().startWatching();
    putSnippet(desk, QStringLiteral("S1"), snippet("seen"));
    drive(desk.sync().drainOutbox());
    ASSERT_TRUE(driveUntil([&] { return laptop.host.snippets.contains(QStringLiteral("S1")); }, 0.01));
    laptop.sync().watching = false;
    drive(laptop.sync().signOut());

    // A service that takes connections and answers nothing sensible: every wait fails at once,
    // and the watcher waits 2, 4, 8, 16, 32 and then 60 seconds between tries.
    QTcpServer broken;
    ASSERT_TRUE(broken.listen(QHostAddress::LocalHost));
    int tries = 0;
    QObject::connect(&broken, &QTcpServer::newConnection, &broken, [&] {
        while (QTcpSocket *socket = broken.nextPendingConnection()) {
            ++tries;
            socket->write("HTTP/1.1 500 Broken\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QJsonObject secrets = QJsonDocument::fromJson(desk.storedSecrets()->toUtf8()).object();
    secrets.insert(QStringLiteral("service"), QStringLiteral("http://127.0.0.1:%1").arg(broken.serverPort()));
    {
        ScopedSecretStore scoped(desk.keyring);
        SyncSecrets::save(QString::fromUtf8(QJsonDocument(secrets).toJson(QJsonDocument::Compact)));
    }
    desk.restart();
    desk.sync().watching = true;
    drive(desk.sync().awaitRestore()); // its run fails too
    ASSERT_EQ(desk.sync().state(), SyncService::State::signedIn);
    EXPECT_TRUE(desk.sync().problem());
    EXPECT_FALSE(desk.sync().lastSynced());
    // The run's pull and the first wait; each failed wait is logged before its pause begins. (A
    // request the service closes on may be sent once more by the HTTP client itself, so the
    // connections are counted as at least so many.)
    ASSERT_TRUE(testing_support::eventually([&] { return tries >= 2 && failedWaits() == 1; }));
    for (const double delay : {2.0, 4.0, 8.0, 16.0, 32.0, 60.0, 60.0}) {
        const int before = tries;
        const int waitsBefore = failedWaits();
        clock.clock.advanceSeconds(delay - 0.5);
        QTest::qWait(50);
        EXPECT_EQ(tries, before) << "tried again before " << delay << " s";
        EXPECT_EQ(failedWaits(), waitsBefore) << "tried again before " << delay << " s";
        clock.clock.advanceSeconds(0.5);
        ASSERT_TRUE(testing_support::eventually([&] { return tries > before && failedWaits() == waitsBefore + 1; }))
            << "after " << delay << " s";
    }
    drive(desk.sync().signOut());
    EXPECT_EQ(desk.sync().state(), SyncService::State::signedOut);
}

namespace {
// A service that takes every request and answers none, but sign-out.
class SilentService {
public:
    SilentService()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->setProperty("seen", socket->property("seen").toByteArray() + socket->readAll());
                    if (socket->property("seen").toByteArray().contains("POST /v1/signout"))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
                });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

void pointAt(Profile &profile, const QString &address)
{
    QJsonObject secrets = QJsonDocument::fromJson(profile.storedSecrets()->toUtf8()).object();
    secrets.insert(QStringLiteral("service"), address);
    ScopedSecretStore scoped(profile.keyring);
    SyncSecrets::save(QString::fromUtf8(QJsonDocument(secrets).toJson(QJsonDocument::Compact)));
}
} // namespace

TEST_F(SyncEngine, AnAccountFoundBehindALockedKeyringAtStartOpensOnceTheKeyringAnswers)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    ASSERT_TRUE(drive(desk.sync().createAccount(email, password)));
    const QString data = desk.folder() + QStringLiteral("/sync");
    ASSERT_TRUE(QDir(data).exists());

    // Locked at start: signed out for now, with the account's secrets and data kept.
    desk.keyring.setUnavailable(true);
    desk.restart();
    drive(desk.sync().awaitRestore(), 0.0);
    EXPECT_EQ(desk.sync().state(), SyncService::State::signedOut);
    EXPECT_TRUE(desk.sync().waitsForKeyring());
    EXPECT_FALSE(desk.sync().problem());
    EXPECT_TRUE(QDir(data).exists());

    // Unlocked: the account opens without a restart.
    desk.keyring.setUnavailable(false);
    desk.sync().keyringAnswered();
    ASSERT_TRUE(driveUntil([&] { return desk.sync().isSignedIn(); }));
    EXPECT_FALSE(desk.sync().waitsForKeyring());
    EXPECT_TRUE(desk.storedSecrets());

    // A device with no account has nothing to wait for.
    Profile fresh(QStringLiteral("Fresh"), service.address(), pam);
    drive(fresh.sync().awaitRestore(), 0.0);
    EXPECT_FALSE(fresh.sync().waitsForKeyring());
}

TEST_F(SyncEngine, ASilentServiceHoldsNeitherARunNorTheSignOutForEver)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    ASSERT_TRUE(drive(desk.sync().createAccount(email, password)));
    SilentService silent;
    pointAt(desk, silent.address());
    desk.restart();
    Pending<void> restoring(desk.sync().awaitRestore());
    ASSERT_TRUE(testing_support::eventually([&] { return desk.sync().isSyncing(); }));
    EXPECT_EQ(desk.sync().state(), SyncService::State::signedIn);

    // A run asked for while one is going is dropped at once.
    Pending<void> second(desk.sync().syncNow());
    EXPECT_TRUE(second.done());

    // The outbox's send hangs too. Sign-out waits for it 5 seconds, then for the run 15 more.
    putSnippet(desk, QStringLiteral("S1"), snippet("stuck"));
    const Duration start = clock.clock.uptime();
    Pending<void> leaving(desk.sync().signOut());
    clock.clock.advanceSeconds(4.9);
    QTest::qWait(50);
    EXPECT_EQ(desk.host.cleared, 0);
    ASSERT_TRUE(driveUntil([&] { return leaving.done(); }));
    const double took = toSeconds(clock.clock.uptime() - start);
    EXPECT_GE(took, 19.9);
    EXPECT_LT(took, 21.0);
    EXPECT_EQ(desk.host.cleared, 1);
    EXPECT_EQ(desk.sync().state(), SyncService::State::signedOut);
    EXPECT_EQ(desk.sync().ledger(), Ledger());
    EXPECT_FALSE(desk.storedSecrets());
}

TEST_F(SyncEngine, ARemovalStillSuspectedFromTheLastRunIsAskedBeforeTheFirstSync)
{
    Profile desk(QStringLiteral("Desk"), service.address(), pam);
    Profile laptop(QStringLiteral("Laptop"), service.address(), pam);
    createAndPair(desk, laptop);

    // Still a device of the account: the check clears the flag and the first sync runs.
    LogLines log;
    desk.defaults().setBool(QStringLiteral("sync.removalPending"), true);
    desk.restart();
    drive(desk.sync().awaitRestore(), 0.0);
    EXPECT_EQ(log.starting("still signed in after a refusal").size(), 1);
    EXPECT_EQ(desk.defaults().boolValue(QStringLiteral("sync.removalPending")), false);
    EXPECT_TRUE(desk.sync().lastSynced());

    // Removed meanwhile: the launch's check wipes at once, without the usual five seconds.
    SyncDevice gone;
    for (const SyncDevice &d : desk.sync().devices())
        if (!d.isThisDevice)
            gone = d;
    drive(desk.sync().removeDevice(gone, password));
    laptop.defaults().setBool(QStringLiteral("sync.removalPending"), true);
    laptop.restart();
    drive(laptop.sync().awaitRestore(), 0.0);
    EXPECT_EQ(laptop.sync().state(), SyncService::State::signedOut);
    EXPECT_EQ(laptop.host.cleared, 1);
    EXPECT_TRUE(laptop.sync().removedNotice());
}
