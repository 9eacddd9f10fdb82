// Every synced store to and from account items: two app profiles, each with real stores on a
// folder and keyring of its own, signed in to one account on the real vantle-service on loopback.

#include "GuardedTask.h"
#include "ItemsProfile.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/sync/SyncAccount.h"
#include "core/vault/Vaults.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::Pending;

namespace {

const QString itemsEmail = QStringLiteral("items@example.org");
const QString itemsPassword = QStringLiteral("correct horse battery staple");
const QUuid serverID = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
const QUuid snippetID = QUuid(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QUuid forwardID = QUuid(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));
const QUuid connectionID = QUuid(QStringLiteral("{c0c0c0c0-1111-4222-8333-444444444444}"));
const QString apiSecret = QStringLiteral("sk-test-0123456789abcdef");
const QString chatID = QStringLiteral("chat-1");

// A connection between two chats as the daemons describe it, its first chat titled `title`.
ChatConnection connectionTitled(const QString &title)
{
    ChatConnection c;
    c.id = uuidText(connectionID);
    c.a = ChatConnection::End{serverID, chatID, title, std::nullopt};
    c.b = ChatConnection::End{serverID, QStringLiteral("chat-2"), QStringLiteral("other"), std::nullopt};
    c.aSends = true;
    c.images = true;
    c.ask = true;
    c.createdAt = Date{800000000.0};
    c.updatedAt = Date{std::floor(Clock::current().now().secondsSinceReferenceDate)};
    return c;
}

// A connection saved on the profile as the person saves it (reported to sync and published).
void saveConnection(ItemsProfile &p, const ChatConnection &c)
{
    p.connections->save(c);
}

Server makeServer(const QString &name)
{
    Server s;
    s.id = serverID;
    s.name = name;
    s.host = QStringLiteral("build.example.org");
    s.port = 22;
    s.user = QStringLiteral("dev");
    s.hostKey = QStringLiteral("ssh-ed25519 AAAA");
    s.hostKeyFingerprint = QStringLiteral("SHA256:host");
    s.addedAt = Date::fromUnix(1767225600);
    return s;
}

// One synced kind as a person meets it: set a value (a name, label or password), remove it, and
// read what the profile holds.
struct KindCase {
    const char *name;
    SyncKind kind;
    std::function<void(ItemsProfile &, const QString &)> set;
    std::function<void(ItemsProfile &)> remove;
    std::function<std::optional<QString>(ItemsProfile &)> value;
    // Whether a change still owed to the account gives way to a later one made elsewhere.
    bool laterEditWins = false;
    // Made on both profiles before the kind's own changes (a password needs its server).
    std::function<void(ItemsProfile &)> prepare = {};
};

std::optional<QString> apiKeyLabel(ItemsProfile &p)
{
    const auto key = p.keys->key(apiKeyFingerprint(apiSecret));
    return key ? std::optional<QString>(key->label) : std::nullopt;
}

QList<KindCase> kindCases()
{
    return {
        {"servers", SyncKind::server, [](ItemsProfile &p, const QString &v) { p.saveServer(makeServer(v)); },
         [](ItemsProfile &p) { p.deleteServer(serverID); },
         [](ItemsProfile &p) -> std::optional<QString> {
             const auto s = p.servers->server(serverID);
             return s ? std::optional<QString>(s->name) : std::nullopt;
         }},
        {"passwords", SyncKind::password, [](ItemsProfile &p, const QString &v) { p.passwords->save(v, v, serverID); },
         [](ItemsProfile &p) { p.passwords->forget(serverID); },
         [](ItemsProfile &p) -> std::optional<QString> {
             const auto saved = p.passwords->read(serverID);
             return saved ? std::optional<QString>(saved->ssh) : std::nullopt;
         },
         false, [](ItemsProfile &p) { p.servers->merge(makeServer(QStringLiteral("box"))); }},
        {"API keys", SyncKind::apiKey,
         [](ItemsProfile &p, const QString &v) {
             ScopedSecretStore scoped(p.keyring);
             p.keys->add(apiSecret, v, QStringLiteral("ANTHROPIC_API_KEY"), true);
         },
         [](ItemsProfile &p) {
             ScopedSecretStore scoped(p.keyring);
             if (const auto key = p.keys->key(apiKeyFingerprint(apiSecret)))
                 p.keys->remove(*key);
         },
         apiKeyLabel},
        {"SSH keys", SyncKind::sshKey,
         [](ItemsProfile &p, const QString &v) {
             if (p.sshLibrary->keys().isEmpty())
                 p.sshLibrary->generate(v, false); // its private half stays on this profile
             else
                 p.sshLibrary->rename(ManagedKey(p.sshLibrary->keys().first()), v);
         },
         [](ItemsProfile &p) {
             const ManagedKey key = p.sshLibrary->keys().first();
             p.sshLibrary->remove(key);
         },
         [](ItemsProfile &p) -> std::optional<QString> {
             if (p.sshLibrary->keys().isEmpty())
                 return std::nullopt;
             return p.sshLibrary->keys().first().name;
         }},
        {"snippets", SyncKind::snippet,
         [](ItemsProfile &p, const QString &v) {
             Snippet s = p.snippets->snippet(snippetID).value_or(Snippet::blank());
             s.id = snippetID;
             s.name = v;
             s.command = QStringLiteral("make {{target}}");
             p.snippets->saveSnippet(s);
         },
         [](ItemsProfile &p) { p.snippets->remove(snippetID); },
         [](ItemsProfile &p) -> std::optional<QString> {
             const auto s = p.snippets->snippet(snippetID);
             return s ? std::optional<QString>(s->name) : std::nullopt;
         },
         true},
        {"chat connections", SyncKind::chatConnection,
         [](ItemsProfile &p, const QString &v) { saveConnection(p, connectionTitled(v)); },
         [](ItemsProfile &p) { p.connections->remove(uuidText(connectionID)); },
         [](ItemsProfile &p) -> std::optional<QString> {
             const auto c = p.connections->connection(uuidText(connectionID));
             if (!c)
                 return std::nullopt;
             return c->a.title;
         },
         true},
        {"chat looks", SyncKind::chatLook,
         [](ItemsProfile &p, const QString &v) {
             p.chatLooks->setLook(ChatLook{{QStringLiteral("hat"), v}}, serverID, chatID);
         },
         [](ItemsProfile &p) { p.chatLooks->removeLook(serverID, chatID); },
         [](ItemsProfile &p) -> std::optional<QString> {
             const QString key = ChatLookStore::key(serverID, chatID);
             if (!p.chatLooks->looks().contains(key))
                 return std::nullopt;
             return p.chatLooks->looks().value(key).value(QStringLiteral("hat"));
         }},
        {"forwards", SyncKind::forward,
         [](ItemsProfile &p, const QString &v) {
             SavedForward f = p.forwards->forward(forwardID).value_or(SavedForward::newFor(serverID));
             f.id = forwardID;
             f.name = v;
             p.forwards->put(f);
         },
         [](ItemsProfile &p) { p.forwards->remove(forwardID); },
         [](ItemsProfile &p) -> std::optional<QString> {
             const auto f = p.forwards->forward(forwardID);
             return f ? std::optional<QString>(f->name) : std::nullopt;
         },
         true},
    };
}

struct SyncItems : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(service.listening());
        desk = std::make_unique<ItemsProfile>(QStringLiteral("Desk"), service.address());
        laptop = std::make_unique<ItemsProfile>(QStringLiteral("Laptop"), service.address());
        ASSERT_TRUE(drive(*desk, desk->sync->createAccount(itemsEmail, itemsPassword)));
        ASSERT_TRUE(drive(*laptop, laptop->sync->signIn(itemsEmail, itemsPassword)));
        ASSERT_TRUE(laptop->sync->isSignedIn());
    }

    template <typename T>
    T drive(ItemsProfile &p, QCoro::Task<T> task)
    {
        ScopedSecretStore scoped(p.keyring);
        Pending<T> pending(std::move(task));
        QElapsedTimer guard;
        guard.start();
        while (!pending.done()) {
            if (guard.elapsed() > testing_support::guardMs)
                throw std::runtime_error("the task did not end within the guard");
            QTest::qWait(2);
            clock.clock.advanceSeconds(0.01);
        }
        return pending.result();
    }
    // One run on the profile, once its outbox has sent what it holds.
    void run(ItemsProfile &p)
    {
        drive(p, p.sync->drainOutbox());
        drive(p, p.sync->syncNow());
    }
    void runBoth()
    {
        run(*desk);
        run(*laptop);
        run(*desk);
    }
    // Puts an item straight into the account, as a hostile or broken device could.
    void putRaw(const QString &kind, const QString &id, const QByteArray &body)
    {
        ScopedSecretStore scoped(desk->keyring);
        testing_support::awaitGuarded(desk->sync->account()->putItem(kind, id, body));
    }

    ScopedManualClock clock;
    ServiceProcess service;
    std::unique_ptr<ItemsProfile> desk;
    std::unique_ptr<ItemsProfile> laptop;
};

// Device identity of a file: an atomic rewrite gives it a new inode.
std::pair<qint64, qint64> fileStamp(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {qint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

TEST_F(SyncItems, EachKindPutChangeConflictAndDeleteBetweenTwoProfiles)
{
    for (const KindCase &c : kindCases()) {
        SCOPED_TRACE(c.name);
        if (c.prepare) {
            c.prepare(*desk);
            c.prepare(*laptop);
        }
        auto set = [&](ItemsProfile &p, const char *v) {
            ScopedSecretStore scoped(p.keyring);
            c.set(p, QString::fromLatin1(v));
        };
        auto value = [&](ItemsProfile &p) {
            ScopedSecretStore scoped(p.keyring);
            return c.value(p);
        };

        // Made on one profile, it appears on the other; a change there comes back.
        set(*desk, "first");
        runBoth();
        EXPECT_EQ(value(*laptop), QStringLiteral("first"));
        set(*laptop, "second");
        runBoth();
        EXPECT_EQ(value(*desk), QStringLiteral("second"));

        // A change still owed to the account meets a change made elsewhere later: kinds without
        // dates keep the unsent change; dated kinds keep the later edit.
        clock.clock.advanceSeconds(5);
        laptop->offline([&] { set(*laptop, "unsent"); });
        clock.clock.advanceSeconds(5);
        set(*desk, "sent");
        runBoth();
        const QString kept = c.laterEditWins ? QStringLiteral("sent") : QStringLiteral("unsent");
        EXPECT_EQ(value(*laptop), kept);
        EXPECT_EQ(value(*desk), kept);

        // The other way round: the unsent change is the later one and wins everywhere.
        clock.clock.advanceSeconds(5);
        set(*desk, "early");
        drive(*desk, desk->sync->drainOutbox());
        clock.clock.advanceSeconds(5);
        laptop->offline([&] { set(*laptop, "late"); });
        run(*laptop);
        run(*desk);
        EXPECT_EQ(value(*desk), QStringLiteral("late"));
        EXPECT_EQ(value(*laptop), QStringLiteral("late"));
        EXPECT_TRUE(Ledger::ids(c.kind, laptop->sync->ledger().puts).isEmpty());

        // A deletion follows.
        {
            ScopedSecretStore scoped(desk->keyring);
            c.remove(*desk);
        }
        runBoth();
        EXPECT_EQ(value(*laptop), std::nullopt);
        EXPECT_EQ(value(*desk), std::nullopt);
        EXPECT_TRUE(Ledger::ids(c.kind, desk->sync->ledger().deletes).isEmpty());
    }
}

TEST_F(SyncItems, SecretsTravelSealedAndLandOnlyInTheKeyring)
{
    {
        ScopedSecretStore scoped(desk->keyring);
        desk->keys->add(apiSecret, QStringLiteral("work"), QStringLiteral("ANTHROPIC_API_KEY"), true);
    }
    desk->servers->merge(makeServer(QStringLiteral("box")));
    laptop->servers->merge(makeServer(QStringLiteral("box")));
    desk->passwords->save(QStringLiteral("hunter2-ssh"), QStringLiteral("hunter2-sudo"), serverID);
    runBoth();

    const QString fingerprint = apiKeyFingerprint(apiSecret);
    {
        ScopedSecretStore scoped(laptop->keyring);
        EXPECT_EQ(ApiKeyVault::value(fingerprint), apiSecret);
        EXPECT_EQ(laptop->keys->defaults().value(QStringLiteral("ANTHROPIC_API_KEY")), fingerprint);
    }
    EXPECT_EQ(laptop->passwords->read(serverID), (SavedPassword{QStringLiteral("hunter2-ssh"), QStringLiteral("hunter2-sudo")}));
    EXPECT_TRUE(laptop->reconnected.contains(serverID)); // a server waiting for its password tries again

    // Nothing on disk holds a secret in the clear: not the profiles' files, not the service's.
    for (ItemsProfile *p : {desk.get(), laptop.get()}) {
        QDirIterator files(p->m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_FALSE(bytes.contains(apiSecret.toUtf8())) << qPrintable(file.fileName());
            EXPECT_FALSE(bytes.contains("hunter2")) << qPrintable(file.fileName());
        }
    }
}

TEST_F(SyncItems, SshKeysAndServerAccessFollowTheirHolders)
{
    desk->servers->merge(makeServer(QStringLiteral("box")));
    laptop->servers->merge(makeServer(QStringLiteral("box")));
    ManagedKey key;
    {
        ScopedSecretStore scoped(desk->keyring);
        key = desk->sshLibrary->generate(QStringLiteral("deploy"), false);
    }
    runBoth();
    ASSERT_TRUE(desk->sync->thisDeviceID());
    const auto there = laptop->sshLibrary->key(key.fingerprint);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->privateOn, QStringList{*desk->sync->thisDeviceID()}); // the holder named itself
    EXPECT_FALSE(laptop->sshLibrary->held().contains(key.fingerprint));    // no private half travelled

    // What a check found on one device serves the other; the newer check wins.
    desk->sshLibrary->noteKeyLogin(serverID, QStringLiteral("Deploy_User"), {key.fingerprint});
    runBoth();
    ASSERT_TRUE(laptop->sshLibrary->access().contains(serverID));
    EXPECT_EQ(laptop->sshLibrary->access().value(serverID).logins.value(QStringLiteral("Deploy_User")),
              QStringList{key.fingerprint});
    EXPECT_TRUE(laptop->reconnected.contains(serverID));

    // Removed on the device that does not hold the private half: the holder puts it back.
    {
        ScopedSecretStore scoped(laptop->keyring);
        laptop->sshLibrary->remove(*laptop->sshLibrary->key(key.fingerprint));
    }
    run(*laptop);
    run(*desk);
    run(*laptop);
    EXPECT_TRUE(desk->sshLibrary->key(key.fingerprint));
    EXPECT_TRUE(laptop->sshLibrary->key(key.fingerprint));

    // Removed by the holder: it goes from the other device too.
    {
        ScopedSecretStore scoped(desk->keyring);
        desk->sshLibrary->remove(*desk->sshLibrary->key(key.fingerprint));
    }
    runBoth();
    EXPECT_FALSE(laptop->sshLibrary->key(key.fingerprint));
}

TEST_F(SyncItems, HostileBodiesAreSkippedAndLeaveTheStoresAsTheyWere)
{
    laptop->servers->merge(makeServer(QStringLiteral("kept")));
    run(*laptop);
    const QString id = uuidText(QUuid::createUuid());
    const QByteArray huge = QByteArray(R"({"name":")") + QByteArray(150 * 1024, 'x') + "\"}";
    struct Hostile {
        const char *kind;
        QString id;
        QByteArray body;
    };
    const QList<Hostile> hostile{
        {"server", id,
         R"({"name":1,"host":"h","port":22,"user":"u","group":"","host_key":"","host_key_fingerprint":"","added_at":"2026-01-01T00:00:00Z"})"},
        {"server", id,
         R"({"name":"n","host":"h","port":70000,"user":"u","group":"","host_key":"","host_key_fingerprint":"","added_at":"2026-01-01T00:00:00Z"})"},
        {"server", QStringLiteral("not-a-uuid"), R"({"name":"n"})"},
        {"server", uuidText(serverID), "[1,2,3]"},
        {"password", uuidText(serverID), R"({"ssh":5,"sudo":null})"},
        {"api_key", QStringLiteral("SHA256:x"), R"({"label":"l","env_name":"E","value":7,"added_at":"2026-01-01T00:00:00Z"})"},
        {"api_key_removed", QStringLiteral("SHA256:x"), R"({"env_name":"E","removed_at":"yesterday"})"},
        {"ssh_key", QStringLiteral("SHA256:y"), R"({"name":"k","kind":"alien"})"},
        {"server_access", uuidText(serverID), R"({"checked_at":"soon","logins":[]})"},
        {"snippet", id,
         R"({"name":"s","command":"ls","note":"","run":"yes","servers":[],"sort":1,"tags":[],"updated_at":"2026-01-01T00:00:00Z"})"},
        {"snippet", id,
         R"({"name":"s","command":"ls","note":"","run":true,"servers":["nope"],"sort":1,"tags":[],"updated_at":"2026-01-01T00:00:00Z"})"},
        {"forward", id, R"({"server_id":"x","name":"f","kind":"sideways"})"},
        {"setting", QStringLiteral("server_passwords"), R"({"enabled":"maybe"})"},
        {"setting", QStringLiteral("api_key_defaults"), R"({"defaults":{"a":1}})"},
        {"snippet", uuidText(QUuid::createUuid()), huge},
        {"kind_from_the_future", id, R"({"anything":true})"},
    };
    for (const Hostile &h : hostile)
        putRaw(QString::fromLatin1(h.kind), h.id, h.body);

    const bool enabledBefore = laptop->passwords->enabled();
    run(*laptop);
    EXPECT_FALSE(laptop->sync->problem()) << qPrintable(laptop->sync->problem().value_or(QString()));
    ASSERT_EQ(laptop->servers->servers().size(), 1);
    EXPECT_EQ(laptop->servers->servers().first().name, QStringLiteral("kept"));
    EXPECT_TRUE(laptop->snippets->snippets().isEmpty());
    EXPECT_TRUE(laptop->forwards->forwards().isEmpty());
    EXPECT_TRUE(laptop->keys->keys().isEmpty());
    EXPECT_TRUE(laptop->sshLibrary->keys().isEmpty());
    EXPECT_EQ(laptop->passwords->enabled(), enabledBefore);
    // Unreadable items are not counted as seen, so nothing later takes them for removals.
    EXPECT_FALSE(Ledger::ids(SyncKind::server, laptop->sync->ledger().seen).contains(id));
    EXPECT_FALSE(Ledger::ids(SyncKind::snippet, laptop->sync->ledger().seen).contains(id));
    // The server this device holds was neither replaced nor removed by the broken item of its id.
    EXPECT_TRUE(Ledger::ids(SyncKind::server, laptop->sync->ledger().seen).contains(uuidText(serverID)));

    // A change made here goes out over the broken item, which mends it for every device.
    laptop->offline([&] { laptop->saveServer(makeServer(QStringLiteral("mended"))); });
    run(*laptop);
    run(*desk);
    ASSERT_TRUE(laptop->servers->server(serverID));
    EXPECT_EQ(laptop->servers->server(serverID)->name, QStringLiteral("mended"));
    ASSERT_TRUE(desk->servers->server(serverID));
    EXPECT_EQ(desk->servers->server(serverID)->name, QStringLiteral("mended"));
}

TEST_F(SyncItems, ARunWithNothingChangedWritesNoStore)
{
    desk->saveServer(makeServer(QStringLiteral("box")));
    desk->snippets->saveSnippet([] {
        Snippet s = Snippet::blank();
        s.name = QStringLiteral("deploy");
        return s;
    }());
    SavedForward forward = SavedForward::newFor(serverID);
    desk->forwards->put(forward);
    runBoth();
    run(*laptop); // the account's whole-second dates were taken in once

    const qint64 serverWrites = laptop->servers->writes();
    const auto stamps = [&] {
        return QList<std::pair<qint64, qint64>>{fileStamp(laptop->path("snippets.json")),
                                                fileStamp(laptop->path("forwards.json")),
                                                fileStamp(laptop->path("ssh-keys.json"))};
    };
    const auto before = stamps();
    const Ledger ledger = laptop->sync->ledger();
    const int shelfWrites = laptop->shelf->writes;
    run(*laptop);
    EXPECT_EQ(laptop->servers->writes(), serverWrites);
    EXPECT_EQ(stamps(), before);
    EXPECT_EQ(laptop->sync->ledger(), ledger);
    EXPECT_EQ(laptop->shelf->writes, shelfWrites);
    EXPECT_EQ(laptop->servers->servers().size(), 1);
}

// A run's writes and the account's confirmations are saved once, as its steps end: what is
// stored then is what the run left, so a quit after it sends nothing again.
TEST_F(SyncItems, WhatARunSentIsStoredWhenItEnds)
{
    QList<QUuid> ids;
    desk->offline([&] {
        for (int i = 0; i < 5; ++i) {
            Snippet s = Snippet::blank();
            s.name = QStringLiteral("snippet %1").arg(i);
            desk->snippets->saveSnippet(s);
            ids << s.id;
        }
    });
    ASSERT_EQ(Ledger::ids(SyncKind::snippet, Ledger::load(*desk->defaults).puts).size(), 5);
    run(*desk);

    const Ledger stored = Ledger::load(*desk->defaults);
    EXPECT_EQ(stored, desk->sync->ledger());
    EXPECT_TRUE(Ledger::ids(SyncKind::snippet, stored.puts).isEmpty());
    QFile versions(QDir(desk->sync->dataDirectory()).filePath(QStringLiteral("item-versions.json")));
    ASSERT_TRUE(versions.open(QIODevice::ReadOnly));
    QSet<QString> versioned;
    for (const QJsonValue &item : QJsonDocument::fromJson(versions.readAll()).object().value(QLatin1String("items")).toArray())
        if (item.toObject().value(QLatin1String("kind")).toString() == kindText(SyncKind::snippet))
            versioned.insert(item.toObject().value(QLatin1String("id")).toString());
    for (const QUuid &id : ids) {
        EXPECT_TRUE(Ledger::ids(SyncKind::snippet, stored.seen).contains(uuidText(id))) << uuidText(id).toStdString();
        EXPECT_TRUE(versioned.contains(uuidText(id))) << uuidText(id).toStdString();
    }
}

// Changes go several at a time; one the account refuses fails its step once the others in flight
// came back, and no change is lost: each is in the account or still owed, as stored.
TEST_F(SyncItems, ARefusedChangeAmongManyFailsItsStepAndLosesNoOther)
{
    QList<QUuid> ids;
    QUuid refused;
    desk->offline([&] {
        for (int i = 0; i < 40; ++i) {
            Snippet s = Snippet::blank();
            s.name = QStringLiteral("snippet %1").arg(i);
            if (i == 17) {
                for (int c = 0; c < 300 * 1024; ++c) // past what the account takes for one item, even packed
                    s.command += QChar(u'a' + QRandomGenerator::global()->bounded(26));
                refused = s.id;
            }
            desk->snippets->saveSnippet(s);
            ids << s.id;
        }
    });
    run(*desk);
    EXPECT_TRUE(desk->sync->chatLookTrace().steps.value(QStringLiteral("snippets")).error);
    const Ledger stored = Ledger::load(*desk->defaults);
    EXPECT_EQ(stored, desk->sync->ledger());
    const QSet<QString> owed = Ledger::ids(SyncKind::snippet, stored.puts);
    EXPECT_TRUE(owed.contains(uuidText(refused)));

    run(*laptop);
    for (const QUuid &id : ids)
        EXPECT_NE(laptop->snippets->snippet(id).has_value(), owed.contains(uuidText(id))) << uuidText(id).toStdString();

    // The next run sends what was owed, but for the refused one.
    run(*desk);
    run(*laptop);
    EXPECT_EQ(Ledger::ids(SyncKind::snippet, desk->sync->ledger().puts), QSet<QString>{uuidText(refused)});
    EXPECT_EQ(laptop->snippets->snippets().size(), ids.size() - 1);
}

TEST_F(SyncItems, AConnectionAppliedHereIsPublishedAndAChatLookTheAccountLostStaysWhileItsChatIsThere)
{
    saveConnection(*desk, connectionTitled(QStringLiteral("linked")));
    desk->chatLooks->setLook(ChatLook{{QStringLiteral("hat"), QStringLiteral("red")}}, serverID, chatID);
    runBoth();
    ASSERT_FALSE(laptop->published.isEmpty()); // the relay publishes the connection's links
    EXPECT_EQ(laptop->published.last().id, uuidText(connectionID));
    ASSERT_TRUE(laptop->sync->chatLookTrace().accountItems);
    EXPECT_EQ(laptop->sync->chatLookTrace().accountItems->size(), 1);
    EXPECT_TRUE(laptop->sync->chatLookTrace().lastPull);

    // Removed on the desk while the laptop cannot tell whether the chat is still there: kept, and
    // once the chat is known to be there, the look goes back to the account.
    laptop->lookChatGone = std::nullopt;
    desk->chatLooks->removeLook(serverID, chatID);
    desk->connections->remove(uuidText(connectionID));
    run(*desk);
    laptop->published.clear();
    run(*laptop);
    EXPECT_TRUE(laptop->chatLooks->looks().contains(ChatLookStore::key(serverID, chatID)));
    ASSERT_EQ(laptop->published.size(), 1); // a connection removed elsewhere is taken down
    EXPECT_TRUE(laptop->published.first().paused);
    laptop->lookChatGone = false;
    run(*laptop);
    run(*desk);
    EXPECT_TRUE(desk->chatLooks->looks().contains(ChatLookStore::key(serverID, chatID)));
}

TEST_F(SyncItems, DismissedNoticesAndWatchedPlansFollowAndSettleWhenTheyAgree)
{
    desk->dismissNotice(QStringLiteral("server-1/sandbox"), QStringLiteral("d1"));
    desk->usage->setWatched(QStringLiteral("claude/team"), QStringLiteral("claude"));
    runBoth();
    EXPECT_EQ(laptop->notices.value(QStringLiteral("server-1/sandbox")), QStringLiteral("d1"));
    EXPECT_EQ(laptop->usage->watched().value(QStringLiteral("claude")), QStringLiteral("claude/team"));
    EXPECT_FALSE(laptop->usage->watchedChangedHere());

    // Both sides agree now: a run sends nothing and leaves the settings settled.
    run(*laptop);
    EXPECT_FALSE(Ledger::ids(SyncKind::setting, laptop->sync->ledger().puts).contains(QStringLiteral("dismissed_notices")));
    EXPECT_TRUE(Ledger::ids(SyncKind::setting, laptop->sync->ledger().seen).contains(QStringLiteral("usage_watched_plans")));

    // A dismissal made here while another device dismissed something else: both stand.
    laptop->notices.insert(QStringLiteral("server-2/linger"), QStringLiteral("d2"));
    laptop->noticesChangedHere = true;
    desk->dismissNotice(QStringLiteral("server-3/sandbox"), QStringLiteral("d3"));
    runBoth();
    EXPECT_EQ(desk->notices.size(), 3);
    EXPECT_EQ(laptop->notices, desk->notices);
}

TEST_F(SyncItems, ApiKeyRemovalsExpireAfterAYearAndDefaultsNameOnlyKeysTheAccountHolds)
{
    const QString fingerprint = apiKeyFingerprint(apiSecret);
    {
        ScopedSecretStore scoped(desk->keyring);
        desk->keys->add(apiSecret, QStringLiteral("work"), QStringLiteral("ANTHROPIC_API_KEY"), true);
    }
    runBoth();
    {
        ScopedSecretStore scoped(desk->keyring);
        desk->keys->remove(*desk->keys->key(fingerprint));
    }
    runBoth();
    {
        ScopedSecretStore scoped(laptop->keyring);
        EXPECT_FALSE(laptop->keys->key(fingerprint));
        EXPECT_FALSE(ApiKeyVault::value(fingerprint)); // its value left the keyring too
    }
    EXPECT_TRUE(laptop->keys->removed().contains(fingerprint));
    EXPECT_TRUE(laptop->keys->defaults().isEmpty());

    clock.clock.advanceSeconds(31536000.0 + 1);
    run(*desk);
    run(*laptop);
    EXPECT_FALSE(desk->keys->removed().contains(fingerprint));
    EXPECT_FALSE(laptop->keys->removed().contains(fingerprint));
    EXPECT_TRUE(Ledger::ids(SyncKind::apiKeyRemoved, laptop->sync->ledger().seen).isEmpty());
}

TEST_F(SyncItems, AServerNewHereForAMachineTheAccountHoldsBecomesTheAccountsServer)
{
    desk->saveServer(makeServer(QStringLiteral("box")));
    run(*desk);
    Server mine = makeServer(QStringLiteral("my box"));
    mine.id = QUuid::createUuid();
    mine.host = QStringLiteral("BUILD.example.org");
    mine.storedTags = QStringList{QStringLiteral("Prod")};
    laptop->servers->merge(mine); // saved here before this device joined: never reported

    run(*laptop);
    ASSERT_EQ(laptop->servers->servers().size(), 1);
    EXPECT_EQ(laptop->servers->servers().first().id, serverID);
    EXPECT_EQ(laptop->servers->servers().first().name, QStringLiteral("box"));
    run(*desk);
    ASSERT_EQ(desk->servers->servers().size(), 1);
    EXPECT_EQ(desk->servers->servers().first().tags(), QStringList{QStringLiteral("Prod")}); // its tags were folded in
}

TEST_F(SyncItems, AChatLookTheAccountRefusesIsRecordedAndHeldBackWhileTheOthersGo)
{
    const QString refused = ChatLookStore::key(serverID, QStringLiteral("chat-big"));
    const QString sent = ChatLookStore::key(serverID, QStringLiteral("chat-small"));
    desk->offline([&] {
        QString noise; // past what the account takes for one item, even packed
        for (int i = 0; i < 300 * 1024; ++i)
            noise += QChar(u'a' + QRandomGenerator::global()->bounded(26));
        desk->chatLooks->setLook(ChatLook{{QStringLiteral("hat"), noise}}, serverID, QStringLiteral("chat-big"));
        desk->chatLooks->setLook(ChatLook{{QStringLiteral("hat"), QStringLiteral("blue")}}, serverID,
                                 QStringLiteral("chat-small"));
    });
    run(*desk);
    const ChatLookSyncTrace &trace = desk->sync->chatLookTrace();
    ASSERT_TRUE(trace.lastError);
    EXPECT_TRUE(trace.lastError->contains(refused + QStringLiteral(": "))) << qPrintable(*trace.lastError);
    EXPECT_TRUE(trace.lastError->endsWith(QLatin1Char(']')));
    EXPECT_TRUE(trace.lastPush);                                         // the other look reached the account
    EXPECT_FALSE(trace.steps.value(QStringLiteral("chat looks")).error); // the step itself did not fail
    EXPECT_TRUE(Ledger::ids(SyncKind::chatLook, desk->sync->ledger().puts).contains(refused)); // tried again next run
    EXPECT_FALSE(Ledger::ids(SyncKind::chatLook, desk->sync->ledger().puts).contains(sent));
    EXPECT_TRUE(desk->chatLooks->looks().contains(refused)); // kept here meanwhile

    run(*laptop);
    EXPECT_EQ(laptop->chatLooks->looks().value(sent).value(QStringLiteral("hat")), QStringLiteral("blue"));
    EXPECT_FALSE(laptop->chatLooks->looks().contains(refused));
}
