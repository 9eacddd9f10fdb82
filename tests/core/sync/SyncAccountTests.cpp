// The account client against vantle-service on loopback: two and more devices of one account,
// pairing, recovery, removal with a new key, key requests, and the pinned TLS certificate.

#include "GuardedTask.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncCrypto.h"
#include "core/sync/SyncKey.h"
#include "core/vault/SecretStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::wait;

namespace {

const QString email = QStringLiteral("me@example.org");
const QString password = QStringLiteral("correct horse battery staple");

struct SyncAccounts : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(service.listening()); }

    SyncAccount::Local device(const QString &name)
    {
        auto signer = SyncSigner::generate();
        return {folder.filePath(name + QString::number(++made)), name, QStringLiteral("linux"), signer->publicKey(), signer};
    }
    std::shared_ptr<SyncAccount> create(const QString &name = QStringLiteral("Desk"))
    {
        return wait(SyncAccount::create(service.address(), email, password, device(name)));
    }
    std::shared_ptr<SyncAccount> signIn(const QString &name, const QString &pw = password)
    {
        return wait(SyncAccount::signIn(service.address(), email, pw, device(name)));
    }
    template <typename Task>
    static CoreError failure(Task &&task)
    {
        try {
            wait(std::forward<Task>(task));
        } catch (const CoreError &e) {
            return e;
        }
        ADD_FAILURE() << "the call did not fail";
        return CoreError::failed({});
    }
    static QStringList ids(const QList<SyncItem> &items)
    {
        QStringList out;
        for (const SyncItem &i : items)
            out << i.id;
        return out;
    }

    ServiceProcess service;
    QTemporaryDir folder;
    int made = 0;
};

} // namespace

TEST_F(SyncAccounts, ItemsReachTheOtherDeviceAndRemovalChangesTheKey)
{
    auto desk = create(QStringLiteral("Desk"));
    wait(desk->putItem(QStringLiteral("server"), QStringLiteral("S1"), R"({"name":"alpha"})"));
    auto laptop = signIn(QStringLiteral("Laptop"));
    auto spare = signIn(QStringLiteral("Spare"));

    wait(laptop->pull());
    ASSERT_EQ(laptop->items(QStringLiteral("server")), (QList<SyncItem>{{QStringLiteral("S1"), R"({"name":"alpha"})"}}));
    ASSERT_EQ(laptop->devices().size(), 3);
    int mine = 0;
    for (const SyncDevice &d : laptop->devices()) {
        mine += d.isThisDevice;
        EXPECT_GT(d.added, 0);
    }
    EXPECT_EQ(mine, 1);

    // A change on the laptop ends the desk's wait.
    testing_support::Pending<bool> waiting(desk->waitForChanges(30));
    wait(laptop->putItem(QStringLiteral("snippet"), QStringLiteral("N1"), R"({"text":"ls"})"));
    EXPECT_TRUE(waiting.result());
    wait(desk->pull());
    EXPECT_EQ(ids(desk->items(QStringLiteral("snippet"))), QStringList{QStringLiteral("N1")});
    wait(laptop->deleteItem(QStringLiteral("server"), QStringLiteral("S1")));
    wait(desk->pull());
    EXPECT_TRUE(desk->items(QStringLiteral("server")).isEmpty());

    // A wrong password removes nothing.
    EXPECT_EQ(failure(desk->removeDevice(laptop->deviceID(), QStringLiteral("wrong"))).kind(),
              CoreError::Kind::authenticationFailed);
    wait(desk->removeDevice(laptop->deviceID(), password));

    const CoreError removed = failure(laptop->pull());
    EXPECT_EQ(removed.kind(), CoreError::Kind::signedOut);
    EXPECT_TRUE(removed.text().contains(QLatin1String("removed")));

    // The spare device needs the master password for the new key, then reads the items again.
    EXPECT_EQ(failure(spare->pull()).kind(), CoreError::Kind::accountKeyChanged);
    EXPECT_EQ(failure(spare->unlock(QStringLiteral("wrong"))).kind(), CoreError::Kind::authenticationFailed);
    wait(spare->unlock(password));
    EXPECT_EQ(ids(spare->items(QStringLiteral("snippet"))), QStringList{QStringLiteral("N1")});
    EXPECT_EQ(spare->items(QStringLiteral("snippet")).value(0).body, QByteArray(R"({"text":"ls"})"));
    EXPECT_EQ(spare->devices().size(), 2);

    // The desk went on with the new key itself.
    wait(desk->putItem(QStringLiteral("snippet"), QStringLiteral("N2"), "{}"));
    wait(spare->pull());
    EXPECT_EQ(ids(spare->items(QStringLiteral("snippet"))), (QStringList{QStringLiteral("N1"), QStringLiteral("N2")}));
}

TEST_F(SyncAccounts, SignInAndRestoreKeepTheAccount)
{
    const SyncAccount::Local deskLocal = device(QStringLiteral("Desk"));
    auto desk = wait(SyncAccount::create(service.address(), email, password, deskLocal));
    EXPECT_EQ(failure(SyncAccount::signIn(service.address(), email, QStringLiteral("nope"), device("X"))).kind(),
              CoreError::Kind::authenticationFailed);
    EXPECT_EQ(failure(SyncAccount::create(service.address(), email, password, device("Y"))).text(),
              QStringLiteral("An account with this email address already exists."));

    wait(desk->putItem(QStringLiteral("password"), QStringLiteral("P1"), R"({"secret":"s3cret"})"));
    wait(desk->pull());
    // The local copy keeps only what the service holds: sealed bodies.
    QFile copy(QDir(deskLocal.dataDir).filePath(QStringLiteral("items.json")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_FALSE(copy.readAll().contains("s3cret"));

    // Reopened from its secrets, the account reads its copy and goes on.
    auto reopened = wait(SyncAccount::restore(desk->secretsJSON(), deskLocal));
    EXPECT_EQ(reopened->email(), email);
    EXPECT_EQ(ids(reopened->items(QStringLiteral("password"))), QStringList{QStringLiteral("P1")});
    wait(reopened->putItem(QStringLiteral("password"), QStringLiteral("P2"), "{}"));
    wait(reopened->pull());
    EXPECT_EQ(ids(reopened->items(QStringLiteral("password"))), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));

    // Another key for the device, and secrets that are no JSON, are refused.
    SyncAccount::Local other = device(QStringLiteral("Desk"));
    other.dataDir = deskLocal.dataDir;
    EXPECT_EQ(failure(SyncAccount::restore(desk->secretsJSON(), other)).kind(), CoreError::Kind::failed);
    EXPECT_EQ(failure(SyncAccount::restore(QStringLiteral("{not json"), deskLocal)).kind(), CoreError::Kind::failed);
}

// Reached over a forward, every client of the service is 127.0.0.1: someone else's wrong passwords
// from there lock that address out of the account, but the owner's device, which signs its
// sign-in with the key the account knows, gets in at once. A new device (a key the account does
// not know) still waits, as does a stranger who signs with a key of their own.
TEST_F(SyncAccounts, OthersFailuresFromTheOwnersAddressNeverLockTheOwnersDeviceOut)
{
    const SyncAccount::Local deskLocal = device(QStringLiteral("Desk"));
    auto desk = wait(SyncAccount::create(service.address(), email, password, deskLocal));
    wait(desk->signOut());
    desk.reset();

    SyncWire stranger(ServiceAddress::parse(service.address()));
    const auto strangersTry = [&](SyncSigner &key, bool withProof) {
        const QString authKey = QString::fromLatin1(SyncCrypto::randomBytes(32).toBase64());
        QJsonObject body{{QLatin1String("email"), email},
                         {QLatin1String("authKey"), authKey},
                         {QLatin1String("device"),
                          QJsonObject{{QLatin1String("name"), QStringLiteral("Stranger")},
                                      {QLatin1String("platform"), QStringLiteral("linux")},
                                      {QLatin1String("publicKey"), QString::fromLatin1(key.publicKey().toBase64())}}}};
        if (withProof) {
            const qint64 at = QDateTime::currentMSecsSinceEpoch();
            body.insert(QLatin1String("proof"),
                        QJsonObject{{QLatin1String("at"), at},
                                    {QLatin1String("signature"),
                                     QString::fromLatin1(key.sign("vantle-signin-v1\n" + email.toUtf8() + '\n' + authKey.toUtf8()
                                                                  + '\n' + QByteArray::number(at))
                                                             .toBase64())}});
        }
        return failure(stranger.post(QStringLiteral("/v1/signin"), body));
    };
    const auto strangersKey = SyncSigner::generate();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(strangersTry(*strangersKey, false).kind(), CoreError::Kind::authenticationFailed) << i;
    EXPECT_TRUE(strangersTry(*strangersKey, true).text().startsWith(QStringLiteral("Too many attempts.")))
        << "a key of the stranger's own";
    const CoreError newDevice = failure(
        SyncAccount::signIn(service.address(), email, password, device(QStringLiteral("Laptop"))));
    EXPECT_TRUE(newDevice.text().startsWith(QStringLiteral("Too many attempts."))) << newDevice.text().toStdString();

    auto back = wait(SyncAccount::signIn(service.address(), email, password, deskLocal));
    wait(back->putItem(QStringLiteral("server"), QStringLiteral("S1"), "{}"));
    wait(back->pull());
    EXPECT_EQ(ids(back->items(QStringLiteral("server"))), QStringList{QStringLiteral("S1")});
}

TEST_F(SyncAccounts, PairingAddsADeviceAfterApproval)
{
    auto desk = create();
    wait(desk->putItem(QStringLiteral("server"), QStringLiteral("S1"), "{}"));
    auto offer = wait(PairingOffer::create(service.address(), device(QStringLiteral("New laptop"))));
    EXPECT_EQ(wait(offer->approval()), nullptr);

    const QString link = QStringLiteral("  ") + offer->link() + QStringLiteral("\n");
    const PairingCheck check = pairingCheck(link);
    EXPECT_EQ(check.checkCode, offer->checkCode());
    EXPECT_EQ(check.checkCode.size(), 6);
    EXPECT_EQ(check.deviceName, QStringLiteral("New laptop"));
    EXPECT_EQ(desk->checkPairing(link), std::nullopt);
    EXPECT_TRUE(desk->checkPairing(QStringLiteral("hello")).has_value());
    EXPECT_THROW(pairingCheck(QStringLiteral("https://example.org")), CoreError);

    wait(desk->approvePairing(link));
    auto joined = wait(offer->approval());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->email(), email);
    wait(joined->pull());
    EXPECT_EQ(ids(joined->items(QStringLiteral("server"))), QStringList{QStringLiteral("S1")});
    EXPECT_EQ(joined->devices().size(), 2);

    // The offer is used up.
    const CoreError again = failure(desk->approvePairing(link));
    EXPECT_TRUE(again.text().contains(QLatin1String("used")) || again.text().contains(QLatin1String("unknown")))
        << again.text().toStdString();
}

TEST_F(SyncAccounts, RecoveryCodeOpensTheAccountOnce)
{
    auto desk = create();
    wait(desk->putItem(QStringLiteral("server"), QStringLiteral("S1"), "{}"));
    const QString code = wait(desk->makeRecoveryCode(password));
    EXPECT_EQ(code.size(), 39);

    const CoreError wrong = failure(
        SyncAccount::recover(service.address(), email, QStringLiteral("ABCD"), QStringLiteral("new pw"), device("R")));
    EXPECT_TRUE(wrong.text().contains(QLatin1String("Wrong email or recovery code")));
    const QString typed = code.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    auto recovered = wait(SyncAccount::recover(service.address(), email, typed, QStringLiteral("new pw"), device("R")));
    wait(recovered->pull());
    EXPECT_EQ(ids(recovered->items(QStringLiteral("server"))), QStringList{QStringLiteral("S1")});
    EXPECT_TRUE(failure(SyncAccount::recover(service.address(), email, code, QStringLiteral("x"), device("R2")))
                    .text()
                    .contains(QLatin1String("used")));

    EXPECT_EQ(failure(SyncAccount::signIn(service.address(), email, password, device("Old"))).kind(),
              CoreError::Kind::authenticationFailed);
    auto later = signIn(QStringLiteral("Later"), QStringLiteral("new pw"));
    wait(later->pull());
    EXPECT_EQ(ids(later->items(QStringLiteral("server"))), QStringList{QStringLiteral("S1")});

    // The desk keeps its key (nothing rotated) and the password changes again from there.
    wait(desk->changePassword(QStringLiteral("new pw"), QStringLiteral("third")));
    signIn(QStringLiteral("Third"), QStringLiteral("third"));
}

TEST_F(SyncAccounts, AKeyTravelsOnlyToTheAskingDevice)
{
    auto desk = create();
    auto laptop = signIn(QStringLiteral("Laptop"));
    const QString asked = wait(laptop->requestKey(QStringLiteral("SHA256:abc")));
    wait(laptop->pull());
    EXPECT_TRUE(laptop->pendingKeyRequests().isEmpty()) << "a device does not see its own requests";
    EXPECT_EQ(wait(laptop->announceKeyRequest(asked, {desk->deviceID(), laptop->deviceID(), QStringLiteral("x")})), 1);
    EXPECT_EQ(wait(laptop->receivedKey(asked)), std::nullopt);

    wait(desk->pull());
    ASSERT_EQ(desk->pendingKeyRequests().size(), 1);
    const KeyRequest request = desk->pendingKeyRequests().first();
    EXPECT_EQ(request.keyFingerprint, QStringLiteral("SHA256:abc"));
    EXPECT_EQ(request.deviceName, QStringLiteral("Laptop"));
    wait(desk->sendKey(asked, QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----")));
    EXPECT_EQ(wait(laptop->receivedKey(asked)), QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"));

    const QString declined = wait(laptop->requestKey(QStringLiteral("SHA256:def")));
    wait(desk->pull());
    wait(desk->declineKeyRequest(declined));
    EXPECT_EQ(failure(laptop->receivedKey(declined)).kind(), CoreError::Kind::failed);
    wait(desk->pull());
    EXPECT_TRUE(desk->pendingKeyRequests().isEmpty());
}

TEST_F(SyncAccounts, DeletingTheAccountSignsTheOthersOut)
{
    auto desk = create();
    auto laptop = signIn(QStringLiteral("Laptop"));
    EXPECT_TRUE(wait(desk->emailConfirmed()));
    EXPECT_TRUE(wait(desk->resendConfirmation()));
    EXPECT_EQ(failure(desk->deleteAccount(QStringLiteral("wrong"))).kind(), CoreError::Kind::authenticationFailed);
    wait(desk->deleteAccount(password));
    const CoreError out = failure(laptop->pull());
    EXPECT_EQ(out.kind(), CoreError::Kind::signedOut);
    EXPECT_TRUE(out.text().contains(QLatin1String("deleted")));
}

TEST(SyncService, TlsIsCheckedAgainstThePin)
{
    ServiceProcess tls({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(tls.listening());
    QTemporaryDir folder;
    auto signer = SyncSigner::generate();
    const SyncAccount::Local local{folder.path(), QStringLiteral("Desk"), QStringLiteral("linux"), signer->publicKey(), signer};
    auto account = wait(SyncAccount::create(tls.address(), email, password, local));
    wait(account->pull());

    QString wrongPin = tls.address();
    wrongPin.replace(wrongPin.size() - 4, 4,
                     wrongPin.endsWith(QLatin1String("0000")) ? QStringLiteral("1111") : QStringLiteral("0000"));
    try {
        wait(SyncAccount::signIn(wrongPin, email, password, local));
        ADD_FAILURE() << "a wrong pin was accepted";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::connectionFailed);
    }
    // Without a pin, the self-signed certificate is not trusted.
    QString unpinned = tls.address();
    unpinned.truncate(unpinned.indexOf(QLatin1Char('#')));
    EXPECT_THROW(wait(SyncAccount::signIn(unpinned, email, password, local)), CoreError);
}

TEST(SyncKeys, TheDeviceKeyStaysInTheKeyring)
{
    MemorySecretStore store;
    ScopedSecretStore installed(store);
    const auto first = SyncKey::loadOrCreate();
    const auto again = SyncKey::loadOrCreate();
    EXPECT_EQ(first.publicKey, again.publicKey);
    EXPECT_EQ(first.signer->sign("x"), again.signer->sign("x"));
    store.setUnavailable(true);
    EXPECT_THROW(SyncKey::loadOrCreate(), VaultError);
}
