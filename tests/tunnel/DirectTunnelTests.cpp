// Getting the VPN allowed: one install for any number of waiting starts, what each outcome of the
// install leaves, a missing helper refused at once, the wait's limit, start failures kept until
// the next start, and the remembered server.

#include "TunnelFixture.h"

namespace tunnel_test {
namespace {

using State = MacVPNApproval::State;
using Kind = MacVPNApproval::State::Kind;
using Outcome = HelperInstall::Outcome;

class DirectTunnelTest : public TunnelFixture {
protected:
    // Starts a ready() and records how it ended: "" for success, else the refusal's text.
    std::shared_ptr<std::optional<QString>> readyLater()
    {
        auto result = std::make_shared<std::optional<QString>>();
        startTask("ready", [this, result](TaskHandle) -> QCoro::Task<void> {
            try {
                co_await direct->ready();
                *result = QString();
            } catch (const DirectTunnel::Problem &e) {
                *result = e.message();
            }
        });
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
    const Case cases[] = {
        {"installed", {Outcome::Kind::installed, {}}, State::of(Kind::ready), QString()},
        {"dismissed", {Outcome::Kind::dismissed, {}}, State::of(Kind::denied), QStringLiteral("The VPN wasn't allowed")},
        {"failed", {Outcome::Kind::failed, QStringLiteral("setcap: not found")},
         State::failed(QStringLiteral("Vantle couldn't install its tunnel helper: setcap: not found")),
         QStringLiteral("Vantle couldn't install its tunnel helper: setcap: not found")},
    };
    for (const Case &c : cases) {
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
        if (c.state == State::of(Kind::ready)) {
            EXPECT_EQ(*readyLater(), QString()) << "once allowed, a start goes at once";
            EXPECT_EQ(install.installs, 1);
        }
    }
}

TEST_F(DirectTunnelTest, AMissingHelperIsRefusedAtOnceWithoutAnInstall)
{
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
    const TunnelSystemError refused(QString::fromLatin1(TunnelSystemError::vpnDomain), TunnelSystemError::configurationWriteFailed,
                                    QStringLiteral("read-only"));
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
    direct->setServerID(a);
    EXPECT_EQ(told, 1);
    make();
    EXPECT_EQ(direct->serverID(), a);
    direct->setServerID(std::nullopt);
    EXPECT_FALSE(defaults->contains(QStringLiteral("direct.vpn.server")));
    defaults->setString(QStringLiteral("direct.vpn.server"), QStringLiteral("not an id"));
    make();
    EXPECT_FALSE(direct->serverID().has_value());
}

} // namespace
} // namespace tunnel_test
