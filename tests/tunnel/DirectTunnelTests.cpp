// Getting the VPN allowed: one install for any number of waiting starts, what each outcome of the
// install leaves, a missing helper refused at once, the wait's limit, start failures kept until
// the next start, and the remembered server.

#include "TunnelFixture.h"

namespace tunnel_test {
namespace {

using State = MacVPNApproval::State;
using Kind = MacVPNApproval::State::Kind;
using Outcome = HelperInstall::Outcome;

// Tests here end the install by hand: a start runs as a task, stays pending until install.finish()
// hands over an outcome, and settle() has to run before the result is read, or the check would see
// the state from before the outcome.
class DirectTunnelTest : public TunnelFixture {
protected:
    // Starts a ready() and records how it ended: "" for success, else the refusal's text, with
    // " (declined)" after it when the person said no.
    std::shared_ptr<std::optional<QString>> readyLater()
    {
        // Shared between the task and the caller, because the task can still be suspended when
        // this function returns and a reference to a local would dangle. An empty optional means
        // the start still waits; one that holds an empty string means it succeeded.
        auto result = std::make_shared<std::optional<QString>>();
        // Only a DirectTunnel::Problem is turned into text. Another exception would leave the
        // optional empty, which reads as a start still waiting.
        startTask("ready", [this, result](TaskHandle) -> QCoro::Task<void> {
            try {
                co_await direct->ready();
                *result = QString();
            } catch (const DirectTunnel::Problem &e) {
                *result = e.message() + (e.declined() ? QStringLiteral(" (declined)") : QString());
            }
        });
        // Lets the task get as far as it can, so a start that needs no install has its answer on
        // return. That is why some tests dereference readyLater() directly.
        settle();
        return result;
    }
};

TEST_F(DirectTunnelTest, WaitingStartsShareOneInstallAndItsOutcome)
{
    struct Case {
        const char *what;
        Outcome outcome;
        State state;
        QString answer;
    };
    // A failure's detail goes behind a fixed opening, and the same text reaches both the approval
    // and the waiting starts. A dismissal has no detail and is the one row whose answer is marked
    // as declined.
    const Case cases[] = {
        {"installed", {Outcome::Kind::installed, {}}, State::of(Kind::ready), QString()},
        {"dismissed",
         {Outcome::Kind::dismissed, {}},
         State::of(Kind::denied),
         QStringLiteral("The VPN wasn't allowed (declined)")},
        {"failed",
         {Outcome::Kind::failed, QStringLiteral("setcap: not found")},
         State::failed(QStringLiteral("Vantle couldn't install its tunnel helper: setcap: not found")),
         QStringLiteral("Vantle couldn't install its tunnel helper: setcap: not found")},
    };
    for (const Case &c : cases) {
        // The installed case runs first, so the flag and the count are put back before make()
        // builds the next tunnel; otherwise later cases could find the helper already there and
        // never ask for an install.
        install.isInstalled = false;
        install.installs = 0;
        make();
        const auto first = readyLater();
        const auto second = readyLater();
        EXPECT_EQ(install.installs, 1) << c.what;
        EXPECT_EQ(direct->approval(), State::of(Kind::needsApproval)) << c.what;
        EXPECT_FALSE(first->has_value()) << c.what;
        install.finish(c.outcome);
        settle();
        EXPECT_EQ(direct->approval(), c.state) << c.what;
        EXPECT_EQ(*first, c.answer) << c.what;
        EXPECT_EQ(*second, c.answer) << c.what;
        // A third start, made after the outcome, has its answer without another finish(), and the
        // count stays at 1.
        if (c.state == State::of(Kind::ready)) {
            EXPECT_EQ(*readyLater(), QString()) << "once allowed, a start goes at once";
            EXPECT_EQ(install.installs, 1);
        }
    }
}

TEST_F(DirectTunnelTest, WhenSudoWantsThePasswordTheSheetAsksAndTheStartsWaitForIt)
{
    install.isInstalled = false;
    const auto waiting = readyLater();
    // needsPassword is no final outcome for the waiting start: it opens the sheet and leaves the
    // start pending, where failed or dismissed would have answered it.
    install.finish({Outcome::Kind::needsPassword, QStringLiteral("sudo asks for your password.")});
    settle();
    HelperPasswordAsk &ask = direct->passwordAsk();
    EXPECT_TRUE(ask.asking());
    EXPECT_TRUE(direct->passwordWanted());
    EXPECT_FALSE(waiting->has_value()) << "the start waits for the password";

    // Gives the result of one password try: empty while its install runs, then true if the helper
    // got installed and false if not. The task keeps the bare pointer, so the password must
    // outlive it, as a string literal does.
    const auto typeIn = [&](const char *password) {
        auto done = std::make_shared<std::optional<bool>>();
        startTask("password", [this, done, password](TaskHandle) -> QCoro::Task<void> {
            *done = co_await direct->installWithPassword(QString::fromLatin1(password));
        });
        settle();
        return done;
    };
    const auto wrong = typeIn("wrong");
    EXPECT_TRUE(ask.busy());
    // The second try is answered while the first is still pending, and its password never reaches
    // the install: the list below holds just the first one.
    EXPECT_EQ(*typeIn("again"), false) << "no second install while one runs";
    ASSERT_EQ(install.passwords, QList<QByteArray>{QByteArrayLiteral("wrong")});
    install.finish({Outcome::Kind::wrongPassword, {}});
    settle();
    EXPECT_EQ(*wrong, false);
    EXPECT_TRUE(ask.asking()) << "a wrong password leaves the sheet open";
    EXPECT_FALSE(ask.busy());
    EXPECT_EQ(ask.mistake(), QStringLiteral("sudo didn't accept that password. Try again."));
    EXPECT_FALSE(waiting->has_value());

    const auto right = typeIn("right");
    EXPECT_EQ(install.passwords.last(), QByteArrayLiteral("right"));
    install.finish({Outcome::Kind::installed, {}});
    settle();
    EXPECT_EQ(*right, true);
    EXPECT_FALSE(ask.asking());
    EXPECT_EQ(ask.mistake(), QString());
    EXPECT_FALSE(direct->passwordWanted());
    EXPECT_EQ(direct->approval(), State::of(Kind::ready));
    EXPECT_EQ(*waiting, QString()) << "the waiting start goes on";
}

TEST_F(DirectTunnelTest, ASheetClosedUnansweredEndsTheInstallAndTheCardOffersItAgain)
{
    install.isInstalled = false;
    const auto waiting = readyLater();
    install.finish({Outcome::Kind::needsPassword, QStringLiteral("sudo asks for your password.")});
    settle();
    // Closing the sheet answers the waiting start as declined, yet the approval becomes failed
    // with sudo's own words rather than denied, as it would after a dismissed install.
    // passwordWanted() stays true, so the sheet can be opened again.
    direct->cancelPassword();
    settle();
    const QString said = QStringLiteral("Vantle couldn't install its tunnel helper: sudo asks for your password.");
    EXPECT_EQ(*waiting, said + QStringLiteral(" (declined)"));
    EXPECT_EQ(direct->approval(), State::failed(said));
    EXPECT_FALSE(direct->passwordAsk().asking());
    EXPECT_TRUE(direct->passwordWanted());
    EXPECT_EQ(install.installs, 1);

    direct->askPassword();
    EXPECT_TRUE(direct->passwordAsk().asking());
    EXPECT_EQ(direct->approval(), State::of(Kind::needsApproval));
    EXPECT_EQ(install.installs, 1) << "the sheet asks again without running sudo first";

    // sudo itself refuses (not among the sudoers, say): the sheet closes and says why.
    auto done = std::make_shared<std::optional<bool>>();
    // No start waits at this point; the try is made from the reopened sheet alone, so its result
    // and the approval are what carry the refusal.
    startTask("password", [this, done](TaskHandle) -> QCoro::Task<void> {
        *done = co_await direct->installWithPassword(QStringLiteral("pw"));
    });
    settle();
    install.finish({Outcome::Kind::failed, QStringLiteral("me is not in the sudoers file.")});
    settle();
    EXPECT_EQ(*done, false);
    EXPECT_FALSE(direct->passwordAsk().asking());
    EXPECT_EQ(direct->approval(),
              State::failed(QStringLiteral("Vantle couldn't install its tunnel helper: me is not in the sudoers file.")));
}

TEST_F(DirectTunnelTest, AMissingHelperIsRefusedAtOnceWithoutAnInstall)
{
    // Both flags matter: no helper is installed, and there is no program to install from. The
    // start is therefore answered without any finish().
    install.isInstalled = false;
    install.program = false;
    EXPECT_EQ(*readyLater(), QStringLiteral("Vantle's tunnel helper is missing"));
    EXPECT_EQ(install.installs, 0);
    EXPECT_EQ(direct->approval(), State::of(Kind::notInApplications));
}

TEST_F(DirectTunnelTest, AStartWaitsForTheInstallOnlyUpToItsLimit)
{
    install.isInstalled = false;
    const auto waiting = readyLater();
    // One second short of the limit the start still waits; the next second puts the clock exactly
    // on the limit, which already counts as over. The answer has no declined mark, since nobody
    // said no.
    advance(toSeconds(DirectTunnel::kReadyLimit) - 1);
    EXPECT_FALSE(waiting->has_value());
    advance(1);
    EXPECT_EQ(*waiting, QStringLiteral("Install Vantle's tunnel helper"));
    // The install goes on; when it ends, the card shows the helper allowed.
    install.finish({});
    settle();
    EXPECT_EQ(direct->approval(), State::of(Kind::ready));
}

TEST_F(DirectTunnelTest, AStartFailureStaysUntilTheNextStart)
{
    const TunnelSystemError refused(QString::fromLatin1(TunnelSystemError::vpnDomain),
                                    TunnelSystemError::configurationWriteFailed, QStringLiteral("read-only"));
    // A configuration that could not be written gets a kind of its own. A null error still counts
    // as a failure: it replaces the earlier one with a general text instead of clearing it.
    direct->vpnStartProblem(&refused);
    EXPECT_EQ(direct->failure(), State::of(Kind::configurationDenied));
    direct->vpnStartProblem(nullptr);
    EXPECT_EQ(direct->failure()->kind, Kind::failed);
    EXPECT_TRUE(direct->failure()->text.startsWith(QStringLiteral("Vantle's VPN stopped as it started.")));
    EXPECT_EQ(*readyLater(), QString());
    EXPECT_FALSE(direct->failure().has_value());
}

TEST_F(DirectTunnelTest, RemembersTheServerAcrossRestarts)
{
    const QUuid a = QUuid::createUuid();
    int told = 0;
    QObject::connect(direct.get(), &DirectTunnel::serverIDChanged, [&] { ++told; });
    direct->setServerID(a);
    // Setting the same server again sends no signal, so told stays at 1. It is checked before
    // make(), since the connection belongs to the tunnel held at this point.
    direct->setServerID(a);
    EXPECT_EQ(told, 1);
    make();
    EXPECT_EQ(direct->serverID(), a);
    // No server means the key is removed, not stored empty. Stored text that is no UUID is read
    // back as no server as well.
    direct->setServerID(std::nullopt);
    EXPECT_FALSE(defaults->contains(QStringLiteral("direct.vpn.server")));
    defaults->setString(QStringLiteral("direct.vpn.server"), QStringLiteral("not an id"));
    make();
    EXPECT_FALSE(direct->serverID().has_value());
}

} // namespace
} // namespace tunnel_test
