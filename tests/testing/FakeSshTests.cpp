/*
 * Runs the SSH login code against an in-memory server set up by each test. The fixture makes four
 * client keys and a host key. A test describes a server with addServer, then calls the ordinary
 * login functions, which take no reference to the fake and reach it through the scoped connector.
 * The server has to be added before the first call to its host and port. Results come back
 * asynchronously, so each call is wrapped in wait.
 */
#include "TestSupport.h"

#include "testing/FakeSsh.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshLogins.h"

#include <gtest/gtest.h>

using testing_support::wait;

namespace {
class FakeSshTest : public ::testing::Test {
protected:
    FakeSshTest()
    {
        for (int i = 0; i < 4; ++i)
            keys.append(generateSshKey(QStringLiteral("ed25519"), QStringLiteral("k%1").arg(i)));
        // Only the public line is kept: the tests compare and pin the host key but never sign with
        // it.
        hostKey = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine;
    }
    FakeSshConnector fake;
    // Declared after fake, so it is destroyed first and never outlives the connector it refers to.
    ScopedSshConnector scoped{fake};
    QList<SshKey> keys;
    QString hostKey;
};
} // namespace

TEST_F(FakeSshTest, LoginReportSaysWhatBecameOfEachKey)
{
    fake.addServer("box", 22, {.hostKey = hostKey, .acceptedKeys = {keys[2].publicLine}, .password = QStringLiteral("pw")});
    const QList<LoginKey> offered = {
        {keys[0].publicLine, keys[0].privateOpenssh},
        {keys[1].publicLine, std::nullopt}, // no private text and no signer: unusable
        {keys[2].publicLine, keys[2].privateOpenssh},
        {keys[3].publicLine, keys[3].privateOpenssh},
    };
    auto report = wait(sshLogIn("box", 22, hostKey, "me", offered, nullptr, QStringLiteral("pw")));
    ASSERT_TRUE(report.session);
    // The report names keys by their index in offered. Key 0 is refused, key 1 can't be used and
    // key 2 gets in, which ends the login before key 3 is tried.
    EXPECT_EQ(report.used, 2u);
    EXPECT_EQ(report.refused, QList<quint32>{0});
    EXPECT_EQ(report.unusable, QList<quint32>{1});
    EXPECT_EQ(report.untried, QList<quint32>{3});

    // Nothing accepted: every key refused, the password too.
    report = wait(sshLogIn("box", 22, hostKey, "me", {offered[0], offered[3]}, nullptr, QStringLiteral("wrong")));
    EXPECT_FALSE(report.session);
    // Indices count within the list passed to this call, so offered[3] is reported as 1.
    EXPECT_EQ(report.refused, (QList<quint32>{0, 1}));
    EXPECT_TRUE(report.passwordRefused);

    // Only the password: used is the count of the empty key list.
    report = wait(sshLogIn("box", 22, hostKey, "me", {}, nullptr, QStringLiteral("pw")));
    EXPECT_TRUE(report.session);
    EXPECT_EQ(report.used, 0u);
}

TEST_F(FakeSshTest, PinnedHostKeyIsCheckedBeforeAnythingIsOffered)
{
    fake.addServer("box", 22, {.hostKey = hostKey, .acceptedKeys = {keys[0].publicLine}});
    const QString other = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine;
    try {
        wait(SshSession::connectWithPrivateKey("box", 22, other, "me", keys[0].privateOpenssh));
        ADD_FAILURE() << "logged in despite a different host key";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::hostKeyChanged);
        EXPECT_EQ(e.expected(), other);
    }
    // The mismatch has to end the connection before the private key is presented, so no attempt
    // may be recorded.
    EXPECT_TRUE(fake.attempts.isEmpty());
    const auto identity = wait(fetchHostKey("box", 22));
    EXPECT_EQ(identity.fingerprint, sshKeyFingerprint(hostKey));
    EXPECT_EQ(identity.keyType, QStringLiteral("ssh-ed25519"));
}

TEST_F(FakeSshTest, LoginOptionsAndScriptedSessions)
{
    auto device = SecureEnclaveSigner::generate();
    fake.addServer("box", 22,
                   {.hostKey = hostKey,
                    .acceptedKeys = {keys[1].publicLine, device->publicKeyLine()},
                    .methods = {QStringLiteral("publickey")},
                    .prepare = [](FakeSshSession &s) { s.daemonPath = QStringLiteral("/home/me/.vantled/vantled.sock"); }});
    const auto options = wait(loginOptions("box", 22, hostKey, "me", {keys[0].publicLine, keys[1].publicLine}));
    // keys[0] is missing because the server doesn't accept it, and the device's key because it
    // wasn't asked about. Password is false since methods lists publickey alone.
    EXPECT_EQ(options.accepted, QStringList{keys[1].publicLine});
    EXPECT_FALSE(options.password);

    // The server was given publicKeyLine() and the login passes publicKeyLine("desk").
    auto session = wait(SshSession::connectWithHardwareKey("box", 22, hostKey, "me", device->publicKeyLine("desk"), device));
    EXPECT_EQ(wait(session->findDaemon()), QStringLiteral("/home/me/.vantled/vantled.sock"));
    EXPECT_EQ(wait(session->addAuthorizedKey(keys[2].publicLine)).status, QStringLiteral("added"));
    // The same line is already there; the same key under another comment takes the new comment.
    EXPECT_EQ(wait(session->addAuthorizedKey(keys[2].publicLine)).status, QStringLiteral("already_present"));
    EXPECT_EQ(wait(session->addAuthorizedKey(sshPublicKeyWithName(keys[2].publicLine, "renamed"))).status,
              QStringLiteral("replaced"));
}
