// The sidebar's VPN rows and the VPN model behind them, the row's picker and card and the server
// page's VPN section: where a row shows, what each server sees while the VPN runs through one of
// them, hiding a row, and the approval card's server and Try Again.

#include "SidebarWorld.h"

#include "app/sidebar/ServerTileMenu.h"
#include "app/sidebar/ServerVPNModel.h"
#include "app/sidebar/SidebarRows.h"
#include "app/sidebar/SidebarFolding.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"
#include "tunnel/TunnelTexts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Puts two servers' VPN models, and in one test their overview tiles, on a single app with a fake
// tunnel system and a fake helper installer, so a test can compare the server that carries the VPN
// with the one that doesn't. Both sides read the same tunnel, so a choice made through one has to
// show in the other. A test acts through a model or tile, calls settle(), plays the system's or
// installer's answer by hand and settles again before it reads the result. That order matters,
// because a status or install result only answers a request that has already gone out.
class VPNRowTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the models below hold a plain pointer to its
    // app.
    SidebarWorld world;
    Server a, b;
    std::unique_ptr<ServerVPNModel> modelA, modelB;

    void SetUp() override
    {
        // Set before either model exists, so every test in this fixture starts with this flag
        // already on.
        world.defaults.setBool(QStringLiteral("tunnel.privacyShown"), true);
        a = world.addServer(QStringLiteral("Alpha"));
        b = world.addServer(QStringLiteral("Beta"));
        modelA = model(a);
        modelB = model(b);
    }
    // The caller owns the model, which gets the app as a plain pointer and the server's ID as
    // text.
    std::unique_ptr<ServerVPNModel> model(const Server &s)
    {
        auto m = std::make_unique<ServerVPNModel>();
        m->setApp(world.app.get());
        m->setServerID(s.id.toString());
        return m;
    }
    TunnelController &tunnel() { return world.app->tunnel(); }
    // The VPN on through `s`, connected, with the helper reporting `report`.
    void turnOn(ServerVPNModel &m, int choice, TunnelReport report = {})
    {
        // In place before the choice, so the first message to the helper already gets this report.
        // The lambda holds its own copy because it stays in the fake after this method returns.
        world.tunnelSystem->fake.answer = [report](const TunnelMessage &) { return std::optional<TunnelReport>(report); };
        m.choose(choice);
        settle();
        // Comes after the choice has settled, so the connection answers a start that was already
        // asked for.
        world.tunnelSystem->fake.setStatus(TunnelConnection::connected);
        settle();
        // Moves the test clock by hand, so work due within 1.5 seconds can run without a real
        // wait.
        world.time.clock.advanceSeconds(1.5);
        settle();
    }
    // Each entry reads kind, server name and depth, so "vpn Beta 1" is a VPN row one level under
    // the server row "server Beta 0". Rows of other kinds are left out.
    QStringList vpnRows(bool vpnSwitch = true)
    {
        SidebarRows::Options options;
        options.vpnSwitch = vpnSwitch;
        QStringList out;
        // The rows keep the order build() gives them, so comparing the lists also checks that a
        // VPN row follows its own server. The name is looked up in the store, so a row's server
        // must still be there.
        for (const SidebarRow &row : SidebarRows::build(*world.app, options))
            if (row.kind == SidebarRow::Kind::vpn || row.kind == SidebarRow::Kind::server)
                out << SidebarRow::kindName(row.kind) + QLatin1Char(' ') + world.app->store().server(row.serverID)->name
                        + QLatin1Char(' ') + QString::number(row.depth);
        return out;
    }
};

TEST_F(VPNRowTest, ARowShowsFirstUnderAServerThatHasOne)
{
    EXPECT_EQ(vpnRows(), (QStringList{"server Alpha 0", "server Beta 0"}));
    // Remembering a row is enough to show it; the VPN stays off here.
    tunnel().rememberRow(b.id);
    EXPECT_EQ(vpnRows(), (QStringList{"server Alpha 0", "server Beta 0", "vpn Beta 1"}));
    EXPECT_EQ(vpnRows(false), (QStringList{"server Alpha 0", "server Beta 0"})) << "only while the VPN views show";
    // Beta's row is still remembered at this point, so the fold alone takes it out of the list.
    SidebarFolding::setServerExpanded(*world.app, b.id, false);
    EXPECT_EQ(vpnRows(), (QStringList{"server Alpha 0", "server Beta 0"})) << "a folded server hides it";
}

TEST_F(VPNRowTest, OffEveryServerShowsOffAndAPlainShield)
{
    for (auto *m : {modelA.get(), modelB.get()}) {
        EXPECT_EQ(m->choice(), 0);
        EXPECT_EQ(m->icon(), QStringLiteral("network.badge.shield.half.filled"));
        EXPECT_TRUE(m->statusText().isEmpty());
        EXPECT_FALSE(m->approvalShown());
    }
    // The order is a contract: choose() and choice() use the position in this list, so 0 is Off, 1
    // is All and 2 is Network.
    EXPECT_EQ(modelA->choiceLabels(), (QStringList{"Off", "All", "Network"}));
}

TEST_F(VPNRowTest, TheVPNThroughOneServerShowsThereAndPointsThereFromTheOthers)
{
    // The figures all differ, so a text that took the wrong one would not match.
    TunnelReport report;
    report.running = true;
    report.routed = true;
    report.openConnections = 1;
    report.totalConnections = 4;
    report.bytesOut = 1000;
    report.bytesIn = 536;
    turnOn(*modelA, 2, report);
    // Stops the test here if the tunnel isn't on, since the texts below depend on it.
    ASSERT_EQ(tunnel().phase(), TunnelController::Phase::on);
    EXPECT_TRUE(tunnel().rows().contains(a.id)) << "turning it on adds the row";

    EXPECT_EQ(modelA->choice(), 2);
    EXPECT_EQ(modelA->icon(), QStringLiteral("lock.shield.fill"));
    EXPECT_TRUE(modelA->tinted());
    EXPECT_EQ(modelA->accessibleName(), QStringLiteral("VPN on, Network"));
    // The line adds both directions, 1000 + 536 = 1536 bytes, and counts the one open connection,
    // not the four in all.
    EXPECT_EQ(modelA->statusText(), QStringLiteral("Connected · %1 · 1 connection").arg(TunnelTexts::byteCount(1536)));
    EXPECT_FALSE(modelA->statusProblem());
    const QVariantMap sectionA = modelA->section();
    EXPECT_EQ(sectionA.value("status").toString(), QStringLiteral("On"));
    EXPECT_EQ(sectionA.value("connections").toString(), QStringLiteral("1 open, 4 in all"));
    EXPECT_TRUE(sectionA.value("elsewhere").toString().isEmpty());

    // A model answers for its own server only: Beta reads Off although the tunnel is on.
    EXPECT_EQ(modelB->choice(), 0);
    EXPECT_TRUE(modelB->statusText().isEmpty());
    EXPECT_EQ(modelB->section().value("elsewhere").toString(),
              QStringLiteral("The VPN goes through Alpha now. Choosing here moves it."));
    EXPECT_TRUE(modelB->section().value("status").toString().isEmpty());

    // Off on a server the VPN doesn't run through changes nothing.
    modelB->choose(0);
    settle();
    EXPECT_EQ(tunnel().work().routeServer(), a.id);

    // A server that was deleted is not pointed at.
    world.app->store().remove(a.id);
    settle();
    // The sentence names the other server, so with Alpha gone from the store it is empty. This
    // checks the text only, not what becomes of the tunnel.
    EXPECT_TRUE(modelB->section().value("elsewhere").toString().isEmpty());
}

TEST_F(VPNRowTest, HidingARowTurnsTheVPNOffOnlyWhereItRuns)
{
    turnOn(*modelA, 1);
    // Beta now has a row without carrying the VPN, which is the case the first half needs.
    tunnel().rememberRow(b.id);
    modelB->hideRow();
    settle();
    EXPECT_FALSE(tunnel().rows().contains(b.id));
    EXPECT_EQ(tunnel().work().routeServer(), a.id) << "hiding another server's row leaves the VPN on";

    modelA->hideRow();
    settle();
    EXPECT_FALSE(tunnel().rows().contains(a.id));
    // No plan left means the VPN itself was turned off, not just its row hidden.
    EXPECT_FALSE(tunnel().work().plan.has_value());
}

TEST_F(VPNRowTest, TheCardShowsOnTheServerTheVPNWasSetUpForUntilItIsAllowed)
{
    DirectTunnel &direct = world.app->directTunnel();
    world.helperInstall->isInstalled = false;
    // This ID decides which server's model shows the card, so it is set before the settings open.
    direct.setServerID(a.id);
    direct.openSettings();
    settle();
    ASSERT_TRUE(modelA->approvalShown());
    EXPECT_FALSE(modelB->approvalShown());
    const QVariantMap card = modelA->card();
    EXPECT_EQ(card.value("title").toString(), direct.approval()->title());
    EXPECT_EQ(card.value("steps").toList().size(), 4);
    EXPECT_TRUE(card.value("waiting").toBool());
    EXPECT_TRUE(modelB->card().isEmpty());

    // Plays the installer's answer; the second field is its message, empty on success.
    world.helperInstall->finish({HelperInstall::Outcome::Kind::installed, {}});
    settle();
    EXPECT_FALSE(modelA->approvalShown()) << "never for ready";

    // After a failed start the card stays, and Try Again without a recorded mode goes for all.
    direct.vpnStartProblem(nullptr);
    settle();
    ASSERT_TRUE(modelA->approvalShown());
    // value(0) on an empty list gives an invalid value and then an empty map, so a missing button
    // fails the comparison instead of crashing.
    EXPECT_EQ(modelA->card().value("buttons").toList().value(0).toMap().value("action").toString(), QStringLiteral("tryAgain"));
    // With no mode to repeat, Try Again has to fall back to everything, while the server still
    // comes from the ID set above.
    direct.setMode(std::nullopt);
    modelA->runCardAction(QStringLiteral("tryAgain"));
    settle();
    EXPECT_EQ(tunnel().work().routeServer(), a.id);
    EXPECT_EQ(tunnel().work().plan->mode, TunnelPlan::Mode::everything);
}

// Where only sudo with a password installs the helper: the sheet shows on the VPN's server, its
// Cancel leaves a card that offers to type the password, and a password that installs it starts
// the VPN again as Try Again does.
TEST_F(VPNRowTest, ThePasswordSheetShowsOnTheVPNsServerAndAnInstallWithItStartsTheVPN)
{
    DirectTunnel &direct = world.app->directTunnel();
    world.helperInstall->isInstalled = false;
    // The helper isn't installed, so this choice leads to an install first and the VPN can't start
    // yet.
    modelA->choose(1);
    settle();
    world.helperInstall->finish({HelperInstall::Outcome::Kind::needsPassword, QStringLiteral("sudo asks for your password.")});
    settle();
    EXPECT_TRUE(modelA->passwordShown());
    EXPECT_FALSE(modelB->passwordShown()) << "only on the server the VPN is for";
    modelA->cancelPassword();
    settle();
    EXPECT_FALSE(modelA->passwordShown());
    EXPECT_EQ(tunnel().phase(), TunnelController::Phase::off);
    const QVariantList buttons = modelA->card().value("buttons").toList();
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_EQ(buttons.first().toMap().value("action").toString(), QStringLiteral("enterPassword"));

    modelA->runCardAction(QStringLiteral("enterPassword"));
    settle();
    ASSERT_TRUE(modelA->passwordShown());
    modelA->submitPassword(QStringLiteral("pw"));
    settle();
    EXPECT_TRUE(modelA->passwordBusy());
    // The installer gets the password as bytes, exactly once. The sheet stays busy until finish()
    // below delivers the outcome.
    ASSERT_EQ(world.helperInstall->passwords, QList<QByteArray>{QByteArrayLiteral("pw")});
    // Counted after the password is sent but before the install finishes, so the one extra start
    // below can only come from the finished install.
    const int startsBefore = int(world.tunnelSystem->starts.size());
    world.helperInstall->finish({HelperInstall::Outcome::Kind::installed, {}});
    settle();
    EXPECT_FALSE(modelA->passwordShown());
    EXPECT_FALSE(direct.passwordWanted());
    EXPECT_EQ(tunnel().work().routeServer(), a.id);
    EXPECT_EQ(int(world.tunnelSystem->starts.size()), startsBefore + 1) << "the VPN started again";
}

// The overview tile's "VPN" submenu: its title and the three choices with the server's checked;
// choosing one sets the VPN through the tile's server; the tile's badge follows the tunnel.
TEST_F(VPNRowTest, TheOverviewTileOffersTheVPNChoicesAndShowsItsBadge)
{
    ServerTileMenu tileA, tileB;
    // Pairs of pointers, because a QObject such as the tile can't be copied.
    for (auto [tile, server] : {std::pair{&tileA, &a}, std::pair{&tileB, &b}}) {
        tile->setApp(world.app.get());
        tile->setServerID(server->id.toString());
    }
    // The submenu's title and options, the checked one marked "*".
    const auto picker = [](const ServerTileMenu &tile) {
        // The disabled first option is the heading, so a result starts like "VPN through Alpha
        // (title)", followed by the choices.
        QStringList out;
        for (const MenuEntry &entry : tile.entries())
            if (entry.kind == MenuEntry::Kind::submenu && entry.action == u"vpn")
                for (const MenuEntry &option : entry.entries)
                    out << option.text + (option.checked ? QStringLiteral("*") : QString())
                            + (option.enabled ? QString() : QStringLiteral(" (title)"));
        return out.join(QStringLiteral(", "));
    };
    EXPECT_EQ(picker(tileA), QStringLiteral("VPN through Alpha (title), Off*, All, Network"));
    EXPECT_FALSE(tileA.badgeVariant().value(QStringLiteral("shown")).toBool());

    // Created before the trigger, so a signal sent during the call is counted too.
    QSignalSpy changed(&tileA, &ServerTileMenu::entriesChanged);
    tileA.trigger(QStringLiteral("vpn:network"));
    settle();
    world.tunnelSystem->fake.setStatus(TunnelConnection::connected);
    settle();
    world.time.clock.advanceSeconds(1.5);
    settle();
    EXPECT_GT(changed.count(), 0) << "the tile's view hears of the change";
    // choice() holds a mode only for the server the VPN goes through, and is empty once it is off.
    ASSERT_EQ(tunnel().choice(a.id), TunnelPlan::Mode::network);
    EXPECT_EQ(picker(tileA), QStringLiteral("VPN through Alpha (title), Off, All, Network*"));
    EXPECT_EQ(picker(tileB), QStringLiteral("VPN through Beta (title), Off*, All, Network"));
    const QVariantMap badge = tileA.badgeVariant();
    EXPECT_TRUE(badge.value(QStringLiteral("shown")).toBool());
    EXPECT_EQ(badge.value(QStringLiteral("tint")).toString(), QStringLiteral("accent"));
    EXPECT_EQ(badge.value(QStringLiteral("tooltip")).toString(),
              TunnelTexts::badgeTooltip(TunnelPlan::Mode::network, QStringLiteral("Alpha")));
    EXPECT_EQ(badge.value(QStringLiteral("accessibleName")).toString(), QStringLiteral("VPN on, Network"));
    EXPECT_FALSE(tileB.badgeVariant().value(QStringLiteral("shown")).toBool());

    // Reconnecting, the badge is in the secondary style.
    world.tunnelSystem->fake.setStatus(TunnelConnection::reasserting);
    settle();
    EXPECT_EQ(tileA.badgeVariant().value(QStringLiteral("tint")).toString(), QStringLiteral("secondary"));

    // "Off" on the other server's tile leaves the VPN as it is; on this one it turns it off.
    tileB.trigger(QStringLiteral("vpn:off"));
    settle();
    EXPECT_EQ(tunnel().choice(a.id), TunnelPlan::Mode::network);
    tileA.trigger(QStringLiteral("vpn:off"));
    settle();
    EXPECT_EQ(tunnel().choice(a.id), std::nullopt);
    EXPECT_FALSE(tileA.badgeVariant().value(QStringLiteral("shown")).toBool());
    EXPECT_EQ(picker(tileA), QStringLiteral("VPN through Alpha (title), Off*, All, Network"));
}

} // namespace
