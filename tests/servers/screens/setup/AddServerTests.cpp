// The add-server wizard over the real app model, with servers scripted by FakeSshConnector: the
// rules of its fields, each way through its steps, what it stores and when, the runner's wording
// of failures, Cancel in the middle of a login, and the help for a machine without SSH.

#include "tests/app/model/AppModelFixture.h"
#include "testing/FakeSsh.h"

#include "core/Async.h"
#include "core/auth/LocalAuthentication.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshLogins.h"
#include "servers/screens/setup/AddServerModel.h"
#include "servers/screens/setup/AddServerRules.h"
#include "servers/screens/setup/RemoteLoginGuideModel.h"

#include <QSignalSpy>
#include <QSysInfo>

namespace setup_test {
namespace {

using app_model_test::AppModelTest;
using testing_support::eventually;
using testing_support::wait;
using Step = AddServerModel::Step;

// Holds every password login until the test lets it through.
class GatedConnector : public SshConnector {
public:
    // Keeps a reference, not a copy, so the wrapped connector has to outlive this one. In the
    // fixture below `ssh` is declared before `gated` and is therefore destroyed after it.
    explicit GatedConnector(SshConnector &inner) : m_inner(inner) {}
    // Empty means password logins pass straight through. connectWithPassword looks at it once,
    // when a login begins, so a test has to set it before the login it wants to hold.
    std::optional<Promise<void>> gate;
    // Goes up just before a login starts to wait and never comes down. A test that waits for 1
    // knows the login is in flight and has not yet reached the inner connector.
    int held = 0;

    // The one call here that is a coroutine itself. Its arguments are taken by value, so they live
    // in the coroutine's frame and are still valid when the gate opens and they go on to the inner
    // connector.
    QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString host, quint16 port, QString pin, QString user,
                                                                 QString password, std::shared_ptr<SshSession> via) override
    {
        if (gate) {
            ++held;
            // Awaits a copy, so the promise in `gate` stays in place for the test to fulfil.
            // Fulfilling that one wakes the login waiting on the copy.
            Promise<void> waitFor = *gate;
            co_await std::move(waitFor);
        }
        co_return co_await m_inner.connectWithPassword(host, port, pin, user, password, via);
    }
    // Not held: the inner connector's task is handed back as it is, so key logins go on even while
    // a gate is set.
    QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString host, quint16 port, QString pin, QString user,
                                                                   QString text, std::shared_ptr<SshSession> via) override
    {
        return m_inner.connectWithPrivateKey(host, port, pin, user, text, via);
    }
    QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString host, quint16 port, QString pin, QString user,
                                                                    QString line, std::shared_ptr<HardwareSigner> signer,
                                                                    std::shared_ptr<SshSession> via) override
    {
        return m_inner.connectWithHardwareKey(host, port, pin, user, line, signer, via);
    }
    // A password can travel through this call too, but the gate does not hold it. Just
    // connectWithPassword counts towards `held`.
    QCoro::Task<LoginReport> logIn(QString host, quint16 port, QString pin, QString user, QList<LoginKey> keys,
                                   std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                   std::shared_ptr<SshSession> via, bool compress) override
    {
        return m_inner.logIn(host, port, pin, user, keys, signer, password, via, compress);
    }
    // Passes freely, so the login step's check can finish while password logins are held.
    QCoro::Task<LoginOptions> loginOptions(QString host, quint16 port, QString pin, QString user, QStringList keys,
                                           std::shared_ptr<SshSession> via) override
    {
        return m_inner.loginOptions(host, port, pin, user, keys, via);
    }
    QCoro::Task<HostIdentity> fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via) override
    {
        return m_inner.fetchHostKey(host, port, via);
    }

private:
    SshConnector &m_inner;
};

// Drives the wizard through its public buttons and fields against scripted servers. `wizard` is
// empty until begin() has run, so begin() comes before any step. toLogin() then walks to the login
// step, and runConfirm() presses the main button and waits for the run to end.
class AddServerTest : public AppModelTest {
protected:
    // The order of these three members matters: each is built from the one before it and destroyed
    // ahead of it. Logins go through `gated` to `ssh`, whose `attempts` and `sessions` the tests
    // read afterwards.
    FakeSshConnector ssh;
    GatedConnector gated{ssh};
    ScopedSshConnector scopedSsh{gated};
    const QString host = QStringLiteral("box.example.com");
    // The first two words of the public line are the key type and the key itself, so sections 0 to
    // 1 leave out a trailing comment. The result has the form in which a record stores its host
    // key.
    const QString hostKey = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine.section(QLatin1Char(' '), 0, 1);
    std::unique_ptr<AddServerModel> wizard;
    QString deviceLine;

    // The app model with its own logins, and a server at `host` that takes this device's key
    // (unless `acceptsDevice` is false) and the password "pw".
    FakeSshConnector::Server &begin(bool acceptsDevice = true)
    {
        // Replaces the app model, so keys and settings a test needs have to be put in after
        // begin(). Tests that call begin() in a loop read the newest record with last().
        app = std::make_unique<AppModel>(stores());
        // Without a usable keyring there is no device key, and the line stays empty. The keyring
        // test therefore passes false, so that no empty line lands among the accepted keys.
        deviceLine = app->sshKeys().deviceKey() ? app->sshKeys().deviceKey()->publicLine : QString();
        FakeSshConnector::Server scripted;
        scripted.hostKey = hostKey;
        scripted.user = QStringLiteral("deploy");
        scripted.password = QStringLiteral("pw");
        // The scripted list decides which keys log in, and installing a key does not extend it. A
        // test in which the device key has to work after its installation needs it in the list
        // beforehand; leaving it out makes the login after the installation fail.
        if (acceptsDevice)
            scripted.acceptedKeys << deviceLine;
        // The reference is to the connector's own entry, so a test can still change methods,
        // greeting or accepted keys after begin(), as long as it does so before the wizard asks.
        // Port 22 is the wizard's default, so tests need not type one.
        auto &added = ssh.addServer(host, 22, scripted);
        wizard = std::make_unique<AddServerModel>(*app, QStringLiteral("Clients"));
        return added;
    }
    // Through the details and the identity to the login step, with the check's result in.
    void toLogin()
    {
        // The spaces and the tab are there on purpose: the scripted server is known by the bare
        // address, so this step succeeds only if the wizard trims what was typed before it
        // connects.
        wizard->details().setHost(QStringLiteral("  ") + host + QStringLiteral("\t"));
        wizard->details().setUser(QStringLiteral("deploy"));
        wizard->confirm();
        // The first confirm fetches the host's identity, which takes a run, so the step is looked
        // at after the run has ended.
        ASSERT_TRUE(eventually([&] { return !wizard->working(); }));
        ASSERT_EQ(wizard->step(), Step::identity) << wizard->problemText().toStdString();
        // The second confirm accepts the identity. The login step has to show at once, with the
        // check still going, which is why the step is asserted before the wait and not after it.
        wizard->confirm();
        ASSERT_EQ(wizard->step(), Step::login);
        // Waits for the check to end, not for it to succeed. Tests that depend on the outcome
        // assert `done` themselves.
        ASSERT_TRUE(eventually([&] { return wizard->login().loginState().state != LoginCheckState::Case::checking; }));
    }
    // Relies on confirm() having set working() by the time it returns; otherwise the wait would be
    // over at once. It tells nothing about success, so callers look at the step or the problem
    // afterwards.
    void runConfirm()
    {
        wizard->confirm();
        ASSERT_TRUE(eventually([&] { return !wizard->working(); }));
    }
    QList<Server> stored() const { return app->store().servers(); }
    // Makes a new key pair and imports its private half, so the login check can really use it. The
    // key goes into the present app, so call this after begin(). Two calls with the same name
    // still give different keys.
    ManagedKey heldKey(const QString &name)
    {
        return app->sshKeys().importKey(generateSshKey(QStringLiteral("ed25519"), name).privateOpenssh, QString(), name);
    }
};

TEST(AddServerRules, TypedFields)
{
    using namespace AddServerRules;
    // `parsed` is what the text says, with nullopt for text that is no port. `connecting` is the
    // port used in the end, which falls back to 22 both for nullopt and for 0.
    struct PortCase {
        QString text;
        std::optional<quint16> parsed;
        quint16 connecting;
    };
    // The edges: 65535 is the largest value a quint16 holds, so 65536 is no port at all, while "0"
    // parses as 0 and yet connects to 22. A leading plus is accepted. Spaces are not trimmed here,
    // so " 22" gives nullopt, and 22 comes from the fallback.
    const PortCase ports[] = {
        {"22", 22, 22},
        {"+22", 22, 22},
        {"2222", 2222, 2222},
        {"65535", 65535, 65535},
        {"0", 0, 22},
        {"-0", 0, 22},
        {"65536", std::nullopt, 22},
        {" 22", std::nullopt, 22},
        {"22 ", std::nullopt, 22},
        {"", std::nullopt, 22},
        {"ssh", std::nullopt, 22},
        {"-5", std::nullopt, 22},
        {"+", std::nullopt, 22},
        {"99999999999", std::nullopt, 22},
    };
    for (const PortCase &c : ports) {
        // The typed text goes into the failure message, since the line number is the same for
        // every row of the table.
        EXPECT_EQ(parsePort(c.text), c.parsed) << c.text.toStdString();
        EXPECT_EQ(portForConnecting(c.text), c.connecting) << c.text.toStdString();
    }
    // Port 0 is refused; the address and user only need something besides spaces and tabs.
    EXPECT_TRUE(canContinue("web", "22", " deploy "));
    EXPECT_TRUE(canContinue("web", "+22", "deploy"));
    // "0" does parse, so a check for a parsed port alone would let it through; canContinue has to
    // refuse it separately.
    EXPECT_FALSE(canContinue("web", "0", "deploy"));
    // Fails although connecting would fall back to 22: the fallback does not make a mistyped port
    // acceptable.
    EXPECT_FALSE(canContinue("web", "22 ", "deploy"));
    EXPECT_FALSE(canContinue(" \t", "22", "deploy"));
    EXPECT_FALSE(canContinue("web", "22", "\t"));
    // A line break is no address or user, alone or within one.
    for (const QString &broken : {QStringLiteral("\n"), QStringLiteral(" \r\n "), QStringLiteral("web\n"),
                                  QStringLiteral("we\u2028b"), QStringLiteral("w\x7f")}) {
        // The list goes beyond \n and \r: U+2028 is Unicode's line separator and \x7f the delete
        // control character. "web\n" shows that a break at the end is refused too and not trimmed
        // away like a space.
        EXPECT_FALSE(canContinue(broken, "22", "deploy")) << broken.toStdString();
        EXPECT_FALSE(canContinue("web", "22", broken)) << broken.toStdString();
    }

    // Trimming covers Unicode spaces as well as the ASCII space and tab: U+00A0 is the no-break
    // space and U+3000 the ideographic one, both easily pasted along with an address.
    EXPECT_EQ(trimSpaces(QStringLiteral("\t web \u00a0\u3000")), QStringLiteral("web"));
    EXPECT_EQ(trimSpaces(QStringLiteral("\nweb\n")), QStringLiteral("\nweb\n")) << "line breaks stay";
    // An empty name falls back to the trimmed address. A name of two spaces is not empty, so the
    // next line expects it back unchanged.
    EXPECT_EQ(serverName(QString(), QStringLiteral(" web ")), QStringLiteral("web"));
    EXPECT_EQ(serverName(QStringLiteral("  "), QStringLiteral("web")), QStringLiteral("  "));
}

TEST(AddServerRules, IdentityAndProgressTexts)
{
    using namespace AddServerRules;
    // The rows fix the precedence. A type that has both "ecdsa" and "ed25519" in it gets the
    // ed25519 file, so that test has to come first. Whatever matches neither gets the RSA file,
    // including the empty type and "ED25519", because case counts.
    const std::pair<QString, QString> files[] = {
        {"ssh-ed25519", "/etc/ssh/ssh_host_ed25519_key.pub"},
        {"ecdsa-sha2-nistp256", "/etc/ssh/ssh_host_ecdsa_key.pub"},
        {"ecdsa-ed25519", "/etc/ssh/ssh_host_ed25519_key.pub"},
        {"rsa-sha2-512", "/etc/ssh/ssh_host_rsa_key.pub"},
        {"", "/etc/ssh/ssh_host_rsa_key.pub"},
        {"ED25519", "/etc/ssh/ssh_host_rsa_key.pub"},
    };
    for (const auto &[type, file] : files)
        EXPECT_EQ(hostKeyFile(type), file) << type.toStdString();
    EXPECT_EQ(checkCommand("ssh-ed25519"), QStringLiteral("ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub"));

    // With an odd length the first half takes the extra character: 7 splits into 4 and 3, and 1
    // into 1 and 0, which leaves an empty second half. There are two entries even then.
    EXPECT_EQ(fingerprintHalves("abcdefg"), (QStringList{"abcd", "efg"}));
    EXPECT_EQ(fingerprintHalves("abcdef"), (QStringList{"abc", "def"}));
    EXPECT_EQ(fingerprintHalves("a"), (QStringList{"a", ""}));

    // The last field is the backup's path. With nullopt the line ends after the file name, and
    // with a path the part in brackets is added.
    EXPECT_EQ(keyChangeLine("Laptop", AuthorizedKeyChange{"already_present", ".ssh/authorized_keys", std::nullopt}),
              QStringLiteral("Laptop was already in .ssh/authorized_keys"));
    EXPECT_EQ(keyChangeLine("Laptop", AuthorizedKeyChange{"added", ".ssh/authorized_keys", std::nullopt}),
              QStringLiteral("Added Laptop to .ssh/authorized_keys"));
    EXPECT_EQ(keyChangeLine("Laptop", AuthorizedKeyChange{"added", ".ssh/authorized_keys", ".ssh/authorized_keys.bak"}),
              QStringLiteral("Added Laptop to .ssh/authorized_keys (backup: .ssh/authorized_keys.bak)"));
}

// Needs no connection: makeServer() builds the record from the fields and an identity handed to
// it, so typed values can be compared directly with stored ones.
TEST_F(AddServerTest, TheDetailsBecomeTheNewRecord)
{
    begin();
    EXPECT_EQ(wizard->details().group(), QStringLiteral("Clients"));
    EXPECT_EQ(wizard->details().port(), QStringLiteral("22"));
    EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("Continue"));
    // The port is already filled in, but address and user are still empty, and both are required.
    EXPECT_FALSE(wizard->confirmEnabled());
    wizard->details().setHost(QStringLiteral(" web.example.com "));
    wizard->details().setUser(QStringLiteral(" deploy "));
    // A group of nothing but spaces is stored as no group, whereas the name of two spaces further
    // down is kept as typed.
    wizard->details().setGroup(QStringLiteral("   "));
    wizard->details().setPort(QStringLiteral("+2222"));
    EXPECT_TRUE(wizard->confirmEnabled());

    // The fingerprint is made up and does not belong to `hostKey`. Finding it unchanged in the
    // record shows that it is copied from the identity and not worked out again.
    const HostIdentity identity{hostKey, QStringLiteral("SHA256:abc"), QStringLiteral("ssh-ed25519")};
    Server record = wizard->details().makeServer(identity);
    EXPECT_EQ(record.name, QStringLiteral("web.example.com"));
    EXPECT_EQ(record.host, QStringLiteral("web.example.com"));
    EXPECT_EQ(record.user, QStringLiteral(" deploy ")) << "the user is stored as typed";
    EXPECT_EQ(record.port, 2222);
    EXPECT_EQ(record.group, QString());
    EXPECT_EQ(record.hostKey, hostKey);
    EXPECT_EQ(record.hostKeyFingerprint, QStringLiteral("SHA256:abc"));
    EXPECT_EQ(record.storedAI, false);
    EXPECT_FALSE(record.storedTags || record.storedKeyChoices || record.color || record.icon || record.system);
    // Two calls with the same fields and identity give records with different ids. Code that
    // stores a server has to make its record once and keep it, or it would add the same server
    // twice.
    EXPECT_NE(wizard->details().makeServer(identity).id, record.id);

    wizard->details().setName(QStringLiteral("  "));
    // Not a port, so the button would be off, but makeServer() still has to give a usable record.
    // It takes the same fallback as portForConnecting and stores 22.
    wizard->details().setPort(QStringLiteral("ssh"));
    record = wizard->details().makeServer(identity);
    EXPECT_EQ(record.name, QStringLiteral("  "));
    EXPECT_EQ(record.port, 22);

    // The relay picker lists every saved server after "Directly".
    EXPECT_EQ(wizard->details().relayNames(), QStringList{QStringLiteral("Directly")});
    // Saved after the wizard was made, so the picker's names have to come from the store as it is
    // now and not from a list taken at the start.
    const Server relay = add(QStringLiteral("Jump"));
    EXPECT_EQ(wizard->details().relayNames(), (QStringList{QStringLiteral("Directly"), QStringLiteral("Jump")}));
    // Index 0 is "Directly", so saved servers start at 1 and this picks the first of them.
    wizard->details().setRelayIndex(1);
    EXPECT_EQ(wizard->details().viaID(), relay.id);
    EXPECT_EQ(wizard->details().makeServer(identity).viaID, relay.id);
}

TEST_F(AddServerTest, AFailedIdentityFetchStaysOnTheDetailsAndSaysWhy)
{
    begin();
    // No server is scripted under this name, so the fetch is refused. The trailing space must not
    // show up in the message, which names the address and port as they were tried.
    wizard->details().setHost(QStringLiteral("nothing.example.com "));
    wizard->details().setUser(QStringLiteral("deploy"));
    runConfirm();
    EXPECT_EQ(wizard->step(), Step::details);
    EXPECT_EQ(wizard->problem(),
              QStringLiteral("Nothing at nothing.example.com:22 is accepting SSH connections. If it's a "
                             "Mac, Remote Login is off. On Linux, check that its SSH server "
                             "is running and listening on that port."))
        << "named by the address and port tried when there is no name";
    // refused() marks the one kind of failure for which the Remote Login guide helps: the address
    // was reached, but nothing accepts SSH there. The timeout further down has to leave it false.
    EXPECT_TRUE(wizard->refused());
    wizard->showGuide();
    ASSERT_TRUE(wizard->guide());

    // A name names the server; another failure is no refusal.
    wizard->details().setName(QStringLiteral("Box"));
    wizard->details().setHost(host);
    // The script throws this in place of answering. The "x" does not appear in the expected text,
    // so the wording comes from the kind of failure and not from the error's own message.
    ssh.server(host, 22).failure = std::make_exception_ptr(
        CoreError::connectionFailed(CoreError::ConnectionKind::timedOut, QStringLiteral("x")));
    runConfirm();
    EXPECT_EQ(wizard->problem(),
              QStringLiteral("Box didn't answer. Check the address, and that this device is on the same "
                             "network or VPN."));
    // The run before this one had set it to true, so this also shows that a new run clears the old
    // result.
    EXPECT_FALSE(wizard->refused());
}

TEST_F(AddServerTest, ARelayChainThatLoopsIsRefusedBeforeConnecting)
{
    begin();
    Server a = app_model_test::makeServer(QStringLiteral("A"));
    Server b = app_model_test::makeServer(QStringLiteral("B"));
    // Each server is reached through the other. Both ids exist before the records are stored, so
    // the links can be set first and the store receives the finished loop.
    a.viaID = b.id;
    b.viaID = a.id;
    app->store().add(a);
    app->store().add(b);
    wizard->details().setHost(host);
    wizard->details().setUser(QStringLiteral("deploy"));
    wizard->details().setViaID(a.id);
    runConfirm();
    EXPECT_EQ(wizard->step(), Step::details);
    // The chain is written out until it comes back to its start: from A by way of B to A again.
    EXPECT_TRUE(wizard->problemText().contains(QStringLiteral("A → B → A"))) << wizard->problemText().toStdString();
    // An empty list shows that the loop was found before the connector was called at all, not by a
    // connection that failed.
    EXPECT_TRUE(ssh.attempts.isEmpty());
}

TEST_F(AddServerTest, WithThisDevicesKeyTheServerIsAddedAtOnce)
{
    begin();
    QSignalSpy steps(wizard.get(), &AddServerModel::stepChanged);
    wizard->details().setHost(host);
    wizard->details().setUser(QStringLiteral("deploy"));
    runConfirm();
    ASSERT_EQ(wizard->step(), Step::identity);
    EXPECT_EQ(wizard->hostIdentity().fingerprint(), sshKeyFingerprint(hostKey));
    EXPECT_EQ(wizard->hostIdentity().checkCommand(), QStringLiteral("ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub"));
    EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("It Matches"));

    // "It Matches": the login step at once, checking, its button waiting.
    wizard->confirm();
    EXPECT_EQ(wizard->step(), Step::login);
    ASSERT_TRUE(eventually([&] { return wizard->login().loginState().state == LoginCheckState::Case::done; }));
    // The one usable key is this device's, which begin() put into the accepted list.
    ASSERT_EQ(wizard->login().loginState().check.usable.size(), 1);
    EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("Log In"));
    EXPECT_TRUE(wizard->confirmEnabled()) << "a usable key needs no password";

    runConfirm();
    ASSERT_EQ(wizard->step(), Step::use) << wizard->problemText().toStdString();
    ASSERT_EQ(stored().size(), 1);
    const Server record = stored().first();
    EXPECT_EQ(record.host, host) << "stored trimmed";
    EXPECT_EQ(record.group, QStringLiteral("Clients"));
    EXPECT_EQ(record.storedAI, false);
    EXPECT_EQ(record.hostKey, hostKey);
    EXPECT_FALSE(app->sshKeys().loginMethods().contains(record.id)) << "this device's key is found without a record";
    EXPECT_EQ(wizard->progress(), QStringList{"Logged in with " + app->sshKeys().deviceKey()->name});
    EXPECT_FALSE(wizard->deviceKey().keySession());
    // No name was typed, so the header falls back to the address.
    EXPECT_EQ(wizard->use().useHeader(), "What is " + host + " for?");
    EXPECT_EQ(wizard->cancelTitle(), QString()) << "no way back once the server is stored";

    // "Done" closes without handing the server on.
    QSignalSpy added(wizard.get(), &AddServerModel::added);
    QSignalSpy finished(wizard.get(), &AddServerModel::finished);
    EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("Done"));
    wizard->confirm();
    // `finished` closes the wizard, while `added` passes the new server's id on for setting up.
    // "Done" gives the first without the second.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(added.size(), 0);
    EXPECT_EQ(app->store().server(record.id)->storedAI, false);
}

TEST_F(AddServerTest, AnotherKeyOffersThisDevicesKeyAndStoresOneRecordHoweverOftenAnswered)
{
    auto &server = begin(false);
    // Has to follow begin(), which makes the app this key is imported into. The next line then
    // scripts the laptop key as the sole accepted one, so the login works but not with this
    // device's key.
    const ManagedKey laptop = heldKey(QStringLiteral("Laptop"));
    server.acceptedKeys = {laptop.publicLine};
    toLogin();
    ASSERT_EQ(wizard->login().loginState().check.usable.size(), 1);
    runConfirm();
    ASSERT_EQ(wizard->step(), Step::installDeviceKey);
    EXPECT_TRUE(stored().isEmpty()) << "nothing stored before the answer";
    // The session of that login stays open while the question is on screen, because the device key
    // will be installed through it.
    EXPECT_TRUE(wizard->deviceKey().keySession());
    EXPECT_EQ(wizard->deviceKey().loggedInText(), QStringLiteral("Logged in with Laptop"));
    EXPECT_EQ(wizard->deviceKey().deviceKeyLine(), deviceLine);
    EXPECT_TRUE(wizard->deviceKey().deviceKeyFooter().endsWith(QStringLiteral("Skip to keep logging in with Laptop.")));
    EXPECT_EQ(wizard->cancelTitle(), QStringLiteral("Skip"));

    // While a run goes, Skip waits.
    Promise<void> hold;
    testing_support::Pending<void> running(wizard->perform([hold]() -> QCoro::Task<void> { co_await hold; }));
    EXPECT_TRUE(wizard->working());
    EXPECT_FALSE(wizard->cancelEnabled());
    EXPECT_FALSE(wizard->confirmEnabled());
    // Called although the button is off. It has to do nothing, or a press that comes late would
    // store the server while another run is still going.
    wizard->cancelSide();
    hold.fulfil();
    running.result();
    EXPECT_EQ(wizard->step(), Step::installDeviceKey);
    EXPECT_TRUE(stored().isEmpty());

    // "Install Key", then both buttons again: one record.
    auto &session = *ssh.sessions.last();
    runConfirm();
    ASSERT_EQ(wizard->step(), Step::use);
    // The server is stored by now and this button has no title any more, so the call must change
    // nothing. Events are drained below so that a second record still on its way would be counted.
    wizard->cancelSide();
    wizard->confirm(); // "Done" now
    testing_support::drainEvents();
    ASSERT_EQ(stored().size(), 1);
    EXPECT_TRUE(session.closed);
    // Exactly one key was installed, over the session kept from the laptop login, and that session
    // was closed afterwards.
    EXPECT_EQ(session.authorized.size(), 1);
    EXPECT_EQ(session.authorized.first().fingerprint, app->sshKeys().deviceKey()->fingerprint);
    // The installation is the last entry here. The password way ends differently, with one more
    // line for the login made with the new key.
    EXPECT_EQ(wizard->progress().last().left(6), QStringLiteral("Added "));
}

TEST_F(AddServerTest, SkippingKeepsTheKeyThatLoggedIn)
{
    auto &server = begin(false);
    const ManagedKey laptop = heldKey(QStringLiteral("Laptop"));
    server.acceptedKeys = {laptop.publicLine};
    toLogin();
    runConfirm();
    ASSERT_EQ(wizard->step(), Step::installDeviceKey);
    wizard->cancelSide();
    ASSERT_TRUE(eventually([&] { return wizard->step() == Step::use; }));
    ASSERT_EQ(stored().size(), 1);
    // The laptop key is not this device's, so the choice has to be recorded under the server's id;
    // otherwise a later connection would not know which key to use.
    EXPECT_EQ(app->sshKeys().loginMethods().value(stored().first().id), LoginMethod::key(laptop.fingerprint));
    EXPECT_TRUE(ssh.sessions.last()->authorized.isEmpty());

    // With a standing answer, the device-key step never shows.
    app->sshKeys().setAfterPasswordLogin(AfterPasswordLogin::installDeviceKey);
    wizard = std::make_unique<AddServerModel>(*app, QString());
    toLogin();
    runConfirm();
    EXPECT_EQ(wizard->step(), Step::use);
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(AddServerTest, InstallKeyLogsInWithThePasswordThenWithTheKey)
{
    for (const bool save : {true, false}) {
        auto &server = begin();
        toLogin();
        // The password login is called directly because begin() lets this device's key in: with a
        // usable key, confirm() would log in with that and never use the password.
        const HostIdentity identity = *wizard->hostIdentity().identity();
        wizard->login().setSavePassword(save);
        // Made at run time, as typed text is: the wizard's copies are the only ones left while it
        // logs in, installs the key and saves the password.
        wizard->login().setPassword(QString::fromLatin1("pw"));
        // The lambda refers to locals by reference. That holds because wait() does not return
        // until the task has ended.
        wait(wizard->perform([&]() -> QCoro::Task<void> { co_await wizard->login().logInWithPassword(identity); }));
        ASSERT_EQ(wizard->step(), Step::use) << wizard->problemText().toStdString();
        EXPECT_TRUE(wizard->login().password().isEmpty());
        const QString device = app->sshKeys().deviceKey()->name;
        ASSERT_EQ(wizard->progress().size(), 3);
        EXPECT_EQ(wizard->progress()[0], QStringLiteral("Logged in with the password"));
        EXPECT_EQ(wizard->progress()[1],
                  "Added " + device + " to ~/.ssh/authorized_keys (backup: ~/.ssh/authorized_keys.vantle-backup)");
        EXPECT_EQ(wizard->progress()[2], "Logged in with " + device);
        // Records of the earlier round may still be stored, so the newest one is taken from the
        // end.
        const Server record = app->store().servers().last();
        EXPECT_EQ(app->passwords().saved().contains(record.id), save) << "Save password is honoured";
        if (save) {
            EXPECT_EQ(app->passwords().read(record.id), (SavedPassword{"pw", "pw"}));
        }
        // `ssh` belongs to the fixture and keeps its list over both rounds. One password login a
        // round gives 1 after the first and 2 after the second, so the password is not sent a
        // second time to check the key.
        EXPECT_EQ(ssh.attempts.filter(QStringLiteral("password")).size(), save ? 1 : 2);
        Q_UNUSED(server);
    }
}

TEST_F(AddServerTest, AKeyRefusedAfterItsInstallationStoresNothing)
{
    // The password works and the key gets installed, but the script does not accept that key. The
    // login that tests it fails, and this is the last step before storing.
    auto &server = begin(false);
    toLogin();
    ASSERT_EQ(wizard->login().loginState().state, LoginCheckState::Case::done);
    ASSERT_TRUE(wizard->login().showsPassword());
    wizard->login().setPassword(QStringLiteral("pw"));
    ASSERT_EQ(wizard->confirmTitle(), QStringLiteral("Install Key"));
    runConfirm();
    EXPECT_EQ(wizard->step(), Step::login);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(wizard->login().password().isEmpty()) << "to be typed again";
    EXPECT_EQ(wizard->progress().size(), 2) << "the password login and the installation stay listed";
    EXPECT_EQ(wizard->problem(), QStringLiteral("  box.example.com\t didn't accept the login."))
        << "named by the address as typed";
    EXPECT_FALSE(wizard->confirmEnabled()) << "the password is needed again";
    Q_UNUSED(server);
}

TEST_F(AddServerTest, AServerThatTakesNoKeysKeepsItsPasswordOnlyWhenAllowed)
{
    for (const bool save : {true, false}) {
        auto &server = begin();
        // With "publickey" missing, the device key in the accepted list is of no use, so the
        // wizard has to fall back to the password for good.
        server.methods = {QStringLiteral("password")};
        toLogin();
        ASSERT_EQ(wizard->login().loginState().state, LoginCheckState::Case::done);
        EXPECT_FALSE(wizard->login().showsKeySection());
        wizard->login().setSavePassword(save);
        if (save) {
            EXPECT_EQ(wizard->login().passwordFooter(),
                      QStringLiteral("box.example.com doesn't take keys, so Vantle logs in with its "
                                     "password, saved in the keyring."));
            EXPECT_TRUE(wizard->login().passwordWarning().isEmpty());
        } else {
            EXPECT_FALSE(wizard->login().passwordWarning().isEmpty()) << "saving is needed, and the step says so";
        }
        wizard->login().setPassword(QStringLiteral("pw"));
        // Not "Install Key" as on other password logins, since this server would not take the key.
        EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("Log In"));
        runConfirm();
        ASSERT_EQ(wizard->step(), Step::use) << wizard->problemText().toStdString();
        const Server record = app->store().servers().last();
        EXPECT_EQ(app->passwords().saved().contains(record.id), save);
        // Expected in both rounds: how to log in is recorded even when the password itself is not
        // saved. This server needs the record, unlike one that takes this device's key.
        EXPECT_EQ(app->sshKeys().loginMethods().value(record.id), LoginMethod::password());
        EXPECT_EQ(wizard->progress(), QStringList{QStringLiteral("Logged in with the password")});
    }
    // With saving off altogether there is no toggle, and the warning names the setting.
    app->passwords().setEnabled(false);
    wizard = std::make_unique<AddServerModel>(*app, QString());
    toLogin();
    EXPECT_FALSE(wizard->login().showsSaveToggle());
    EXPECT_TRUE(wizard->login().passwordWarning().startsWith(QStringLiteral("Saving passwords is off")));
}

// A server that takes only keys, none of them this user's: the page names the file the key goes
// into on the system the server's SSH greeting tells, both places where it tells none.
TEST_F(AddServerTest, AServerThatTakesOnlyKeysNamesThePlaceForItsSystem)
{
    // The Windows greeting has "OpenSSH" in it as well, so that name alone cannot mean Unix. The
    // empty greeting sets both columns, since naming one place could be wrong.
    const struct {
        const char *greeting;
        bool unix;
        bool windows;
    } cases[] = {
        {"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3", true, false},
        {"SSH-2.0-dropbear_2022.83", true, false},
        {"SSH-2.0-OpenSSH_for_Windows_9.5", false, true},
        {"", true, true},
    };
    for (const auto &c : cases) {
        auto &server = begin(false);
        server.methods = {QStringLiteral("publickey")};
        // Set before toLogin(), because the text is built from what the server told while it was
        // being checked.
        server.greeting = QString::fromLatin1(c.greeting);
        toLogin();
        ASSERT_TRUE(wizard->login().onlyKeys()) << c.greeting;
        const QString text = wizard->login().onlyKeysText();
        EXPECT_EQ(text.contains(QStringLiteral("deploy's ~/.ssh/authorized_keys")), c.unix) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("%USERPROFILE%")), c.windows) << text.toStdString();
        // OpenSSH on Windows reads administrators' keys from a shared file under ProgramData and
        // other users' keys from their profile, so both places have to be named together.
        EXPECT_EQ(text.contains(QStringLiteral("C:\\ProgramData")), c.windows) << text.toStdString();
    }
}

TEST_F(AddServerTest, CancelStopsALoginInFlightAndAddsNothing)
{
    auto &server = begin();
    server.methods = {QStringLiteral("password")};
    toLogin();
    wizard->login().setPassword(QStringLiteral("pw"));
    // Set before confirm(), because the connector looks at the gate as the login begins. The steps
    // up to here do not pass through it.
    gated.gate = Promise<void>();
    wizard->confirm();
    // Cancel has to arrive in the middle of the login. Without this wait it could come before the
    // login had started, which would test something else.
    ASSERT_TRUE(eventually([&] { return gated.held == 1; }));
    QSignalSpy finished(wizard.get(), &AddServerModel::finished);
    EXPECT_TRUE(wizard->cancelEnabled());
    wizard->cancelSide();
    // Counted without waiting: the wizard closes within the call, while the login is still held at
    // the gate.
    EXPECT_EQ(finished.size(), 1);
    // Now the login succeeds, too late. It gives a live session nobody asked for any more, which
    // the wizard has to close without storing a server.
    gated.gate->fulfil();
    ASSERT_TRUE(eventually([&] { return !wizard->working(); }));
    testing_support::drainEvents();
    EXPECT_TRUE(stored().isEmpty());
    // Makes sure that a session did come into being, so the check that it was closed has something
    // to look at.
    ASSERT_FALSE(ssh.sessions.isEmpty());
    EXPECT_TRUE(ssh.sessions.last()->closed) << "the late session was closed";
    // A login stopped by the person is no failure, so no text is shown for it.
    EXPECT_TRUE(wizard->problemText().isEmpty());
}

TEST_F(AddServerTest, WithoutAKeyringTheKeyInstallSaysWhyAndAKeyFileLetsItGoOn)
{
    // Has to come before begin(), since the app made there would otherwise get its key from the
    // keyring.
    secrets.setUnavailable(true); // no keyring: this device's key can be neither loaded nor made
    auto &server = begin(false);
    ASSERT_FALSE(app->sshKeys().deviceKey());
    toLogin();
    EXPECT_FALSE(wizard->login().chosenKey());
    EXPECT_FALSE(wizard->login().showsKeySection());
    EXPECT_TRUE(app->deviceKeys().keyring().unavailable());
    EXPECT_TRUE(app->deviceKeys().keyring().offersKeyFile());
    wizard->login().setPassword(QStringLiteral("pw"));
    // Counted after the login step's check, so that anything the check itself tried is left out of
    // the comparison.
    const int attempts = ssh.attempts.size();
    runConfirm();
    EXPECT_EQ(wizard->problem(),
              QStringLiteral("This device's key can't be read or made: the desktop keyring is locked or "
                             "not running. Unlock it, or keep the key in a file."));
    EXPECT_EQ(ssh.attempts.size(), attempts) << "nothing was tried without a key to install";
    // The password can't be saved either, and the step says so rather than promise it: its switch
    // reads off and can't be turned on.
    EXPECT_TRUE(wizard->login().passwordFooter().contains(QStringLiteral("can't be saved while the keyring is locked")));
    EXPECT_FALSE(wizard->login().canSavePassword());
    EXPECT_FALSE(wizard->login().savePassword());

    // The person agrees to a key file: the key is made there, without the keyring, and installed.
    app->deviceKeys().keyring().keepKeyInFile();
    EXPECT_TRUE(app->deviceKeys().keyring().problem().isEmpty()) << app->deviceKeys().keyring().problem().toStdString();
    EXPECT_TRUE(app->deviceKeys().keyring().keyInFile());
    EXPECT_FALSE(app->deviceKeys().keyring().offersKeyFile());
    ASSERT_TRUE(app->sshKeys().deviceKey());
    ASSERT_TRUE(wizard->login().chosenKey());
    EXPECT_EQ(wizard->login().chosenKey()->fingerprint, app->sshKeys().deviceKey()->fingerprint);
    EXPECT_TRUE(wizard->login().keyFooter().startsWith(QStringLiteral("The key is kept in a file on this computer")));
    // The script does not learn of installed keys, so the test adds this one itself. It could not
    // be done in begin(), as the key did not exist then.
    server.acceptedKeys << app->sshKeys().deviceKey()->publicLine; // once installed
    wizard->login().setPassword(QStringLiteral("pw"));
    runConfirm();
    EXPECT_EQ(wizard->step(), Step::use) << wizard->problemText().toStdString();
    EXPECT_TRUE(wizard->progress().contains("Logged in with " + app->sshKeys().deviceKey()->name));
    // Covers the password as well as the key: saving was switched off while the keyring was away,
    // so neither was written there.
    EXPECT_EQ(secrets.count(), 0) << "nothing reached the keyring";
    // The key file is not part of `secrets`, so it is removed by hand; left behind, it could give
    // a later test a device key it does not expect.
    QFile::remove(DeviceKeyFile::path());
}

TEST_F(AddServerTest, ARefusedPasswordIsClearedAndSaidSo)
{
    // No key is accepted, so confirm() takes the password way. Here the first login is the one
    // refused, before a key is installed; AKeyRefusedAfterItsInstallationStoresNothing covers the
    // second.
    begin(false);
    toLogin();
    wizard->login().setPassword(QStringLiteral("wrong"));
    runConfirm();
    EXPECT_EQ(wizard->step(), Step::login);
    EXPECT_EQ(wizard->problem(), QStringLiteral("box.example.com didn't accept the password. Type it again."));
    EXPECT_TRUE(wizard->login().password().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(AddServerTest, TheKeyPickerShowsOnlyKeysHeldHere)
{
    begin();
    EXPECT_TRUE(wizard->login().keyChoices().isEmpty()) << "one key here: no picker";
    const ManagedKey laptop = heldKey(QStringLiteral("Laptop"));
    const QVariantList choices = wizard->login().keyChoices();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].toMap().value("title").toString(), app->sshKeys().deviceKey()->name + " (this device's key)");
    EXPECT_EQ(choices[1].toMap().value("title").toString(), QStringLiteral("Laptop"));
    // This device's key comes first in the list, so index 1 is the imported one.
    wizard->login().setKeyChoiceIndex(1);
    EXPECT_EQ(wizard->login().chosenKey()->fingerprint, laptop.fingerprint);
    EXPECT_EQ(wizard->login().keyChoiceIndex(), 1);
    // A chosen key not held here falls back to this device's key.
    ManagedKey away = laptop;
    // Changing the fingerprint turns the copy into a key the library lists but has no private half
    // for. It can be known by name, yet nobody can log in with it from here.
    away.fingerprint = QStringLiteral("SHA256:elsewhere");
    away.name = QStringLiteral("Away");
    app->sshKeys().add(away);
    wizard->login().setKeyChoice(away.fingerprint);
    // The fallback goes to this device's key, not back to Laptop, which was chosen just before.
    EXPECT_EQ(wizard->login().chosenKey(), app->sshKeys().deviceKey());
}

TEST_F(AddServerTest, ContinueToSetUpTurnsAIOnAndHandsTheServerOn)
{
    begin();
    toLogin();
    runConfirm();
    ASSERT_EQ(wizard->step(), Step::use);
    const QUuid id = stored().first().id;
    QSignalSpy added(wizard.get(), &AddServerModel::added);
    // Choosing AI changes the button's title and makes confirm() emit `added` with the server's
    // id, besides switching AI on in the stored record.
    wizard->use().setWithAI(true);
    EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("Continue to Set Up"));
    wizard->confirm();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().first().value<QUuid>(), id);
    EXPECT_EQ(app->store().server(id)->storedAI, true);

    // A Windows server while no Windows daemon is carried: agents are not offered.
    auto record = *app->store().server(id);
    // Put back to false, so that the last check shows the next confirm() leaving it off and not
    // merely a value from before.
    record.storedAI = false;
    record.system = ServerSystem{};
    record.system->kind = QStringLiteral("windows");
    // The record changes under a wizard that is already on its last step, so the checks below need
    // it to look the server up in the store again.
    app->store().replace(record);
    EXPECT_TRUE(wizard->use().agentsUnavailableHere());
    // The AI choice made above has not been taken back, but a server that cannot run agents
    // overrides it.
    EXPECT_EQ(wizard->confirmTitle(), QStringLiteral("Done"));
    wizard->confirm();
    // Still the one signal from before, so this confirm() handed nothing on.
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(app->store().server(id)->storedAI, false);
}

TEST_F(AddServerTest, AddingThisMachineFillsTheDetailsAndHelpsWhenSshIsOff)
{
    begin();
    // Nothing listens on this machine's port 22 in the script: the guide opens by itself.
    wait(wizard->addThisMac());
    EXPECT_EQ(wizard->details().host(), QSysInfo::machineHostName());
    EXPECT_EQ(wizard->details().port(), QStringLiteral("22"));
    EXPECT_EQ(wizard->details().user(), LocalAuthentication::currentUser());
    EXPECT_FALSE(wizard->details().name().isEmpty());
    EXPECT_EQ(wizard->details().group(), QStringLiteral("Clients"));
    EXPECT_TRUE(wizard->thisMac());
    // This Linux computer's keys go into its own file; the Windows places are not named.
    EXPECT_TRUE(wizard->login().onlyKeysText().contains(QStringLiteral("~/.ssh/authorized_keys")))
        << wizard->login().onlyKeysText().toStdString();
    EXPECT_FALSE(wizard->login().onlyKeysText().contains(QStringLiteral("Windows")));
    EXPECT_TRUE(wizard->refused());
    ASSERT_TRUE(wizard->guide());
    // Refers to the wizard's own guide, so it is used just until the guide is done and the wizard
    // moves on.
    RemoteLoginGuideModel &guide = *wizard->guide();
    EXPECT_TRUE(guide.title().contains(QStringLiteral("This Computer")));

    // SSH comes on: at the next check the guide says so, then a second later goes on by itself.
    ssh.addServer(QSysInfo::machineHostName(), 22, FakeSshConnector::Server{hostKey});
    // The guide's checks run on the test's clock, so nothing happens until it is moved. The server
    // is scripted first so that this very check finds it.
    time.clock.advanceSeconds(RemoteLoginGuideModel::retryAfter);
    ASSERT_TRUE(eventually([&] { return guide.ready(); }));
    // The guide is ready but the wizard has not moved: the short pause lets the person read that
    // SSH is on. The second advance ends it.
    EXPECT_EQ(wizard->step(), Step::details);
    time.clock.advanceSeconds(RemoteLoginGuideModel::readyAfter);
    ASSERT_TRUE(eventually([&] { return wizard->step() == Step::identity; }));
    EXPECT_FALSE(wizard->showingGuide());
    EXPECT_TRUE(wizard->problemText().isEmpty());
    EXPECT_FALSE(wizard->refused());
}

TEST_F(AddServerTest, ClosingDuringTheDeviceKeyStepClosesTheKeptSession)
{
    auto &server = begin(false);
    const ManagedKey laptop = heldKey(QStringLiteral("Laptop"));
    server.acceptedKeys = {laptop.publicLine};
    toLogin();
    runConfirm();
    ASSERT_EQ(wizard->step(), Step::installDeviceKey);
    // A shared pointer of the test's own, so the session can still be examined once the wizard is
    // gone.
    auto session = ssh.sessions.last();
    // Stands for closing the window while the question about the device key is open. The wizard
    // owns the kept session at this point and has to close it as it goes; draining events lets
    // that finish.
    wizard.reset();
    testing_support::drainEvents();
    EXPECT_TRUE(session->closed);
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
} // namespace setup_test
