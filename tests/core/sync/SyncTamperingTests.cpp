// The account client against a service that turned against its users: a proxy between one device
// and the real vantle-service replays old bodies, brings back deleted items, sends deletions and
// bodies that were never sealed; the device refuses each and keeps what it had. Also: two devices
// that edited one item at once end with the same text, and items of the earlier format (without
// versions) are read and sealed again with versions.

#include "GuardedTask.h"
#include "ServiceProcess.h"
#include "TamperingProxy.h"
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/sync/ItemSeal.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncCrypto.h"
#include "core/sync/SyncKey.h"
#include "core/sync/SyncWire.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

// Named, not anonymous: the test files of this program are built as one unit.
namespace sync_tampering {

using testing_support::TamperingProxy;
using testing_support::wait;

const QString email = QStringLiteral("me@example.org");
const QString password = QStringLiteral("correct horse battery staple");
const QString server = QStringLiteral("server");

QJsonObject secretsOf(const std::shared_ptr<SyncAccount> &account)
{
    return QJsonDocument::fromJson(account->secretsJSON().toUtf8()).object();
}

QByteArray accountKeyOf(const std::shared_ptr<SyncAccount> &account)
{
    return QByteArray::fromBase64(secretsOf(account).value(QLatin1String("key")).toString().toLatin1());
}

QJsonObject item(const QString &kind, const QString &id, const QJsonValue &body)
{
    return {{QLatin1String("kind"), kind}, {QLatin1String("id"), id}, {QLatin1String("body"), body}};
}

struct Tampering : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(service.listening());
        proxy.setRewrite([this](const QByteArray &method, const QByteArray &target, const QByteArray &body) {
            return rewrite(method, target, body);
        });
    }

    SyncAccount::Local device(const QString &name)
    {
        auto signer = SyncSigner::generate();
        return {folder.filePath(name + QString::number(++made)), name, QStringLiteral("linux"), signer->publicKey(), signer};
    }

    // Every pull answer passes here: the bodies it carries are kept, and the injected items are
    // added to it (the service's own page stays as it was, so its cursor still moves on).
    QByteArray rewrite(const QByteArray &method, const QByteArray &target, const QByteArray &body)
    {
        if (method != "GET" || !target.startsWith("/v1/pull"))
            return body;
        QJsonObject page = QJsonDocument::fromJson(body).object();
        QJsonArray items = page.value(QLatin1String("items")).toArray();
        std::lock_guard guard(lock);
        for (const QJsonValue &v : std::as_const(items)) {
            const QJsonObject o = v.toObject();
            seen[o.value(QLatin1String("kind")).toString() + QLatin1Char('/') + o.value(QLatin1String("id")).toString()].append(
                o.value(QLatin1String("body")));
        }
        for (const QJsonValue &v : std::as_const(injected))
            items.append(v);
        page.insert(QLatin1String("items"), items);
        if (edit)
            edit(page);
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    }
    void inject(QJsonArray items)
    {
        std::lock_guard guard(lock);
        injected = std::move(items);
    }
    // Changes every pull answer from now on (none: leaves them).
    void editPages(std::function<void(QJsonObject &)> change)
    {
        std::lock_guard guard(lock);
        edit = std::move(change);
    }
    // The last sealed body of an item that went through the proxy.
    QJsonValue lastSeen(const QString &kind, const QString &id)
    {
        std::lock_guard guard(lock);
        return seen.value(kind + QLatin1Char('/') + id).value(seen.value(kind + QLatin1Char('/') + id).size() - 1);
    }

    // What the earlier version wrote: a body sealed without a version, put straight at the
    // service by `account`'s device. The sealed text and the account's cursor after it.
    std::pair<QByteArray, qint64> putEarlier(const std::shared_ptr<SyncAccount> &account, const SyncAccount::Local &local,
                                             const QString &kind, const QString &id, const QByteArray &body)
    {
        const QByteArray sealed = SyncCrypto::seal(accountKeyOf(account), body,
                                                   QByteArray("vantle-item\n") + kind.toUtf8() + '\n' + id.toUtf8());
        const QJsonObject answer = callAs(account, local, QStringLiteral("/v1/items/put"),
                                          item(kind, id, QString::fromLatin1(sealed.toBase64())));
        return {sealed, answer.value(QLatin1String("cursor")).toInteger()};
    }
    // A POST straight to the service, signed by `account`'s device.
    QJsonObject callAs(const std::shared_ptr<SyncAccount> &account, const SyncAccount::Local &local, const QString &path,
                       const QJsonObject &body)
    {
        const QJsonObject secrets = secretsOf(account);
        SyncWire wire(ServiceAddress::parse(service.address()));
        const SyncSigning signing{secrets.value(QLatin1String("device")).toString(),
                                  secrets.value(QLatin1String("epoch")).toInteger(), local.signer};
        return wait(wire.call("POST", path, body, signing));
    }

    ServiceProcess service;
    TamperingProxy proxy{service.address()};
    QTemporaryDir folder;
    int made = 0;
    std::mutex lock;
    QHash<QString, QList<QJsonValue>> seen;
    QJsonArray injected;
    std::function<void(QJsonObject &)> edit;
};

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A key request as the service lists it, signed by `signer` in the name of `device`.
QJsonObject keyRequest(const QString &id, const QString &device, SyncSigner &signer)
{
    const QString fingerprint = QStringLiteral("SHA256:abc");
    return {{QLatin1String("id"), id},
            {QLatin1String("fingerprint"), fingerprint},
            {QLatin1String("device"), device},
            {QLatin1String("deviceName"), QStringLiteral("Spare laptop")},
            {QLatin1String("signature"),
             b64(signer.sign(QByteArray("vantle-key-request\n") + id.toUtf8() + '\n' + fingerprint.toUtf8()))}};
}

QStringList deviceIds(const QList<SyncDevice> &devices)
{
    QStringList out;
    for (const SyncDevice &d : devices)
        out << d.id;
    out.sort();
    return out;
}

TEST_F(Tampering, WhatOnlyTheServiceMadeUpChangesNothingOnTheDevice)
{
    // The desk talks to the service itself; the laptop only through the proxy.
    auto desk = wait(SyncAccount::create(service.address(), email, password, device(QStringLiteral("Desk"))));
    const SyncAccount::Local laptopLocal = device(QStringLiteral("Laptop"));
    auto laptop = wait(SyncAccount::signIn(proxy.address(), email, password, laptopLocal));

    wait(desk->putItem(server, QStringLiteral("S1"), R"({"name":"alpha"})"));
    wait(desk->putItem(server, QStringLiteral("S2"), R"({"name":"gone"})"));
    wait(laptop->pull());
    const QJsonValue oldS1 = lastSeen(server, QStringLiteral("S1"));
    const QJsonValue oldS2 = lastSeen(server, QStringLiteral("S2"));
    ASSERT_TRUE(oldS1.isString());
    wait(desk->putItem(server, QStringLiteral("S1"), R"({"name":"beta"})"));
    wait(desk->deleteItem(server, QStringLiteral("S2")));
    wait(laptop->pull());
    const QList<SyncItem> current{{QStringLiteral("S1"), R"({"name":"beta"})"}};
    ASSERT_EQ(laptop->items(server), current);
    EXPECT_EQ(laptop->refusedBodies(), 0);

    QString cut = oldS1.toString();
    cut.truncate(cut.size() / 2);
    const QByteArray sealedElsewhere = SyncCrypto::seal(SyncCrypto::randomBytes(SyncCrypto::keySize), R"({"name":"evil"})",
                                                        "vantle-item-2\nserver\nS1");
    const struct {
        const char *what;
        QJsonObject item;
    } cases[] = {
        {"an older write of the item", item(server, QStringLiteral("S1"), oldS1)},
        {"a deleted item's body", item(server, QStringLiteral("S2"), oldS2)},
        {"a deletion without a seal", item(server, QStringLiteral("S1"), QJsonValue::Null)},
        {"a body cut short", item(server, QStringLiteral("S1"), cut)},
        {"a body sealed with another key", item(server, QStringLiteral("S1"), QString::fromLatin1(sealedElsewhere.toBase64()))},
        {"another item's body", item(server, QStringLiteral("S3"), oldS1)},
    };
    qint64 refused = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        inject(QJsonArray{c.item});
        wait(laptop->pull());
        EXPECT_EQ(laptop->items(server), current);
        EXPECT_EQ(laptop->refusedBodies(), ++refused);
    }
    inject({});

    // What the device knows of versions outlives a restart: an old body is still refused.
    auto restarted = wait(SyncAccount::restore(laptop->secretsJSON(), laptopLocal));
    ASSERT_EQ(restarted->items(server), current);
    inject(QJsonArray{item(server, QStringLiteral("S1"), oldS1), item(server, QStringLiteral("S2"), oldS2)});
    wait(restarted->pull());
    inject({});
    EXPECT_EQ(restarted->items(server), current);
    EXPECT_EQ(restarted->refusedBodies(), refused + 2);

    // The service still holds the true items, and a later write goes through as ever.
    wait(desk->putItem(server, QStringLiteral("S1"), R"({"name":"gamma"})"));
    wait(restarted->pull());
    EXPECT_EQ(restarted->items(server), (QList<SyncItem>{{QStringLiteral("S1"), R"({"name":"gamma"})"}}));
}

TEST_F(Tampering, OneItemEditedOnTwoDevicesAtOnceEndsTheSameOnBoth)
{
    auto desk = wait(SyncAccount::create(service.address(), email, password, device(QStringLiteral("Desk"))));
    auto laptop = wait(SyncAccount::signIn(proxy.address(), email, password, device(QStringLiteral("Laptop"))));
    wait(desk->putItem(server, QStringLiteral("S1"), R"({"name":"first"})"));
    wait(desk->pull());
    wait(laptop->pull());

    // Neither saw the other's edit: both writes carry the same counter, and the device id decides.
    // The losing edit reaches the service last, so the service holds it: the winner must see that
    // and send its own write again.
    const bool deskWins = desk->deviceID() > laptop->deviceID();
    const auto &winner = deskWins ? desk : laptop;
    const auto &loser = deskWins ? laptop : desk;
    wait(winner->putItem(server, QStringLiteral("S1"), R"({"name":"winner"})"));
    wait(loser->putItem(server, QStringLiteral("S1"), R"({"name":"loser"})"));
    wait(winner->pull());
    wait(loser->pull());
    wait(winner->pull());
    const QList<SyncItem> expected{{QStringLiteral("S1"), R"({"name":"winner"})"}};
    EXPECT_EQ(desk->items(server), expected);
    EXPECT_EQ(laptop->items(server), expected);
    // An edit that lost is no tampering.
    EXPECT_EQ(desk->refusedBodies() + laptop->refusedBodies(), 0);

    // A device that joins later reads the same.
    auto spare = wait(SyncAccount::signIn(service.address(), email, password, device(QStringLiteral("Spare"))));
    wait(spare->pull());
    EXPECT_EQ(spare->items(server), expected);
}

TEST_F(Tampering, ItemsOfTheEarlierFormatAreSealedAgainWithVersions)
{
    const SyncAccount::Local deskLocal = device(QStringLiteral("Desk"));
    auto desk = wait(SyncAccount::create(service.address(), email, password, deskLocal));
    const QByteArray key = accountKeyOf(desk);
    const QJsonObject secrets = secretsOf(desk);

    // What the earlier version wrote: bodies sealed without a version, at the service and in the
    // desk's local copy.
    const auto earlier = [&](const QString &kind, const QString &id, const QByteArray &body) {
        return putEarlier(desk, deskLocal, kind, id, body);
    };
    // The copy was kept after S1 and N0; then N0 was deleted (as the earlier format deleted: no
    // body) and N1 written.
    const QByteArray s1 = earlier(server, QStringLiteral("S1"), R"({"name":"alpha"})").first;
    const auto [n0, afterN0] = earlier(QStringLiteral("snippet"), QStringLiteral("N0"), R"({"text":"pwd"})");
    callAs(desk, deskLocal, QStringLiteral("/v1/items/delete"),
           QJsonObject{{QLatin1String("kind"), QStringLiteral("snippet")}, {QLatin1String("id"), QStringLiteral("N0")}});
    earlier(QStringLiteral("snippet"), QStringLiteral("N1"), R"({"text":"ls"})");
    const QJsonObject copy{
        {QLatin1String("account"), secrets.value(QLatin1String("account"))},
        {QLatin1String("epoch"), secrets.value(QLatin1String("epoch"))},
        {QLatin1String("cursor"), afterN0},
        {QLatin1String("items"),
         QJsonArray{item(server, QStringLiteral("S1"), QString::fromLatin1(s1.toBase64())),
                    item(QStringLiteral("snippet"), QStringLiteral("N0"), QString::fromLatin1(n0.toBase64()))}}};
    QFile file(QDir(deskLocal.dataDir).filePath(QStringLiteral("items.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(copy).toJson());
    file.close();

    // The upgraded desk starts: its copy reads, the pull brings the rest, and both are sealed again.
    auto upgraded = wait(SyncAccount::restore(desk->secretsJSON(), deskLocal));
    EXPECT_EQ(upgraded->items(server), (QList<SyncItem>{{QStringLiteral("S1"), R"({"name":"alpha"})"}}));
    EXPECT_EQ(upgraded->items(QStringLiteral("snippet")).size(), 1);
    wait(upgraded->pull());
    EXPECT_EQ(upgraded->items(QStringLiteral("snippet")), (QList<SyncItem>{{QStringLiteral("N1"), R"({"text":"ls"})"}}));
    EXPECT_EQ(upgraded->refusedBodies(), 0);

    auto laptop = wait(SyncAccount::signIn(proxy.address(), email, password, device(QStringLiteral("Laptop"))));
    wait(laptop->pull());
    EXPECT_EQ(laptop->items(server), (QList<SyncItem>{{QStringLiteral("S1"), R"({"name":"alpha"})"}}));
    EXPECT_EQ(laptop->items(QStringLiteral("snippet")), (QList<SyncItem>{{QStringLiteral("N1"), R"({"text":"ls"})"}}));
    for (const auto &[kind, id] :
         {std::pair{server, QStringLiteral("S1")}, std::pair{QStringLiteral("snippet"), QStringLiteral("N1")}}) {
        const auto opened = ItemSeal::open(key, QByteArray::fromBase64(lastSeen(kind, id).toString().toLatin1()), kind, id);
        ASSERT_TRUE(opened.has_value()) << kind.toStdString();
        EXPECT_FALSE(opened->earlierFormat) << kind.toStdString();
        // Below every write a device makes: it can win over none the account holds.
        EXPECT_TRUE(opened->version == ItemVersion::resealed()) << kind.toStdString();
    }

    // Once sealed again, a body of the earlier format is the service's word only: refused.
    inject(QJsonArray{item(server, QStringLiteral("S1"), QString::fromLatin1(s1.toBase64()))});
    wait(laptop->pull());
    inject({});
    EXPECT_EQ(laptop->refusedBodies(), 1);
    EXPECT_EQ(laptop->items(server), (QList<SyncItem>{{QStringLiteral("S1"), R"({"name":"alpha"})"}}));
}

// A service that kept a body written before bodies carried versions hands it to devices that
// join later. A device that sees the account has moved on (a versioned body another device wrote,
// the account's record of the move, or the word of the device that paired it) refuses it from its
// first pull on; one shown nothing else seals it again below every write, so the item rolls back
// on no device.
TEST_F(Tampering, AnEarlierBodyTheServiceKeptRollsNoItemBack)
{
    const SyncAccount::Local deskLocal = device(QStringLiteral("Desk"));
    auto desk = wait(SyncAccount::create(proxy.address(), email, password, deskLocal));
    const QString s1 = QStringLiteral("S1");
    const QByteArray kept = putEarlier(desk, deskLocal, server, s1, R"({"name":"alpha"})").first;

    // The desk seals it again, edits it, then writes something else: the account's counters now
    // run past the edit's.
    wait(desk->pull());
    wait(desk->putItem(server, s1, R"({"name":"beta"})"));
    wait(desk->putItem(QStringLiteral("snippet"), QStringLiteral("N1"), R"({"text":"ls"})"));
    // An account's items as one line, to compare and to read in a failure.
    const auto line = [](const QList<SyncItem> &items) {
        std::string out;
        for (const SyncItem &i : items)
            out += i.id.toStdString() + '=' + i.body.toStdString() + ';';
        return out;
    };
    const std::string beta = R"(S1={"name":"beta"};)";

    // What the service hands a device: the kept body in place of the item's own, or that alone.
    const auto keptInstead = [&](QJsonObject &page) {
        QJsonArray items = page.value(QLatin1String("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].toObject().value(QLatin1String("id")).toString() == s1)
                items[i] = item(server, s1, b64(kept));
        page.insert(QLatin1String("items"), items);
    };
    const auto keptAlone = [&](QJsonObject &page) {
        page.insert(QLatin1String("items"), QJsonArray{item(server, s1, b64(kept))});
    };

    struct Case {
        const char *what;
        std::function<void(QJsonObject &)> edit;
        std::function<std::shared_ptr<SyncAccount>()> join;
        bool canTell; // whether the device can know the account has moved on
    };
    const auto signingIn = [&](const QString &name) {
        return [this, name] { return wait(SyncAccount::signIn(proxy.address(), email, password, device(name))); };
    };
    const auto pairing = [&](const QString &name) {
        return [this, &desk, name] {
            auto offer = wait(PairingOffer::create(proxy.address(), device(name)));
            wait(desk->approvePairing(offer->link()));
            return wait(offer->approval());
        };
    };
    // The kept body is refused where the device can tell, and sealed again below every write where
    // it cannot (then the desk sends its edit again, which wins).
    const Case cases[] = {
        {"the kept body among the rest", keptInstead, signingIn(QStringLiteral("Laptop")), true},
        {"the kept body alone, to a device paired by the desk", keptAlone, pairing(QStringLiteral("Tablet")), true},
        {"the kept body alone, to a device signed in", keptAlone, signingIn(QStringLiteral("Spare")), false},
    };
    std::vector<std::shared_ptr<SyncAccount>> late;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        late.push_back(c.join());
        editPages(c.edit);
        wait(late.back()->pull());
        editPages({});
        if (c.canTell) {
            EXPECT_EQ(line(late.back()->items(server)), "");
            EXPECT_EQ(late.back()->refusedBodies(), 1);
        }
        wait(desk->pull());
        EXPECT_EQ(line(desk->items(server)), beta);
    }
    // Once the service hands out what it holds, every device has the edit (the desk sent it again
    // over the one sealed again).
    for (const auto &account : late) {
        wait(account->pull());
        EXPECT_EQ(line(account->items(server)), beta);
    }
}

TEST_F(Tampering, ADeviceNoDeviceVouchedForIsNeitherListedNorAnswered)
{
    auto desk = wait(SyncAccount::create(service.address(), email, password, device(QStringLiteral("Desk"))));
    auto laptop = wait(SyncAccount::signIn(proxy.address(), email, password, device(QStringLiteral("Laptop"))));
    const SyncAccount::Local spareLocal = device(QStringLiteral("Spare"));
    auto spare = wait(SyncAccount::signIn(service.address(), email, password, spareLocal));
    wait(laptop->pull());
    const QStringList everyone = [&] {
        QStringList ids{desk->deviceID(), laptop->deviceID(), spare->deviceID()};
        ids.sort();
        return ids;
    }();
    ASSERT_EQ(deviceIds(laptop->devices()), everyone);

    // A real request from the desk stands beside each made-up one, so what is left out is left
    // out for what it is.
    const QString real = wait(desk->requestKey(QStringLiteral("SHA256:abc")));
    auto forger = SyncSigner::generate();
    const QString forgerKey = b64(forger->publicKey());
    const QString deskId = desk->deviceID();
    const struct {
        const char *what;
        std::function<void(QJsonObject &)> change;
        QStringList listed;
    } cases[] = {
        {"a device only the service lists",
         [&](QJsonObject &page) {
             QJsonArray devices = page.value(QLatin1String("devices")).toArray();
             devices.append(QJsonObject{{QLatin1String("id"), QStringLiteral("made-up")},
                                        {QLatin1String("name"), QStringLiteral("Spare laptop")},
                                        {QLatin1String("platform"), QStringLiteral("linux")},
                                        {QLatin1String("publicKey"), forgerKey},
                                        {QLatin1String("added"), 1}});
             page.insert(QLatin1String("devices"), devices);
             QJsonArray requests = page.value(QLatin1String("keyRequests")).toArray();
             requests.append(keyRequest(QStringLiteral("forged"), QStringLiteral("made-up"), *forger));
             page.insert(QLatin1String("keyRequests"), requests);
         },
         everyone},
        {"a vouched device listed with another key",
         [&](QJsonObject &page) {
             QJsonArray devices = page.value(QLatin1String("devices")).toArray();
             for (qsizetype i = 0; i < devices.size(); ++i)
                 if (devices.at(i).toObject().value(QLatin1String("id")).toString() == spare->deviceID()) {
                     QJsonObject d = devices.at(i).toObject();
                     d.insert(QLatin1String("publicKey"), forgerKey);
                     devices.replace(i, d);
                 }
             page.insert(QLatin1String("devices"), devices);
             QJsonArray requests = page.value(QLatin1String("keyRequests")).toArray();
             requests.append(keyRequest(QStringLiteral("forged"), spare->deviceID(), *forger));
             page.insert(QLatin1String("keyRequests"), requests);
         },
         QStringList{deskId, laptop->deviceID()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        editPages(c.change);
        wait(laptop->pull());
        QStringList listed = c.listed;
        listed.sort();
        EXPECT_EQ(deviceIds(laptop->devices()), listed);
        ASSERT_EQ(laptop->pendingKeyRequests().size(), 1);
        EXPECT_EQ(laptop->pendingKeyRequests().first().id, real);
        // Nothing is sealed to the made-up device, whatever the person answers.
        try {
            wait(laptop->sendKey(QStringLiteral("forged"), QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----")));
            ADD_FAILURE() << "a key went to a device no device vouched for";
        } catch (const CoreError &e) {
            EXPECT_EQ(e.kind(), CoreError::Kind::failed);
        }
    }
    editPages({});

    // A removed device's statement goes with it: listed again by the service, and asking in its
    // own name with its own key, it is not a device of the account any more.
    wait(desk->removeDevice(spare->deviceID(), password));
    wait(laptop->unlock(password));
    const QString spareId = spare->deviceID();
    const QString spareKey = b64(spareLocal.signingPublicKey);
    editPages([&](QJsonObject &page) {
        QJsonArray devices = page.value(QLatin1String("devices")).toArray();
        devices.append(QJsonObject{{QLatin1String("id"), spareId},
                                   {QLatin1String("name"), QStringLiteral("Spare")},
                                   {QLatin1String("platform"), QStringLiteral("linux")},
                                   {QLatin1String("publicKey"), spareKey},
                                   {QLatin1String("added"), 1}});
        page.insert(QLatin1String("devices"), devices);
        page.insert(QLatin1String("keyRequests"), QJsonArray{keyRequest(QStringLiteral("removed"), spareId, *spareLocal.signer)});
    });
    wait(laptop->pull());
    editPages({});
    QStringList remaining{deskId, laptop->deviceID()};
    remaining.sort();
    EXPECT_EQ(deviceIds(laptop->devices()), remaining);
    EXPECT_TRUE(laptop->pendingKeyRequests().isEmpty());
}

TEST_F(Tampering, ANewAccountKeyIsSealedOnlyToTheRecoveryCodeTheDevicesMade)
{
    auto desk = wait(SyncAccount::create(proxy.address(), email, password, device(QStringLiteral("Desk"))));
    auto laptop = wait(SyncAccount::signIn(service.address(), email, password, device(QStringLiteral("Laptop"))));
    wait(desk->putItem(server, QStringLiteral("S1"), R"({"name":"alpha"})"));
    const QString code = wait(desk->makeRecoveryCode(password));
    wait(desk->pull());

    // The service names a recovery key of its own: the removal stops before anything is sent.
    const QString theirs = b64(SyncCrypto::newBoxKeys().publicKey);
    proxy.setRewrite([theirs](const QByteArray &method, const QByteArray &target, const QByteArray &body) {
        if (method != "GET" || target != "/v1/account")
            return body;
        QJsonObject info = QJsonDocument::fromJson(body).object();
        info.insert(QLatin1String("recoveryPublic"), theirs);
        return QJsonDocument(info).toJson(QJsonDocument::Compact);
    });
    try {
        wait(desk->removeDevice(laptop->deviceID(), password));
        ADD_FAILURE() << "the new key was sealed to a recovery key the service named";
    } catch (const CoreError &e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("did not make"))) << e.text().toStdString();
    }
    proxy.setRewrite({});
    wait(laptop->pull());
    EXPECT_EQ(laptop->devices().size(), 2);

    // Told the truth, the removal goes through and the code still opens the new key.
    wait(desk->removeDevice(laptop->deviceID(), password));
    auto recovered = wait(
        SyncAccount::recover(service.address(), email, code, QStringLiteral("new pw"), device(QStringLiteral("Recovered"))));
    wait(recovered->pull());
    EXPECT_EQ(recovered->items(server), (QList<SyncItem>{{QStringLiteral("S1"), R"({"name":"alpha"})"}}));
}

TEST(ItemSeals, APlaintextThatIsNoVersionedBodyDoesNotOpen)
{
    const QByteArray key = SyncCrypto::randomBytes(SyncCrypto::keySize);
    // The body comes back byte for byte, line breaks and all.
    const QByteArray body("{\"a\":\"x\"}\n{\"b\":\"\\n\"}\n");
    const QByteArray sealed = ItemSeal::seal(key, server, QStringLiteral("S1"), body, {3, QStringLiteral("d")});
    const auto opened = ItemSeal::open(key, sealed, server, QStringLiteral("S1"));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->body, body);
    EXPECT_EQ(opened->version, (ItemVersion{3, QStringLiteral("d")}));
    EXPECT_EQ(ItemSeal::open(key, sealed, server, QStringLiteral("S2")), std::nullopt);
    const auto tombstone = ItemSeal::open(
        key, ItemSeal::seal(key, server, QStringLiteral("S1"), std::nullopt, {4, QStringLiteral("d")}), server,
        QStringLiteral("S1"));
    ASSERT_TRUE(tombstone.has_value());
    EXPECT_EQ(tombstone->body, std::nullopt);

    // Sealed with the key but malformed inside: no version can be read, so nothing is applied.
    for (const char *plain : {"{\"f\":2,\"clock\":0,\"device\":\"d\"}\n{}", "{\"f\":2,\"clock\":1.5,\"device\":\"d\"}\n{}",
                              "{\"f\":2,\"clock\":1}\n{}", "{\"f\":3,\"clock\":1,\"device\":\"d\"}\n{}",
                              "{\"f\":2,\"clock\":1,\"device\":\"d\",\"deleted\":true}\n{}",
                              "{\"f\":2,\"clock\":1,\"device\":\"d\"}", "not json\n{}"}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(ItemSeal::open(key, SyncCrypto::seal(key, plain, "vantle-item-2\nserver\nS1"), server, QStringLiteral("S1")),
                  std::nullopt);
    }
}

} // namespace sync_tampering
