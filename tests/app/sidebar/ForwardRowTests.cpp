// The sidebar's port forward rows and the forward menu: what a row shows for a forward that is on
// but not running, for one running on another port, for page forwards in each state, and which
// items the menu offers and what they do.

#include "SidebarWorld.h"

#include "GuardedTask.h"
#include "app/model/TunnelChoices.h"
#include "app/sidebar/ForwardMenu.h"
#include "app/sidebar/ForwardRowModel.h"
#include "tunnel/TunnelController.h"

#include <gtest/gtest.h>

#include <optional>

using namespace sidebar_test;
using testing_support::eventually;

namespace {

// Ties the forward runner to a scripted starter, so a test decides how the next start ends:
// failNextWith() makes it fail, openNext() makes it listen on a given port. Rows and menus are
// built from ids on the same app, and are read again after each change instead of being built
// anew.
class ForwardRowTest : public ::testing::Test {
protected:
    // The starter has to be in place before a test starts a forward. world and box are declared
    // further down, yet as members they are ready before this body runs.
    ForwardRowTest() { world.app->forwardRunner().setStarter(world.forwardStarter.starter()); }

    // Stores a forward of box and returns the store's own version of it. The listen port is 3000
    // in each case; only the target port varies, so the "Ssh" forward below listens on 3000 and
    // leads to 22.
    SavedForward saved(const QString &name, SavedForward::Kind kind = SavedForward::Kind::local, qint64 targetPort = 3000)
    {
        SavedForward f = SavedForward::newFor(box.id);
        f.name = name;
        f.kind = kind;
        f.listenPort = 3000;
        f.targetPort = targetPort;
        world.app->forwards().put(f);
        return *world.app->forwards().forward(f.id);
    }
    // Waits for the runner's task to end, so a test can read the outcome on its next line. The
    // switch and the menu items return at once, which is why those tests poll with eventually().
    void start(const SavedForward &f) { testing_support::Pending<void>(runner().start(f)).result(); }
    void stop(const QUuid &id) { testing_support::Pending<void>(runner().stop(id)).result(); }
    ForwardRunner &runner() { return world.app->forwardRunner(); }

    // page tells the model that the forward was started for a web tab instead of being saved by
    // the user. The server's name is handed over as text; it is the middle hop in the tooltip.
    std::unique_ptr<ForwardRowModel> row(const SavedForward &f, bool page = false)
    {
        auto model = std::make_unique<ForwardRowModel>();
        model->setApp(world.app.get());
        model->setPage(page);
        model->setServerName(QStringLiteral("box"));
        model->setForwardId(uuidText(f.id));
        return model;
    }
    // Takes the id alone, so the menu can be asked about a forward that has since been started,
    // stopped or removed.
    std::unique_ptr<ForwardMenu> menu(const QUuid &forwardID)
    {
        auto model = std::make_unique<ForwardMenu>();
        model->setApp(world.app.get());
        model->setServerId(uuidText(box.id));
        model->setForwardId(uuidText(forwardID));
        return model;
    }

    // box is made from world, so world has to come first.
    SidebarWorld world;
    Server box = world.addServer(QStringLiteral("box"));
};

// A copy: the entries are often a temporary list, gone by the time the entry is read.
std::optional<MenuEntry> forwardMenuEntry(const QList<MenuEntry> &entries, const QString &action)
{
    // The first entry with this action wins. nullopt means the menu doesn't offer it, which
    // differs from an entry that is there but not enabled.
    for (const MenuEntry &e : entries)
        if (e.action == action)
            return e;
    return std::nullopt;
}

} // namespace

TEST_F(ForwardRowTest, TheSwitchShowsTheWishAndTheSymbolTheRunning)
{
    const SavedForward web = saved(QStringLiteral("Web"));
    const auto model = row(web);
    EXPECT_EQ(model->kindSymbol(), "arrow.down.circle");
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->switchLabel(), "Start Web");
    EXPECT_EQ(model->switchTooltip(), "Start forwarding");

    // On, but its server is away: the switch is on, the symbol says it does not run.
    world.forwardStarter.failNextWith(ForwardRunner::NotConnected(QStringLiteral("box")));
    model->setSwitch(true);
    ASSERT_TRUE(eventually([&] { return runner().state(web.id).kind == ForwardRunner::State::Kind::waiting; }));
    // isOn() is what the user asked for and running() is what came of it. While the forward waits
    // the two differ, and the label and tooltip follow the wish: they already offer Stop.
    EXPECT_TRUE(model->isOn());
    EXPECT_FALSE(model->running());
    EXPECT_EQ(model->switchLabel(), "Stop Web");
    EXPECT_EQ(model->switchTooltip(), "Stop forwarding");

    model->setSwitch(false);
    ASSERT_TRUE(eventually([&] { return !model->isOn(); }));
    // Turning the switch off ends the waiting too; the forward isn't left to start once its server
    // is back.
    EXPECT_EQ(runner().state(web.id).kind, ForwardRunner::State::Kind::stopped);
}

TEST_F(ForwardRowTest, ARunningForwardShowsThePortItReallyListensOn)
{
    const SavedForward web = saved(QStringLiteral("Web"));
    const auto model = row(web);
    // The saved forward asks for port 3000, but the starter opens 3005. Caption and tooltip must
    // show 3005, the port a program on this computer has to connect to, while the target stays
    // localhost:3000.
    world.forwardStarter.openNext(3005);
    start(web);
    EXPECT_TRUE(model->running());
    EXPECT_EQ(model->caption(), "This Computer :3005 → localhost:3000");
    // The tooltip is the caption with the server's name put between the two ends.
    EXPECT_EQ(model->tooltip(), "This Computer :3005 → box → localhost:3000");
    const auto webMenu = menu(web.id);
    const auto open = forwardMenuEntry(webMenu->entries(), QStringLiteral("open"));
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(open->enabled);

    // With nothing listening, the caption goes back to the saved port, 3000.
    stop(web.id);
    EXPECT_EQ(model->caption(), "This Computer :3000 → localhost:3000");
}

TEST_F(ForwardRowTest, APageForwardsLineFollowsItsStateAndWhetherTheBrowserKeepsIt)
{
    // This forward is never put in the store of saved forwards. The runner learns of it through
    // startForPage(), and the row has to be told with page = true.
    SavedForward page = SavedForward::newFor(box.id);
    page.targetPort = 5173;
    page.listenPort = 15173;
    testing_support::Pending<void>(runner().startForPage(page)).result();
    const auto model = row(page, true);
    // A page forward has no name of its own, so its target serves as title and, further down, in
    // the switch's label.
    EXPECT_EQ(model->title(), "localhost:5173");
    EXPECT_EQ(model->caption(), "Stops when its tab closes");
    EXPECT_EQ(model->tooltip(),
              "This Computer :15173 → box → localhost:5173. Started for a web tab's page, it stops when its tab closes.");
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->switchLabel(), "Stop localhost:5173");

    // Ties the forward to the desktop's browser instead of the tab. The row made before the call
    // must change its words, as the forward no longer ends with the tab.
    runner().keepForBrowser(page.id);
    EXPECT_EQ(model->caption(), "On until you turn it off");
    EXPECT_TRUE(model->tooltip().endsWith(". Your browser is using it: it's on until you turn it off."));

    // Its port taken by another program: the line says so.
    stop(page.id);
    // Both answers have to agree for the inUse state: the port check says that no port is free,
    // and the starter fails with portTaken for 15173, the port this forward listens on.
    runner().portIsFree = [](qint64, const QString &) { return false; };
    world.forwardStarter.failNextWith(
        CoreError::portTaken(15173, QStringLiteral("Port 15173 is already in use on this device.")));
    start(page);
    ASSERT_TRUE(eventually([&] { return runner().state(page.id).kind == ForwardRunner::State::Kind::inUse; }));
    // Only the start is compared, as the test doesn't fix which program the line names.
    EXPECT_TRUE(model->caption().startsWith("Port 15173 is in use by ")) << model->caption().toStdString();

    // Turning it off stops it, though the switch never shows off, and the row goes.
    model->setSwitch(false);
    // A page forward exists only while the runner holds it, so turning it off removes it
    // altogether. A saved forward would stay in the list as stopped.
    ASSERT_TRUE(eventually([&] { return !model->exists(); }));
    EXPECT_TRUE(runner().pageForwards(box.id).isEmpty());
}

TEST_F(ForwardRowTest, TheRowIsLitWhileItsForwardIsRevealed)
{
    const SavedForward web = saved(QStringLiteral("Web"));
    const auto model = row(web);
    EXPECT_FALSE(model->revealed());
    // The app holds a single revealed id. Revealing another forward, here an id that matches none,
    // is enough to put this row's light out.
    world.app->setRevealedForward(web.id);
    EXPECT_TRUE(model->revealed());
    world.app->setRevealedForward(QUuid::createUuid());
    EXPECT_FALSE(model->revealed());
}

TEST_F(ForwardRowTest, TheMenuOffersStartOrStopAndOpenForEveryLocalForward)
{
    // One forward for each case of the open item: a local one to a web port, a dynamic one, and a
    // local one to port 22. The menu doesn't judge by port, so the last is offered open as well.
    const SavedForward web = saved(QStringLiteral("Web"));
    const SavedForward proxy = saved(QStringLiteral("Proxy"), SavedForward::Kind::dynamic);
    const SavedForward ssh = saved(QStringLiteral("Ssh"), SavedForward::Kind::local, 22);

    const auto webMenu = menu(web.id);
    // A stopped forward offers start first. Start and stop take the same place in the list, so
    // first() is checked again once the forward is on.
    EXPECT_EQ(MenuEntry::actions(webMenu->entries()), (QStringList{"start", "open", "serveVPN", "-", "edit", "duplicate"}));
    EXPECT_EQ(webMenu->entries().first().text, "Start");
    EXPECT_EQ(webMenu->entries().first().symbol, "play.circle");
    // A stopped web forward's open item is there but off.
    EXPECT_FALSE(forwardMenuEntry(webMenu->entries(), QStringLiteral("open"))->enabled);
    EXPECT_EQ(forwardMenuEntry(webMenu->entries(), QStringLiteral("open"))->text, "Open in Browser");

    // A proxy has no page; any other local forward may (whether it does shows when it's opened).
    EXPECT_FALSE(forwardMenuEntry(menu(proxy.id)->entries(), QStringLiteral("open")).has_value());
    EXPECT_TRUE(forwardMenuEntry(menu(ssh.id)->entries(), QStringLiteral("open")).has_value());

    // On but only waiting for its server: Stop.
    world.forwardStarter.failNextWith(ForwardRunner::NotConnected(QStringLiteral("box")));
    webMenu->trigger(QStringLiteral("start"));
    // on() holds the forwards the user wants on, running or not. This start failed with
    // NotConnected, yet the id is in it, and the menu chooses Stop by that.
    ASSERT_TRUE(eventually([&] { return runner().on().contains(web.id); }));
    EXPECT_EQ(webMenu->entries().first().action, "stop");
    EXPECT_EQ(webMenu->entries().first().symbol, "stop.circle");
    webMenu->trigger(QStringLiteral("stop"));
    ASSERT_TRUE(eventually([&] { return !runner().on().contains(web.id); }));

    // The edit item doesn't change the forward; it only notes in the app which one is being
    // edited.
    webMenu->trigger(QStringLiteral("edit"));
    ASSERT_TRUE(world.app->editingForward().has_value());
    EXPECT_EQ(*world.app->editingForward(), ForwardEditing::edit(web.id));

    // A forward that is gone has no items.
    world.app->forwards().remove(web.id);
    EXPECT_TRUE(webMenu->entries().isEmpty());
}

TEST_F(ForwardRowTest, TheMenuServesALocalForwardThroughTheVPNAfterThePrivacySheet)
{
    // Only the local kind can be served through the VPN. The dynamic and the remote forward have
    // no such item at all, not even a disabled one.
    const SavedForward web = saved(QStringLiteral("Web"));
    const SavedForward proxy = saved(QStringLiteral("Proxy"), SavedForward::Kind::dynamic);
    const SavedForward back = saved(QStringLiteral("Back"), SavedForward::Kind::remote);
    EXPECT_FALSE(forwardMenuEntry(menu(proxy.id)->entries(), QStringLiteral("serveVPN")).has_value());
    EXPECT_FALSE(forwardMenuEntry(menu(back.id)->entries(), QStringLiteral("serveVPN")).has_value());

    const auto webMenu = menu(web.id);
    ASSERT_TRUE(forwardMenuEntry(webMenu->entries(), QStringLiteral("serveVPN")).has_value());
    EXPECT_EQ(forwardMenuEntry(webMenu->entries(), QStringLiteral("serveVPN"))->text, "Serve Through VPN");
    // The first time, only the privacy sheet shows; its Turn On serves the forward.
    webMenu->trigger(QStringLiteral("serveVPN"));
    // The sheet is requested and the tunnel's work is still empty, so nothing is served before the
    // user agrees.
    ASSERT_TRUE(eventually([&] { return world.app->requestedSheet().has_value(); }));
    EXPECT_TRUE(world.app->tunnel().work().served.isEmpty());
    // Plays the sheet's Turn On. The choices remember which forward was waiting for the answer, so
    // only the server is passed here.
    world.app->tunnelChoices().acceptPending(box);
    // serveVPN and unserveVPN take turns: one of them is offered at a time, by whether the forward
    // is served now.
    ASSERT_TRUE(eventually([&] { return forwardMenuEntry(webMenu->entries(), QStringLiteral("unserveVPN")).has_value(); }));
    EXPECT_EQ(forwardMenuEntry(webMenu->entries(), QStringLiteral("unserveVPN"))->text, "Stop Serving Through VPN");
    EXPECT_FALSE(forwardMenuEntry(webMenu->entries(), QStringLiteral("serveVPN")).has_value());
    ASSERT_EQ(world.app->tunnel().work().served.size(), 1);
    // Served forwards are grouped by server, so one forward gives one group with that forward
    // inside.
    EXPECT_EQ(world.app->tunnel().work().served.first().forwards.first().id, web.id);
    EXPECT_EQ(world.app->tunnelChoices().servedAddress(web), QStringLiteral("box.vantle.internal:3000"));

    webMenu->trigger(QStringLiteral("unserveVPN"));
    ASSERT_TRUE(eventually([&] { return forwardMenuEntry(webMenu->entries(), QStringLiteral("serveVPN")).has_value(); }));
    // The address exists only while the forward is served.
    EXPECT_FALSE(world.app->tunnelChoices().servedAddress(web).has_value());
}

TEST_F(ForwardRowTest, DuplicatingSavesAnOffCopyEachTime)
{
    // Changes several fields after the first save, so the checks below can tell a real copy from a
    // new forward with default values. The second put() has the same id and replaces the first:
    // the server still has one forward, and two copies make three.
    SavedForward web = saved(QStringLiteral("Web"), SavedForward::Kind::remote, 8080);
    web.listenHost = QStringLiteral("0.0.0.0");
    web.startAutomatically = true;
    world.app->forwards().put(web);
    int saves = 0;
    // Set after the saves above, so they aren't counted. The comparison adds 1 for a saved change
    // and 0 for any other kind.
    world.app->forwards().onChange = [&](const ForwardChange &change) { saves += change.kind == ForwardChange::Kind::saved; };

    const auto webMenu = menu(web.id);
    // Both copies are made from the original, so each is named "Web copy"; the name isn't
    // numbered, and only the id tells the two apart.
    webMenu->trigger(QStringLiteral("duplicate"));
    webMenu->trigger(QStringLiteral("duplicate"));
    EXPECT_EQ(saves, 2);
    const QList<SavedForward> all = world.app->forwards().forwards(box.id);
    ASSERT_EQ(all.size(), 3);
    QSet<QUuid> ids;
    for (const SavedForward &f : all) {
        ids.insert(f.id);
        // The original is in the list as well. Its id still counts toward the three different ids,
        // but it isn't compared as a copy.
        if (f.id == web.id)
            continue;
        EXPECT_EQ(f.name, "Web copy");
        EXPECT_EQ(f.serverID, web.serverID);
        EXPECT_EQ(f.kind, web.kind);
        EXPECT_EQ(f.listenHost, web.listenHost);
        EXPECT_EQ(f.listenPort, web.listenPort);
        EXPECT_EQ(f.targetHost, web.targetHost);
        EXPECT_EQ(f.targetPort, web.targetPort);
        // The setting to start automatically is copied, but making the copy doesn't count as a
        // start: the copy isn't on, and the starter is never called. That also keeps it from
        // competing with the original for port 8080's forward on the same listen port.
        EXPECT_TRUE(f.startAutomatically);
        EXPECT_FALSE(runner().on().contains(f.id));
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(world.forwardStarter.calls.size(), 0);
}
