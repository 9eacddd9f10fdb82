// The main window's requests on one server: the login sheet, this device's key put on a server
// with one password login, and the server's colour and icon.

#include "AppModelFixture.h"

#include "testing/FakeSsh.h"

namespace app_model_test {
namespace {

using testing_support::eventually;

// Runs the requests against a fake SSH server that knows one host, port, host key and password.
// The app's ordinary connections count their logins in logins, while the session that places a key
// shows up in the fake connector, so the tests can tell the two apart. They save a password or
// alter the pinned key, make the request, and then check which sessions were opened and closed and
// whether the ordinary link was left alone or made again.
class ServerRequestsTest : public AppModelTest {
protected:
    FakeSshConnector connector;
    std::unique_ptr<ScopedSshConnector> scoped;
    Server server;

    void SetUp() override
    {
        AppModelTest::SetUp();
        // In place before start(), and released in TearDown() only after the base class has
        // finished, so the app doesn't run without the fake at either end.
        scoped = std::make_unique<ScopedSshConnector>(connector);
        start();
        server = add(QStringLiteral("Alpha"));
        FakeSshConnector::Server reachable;
        // The fake shows the key that the saved record has pinned, so the identity check passes
        // unless a test changes the record.
        reachable.hostKey = server.hostKey;
        reachable.password = QStringLiteral("pw");
        connector.addServer(server.host, server.port, reachable);
        sync->queued.clear();
    }
    void TearDown() override
    {
        AppModelTest::TearDown();
        scoped.reset();
    }
    // Gives null on success and otherwise the exception, so a test can first see that the call
    // failed and then rethrow it to read its kind.
    std::exception_ptr addKeyFailure()
    {
        try {
            testing_support::wait(app->addDeviceKey(server.id));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(ServerRequestsTest, TheKeyGoesOnTheServerOverOneLoginThatIsClosedAfterwards)
{
    app->passwords().save(SavedPassword{QStringLiteral("pw"), QStringLiteral("pw")}, server.id);
    // Lets work that the save set off run first, so it isn't counted among the logins below.
    testing_support::drainEvents();
    const qsizetype before = logins.size();
    ASSERT_EQ(addKeyFailure(), nullptr);
    ASSERT_EQ(connector.sessions.size(), 1);
    const auto &session = connector.sessions.first();
    EXPECT_EQ(session->loggedInWith, QStringLiteral("password"));
    ASSERT_EQ(session->authorized.size(), 1);
    EXPECT_EQ(publicKeyCore(session->authorized.first().line), publicKeyCore(app->sshKeys().deviceKey()->publicLine));
    ASSERT_TRUE(eventually([&] { return session->closed; }));
    // The connection was reset and connected again with the key.
    EXPECT_GT(logins.size(), before);
    // This device's own key does not become the server's login method.
    EXPECT_EQ(app->sshKeys().loginMethodFor(server.id), LoginMethod::deviceKey());
}

TEST_F(ServerRequestsTest, NothingIsOfferedToAServerWhoseIdentityIsNotThePinnedOne)
{
    app->passwords().save(SavedPassword{QStringLiteral("pw"), QStringLiteral("pw")}, server.id);
    Server unpinned = *app->store().server(server.id);
    unpinned.hostKey.clear();
    app->store().replace(unpinned);
    const auto noPin = addKeyFailure();
    ASSERT_NE(noPin, nullptr);
    EXPECT_TRUE(connector.attempts.isEmpty());

    Server wrong = unpinned;
    // The fake still shows its first key, so this pin no longer fits it.
    wrong.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAISomeoneElse");
    app->store().replace(wrong);
    const auto mismatch = addKeyFailure();
    ASSERT_NE(mismatch, nullptr);
    try {
        std::rethrow_exception(mismatch);
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::hostKeyChanged);
    }
    EXPECT_TRUE(connector.attempts.isEmpty()); // the password never left this device
}

TEST_F(ServerRequestsTest, WithoutAKeyOrAPasswordNoSessionIsOpened)
{
    // An empty saved password.
    app->passwords().save(SavedPassword{QString(), QStringLiteral("sudo-only")}, server.id);
    // A connect still running here could add a login after the count is taken and look like a
    // reset.
    ASSERT_TRUE(eventually([&] { return !app->connection(server.id).connectTask; }));
    const qsizetype before = logins.size();
    auto failure = addKeyFailure();
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::authenticationFailed);
    }
    EXPECT_TRUE(connector.attempts.isEmpty());
    testing_support::drainEvents();
    EXPECT_EQ(logins.size(), before); // the connection was left alone
}

TEST_F(ServerRequestsTest, AFailedKeyLineStillClosesTheSessionAndLeavesTheConnection)
{
    app->passwords().save(SavedPassword{QStringLiteral("pw"), QStringLiteral("pw")}, server.id);
    testing_support::drainEvents();
    ServerConnection &c = connected(server);
    const auto link = c.ssh();
    // Only the step after the login fails: a session is opened, so the close has to happen on the
    // error path too.
    connector.server(server.host, server.port).prepare = [](FakeSshSession &s) {
        s.failure = std::make_exception_ptr(CoreError::ssh(QStringLiteral("read-only file system")));
    };
    EXPECT_NE(addKeyFailure(), nullptr);
    ASSERT_EQ(connector.sessions.size(), 1);
    EXPECT_TRUE(eventually([&] { return connector.sessions.first()->closed; }));
    EXPECT_EQ(c.ssh(), link); // neither reset nor connected again
}

TEST_F(ServerRequestsTest, TheLoginSheetColourAndIcon)
{
    app->requestLogIn(server);
    ASSERT_TRUE(app->requestedSheet().has_value());
    EXPECT_EQ(app->requestedSheet()->kind, SidebarSheet::Kind::logIn);

    const qint64 writes = app->store().writes();
    app->setServerColor(std::nullopt, server.id); // unchanged: nothing written or synced
    EXPECT_EQ(app->store().writes(), writes);
    app->setServerColor(QStringLiteral("#00aa00"), server.id);
    app->setServerColor(QStringLiteral("#00aa00"), server.id);
    app->setServerIcon(QStringLiteral("logo:debian"), server.id);
    app->setServerColor(std::nullopt, server.id);
    app->setServerIcon(QStringLiteral("star"), QUuid::createUuid());
    // Three of the five calls above write: the first green, the icon and the cleared colour. The
    // repeated green and the unknown id change nothing.
    EXPECT_EQ(app->store().writes(), writes + 3);
    EXPECT_EQ(sync->with(QStringLiteral("server ")).size(), 3);
    EXPECT_FALSE(app->store().server(server.id)->color.has_value());
    EXPECT_EQ(app->store().server(server.id)->icon, QStringLiteral("logo:debian"));
}

TEST_F(ServerRequestsTest, ALoginCheckReadsTheAccountsDevicesFirst)
{
    const ManagedKey key = app->sshKeys().generate(QStringLiteral("laptop"), false);
    // Only this key is accepted, so the device's own key isn't among the usable ones; the password
    // given to the fake in SetUp() still works.
    connector.server(server.host, server.port).acceptedKeys = {key.publicLine};
    const LoginCheck check = testing_support::wait(
        app->checkLogin(server.id, server.host, server.port, server.hostKey, server.user, nullptr));
    EXPECT_EQ(sync->deviceRefreshes, 1);
    ASSERT_EQ(check.usable.size(), 1);
    EXPECT_EQ(check.usable.first().fingerprint, key.fingerprint);
    EXPECT_TRUE(check.takesPassword);
}

} // namespace
} // namespace app_model_test
