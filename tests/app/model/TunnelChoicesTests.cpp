// The person's VPN choices turned into the tunnel's work: hop chains through relays with how each
// hop logs in, a pinned host key on every hop, the privacy sheet before the first route or served
// forward, served forwards with clamped ports and their rebuild after the saved forwards changed,
// and the servers' names inside the tunnel.

#include "AppModelFixture.h"
#include "GuardedTask.h"

#include "app/model/BrowserRouteSources.h"
#include "app/model/SidebarSheet.h"
#include "app/model/TunnelChoices.h"
#include "forwards/SavedForward.h"
#include "tunnel/TunnelController.h"

namespace app_model_test {
namespace {

class TunnelChoicesTest : public AppModelTest {
protected:
    Server a = makeServer(QStringLiteral("Alpha"));
    Server b = makeServer(QStringLiteral("Beta"));
    Server c = makeServer(QStringLiteral("Gamma"));
    Server lost = makeServer(QStringLiteral("Lost"));
    Server e = makeServer(QStringLiteral("East"));
    Server w = makeServer(QStringLiteral("West"));
    Server unpinned = makeServer(QStringLiteral("New"));

    void SetUp() override
    {
        AppModelTest::SetUp();
        a.viaID = b.id;
        b.viaID = c.id;
        lost.viaID = QUuid::createUuid();
        e.viaID = w.id;
        w.viaID = e.id;
        unpinned.hostKey.clear();
        seed({a, b, c, lost, e, w, unpinned});
        start();
    }
    TunnelChoices &choices() { return app->tunnelChoices(); }
    QList<QUuid> chain(const Server &s)
    {
        QList<QUuid> ids;
        for (const auto &hop : choices().hops(s))
            ids << hop.id;
        return ids;
    }
};

TEST_F(TunnelChoicesTest, BuildsTheHopChainThroughRelays)
{
    EXPECT_EQ(chain(c), QList<QUuid>{c.id});
    EXPECT_EQ(chain(a), (QList<QUuid>{c.id, b.id, a.id}));
    EXPECT_EQ(chain(lost), QList<QUuid>{lost.id}) << "a relay that is not saved ends the chain";
    EXPECT_EQ(chain(e), (QList<QUuid>{w.id, e.id})) << "relays that name each other end the loop";

    // Each hop carries the server's record and how it logs in.
    app->sshKeys().setLoginMethod(LoginMethod::password(), b.id);
    const auto hops = choices().hops(a);
    EXPECT_EQ(hops[1].login.kind, TunnelPlan::Login::Kind::password);
    EXPECT_EQ(hops[2].login.kind, TunnelPlan::Login::Kind::deviceKey);
    EXPECT_EQ(hops[2].login.publicLine, app->deviceKeyLine());
    EXPECT_EQ(hops[2].hostKey, a.hostKey);
    EXPECT_EQ(hops[2].host, a.host);
}

TEST_F(TunnelChoicesTest, AServerWithoutARecordedHostKeyIsNeverAHop)
{
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    EXPECT_THROW(choices().hops(unpinned), UserError);
    choices().setChoice(TunnelPlan::Mode::everything, unpinned);
    testing_support::drainEvents();
    EXPECT_EQ(app->tunnel().problem(), QStringLiteral("Check New's identity before the VPN goes through it."));
    EXPECT_TRUE(tunnelSystem->starts.isEmpty());
    EXPECT_TRUE(app->tunnel().work().isIdle());
}

TEST_F(TunnelChoicesTest, ThePrivacySheetStandsBeforeTheFirstRouteOnly)
{
    choices().setChoice(TunnelPlan::Mode::network, a);
    testing_support::drainEvents();
    ASSERT_TRUE(app->requestedSheet().has_value());
    EXPECT_EQ(app->requestedSheet()->kind, SidebarSheet::Kind::tunnelNotice);
    EXPECT_EQ(app->requestedSheet()->notice, TunnelNotice::route(TunnelPlan::Mode::network));
    EXPECT_TRUE(tunnelSystem->starts.isEmpty());

    choices().privacyAccepted(*app->requestedSheet()->notice, a);
    testing_support::drainEvents();
    ASSERT_EQ(tunnelSystem->starts.size(), 1);
    EXPECT_EQ(app->tunnel().work().routeServer(), a.id);
    EXPECT_EQ(app->tunnel().work().plan->mode, TunnelPlan::Mode::network);
    EXPECT_TRUE(app->tunnel().rows().contains(a.id));

    // Later choices go straight through; turning off a server the route doesn't use does nothing.
    app->setRequestedSheet(std::nullopt);
    choices().setChoice(std::nullopt, b);
    testing_support::drainEvents();
    EXPECT_EQ(app->tunnel().work().routeServer(), a.id);
    choices().setChoice(TunnelPlan::Mode::everything, c);
    testing_support::drainEvents();
    EXPECT_FALSE(app->requestedSheet().has_value());
    EXPECT_EQ(app->tunnel().work().routeServer(), c.id);
    choices().setChoice(std::nullopt, c);
    testing_support::drainEvents();
    EXPECT_FALSE(app->tunnel().work().plan.has_value());
}

TEST_F(TunnelChoicesTest, ServesSavedForwardsAndDropsThemOnceGone)
{
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    SavedForward wide = SavedForward::newFor(c.id);
    wide.listenPort = 70000;
    wide.targetPort = -5;
    app->forwards().setForwards({wide});
    testing_support::wait(choices().serve(wide, true));
    ASSERT_EQ(app->tunnel().work().served.size(), 1);
    const auto &entry = app->tunnel().work().served.first();
    EXPECT_EQ(entry.label, QStringLiteral("gamma"));
    EXPECT_EQ(entry.forwards, (QList<TunnelWork::Forward>{{wide.id, 65535, wide.targetHost, 0}}));
    EXPECT_EQ(choices().vpnHostName(c), QStringLiteral("gamma.vantle.internal"));

    // With the VPN off a refresh changes nothing; while it runs, a forward removed by sync goes,
    // and its entry with it.
    app->forwards().setForwards({});
    tunnelSystem->fake.setStatus(TunnelConnection::connected);
    testing_support::wait(choices().refreshServed());
    EXPECT_TRUE(app->tunnel().work().served.isEmpty());
    EXPECT_EQ(tunnelSystem->fake.stops, 1) << "an idle work stops the VPN";
}

TEST_F(TunnelChoicesTest, AServedForwardFollowsItsSavedRecordWithoutBeingAsked)
{
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    SavedForward web = SavedForward::newFor(c.id);
    app->forwards().put(web);
    testing_support::wait(choices().serve(web, true));
    tunnelSystem->fake.setStatus(TunnelConnection::connected);
    testing_support::drainEvents();

    // Edited (here or by sync): served as it now is.
    web.listenPort = 4000;
    app->forwards().put(web);
    ASSERT_TRUE(testing_support::eventually([&] {
        return !app->tunnel().work().served.isEmpty() && app->tunnel().work().served.first().forwards.first().listenPort == 4000;
    }));
    // No longer local: no longer served.
    web.kind = SavedForward::Kind::remote;
    app->forwards().put(web);
    EXPECT_TRUE(testing_support::eventually([&] { return app->tunnel().work().served.isEmpty(); }));
}

TEST_F(TunnelChoicesTest, APageOfAServedForwardNeedsTheVPNOnlyWhileItIsNotOn)
{
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    SavedForward served = SavedForward::newFor(c.id), other = SavedForward::newFor(c.id);
    app->forwards().setForwards({served, other});
    testing_support::wait(choices().serve(served, true));
    const auto onlyThroughVPN = browserRouteSources(*app).onlyThroughVPN;
    ASSERT_TRUE(onlyThroughVPN);
    ASSERT_NE(app->tunnel().phase(), TunnelController::Phase::on);
    EXPECT_TRUE(onlyThroughVPN(c.id, served.id));
    EXPECT_FALSE(onlyThroughVPN(c.id, other.id)) << "a forward the VPN does not serve";
    EXPECT_FALSE(onlyThroughVPN(a.id, served.id)) << "another server";
    tunnelSystem->fake.setStatus(TunnelConnection::connected);
    testing_support::drainEvents();
    ASSERT_EQ(app->tunnel().phase(), TunnelController::Phase::on);
    EXPECT_FALSE(onlyThroughVPN(c.id, served.id));
}

// An address inside the VPN, as the browser gets it, back in the server's own terms: by the name
// the helper last reported serving the server under (kept while a rename is not yet served), by
// its name now, and only for the served forward's listen port's target.
TEST_F(TunnelChoicesTest, AnAddressInsideTheVPNMapsBackByTheNamesTheTunnelKnowsTheServerBy)
{
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    SavedForward web = SavedForward::newFor(c.id);
    web.listenPort = 8080;
    web.targetHost = QStringLiteral("localhost");
    web.targetPort = 3000;
    app->forwards().setForwards({web});
    testing_support::wait(choices().serve(web, true));
    const TunnelWork served = app->tunnel().work();
    ASSERT_NE(served.servedEntry(c.id), nullptr);
    tunnelSystem->fake.answer = [served](const TunnelMessage &) {
        TunnelReport report;
        report.running = true;
        report.work = served;
        report.served = {served.servedEntry(served.served.first().server)->label};
        return std::optional<TunnelReport>(report);
    };
    tunnelSystem->fake.setStatus(TunnelConnection::connected);
    ASSERT_TRUE(testing_support::eventually([&] { return app->tunnel().report() && !app->tunnel().report()->served.isEmpty(); }));
    Server renamed = c;
    renamed.name = QStringLiteral("Delta");
    app->store().update(renamed);
    testing_support::drainEvents();

    const auto sources = browserRouteSources(*app);
    const struct {
        const char *address;
        const char *local;
    } cases[] = {
        {"http://gamma.vantle.internal:8080/a?b", "http://localhost:3000/a?b"},       // the reported name
        {"http://DELTA.vantle.internal:8080/a", "http://localhost:3000/a"},           // its name now
        {"https://delta.vantle.internal/", "https://localhost:80/"},                  // no forward listens on 80
        {"http://alpha.vantle.internal:8080/", "http://alpha.vantle.internal:8080/"}, // another server's name
        {"http://delta.example:8080/", "http://delta.example:8080/"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(BrowserRoute::localAddress(QUrl(QString::fromLatin1(k.address)), c.id, sources).toString(),
                  QString::fromLatin1(k.local))
            << k.address;
}

TEST_F(TunnelChoicesTest, ServersGetUniqueNamesInsideTheTunnel)
{
    Server twin = makeServer(QStringLiteral("Alpha"));
    app->store().add(twin);
    EXPECT_EQ(choices().serverLabel(a), QStringLiteral("alpha"));
    EXPECT_EQ(choices().serverLabel(twin), QStringLiteral("alpha-2"));
    // The browser knows a server inside the VPN by the same names (no report yet: its name now).
    const auto names = browserRouteSources(*app).vpnNames(twin.id);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->hostName, QStringLiteral("alpha-2.vantle.internal"));
    EXPECT_EQ(names->reported, names->hostName);
    EXPECT_EQ(names->label, QStringLiteral("alpha-2"));
    EXPECT_FALSE(browserRouteSources(*app).vpnNames(QUuid::createUuid())) << "a server the app doesn't have";
    EXPECT_EQ(tunnelLabel(QStringLiteral("Dev Box (Über)")), QStringLiteral("dev-box-uber"));
    EXPECT_EQ(tunnelLabel(QStringLiteral("✨")), QStringLiteral("server"));
}

} // namespace
} // namespace app_model_test
