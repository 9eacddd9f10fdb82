// The logins handed to the helper and the signatures made for it: one entry per server, only
// secrets that exist; signatures only for a public-key login to a hop of the current work with
// that hop's key, each request answered once in the report's order whether the notice or the
// poll finds it.

#include "TunnelFixture.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshWire.h"

namespace tunnel_test {
namespace {

using Login = TunnelPlan::Login;

// What an SSH client signs to log in with a public key.
QByteArray loginRequest(const QString &user, const QByteArray &blob, const QByteArray &service = "ssh-connection")
{
    QByteArray out;
    ssh_wire::putString(out, QByteArray(32, 's'));
    out.append(char(50));
    ssh_wire::putString(out, user.toUtf8());
    ssh_wire::putString(out, service);
    ssh_wire::putString(out, "publickey");
    out.append(char(1));
    ssh_wire::Reader reader(blob);
    ssh_wire::putString(out, reader.string().value_or(QByteArray()));
    ssh_wire::putString(out, blob);
    return out;
}

TEST(TunnelSigning, HandsOneLoginPerServerAndOnlySecretsThatExist)
{
    const QUuid jump = QUuid::createUuid(), a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const Login key{Login::Kind::savedKey, QStringLiteral("SHA256:soft"), {}};
    const Login enclave{Login::Kind::savedKey, QStringLiteral("SHA256:enclave"), {}};
    TunnelWork work;
    // Two served forwards through the same jump server: its entry comes from the first one.
    work.served = {
        TunnelWork::Served{a, QStringLiteral("a"), {hopTo(jump, QStringLiteral("j"), key), hopTo(a, QStringLiteral("a"))}, {}},
        TunnelWork::Served{
            b, QStringLiteral("b"), {hopTo(jump, QStringLiteral("j"), enclave), hopTo(b, QStringLiteral("b"), enclave)}, {}},
        TunnelWork::Served{c, QStringLiteral("c"), {hopTo(c, QStringLiteral("c"), {Login::Kind::password, {}, {}})}, {}}};
    TunnelSecrets secrets;
    secrets.softwareKey = [](const QString &fp) -> std::optional<QString> {
        if (fp == u"SHA256:soft")
            return QStringLiteral("PRIVATE");
        if (fp == u"SHA256:broken")
            throw UserError(QStringLiteral("locked"));
        return std::nullopt;
    };
    secrets.password = [&](const QUuid &server) -> std::optional<QString> {
        if (server == c)
            return QStringLiteral("pw");
        if (server == b)
            return QString(); // an empty saved SSH password counts as none
        throw UserError(QStringLiteral("locked"));
    };
    const auto handed = TunnelSigning::handedLogins(work, secrets);
    // a: this device's key and no password; b: a key kept by the app and an empty password.
    EXPECT_FALSE(handed.contains(a));
    EXPECT_FALSE(handed.contains(b));
    EXPECT_EQ(handed.size(), 2);
    EXPECT_EQ(handed.value(jump), (HandedLogin{QStringLiteral("PRIVATE"), {}}));
    EXPECT_EQ(handed.value(c), (HandedLogin{{}, QStringLiteral("pw")}));
}

TEST(TunnelSigning, SignsOnlyAPublicKeyLoginToAHopOfTheWork)
{
    const auto device = SecureEnclaveSigner::generate();
    const auto other = SecureEnclaveSigner::generate();
    const QUuid a = QUuid::createUuid();
    const TunnelWork work{TunnelPlan{TunnelPlan::Mode::everything,
                                     {hopTo(a, QStringLiteral("a"), Login{Login::Kind::deviceKey, {}, device->publicKeyLine()})}},
                          {}};
    TunnelSecrets secrets;
    secrets.deviceSigner = [&] { return std::shared_ptr<HardwareSigner>(device); };
    secrets.keySigner = [](const QString &) { return std::shared_ptr<HardwareSigner>(); };
    const QString notOurs = QStringLiteral("Vantle signs only logins to the tunnel's own servers.");
    struct Case {
        const char *what;
        TunnelSignRequest request;
        std::optional<QString> error;
    };
    const QUuid id = QUuid::createUuid();
    const Case cases[] = {
        {"this device's key, as the hop's user",
         {id, std::nullopt, loginRequest(QStringLiteral("me"), device->publicKeyBlob())},
         std::nullopt},
        {"another user", {id, std::nullopt, loginRequest(QStringLiteral("root"), device->publicKeyBlob())}, notOurs},
        {"a key no hop uses", {id, std::nullopt, loginRequest(QStringLiteral("me"), other->publicKeyBlob())}, notOurs},
        {"another service",
         {id, std::nullopt, loginRequest(QStringLiteral("me"), device->publicKeyBlob(), "ssh-userauth")},
         QStringLiteral("Vantle signs only the tunnel's own SSH logins.")},
        {"bytes that are no login",
         {id, std::nullopt, QByteArray("sign me")},
         QStringLiteral("Vantle signs only the tunnel's own SSH logins.")},
        {"a saved key no hop uses",
         {id, QStringLiteral("SHA256:x"), loginRequest(QStringLiteral("me"), device->publicKeyBlob())},
         notOurs},
    };
    for (const Case &c : cases) {
        const TunnelSignature answer = testing_support::wait(TunnelSigning::signTunnelRequest(c.request, work, secrets));
        EXPECT_EQ(answer.id, id) << c.what;
        EXPECT_EQ(answer.error, c.error) << c.what;
        EXPECT_EQ(answer.signature.has_value(), !c.error) << c.what;
        if (answer.signature) {
            // An SSH signature of the hop's algorithm.
            ssh_wire::Reader reader(*answer.signature);
            EXPECT_EQ(reader.string(), QByteArray("ecdsa-sha2-nistp256"));
            EXPECT_TRUE(reader.string().has_value());
            EXPECT_TRUE(reader.atEnd());
        }
    }

    // A hop without a pinned host key gets no signature.
    TunnelWork unpinned = work;
    unpinned.plan->hops[0].hostKey.clear();
    EXPECT_EQ(testing_support::wait(TunnelSigning::signTunnelRequest(cases[0].request, unpinned, secrets)).error, notOurs);

    // A device whose key was never made answers with the missing key.
    secrets.deviceSigner = [] { return std::shared_ptr<HardwareSigner>(); };
    const auto missing = testing_support::wait(TunnelSigning::signTunnelRequest(cases[0].request, work, secrets));
    EXPECT_EQ(missing.error, QStringLiteral("This computer doesn't have the key that server logs in with."));
}

class TunnelSignAnswersTest : public TunnelFixture {};

TEST_F(TunnelSignAnswersTest, AnswersEachPendingRequestOnceInTheReportsOrder)
{
    const auto device = SecureEnclaveSigner::generate();
    const auto elsewhere = SecureEnclaveSigner::generate();
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    TunnelWork work{TunnelPlan{TunnelPlan::Mode::everything,
                               {hopTo(a, QStringLiteral("a"), Login{Login::Kind::deviceKey, {}, device->publicKeyLine()})}},
                    {}};
    work.served = {
        TunnelWork::Served{b,
                           QStringLiteral("b"),
                           {hopTo(b, QStringLiteral("b"),
                                  Login{Login::Kind::savedKey, QStringLiteral("SHA256:elsewhere"), elsewhere->publicKeyLine()})},
                           {}}};
    TunnelSecrets secrets;
    secrets.deviceSigner = [&] { return std::shared_ptr<HardwareSigner>(device); };
    secrets.keySigner = [](const QString &) { return std::shared_ptr<HardwareSigner>(); };
    controller->setSecrets(secrets);

    // A notice before any configuration is taken up sends nothing.
    system.fake.noticeSign();
    settle();
    EXPECT_TRUE(system.fake.sent.isEmpty());

    run(controller->apply(work));
    // A saved key of another device: answered with the missing key, and the next one still goes.
    const TunnelSignRequest held{QUuid::createUuid(), QStringLiteral("SHA256:elsewhere"),
                                 loginRequest(QStringLiteral("me"), elsewhere->publicKeyBlob())};
    const TunnelSignRequest mine{QUuid::createUuid(), std::nullopt, loginRequest(QStringLiteral("me"), device->publicKeyBlob())};
    QList<TunnelSignRequest> pending{held, mine};
    system.fake.answer = [&](const TunnelMessage &m) {
        if (const auto *s = std::get_if<TunnelMessage::Signature>(&m.kind))
            pending.removeIf([&](const TunnelSignRequest &r) { return r.id == s->signature.id; });
        TunnelReport report;
        report.running = true;
        if (!pending.isEmpty())
            report.signRequests = pending;
        return std::optional(report);
    };
    // The notice's pass and the poll's pass both find the requests; the replies are held so that
    // both passes list them before anything is answered.
    system.fake.hold = true;
    status(TunnelConnection::connected);
    system.fake.noticeSign();
    settle();
    system.fake.hold = false;
    for (int i = 0; i < 10 && !system.fake.holds.isEmpty(); ++i) {
        for (const auto &h : std::exchange(system.fake.holds, {}))
            h.fulfil();
        settle();
    }
    QList<TunnelSignature> answers;
    for (const auto &m : system.fake.sent)
        if (const auto *s = std::get_if<TunnelMessage::Signature>(&m.kind))
            answers << s->signature;
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].id, held.id);
    EXPECT_EQ(answers[0].error, QStringLiteral("This computer doesn't have the key that server logs in with."));
    EXPECT_EQ(answers[1].id, mine.id);
    EXPECT_TRUE(answers[1].signature.has_value());
    EXPECT_TRUE(pending.isEmpty());
}

} // namespace
} // namespace tunnel_test
