// The forward editor and the forward page over a real app model: the editor's linked ports,
// automatic name, kinds, validity and what saving starts; the page's texts in each state, its
// actions, and the status it reads once a second on the manual clock.

#include "SidebarWorld.h"

#include "GuardedTask.h"
#include "core/Defaults.h"
#include "forwards/screens/ForwardEditorModel.h"
#include "forwards/screens/ForwardPageModel.h"

#include <gtest/gtest.h>

using namespace sidebar_test;
using testing_support::eventually;
using StateKind = ForwardRunner::State::Kind;

namespace {

class ForwardScreensTest : public ::testing::Test {
protected:
    // Replaces the starter of the app's own runner, so the models work through the real runner
    // while the test decides how each open ends.
    ForwardScreensTest() { runner().setStarter(world.forwardStarter.starter()); }

    ForwardRunner &runner() { return world.app->forwardRunner(); }
    ForwardLibrary &library() { return world.app->forwards(); }
    void start(const SavedForward &f) { testing_support::Pending<void>(runner().start(f)).result(); }

    // Reads the forward back because put changes its date. The listening port stays at the default
    // of 3000, even when a test passes another target port.
    SavedForward saved(SavedForward::Kind kind = SavedForward::Kind::local, qint64 targetPort = 3000)
    {
        SavedForward f = SavedForward::newFor(box.id);
        f.name = QStringLiteral("Web");
        f.kind = kind;
        f.targetPort = targetPort;
        library().put(f);
        return *library().forward(f.id);
    }

    // An editor opened as the app model asks for it.
    std::unique_ptr<ForwardEditorModel> editor(ForwardEditing editing)
    {
        // The model receives nothing but the app, so what to edit has to be set there before the
        // model is connected.
        world.app->setEditingForward(editing);
        auto model = std::make_unique<ForwardEditorModel>();
        model->setApp(world.app.get());
        return model;
    }
    // The page of the selected forward.
    std::unique_ptr<ForwardPageModel> page(const SavedForward &f)
    {
        // As with the editor, the page finds its forward through the app's selection. It is set
        // before the model gets the app.
        world.app->setForwardSelection(ForwardSelection{f.serverID, f.id});
        auto model = std::make_unique<ForwardPageModel>();
        model->setApp(world.app.get());
        return model;
    }

    // Flattens each row to "label=value", so one comparison checks the number of rows, their
    // order, their labels and their ports.
    static QStringList rowValues(const ForwardEditorModel &m)
    {
        QStringList out;
        for (const QVariant &row : m.portRows())
            out << row.toMap().value(QStringLiteral("label")).toString() + QLatin1Char('=')
                    + row.toMap().value(QStringLiteral("value")).toString();
        return out;
    }

    // The world comes first because the next member adds a server to it while the fixture is being
    // built.
    SidebarWorld world;
    Server box = world.addServer(QStringLiteral("box"));
};

} // namespace

TEST_F(ForwardScreensTest, ANewForwardStartsLocalOnPort3000AndAsksForAServerOnlyAmongSeveral)
{
    const auto m = editor(ForwardEditing::newForward(box.id));
    ASSERT_TRUE(m->available());
    EXPECT_EQ(m->sheetTitle(), "New Forwarding");
    EXPECT_EQ(m->confirmTitle(), "Start");
    EXPECT_EQ(m->kind(), "local");
    // The server's port is row 0 and this computer's is row 1; typePort uses the same indexes.
    EXPECT_EQ(rowValues(*m), (QStringList{"Port on box=3000", "Port on this computer=3000"}));
    EXPECT_EQ(m->name(), "Port 3000");
    EXPECT_FALSE(m->allowOthers());
    EXPECT_EQ(m->allowOthersLabel(), "Allow other devices on my network");
    EXPECT_FALSE(m->advanced());
    EXPECT_TRUE(m->canSave());
    EXPECT_EQ(m->routeLine(), "This Computer :3000 → box → localhost:3000");
    EXPECT_FALSE(m->showsServerPicker());

    const Server other = world.addServer(QStringLiteral("other"));
    // The open editor notices the added server without being opened again.
    EXPECT_TRUE(m->showsServerPicker());
    // The argument is a position in the server list: 0 is box and 1 is the server just added.
    m->chooseServer(1);
    EXPECT_EQ(m->forward().serverID, other.id);
    EXPECT_EQ(rowValues(*m).first(), "Port on other=3000");

    // An existing forward never moves to another server here.
    const SavedForward web = saved();
    // Two servers exist by now, so the missing picker is due to editing and not to a lack of
    // choice.
    const auto edit = editor(ForwardEditing::edit(web.id));
    EXPECT_EQ(edit->sheetTitle(), "Edit Forwarding");
    EXPECT_EQ(edit->confirmTitle(), "Done");
    EXPECT_FALSE(edit->showsServerPicker());
}

TEST_F(ForwardScreensTest, PortsStayLinkedUntilMadeToDifferAndTheNameFollowsUntilTyped)
{
    const auto m = editor(ForwardEditing::newForward(box.id));
    // While the ports are linked, typing into the first field writes both. The result tells
    // whether the text was accepted as a port.
    EXPECT_TRUE(m->typePort(0, QStringLiteral("5432")));
    EXPECT_EQ(m->forward().targetPort, 5432);
    EXPECT_EQ(m->forward().listenPort, 5432);
    EXPECT_EQ(m->name(), "Port 5432");

    // Typing a different number into the second field breaks the link. The automatic name follows
    // the listening port, so it becomes Port 15432 while the target stays 5432.
    EXPECT_TRUE(m->typePort(1, QStringLiteral("15432")));
    EXPECT_EQ(m->forward().targetPort, 5432);
    EXPECT_EQ(m->forward().listenPort, 15432);
    EXPECT_FALSE(m->portsLinked());
    EXPECT_EQ(m->name(), "Port 15432");

    // Unlinked, the first field leaves the second alone; the second's value links them again.
    m->typePort(0, QStringLiteral("6000"));
    EXPECT_EQ(m->forward().listenPort, 15432);
    // Equal numbers are what links the ports again; there is no separate switch.
    m->typePort(1, QStringLiteral("6000"));
    EXPECT_TRUE(m->portsLinked());
    // Text that is not a number is refused as a whole: the port stays 6000 and does not become 60.
    EXPECT_FALSE(m->typePort(0, QStringLiteral("60a")));
    EXPECT_EQ(m->forward().targetPort, 6000);

    // The proxy kind: port 1080, one row, no advanced group, named Proxy; back to local with
    // linked ports takes the server's port again.
    m->choose(QStringLiteral("dynamic"));
    EXPECT_EQ(rowValues(*m), (QStringList{"Proxy port on this computer=1080"}));
    EXPECT_FALSE(m->showsAdvanced());
    EXPECT_EQ(m->name(), "Proxy");
    // The proxy had set the listening port to 1080. Because the ports were linked before, it
    // returns to the target's 6000; keeping 1080 would leave two different ports that nobody
    // typed.
    m->choose(QStringLiteral("local"));
    EXPECT_EQ(m->forward().listenPort, 6000);
    EXPECT_EQ(m->name(), "Port 6000");

    // Once a name is typed, nothing renames it, even emptied; a blank name cannot be saved.
    m->setName(QStringLiteral("Db"));
    m->choose(QStringLiteral("remote"));
    m->typePort(0, QStringLiteral("7000"));
    EXPECT_EQ(m->name(), "Db");
    EXPECT_EQ(m->allowOthersLabel(), "Allow other machines on box's network");
    // The blank text is kept as typed and not replaced by an automatic name, even when a port
    // changes after it. It only blocks saving.
    m->setName(QStringLiteral(" \t "));
    m->typePort(0, QStringLiteral("7001"));
    EXPECT_EQ(m->name(), " \t ");
    EXPECT_FALSE(m->canSave());
}

TEST_F(ForwardScreensTest, WhatMayBeSaved)
{
    // Each case edits a new, valid forward, so the edit alone decides the result. The text goes
    // into the trace and names the case that failed.
    struct Case {
        const char *what;
        std::function<void(ForwardEditorModel &)> edit;
        bool canSave;
    };
    const QList<Case> cases = {
        {"port 0", [](ForwardEditorModel &m) { m.typePort(0, QStringLiteral("0")); }, false},
        {"port above 65535", [](ForwardEditorModel &m) { m.typePort(1, QStringLiteral("65536")); }, false},
        {"another machine, none named", [](ForwardEditorModel &m) { m.chooseThisMachine(false); }, false},
        {"another machine, named",
         [](ForwardEditorModel &m) {
             // Choosing another machine empties the machine's name, so the name has to be set
             // after the choice. The case above stops at this point and cannot be saved.
             m.chooseThisMachine(false);
             m.setMachine(QStringLiteral("db.internal"));
         },
         true},
        {"a proxy ignores its target",
         [](ForwardEditorModel &m) {
             // No machine and target port 0 would each block a local forward. A proxy has no fixed
             // target, so neither counts, and choosing the kind last also sets the listening port
             // to 1080.
             m.chooseThisMachine(false);
             m.typePort(0, QStringLiteral("0"));
             m.choose(SavedForward::Kind::dynamic);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new editor for each case keeps one edit from affecting the next.
        const auto m = editor(ForwardEditing::newForward(box.id));
        c.edit(*m);
        EXPECT_EQ(m->canSave(), c.canSave);
    }

    // A forward whose server is gone names "the server" and cannot be saved.
    const SavedForward web = saved();
    // Removing the server leaves its forward in the library, so the editor still opens and has to
    // do without a server name.
    world.app->store().remove(box.id);
    const auto orphan = editor(ForwardEditing::edit(web.id));
    ASSERT_TRUE(orphan->available());
    EXPECT_EQ(orphan->serverName(), "the server");
    EXPECT_EQ(rowValues(*orphan).first(), "Port on the server=3000");
    EXPECT_FALSE(orphan->canSave());
}

TEST_F(ForwardScreensTest, TheTargetMachineAndTheListenScope)
{
    const auto m = editor(ForwardEditing::newForward(box.id));
    EXPECT_EQ(m->thisMachineChoice(), "box itself");
    EXPECT_EQ(m->otherMachineChoice(), "Another machine box can reach");
    m->chooseThisMachine(false);
    // An empty machine name makes the user enter one; keeping "localhost" here would still mean
    // the server itself.
    EXPECT_EQ(m->machine(), "");
    EXPECT_FALSE(m->connectsToThisMachine());
    m->chooseThisMachine(true);
    EXPECT_EQ(m->machine(), "localhost");

    m->setAllowOthers(true);
    EXPECT_EQ(m->forward().listenHost, "0.0.0.0");
    m->setAllowOthers(false);
    EXPECT_EQ(m->forward().listenHost, "localhost");

    // Stored values open as they are: another machine opens the advanced group, "::1" or
    // "LOCALHOST" count as this machine, and 127.0.0.1 shows the scope off without changing it.
    for (const auto &[host, advanced] : {std::pair{"10.0.0.5", true}, std::pair{"LOCALHOST", false}, std::pair{"::1", false}}) {
        // Each pass stores a forward of its own with the host under test. The advanced group is
        // expected to open exactly when the target is not the server itself.
        SavedForward f = saved();
        f.targetHost = QString::fromLatin1(host);
        f.listenHost = QStringLiteral("127.0.0.1");
        library().put(f);
        const auto e = editor(ForwardEditing::edit(f.id));
        EXPECT_EQ(e->advanced(), advanced) << host;
        EXPECT_EQ(e->connectsToThisMachine(), !advanced) << host;
        EXPECT_FALSE(e->allowOthers());
        EXPECT_EQ(e->forward().listenHost, "127.0.0.1");
    }
}

TEST_F(ForwardScreensTest, SavingANewForwardSelectsAndStartsIt)
{
    const auto m = editor(ForwardEditing::newForward(box.id));
    // The spaces around the name and the space and tab around the machine are there to show that
    // saving trims both.
    m->setName(QStringLiteral("  Site  "));
    m->chooseThisMachine(false);
    m->setMachine(QStringLiteral(" db.internal\t"));
    int saves = 0;
    // Counts writes made by the editor: saving must put the forward once, not once for each field
    // or again for the start.
    library().onChange = [&](const ForwardChange &) { ++saves; };
    m->save();
    EXPECT_EQ(saves, 1);
    // The cleared request is what ends the editing in the app.
    EXPECT_FALSE(world.app->editingForward().has_value());
    const SavedForward stored = library().forwards(box.id).at(0);
    EXPECT_EQ(stored.name, "Site");
    EXPECT_EQ(stored.targetHost, "db.internal");
    // The new forward has an id only the library can tell us here, so the selection is compared
    // with the stored one.
    EXPECT_EQ(world.app->forwardSelection(), (ForwardSelection{box.id, stored.id}));
    EXPECT_EQ(world.app->selectedServerID(), box.id);
    // Saving returns before the forward runs, so the state has to be waited for.
    ASSERT_TRUE(eventually([&] { return runner().state(stored.id).kind == StateKind::running; }));
}

// A running forward still uses its old ports, so saving has to stop it and open it again. One that
// was off is only stored and stays off.
TEST_F(ForwardScreensTest, SavingAnEditedForwardRestartsItOnlyWhenItWasOn)
{
    const SavedForward running = saved();
    start(running);
    const auto e = editor(ForwardEditing::edit(running.id));
    e->typePort(1, QStringLiteral("4000"));
    e->save();
    ASSERT_TRUE(eventually([&] { return world.forwardStarter.calls.size() == 2; }));
    // The old forward has already been stopped when the second open is requested, so the two do
    // not hold ports at the same time.
    EXPECT_EQ(world.forwardStarter.opened[0]->stops, 1);
    // The second request carries 4000, so the restart uses the stored edit and not the setup the
    // forward was first started with.
    EXPECT_EQ(world.forwardStarter.calls[1].setup.listenPort, 4000);
    ASSERT_TRUE(eventually([&] { return runner().state(running.id).kind == StateKind::running; }));

    const SavedForward idle = saved();
    const auto i = editor(ForwardEditing::edit(idle.id));
    i->typePort(1, QStringLiteral("4001"));
    i->save();
    EXPECT_EQ(library().forward(idle.id)->listenPort, 4001);
    EXPECT_EQ(runner().state(idle.id).kind, StateKind::stopped);

    // Cancel stores nothing.
    const auto c = editor(ForwardEditing::edit(idle.id));
    c->typePort(1, QStringLiteral("4002"));
    c->cancel();
    EXPECT_EQ(library().forward(idle.id)->listenPort, 4001);
    EXPECT_FALSE(world.app->editingForward().has_value());
    // Still the first start and the restart: neither saving the idle forward nor cancelling asked
    // for another.
    EXPECT_EQ(world.forwardStarter.calls.size(), 2);
}

TEST_F(ForwardScreensTest, APageShowsAGoneForwardAsAPlaceholder)
{
    const SavedForward web = saved();
    const auto p = page(web);
    EXPECT_TRUE(p->available());
    // The page stays open while its forward is removed, so it has to notice this by itself and not
    // only when it is created.
    library().remove(web.id);
    EXPECT_FALSE(p->available());
    EXPECT_EQ(p->placeholderTitle(), "No Forwarding Selected");
    EXPECT_EQ(p->placeholderDescription(), "It was deleted, here or on another device.");

    const SavedForward other = saved();
    const auto q = page(other);
    EXPECT_TRUE(q->available());
    // This time only the server goes. The page becomes unavailable, while the editor still opens a
    // forward whose server is gone.
    world.app->store().remove(box.id);
    EXPECT_FALSE(q->available());
}

TEST_F(ForwardScreensTest, APageInEachState)
{
    const SavedForward web = saved();
    const auto p = page(web);
    EXPECT_EQ(p->title(), "Web");
    EXPECT_EQ(p->subtitle(), "box");
    EXPECT_EQ(p->header(), "Open a server port on this computer");
    EXPECT_EQ(p->footer(), "On this computer only.");
    EXPECT_EQ(p->statusKind(), "stopped");
    EXPECT_EQ(p->statusText(), "Stopped");
    EXPECT_FALSE(p->running());
    // Before the forward has run, the address shows the saved listening port.
    EXPECT_EQ(p->address(), "localhost:3000");
    EXPECT_EQ(p->startStopTitle(), "Start");
    EXPECT_EQ(p->startStopSymbol(), "play.fill");
    EXPECT_TRUE(p->showsOpen());
    EXPECT_FALSE(p->showsProxyHelp());
    EXPECT_TRUE(p->exposure().isEmpty());

    // On, waiting for its server: the waiting text and Stop.
    world.forwardStarter.failNextWith(ForwardRunner::NotConnected(QStringLiteral("box")));
    // The start is refused because box is not connected, so the forward is on but waiting. The
    // button therefore offers Stop, although nothing is running.
    start(web);
    EXPECT_EQ(p->statusKind(), "waiting");
    EXPECT_EQ(p->statusText(), "Waiting for box to connect.");
    EXPECT_EQ(p->startStopTitle(), "Stop");
    EXPECT_EQ(p->startStopHelp(), "Stop forwarding");

    // Running on another port than the saved one, with a problem to report.
    world.forwardStarter.openNext(3009);
    runner().serverConnected(box.id);
    ASSERT_TRUE(eventually([&] { return p->running(); }));
    EXPECT_EQ(p->statusText(), "Running");
    EXPECT_EQ(p->address(), "localhost:3009");
    EXPECT_EQ(p->copyText(), "localhost:3009");
    // Only the listening side follows the port in use; the target on box is still 3000.
    EXPECT_EQ(p->route(), "This Computer :3009 → box → localhost:3000");
    EXPECT_EQ(p->openHelp(), "http://localhost:3009");
    EXPECT_EQ(p->openTitle(), "Open in Browser");
    EXPECT_TRUE(p->warning().isEmpty());
    EXPECT_EQ(p->connections(), "0 open, 0 in all");
    EXPECT_EQ(p->sent(), "0 KB");
    const auto forward = world.forwardStarter.opened.back();
    // This change is announced, so the page shows it without the clock moving. A problem adds a
    // warning and leaves the forward running.
    forward->change([](ForwardStatus &s) {
        s.problem = QStringLiteral("Couldn't reach localhost:3000");
        s.totalConnections = 3;
    });
    ASSERT_TRUE(eventually([&] { return !p->warning().isEmpty(); }));
    EXPECT_EQ(p->warning(), "Couldn't reach localhost:3000");
    EXPECT_EQ(p->connections(), "0 open, 3 in all");
}

TEST_F(ForwardScreensTest, WhileRunningTheTrafficIsReadEverySecond)
{
    const SavedForward web = saved();
    const auto p = page(web);
    start(web);
    const auto forward = world.forwardStarter.opened.back();
    // Traffic changes no status version: only the page's reading shows it.
    forward->quietly([](ForwardStatus &s) {
        s.bytesReceived = 2'000'000;
        s.bytesSent = 5'000;
    });
    // The page still shows the old value, because the change was made without an announcement and
    // the manual clock has not moved.
    EXPECT_EQ(p->sent(), "0 KB");
    // One full interval makes the next reading due. The wait after it lets the page's task run,
    // which advancing the clock alone does not guarantee.
    world.time.clock.advance(ForwardPageModel::pollInterval);
    ASSERT_TRUE(eventually([&] { return p->sent() != QStringLiteral("0 KB"); }));
    // Sizes use decimal units: 2,000,000 bytes are 2 MB, whereas units of 1024 would give about
    // 1.9.
    EXPECT_EQ(p->received(), "2 MB");
}

TEST_F(ForwardScreensTest, APortTakenElsewhereOffersTheNextFreeOneOrARetry)
{
    const SavedForward web = saved();
    const auto p = page(web);
    // Builds a new error for each start that is to be refused. The script fails just the next
    // start, so the one after it succeeds.
    auto taken = [] { return CoreError::portTaken(3000, QStringLiteral("Port 3000 is already in use on this device.")); };

    // With only 3004 free, the offer has to pass over 3001, 3002 and 3003.
    runner().portIsFree = [](qint64 port, const QString &) { return port == 3004; };
    world.forwardStarter.failNextWith(taken());
    start(web);
    ASSERT_TRUE(eventually([&] { return p->statusKind() == QStringLiteral("inUse"); }));
    // Compares only the beginning of the text and leaves the holder's name open.
    EXPECT_TRUE(p->statusText().startsWith("Port 3000 is in use by "));
    EXPECT_EQ(p->usePortTitle(), "Use Port 3004");
    EXPECT_EQ(p->usePortHelp(), "Listen on port 3004 from now on, and start");
    EXPECT_EQ(p->retryHelp(), "Try port 3000 again");
    p->usePort();
    ASSERT_TRUE(eventually([&] { return p->running(); }));
    // The offered port is saved as well as used, so later starts listen there too.
    EXPECT_EQ(library().forward(web.id)->listenPort, 3004);

    // No free port found: only Retry.
    const SavedForward other = saved();
    const auto q = page(other);
    // The first forward now runs on 3004, so port 3000 is not held by one of the runner's own
    // forwards and the refusal is again shown as in use. With no port free, there is none to
    // offer.
    runner().portIsFree = [](qint64, const QString &) { return false; };
    world.forwardStarter.failNextWith(taken());
    start(other);
    ASSERT_TRUE(eventually([&] { return q->statusKind() == QStringLiteral("inUse"); }));
    EXPECT_TRUE(q->usePortTitle().isEmpty());
    // Retry asks for port 3000 again without first checking that it is free; the starter's answer
    // decides.
    q->retry();
    ASSERT_TRUE(eventually([&] { return q->running(); }));
}

TEST_F(ForwardScreensTest, APageServesItsLocalForwardThroughTheVPNAndShowsWhere)
{
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    const auto model = page(saved());
    ASSERT_TRUE(model->canServe());
    EXPECT_FALSE(model->served());
    EXPECT_EQ(model->serveTitle(), QStringLiteral("Serve Through VPN"));
    EXPECT_EQ(model->vpnNote(),
              QStringLiteral("Serve it through the VPN to reach it at box.vantle.internal while the VPN is on."));

    // One action switches both ways, depending on whether the forward is served. The change takes
    // effect later, so each call is followed by a wait before the texts are read.
    model->serveOrStop();
    ASSERT_TRUE(eventually([&] { return model->served(); }));
    // The address joins the server's name inside the VPN with the forward's listening port.
    EXPECT_EQ(model->vpnAddress(), QStringLiteral("box.vantle.internal:3000"));
    EXPECT_EQ(model->serveTitle(), QStringLiteral("Stop Serving Through VPN"));
    model->serveOrStop();
    ASSERT_TRUE(eventually([&] { return !model->served(); }));
    EXPECT_TRUE(model->vpnAddress().isEmpty());

    // Only a local forward is served: the others offer nothing.
    EXPECT_FALSE(page(saved(SavedForward::Kind::dynamic))->canServe());
}

TEST_F(ForwardScreensTest, PageDetailsByKindAndTheStartWithTheAppSwitch)
{
    SavedForward proxy = saved(SavedForward::Kind::dynamic);
    // Listening on all interfaces is what fills the exposure text; the page of a forward on
    // localhost leaves it empty.
    proxy.listenHost = QStringLiteral("0.0.0.0");
    library().put(proxy);
    const auto p = page(proxy);
    EXPECT_TRUE(p->showsProxyHelp());
    EXPECT_EQ(p->proxyHelp(), SavedForward::socksHint());
    // A proxy has no single address to open in a browser, so the page shows how to use it instead.
    EXPECT_FALSE(p->showsOpen());
    EXPECT_FALSE(p->exposure().isEmpty());

    const SavedForward remote = saved(SavedForward::Kind::remote);
    const auto r = page(remote);
    EXPECT_EQ(r->address(), "localhost:3000 on box");
    // The address shown says which machine it belongs to. The copied text leaves that out, so it
    // can be pasted as host and port.
    EXPECT_EQ(r->copyText(), "localhost:3000");

    int saves = 0;
    library().onChange = [&](const ForwardChange &) { ++saves; };
    // The manual clock has to move before the switch is used, or the new date could equal the old
    // one and the comparison below would prove nothing.
    world.time.clock.advance(5s);
    const Date before = library().forward(remote.id)->updatedAt;
    r->setStartAutomatically(true);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(library().forward(remote.id)->startAutomatically);
    EXPECT_NE(library().forward(remote.id)->updatedAt, before);
    EXPECT_TRUE(r->startAutomatically());
    // The switch is stored for a later launch and does not start the forward now.
    EXPECT_EQ(world.forwardStarter.calls.size(), 0);
}
