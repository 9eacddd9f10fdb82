// The host identity check, the login-needed and refusing-network panels and the Remote Login
// guide, loaded offscreen.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "core/Json.h"
#include "core/keys/SshKeys.h"
#include "connection/ConnectionLogin.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/views/EngineApp.h"
#include "servers/views/IdentityCheck.h"
#include "servers/views/RemoteLoginCheck.h"
#include "testing/FakeSsh.h"

#include <QSignalSpy>

namespace {

// Two different keys that both parse: one plays the pinned identity, the other the one a server
// presents. The tests dereference their fingerprints without a check, so a replacement must parse
// too.
const QString edKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAcUIS47SFVib3yJlqOwvcrX5PH+CxglMj9MWWZzgI2a");
const QString otherKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA4bKDVCT1xpdoOQnaq3xNHe6/gFEh8sOUZTYG16h5Sh");

class LoginViewTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    // Declared before scopedSsh, which is built from it, so the fake is still there when scopedSsh
    // goes.
    FakeSshConnector ssh;
    std::unique_ptr<ScopedSshConnector> scopedSsh;
    QList<QStringList> offered; // the names of the keys each login offered
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        scopedSsh = std::make_unique<ScopedSshConnector>(ssh);
        // Has to come before any view is loaded, since the views find the app through their
        // engine.
        EngineApp::set(engine(), t->app.get());
        // Reconnecting after a change is refused at once: no login reaches anything here.
        t->app->keyLogin = [this](QList<ManagedKey> keys, std::optional<QString>, Server,
                                  std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
            QStringList names;
            for (const auto &key : keys)
                names << key.name;
            // Recorded before the refusal, so a test can see what was offered even though the
            // login fails.
            offered << names;
            // The co_return after this is never reached, but it makes the lambda a coroutine. The
            // error then arrives through the task, as from a real login, and not straight out of
            // the call.
            throw CoreError::authenticationFailed();
            co_return KeyLoginSuccess{};
        };
    }
    void TearDown() override
    {
        // The views go first, then the app they show, then the connector under it, so nothing is
        // left using something already destroyed.
        ViewTest::TearDown();
        t.reset();
        scopedSsh.reset();
    }
    // Adds the imports, so a test names just the component and its properties.
    QObject *loadWith(const QString &body)
    {
        return loadSource("import QtQuick\nimport Vantle.Ui\nimport Vantle.Servers\n" + body.toUtf8(), QSize(640, 640));
    }
    // The key and its fingerprint are set together so that they agree. The server is a copy, so it
    // must be put back in the store before a view can see the pin.
    Server pinned(const QString &name, const QString &key)
    {
        Server s = t->add(name);
        s.hostKey = key;
        s.hostKeyFingerprint = *sshKeyFingerprint(key);
        t->app->store().replace(s);
        return s;
    }
};

TEST_F(LoginViewTest, TheIdentityCheckComparesThePresentedKeyAndTrustsItOnConfirmation)
{
    const Server s = pinned(QStringLiteral("Alpha"), edKey);
    // The fake answers at the pinned server's address with the other key, as after a reinstall.
    ssh.addServer(s.host, s.port, {.hostKey = otherKey});
    loadWith(QStringLiteral("CheckIdentityView { serverID: \"%1\" }").arg(uuidText(s.id)));
    // Lets the fetch that began on loading finish, so the presented key is there to compare.
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("Check Its Identity"));
    EXPECT_EQ(text(QStringLiteral("pinned")), s.hostKeyFingerprint);
    EXPECT_EQ(text(QStringLiteral("presented")), *sshKeyFingerprint(otherKey));
    EXPECT_TRUE(visible(QStringLiteral("checkSection")));
    // The command reads the ed25519 host key, the type that the fake server presents.
    EXPECT_EQ(text(QStringLiteral("command")), QStringLiteral("ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub"));
    EXPECT_TRUE(enabled(QStringLiteral("confirmButton")));
    EXPECT_FALSE(visible(QStringLiteral("problemSection")));

    // The signal is declared in QML, so there is no C++ member to point to and it is named by its
    // text. The spy must exist before trust() is called.
    QSignalSpy dismissed(root(), SIGNAL(dismiss()));
    auto *check = root()->findChild<IdentityCheck *>();
    ASSERT_NE(check, nullptr);
    check->trust(); // the confirmation dialog's "Trust the New Identity"
    view_test::drain();
    // Read from the store again, because the copy above still holds the old pin.
    EXPECT_EQ(t->app->store().server(s.id)->hostKeyFingerprint, *sshKeyFingerprint(otherKey));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(LoginViewTest, ThePinnedKeyAgainLeavesNothingToTrustAndAFailureShowsItsWording)
{
    const Server same = pinned(QStringLiteral("Same"), edKey);
    // The server presents the very key that is pinned, so there is no difference to check or
    // confirm.
    ssh.addServer(same.host, same.port, {.hostKey = edKey});
    loadWith(QStringLiteral("CheckIdentityView { serverID: \"%1\" }").arg(uuidText(same.id)));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("checkSection")));
    EXPECT_FALSE(enabled(QStringLiteral("confirmButton")));
    bool footerShown = false;
    // Several items may be named "footer", so all of them are searched for the sentence.
    for (QObject *o : view_test::findAll(root(), QStringLiteral("footer")))
        footerShown |= o->property("text").toString()
            == QStringLiteral("It matches the pinned identity again: nothing to trust.");
    EXPECT_TRUE(footerShown);
}

TEST_F(LoginViewTest, AnIdentityThatCannotBeFetchedShowsTheProblem)
{
    // No fake server is added for this one, so the fetch fails.
    const Server gone = pinned(QStringLiteral("Gone"), edKey); // nothing answers there
    loadWith(QStringLiteral("CheckIdentityView { serverID: \"%1\" }").arg(uuidText(gone.id)));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("problemSection")));
    EXPECT_FALSE(text(QStringLiteral("problem")).isEmpty());
    // After a failure the progress display must end too, and no presented key may appear.
    EXPECT_FALSE(visible(QStringLiteral("fetching")));
    EXPECT_FALSE(visible(QStringLiteral("presented")));
    EXPECT_FALSE(enabled(QStringLiteral("confirmButton")));
}

TEST_F(LoginViewTest, TheLoginNeededPanelSaysWhyAndOffersTheRecoveries)
{
    const Server s = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(s.id);
    // Sets the failure directly, with no login made. The angle brackets in the reason must come
    // through unchanged.
    c.setState(ServerConnection::State::failed(QStringLiteral("Alpha turned the <key> away.")));
    loadWith(QStringLiteral("LoginNeededView { width: 460; serverID: \"%1\" }").arg(uuidText(s.id)));
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("Can't log in to Alpha"));
    EXPECT_EQ(text(QStringLiteral("description")), QStringLiteral("Alpha turned the <key> away."));
    EXPECT_TRUE(visible(QStringLiteral("actions")));
    EXPECT_TRUE(visible(QStringLiteral("logIn")));
    EXPECT_TRUE(visible(QStringLiteral("keyFromPhone")));
    EXPECT_TRUE(visible(QStringLiteral("useKey"))); // this device's own key is held here
    EXPECT_TRUE(visible(QStringLiteral("copyDeviceKey")));
    EXPECT_FALSE(visible(QStringLiteral("tryRest"))); // no outcome yet
    EXPECT_FALSE(visible(QStringLiteral("outcome")));

    // The last key login's outcome: its lines, and the keys it did not offer.
    ManagedKey untried;
    untried.fingerprint = QStringLiteral("SHA256:untried");
    untried.name = QStringLiteral("Laptop");
    KeyLoginOutcome outcome;
    // One key that wasn't offered is enough for "tryRest" to appear.
    outcome.untried = {untried};
    c.setKeyOutcome(outcome);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("tryRest")));
    EXPECT_TRUE(visible(QStringLiteral("outcome")));
    // Starts a login through the replacement set in SetUp, which notes the key names and refuses.
    click(QStringLiteral("tryRest"));
    view_test::drain();
    // Fatal, because last() on an empty list is not allowed.
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.last(), QStringList{QStringLiteral("Laptop")}); // exactly the keys not offered before

    click(QStringLiteral("logIn"));
    ASSERT_TRUE(t->app->requestedSheet().has_value());
    EXPECT_EQ(t->app->requestedSheet()->kind, SidebarSheet::Kind::logIn);
}

TEST_F(LoginViewTest, APanelForAServerThatIsGoneNamesNoServerAndOffersNothing)
{
    // A new random id matches no stored server, so the panel falls back to "The server" and a
    // general reason, and hides its actions.
    loadWith(QStringLiteral("LoginNeededView { width: 460; serverID: \"%1\" }").arg(uuidText(QUuid::createUuid())));
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("Can't log in to The server"));
    EXPECT_EQ(text(QStringLiteral("description")), QStringLiteral("The server didn't accept any of this computer's keys."));
    EXPECT_FALSE(visible(QStringLiteral("actions")));
    EXPECT_FALSE(visible(QStringLiteral("logIn")));
}

TEST_F(LoginViewTest, TheRefusingNetworkPanel)
{
    const Server s = t->add(QStringLiteral("Alpha"));
    loadWith(QStringLiteral("RefusingNetworkView { width: 460; serverID: \"%1\" }").arg(uuidText(s.id)));
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("Alpha is refusing this network"));
    // No reason is known yet, so the description is hidden instead of shown empty.
    EXPECT_FALSE(visible(QStringLiteral("description")));
    // Set after the view has loaded, so this also shows that the panel follows changes of state.
    t->app->connection(s.id).setState(ServerConnection::State::failed(QStringLiteral("Blocked for now.")));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("description")), QStringLiteral("Blocked for now."));
    EXPECT_TRUE(visible(QStringLiteral("tryNow")));
}

TEST_F(LoginViewTest, TheRemoteLoginGuideWaitsForTheTargetAndCarriesOnByItself)
{
    // With running off, the guide doesn't start checking on load. The test can first put in its
    // own check and then call start().
    loadWith(QStringLiteral("RemoteLoginGuide { target: \"mini.local\"; user: \"\"; check.running: false }"));
    auto *check = root()->findChild<RemoteLoginCheck *>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(
        text(QStringLiteral("introduction")),
        QStringLiteral("Nothing at mini.local is accepting SSH connections. If it's a Mac, Remote Login is off. On that Mac:"));
    // With no user name given, the text says "your user".
    EXPECT_TRUE(text(QStringLiteral("accessText")).contains(QStringLiteral("includes your user.")));
    // Another host may be a Mac: its Remote Login steps show. This computer runs Linux: its SSH
    // server's steps show, and no word of the Mac.
    EXPECT_TRUE(visible(QStringLiteral("macSteps")));
    EXPECT_FALSE(visible(QStringLiteral("linuxSteps")));
    // True means that the target is this computer, whatever its system. The flag is set by hand
    // here, since "mini.local" is another host.
    check->setIsThisMac(true);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("macSteps")));
    EXPECT_TRUE(visible(QStringLiteral("linuxSteps")));
    EXPECT_FALSE(text(QStringLiteral("introduction")).contains(QStringLiteral("Mac")));
    EXPECT_EQ(root()->property("title").toString(), QStringLiteral("SSH Server"));
    // Back to another host, for the part about timing.
    check->setIsThisMac(false);
    view_test::drain();

    int calls = 0;
    // Decides what the next check does: an exception is thrown, null gives an answer. The check
    // below holds it by reference, so assigning it between steps is enough.
    std::exception_ptr next = std::make_exception_ptr(
        CoreError::connectionFailed(CoreError::ConnectionKind::connectionRefused, QStringLiteral("refused")));
    check->check = [&]() -> QCoro::Task<HostIdentity> {
        ++calls;
        if (next)
            std::rethrow_exception(next);
        co_return HostIdentity{edKey, QStringLiteral("SHA256:x"), QStringLiteral("ssh-ed25519")};
    };
    QSignalSpy ready(check, &RemoteLoginCheck::ready);
    check->start();
    view_test::drain();
    // The first check doesn't wait for the interval: the clock has not moved yet.
    EXPECT_EQ(calls, 1); // at once
    EXPECT_EQ(check->footer(), QStringLiteral("Vantle checks every two seconds and carries on by itself."));
    EXPECT_TRUE(visible(QStringLiteral("waiting")));

    // Changed before the next check is due, so the second check meets a different failure.
    next = std::make_exception_ptr(CoreError::connectionFailed(CoreError::ConnectionKind::hostNotFound, QStringLiteral("nx")));
    // 1.9 seconds bring no check and 0.1 more bring the second, which fixes the interval at two
    // seconds.
    t->time.clock.advanceSeconds(1.9);
    view_test::drain();
    EXPECT_EQ(calls, 1);
    t->time.clock.advanceSeconds(0.1);
    view_test::drain();
    EXPECT_EQ(calls, 2);
    // A name that can't be found gets its own footer, which names the target, in place of the
    // general one.
    EXPECT_NE(check->footer(), QStringLiteral("Vantle checks every two seconds and carries on by itself."));
    EXPECT_TRUE(check->footer().contains(QStringLiteral("mini.local")));

    // From here on the check succeeds.
    next = nullptr;
    t->time.clock.advanceSeconds(2);
    view_test::drain();
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(visible(QStringLiteral("answered")));
    EXPECT_EQ(ready.count(), 0); // a second later
    // The answer is shown for a second before ready is sent, and then ready comes once.
    t->time.clock.advanceSeconds(1);
    view_test::drain();
    EXPECT_EQ(ready.count(), 1);
    // Ten seconds would have room for five more checks at this interval.
    t->time.clock.advanceSeconds(10);
    view_test::drain();
    EXPECT_EQ(calls, 3); // it never checks again
}

TEST_F(LoginViewTest, ClosingTheGuideWithinTheSecondAfterAnAnswerPreventsTheHandOver)
{
    loadWith(QStringLiteral("RemoteLoginGuide { target: \"mini.local\"; check.running: false }"));
    auto *check = root()->findChild<RemoteLoginCheck *>();
    ASSERT_NE(check, nullptr);
    // Answers at the first check, so the guide goes straight into the second before the hand-over.
    check->check = []() -> QCoro::Task<HostIdentity> {
        co_return HostIdentity{edKey, QStringLiteral("fp"), QStringLiteral("t")};
    };
    QSignalSpy ready(check, &RemoteLoginCheck::ready);
    check->start();
    view_test::drain();
    // Makes sure the cancel below falls inside that second: the answer is in, but ready has not
    // been sent.
    EXPECT_TRUE(check->answered());
    click(QStringLiteral("cancelButton"));
    // Well past the one second after which ready would have come.
    t->time.clock.advanceSeconds(2);
    view_test::drain();
    EXPECT_EQ(ready.count(), 0);
}

} // namespace
