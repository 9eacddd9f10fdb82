// The forward runner against a scripted starter: starting and stopping, waiting for a server,
// freeing a port one of its own forwards holds, diagnosing a port another program holds, forwards
// that end by themselves, the launch-time start, and forwards for web pages.

#include "testing/FakeForwards.h"
#include "GuardedTask.h"

#include "core/Clock.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "forwards/ForwardRunnerApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::eventually;
using StateKind = ForwardRunner::State::Kind;

namespace {

// The app as the runner sees it: a store in a temporary folder and the names of saved servers.
class RunnerApp : public QObject, public ForwardRunnerApp {
public:
    explicit RunnerApp(const QString &folder) : library(folder + QStringLiteral("/forwards.json")) {}
    ForwardLibrary &forwardLibrary() const override { return library; }
    // An empty result means that the server is no longer saved; the runner's waiting text depends
    // on it.
    std::optional<QString> forwardServerName(const QUuid &id) const override
    {
        return names.contains(id) ? std::optional(names.value(id)) : std::nullopt;
    }
    // These tests open forwards through the scripted starter, so a request for a real connection
    // is a mistake in the test and throws.
    ServerConnection &forwardConnection(const QUuid &) override { throw std::logic_error("the scripted starter opens forwards"); }

    // Mutable because forwardLibrary() is const yet hands out a reference that callers write
    // through.
    mutable ForwardLibrary library;
    QHash<QUuid, QString> names;
};

// Knows one holder of one port.
class OneHolder : public PortHolderLookup {
public:
    // Port 5000 has a holder and no other port does, so a test picks a diagnosed port by its
    // number.
    std::optional<PortHolder> holder(qint64 port) const override
    {
        if (port == 5000)
            return PortHolder{42, QStringLiteral("Terminal"), QStringLiteral("node")};
        return std::nullopt;
    }
};

class ForwardRunnerTest : public ::testing::Test {
protected:
    // The app is passed twice because RunnerApp is both the QObject and the interface. Every port
    // counts as free here, so a port is passed over as a suggestion only because of what the
    // runner knows about its own forwards.
    ForwardRunnerTest()
    {
        names();
        runner.setApp(&app, &app);
        runner.portHolders = std::make_shared<OneHolder>();
        runner.portIsFree = [](qint64, const QString &) { return true; };
    }
    void names() { app.names.insert(server, QStringLiteral("box")); }

    // Returns the library's copy, not the local one, because put changes updatedAt. The target
    // port is fixed at 80, so it cannot be confused with the listening port under test.
    SavedForward saved(const QString &name, qint64 port, SavedForward::Kind kind = SavedForward::Kind::local)
    {
        SavedForward f = SavedForward::newFor(server);
        f.name = name;
        f.kind = kind;
        f.listenPort = port;
        f.targetPort = 80;
        app.library.put(f);
        return *app.library.forward(f.id);
    }
    // Waits until the start has finished, whatever its outcome, so the state can be read on the
    // next line. Tests that look at a start in progress hold the Pending themselves.
    void start(const SavedForward &f) { testing_support::Pending<void>(runner.start(f)).result(); }
    void stop(const QUuid &id) { testing_support::Pending<void>(runner.stop(id)).result(); }
    StateKind kindOf(const SavedForward &f) const { return runner.state(f.id).kind; }

    ScopedManualClock time;
    QTemporaryDir folder;
    // The order of these members matters: the app needs the folder's path and the runner needs the
    // starter. Destruction runs the other way, so the runner goes before the starter, the app and
    // the folder it uses.
    RunnerApp app{folder.path()};
    FakeStarter starter;
    ForwardRunner runner{starter.starter()};
    QUuid server = QUuid::createUuid();
};

// The error a starter gives when the listening port is occupied. The runner reacts to it by
// freeing the port, diagnosing its holder or reporting a failure, depending on who holds it and
// the forward's kind.
CoreError portTaken(int port)
{
    return CoreError::portTaken(port, QStringLiteral("Port %1 is already in use on this device.").arg(port));
}

} // namespace

TEST_F(ForwardRunnerTest, StartsOnceAndStops)
{
    const SavedForward web = saved("Web", 3000);
    EXPECT_EQ(kindOf(web), StateKind::stopped);

    start(web);
    ASSERT_EQ(kindOf(web), StateKind::running);
    EXPECT_EQ(runner.state(web.id).status.port, 3000);
    EXPECT_TRUE(runner.on().contains(web.id));
    // The starter records each request to open a forward, so the number of calls shows whether the
    // runner asked again.
    EXPECT_EQ(starter.calls.size(), 1);
    EXPECT_EQ(starter.calls[0].serverID, server);
    EXPECT_EQ(starter.calls[0].setup, web.setup());

    // A second start of a running forward asks nothing.
    start(web);
    EXPECT_EQ(starter.calls.size(), 1);

    stop(web.id);
    EXPECT_EQ(kindOf(web), StateKind::stopped);
    EXPECT_FALSE(runner.on().contains(web.id));
    EXPECT_EQ(starter.opened[0]->stops, 1);
}

// The gate keeps the open request pending, so the stop arrives before there is a forward to stop.
// The runner has to remember it and act once the open succeeds.
TEST_F(ForwardRunnerTest, AStopWhileStartingStopsTheNewForwardAtOnce)
{
    const SavedForward web = saved("Web", 3000);
    Promise<void> gate;
    starter.openLater(gate);
    testing_support::Pending<void> starting(runner.start(web));
    ASSERT_TRUE(eventually([&] { return kindOf(web) == StateKind::starting; }));

    // A second start while starting asks nothing either.
    testing_support::Pending<void>(runner.start(web)).result();
    EXPECT_EQ(starter.calls.size(), 1);

    // The stop comes before the gate is fulfilled; the other way round, this would be an ordinary
    // stop of a running forward.
    stop(web.id);
    gate.fulfil();
    starting.result();
    ASSERT_EQ(starter.opened.size(), 1u);
    // The forward did open, but only after the stop. It is closed once and no handle is kept, or
    // it would go on holding its port while shown as stopped.
    EXPECT_EQ(starter.opened[0]->stops, 1);
    EXPECT_EQ(kindOf(web), StateKind::stopped);
    EXPECT_FALSE(runner.hasHandle(web.id));
}

TEST_F(ForwardRunnerTest, AForwardWaitsForItsServerAndStartsWhenItConnects)
{
    const SavedForward web = saved("Web", 3000);
    starter.failNextWith(ForwardRunner::NotConnected(QStringLiteral("box")));
    start(web);
    EXPECT_EQ(runner.state(web.id), ForwardRunner::State::waiting("Waiting for box to connect."));
    // A waiting forward counts as on: the set holds what is wanted, not just what is running. That
    // is how the runner knows what to start when the server connects.
    EXPECT_TRUE(runner.on().contains(web.id));

    runner.serverConnected(server);
    ASSERT_TRUE(eventually([&] { return kindOf(web) == StateKind::running; }));
    // The refused attempt is the first call and the one caused by the connection is the second.
    EXPECT_EQ(starter.calls.size(), 2);

    // Another server's connection starts nothing.
    runner.serverConnected(QUuid::createUuid());
    EXPECT_EQ(starter.calls.size(), 2);
}

// Losing the server moves a running forward to waiting. A failed one is not on, so it keeps its
// error text and does not turn into a waiting one.
TEST_F(ForwardRunnerTest, AServerThatGoesLeavesItsForwardsWaitingAndAFailedOneFailed)
{
    const SavedForward web = saved("Web", 3000);
    const SavedForward db = saved("Db", 5432);
    start(web);
    starter.failNextWith(CoreError::failed(QStringLiteral("The server refused it.")));
    start(db);
    EXPECT_EQ(runner.state(db.id), ForwardRunner::State::failed("The server refused it."));
    EXPECT_FALSE(runner.on().contains(db.id));

    runner.serverDisconnected(server, QStringLiteral("box"));
    EXPECT_EQ(runner.state(web.id), ForwardRunner::State::waiting("Waiting for box to connect."));
    EXPECT_EQ(kindOf(db), StateKind::failed);
    // The handle is gone as soon as serverDisconnected returns, while the stop itself ends later;
    // hence the wait for the stop count.
    EXPECT_FALSE(runner.hasHandle(web.id));
    // The old forward is stopped in the background.
    ASSERT_TRUE(eventually([&] { return starter.opened[0]->stops == 1; }));
}

// Both forwards want port 3000. When the second is refused, the runner finds that its own first
// forward holds the port, stops it and tries again.
TEST_F(ForwardRunnerTest, AStartTakesThePortOfAnotherOfItsOwnForwards)
{
    const SavedForward first = saved("First", 3000);
    const SavedForward second = saved("Second", 3000);
    start(first);
    starter.failNextWith(portTaken(3000));
    start(second);

    EXPECT_EQ(kindOf(second), StateKind::running);
    EXPECT_EQ(kindOf(first), StateKind::stopped);
    EXPECT_FALSE(runner.on().contains(first.id));
    EXPECT_EQ(starter.opened[0]->stops, 1);
    // One call for the first forward, one refused call for the second, and the second's retry.
    EXPECT_EQ(starter.calls.size(), 3);
}

TEST_F(ForwardRunnerTest, ARestartWaitsForTheOldForwardToLetItsPortGo)
{
    const SavedForward web = saved("Web", 3000);
    start(web);
    Promise<void> released;
    // The gate keeps the old forward's stop from finishing, as if its port were slow to be
    // released.
    starter.opened[0]->stopGate = released;

    runner.serverDisconnected(server, QStringLiteral("box"));
    starter.failNextWith(portTaken(3000));
    runner.serverConnected(server);
    ASSERT_TRUE(eventually([&] { return starter.calls.size() == 2; }));
    // The retry waits for the leftover to finish stopping.
    EXPECT_EQ(kindOf(web), StateKind::starting);
    // Only now can the old forward finish stopping. The waiting start then asks a third time and
    // succeeds.
    released.fulfil();
    ASSERT_TRUE(eventually([&] { return kindOf(web) == StateKind::running; }));
    EXPECT_EQ(starter.calls.size(), 3);
}

// Looking upward from 5000: 5001 is saved by Other and 5002 is in use by Running, so 5003 is
// offered. Far has 5003 too, but listens on the server.
TEST_F(ForwardRunnerTest, APortHeldElsewhereIsDiagnosedWithoutOfferingPortsOfOtherForwards)
{
    const SavedForward web = saved("Web", 5000);
    saved("Other", 5001);
    saved("Far", 5003, SavedForward::Kind::remote); // on the server: its port is not taken here
    const SavedForward running = saved("Running", 7000);
    starter.openNext(5002); // running on another port than its saved one
    start(running);

    starter.failNextWith(portTaken(5000));
    start(web);
    const ForwardRunner::State state = runner.state(web.id);
    ASSERT_EQ(state.kind, StateKind::inUse);
    // The holder's text joins the two names from the lookup, "Terminal" and "node".
    EXPECT_EQ(state.inUse, (PortInUse{5000, QStringLiteral("Terminal (node)"), 5003}));
    EXPECT_FALSE(runner.on().contains(web.id));
}

// This forward listens on the server, so who holds port 5000 on this device says nothing about it.
// The state is failed, not in use, although the lookup knows a holder, and there is no second
// attempt.
TEST_F(ForwardRunnerTest, ARemoteForwardsTakenPortIsAFailure)
{
    const SavedForward shared = saved("Shared", 5000, SavedForward::Kind::remote);
    starter.failNextWith(portTaken(5000));
    start(shared);
    EXPECT_EQ(kindOf(shared), StateKind::failed);
    EXPECT_EQ(starter.calls.size(), 1);
}

TEST_F(ForwardRunnerTest, StatusChangesReachTheStateAndAnEndedForwardWaits)
{
    const SavedForward web = saved("Web", 3000);
    start(web);
    const auto forward = starter.opened[0];
    forward->change([](ForwardStatus &s) { s.problem = QStringLiteral("Couldn't reach localhost:80"); });
    ASSERT_TRUE(eventually([&] { return runner.state(web.id).status.problem.has_value(); }));

    // Traffic is read on request.
    forward->change([](ForwardStatus &s) { s.bytesSent = 1234; });
    // The new byte count is asked for here; the test does not wait for it to arrive with a
    // notification.
    runner.refreshStatus(web.id);
    EXPECT_EQ(runner.state(web.id).status.bytesSent, 1234u);

    forward->end(QStringLiteral("The connection was lost."));
    ASSERT_TRUE(eventually([&] { return kindOf(web) == StateKind::waiting; }));
    // The reason given for the end is not shown; the waiting text takes its place.
    EXPECT_EQ(runner.state(web.id).text, "Waiting for box to connect.");
    EXPECT_EQ(starter.calls.size(), 1); // not started again before its server connects

    runner.serverConnected(server);
    ASSERT_TRUE(eventually([&] { return kindOf(web) == StateKind::running; }));
}

TEST_F(ForwardRunnerTest, AForwardOfAServerNoLongerSavedWaitsForTheServer)
{
    const SavedForward web = saved("Web", 3000);
    start(web);
    // The name is looked up when the text is made, so with the names gone the runner falls back to
    // "the server".
    app.names.clear();
    starter.opened[0]->end(std::nullopt);
    ASSERT_TRUE(eventually([&] { return kindOf(web) == StateKind::waiting; }));
    EXPECT_EQ(runner.state(web.id).text, "Waiting for the server to connect.");
}

TEST_F(ForwardRunnerTest, UsePortSavesTheNewPortAndStarts)
{
    const SavedForward web = saved("Web", 5000);
    int reports = 0;
    // Set after the forward was saved, so the one report comes from the runner storing the new
    // port.
    app.library.onChange = [&](const ForwardChange &) { ++reports; };
    testing_support::Pending<void>(runner.use(5007, web)).result();
    EXPECT_EQ(app.library.forward(web.id)->listenPort, 5007);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(starter.calls.last().setup.listenPort, 5007);
    EXPECT_EQ(kindOf(web), StateKind::running);
}

// A and B ask for an automatic start and C does not. B is already on, so only A is left to start.
TEST_F(ForwardRunnerTest, TheLaunchTimeStartRunsOnceAndSkipsForwardsAlreadyOn)
{
    SavedForward a = saved("A", 3000);
    a.startAutomatically = true;
    app.library.put(a);
    SavedForward b = saved("B", 4000);
    b.startAutomatically = true;
    app.library.put(b);
    saved("C", 5000);
    start(b);

    runner.startAutomatically();
    runner.startAutomatically();
    ASSERT_TRUE(eventually([&] { return kindOf(a) == StateKind::running; }));
    // One call for B's start by hand and one for A. The second startAutomatically adds none.
    EXPECT_EQ(starter.calls.size(), 2);
}

TEST_F(ForwardRunnerTest, PageForwardsAreListedByPortAndStopAllForgetsThem)
{
    // Page forwards are never put into the library. The listening port is the target plus 10000,
    // for example 8080 and 18080, so a list sorted by target cannot be mistaken for one that
    // returns the listening port.
    auto page = [&](qint64 port) {
        SavedForward f = SavedForward::newFor(server);
        f.targetPort = port;
        f.listenPort = port + 10000;
        testing_support::Pending<void>(runner.startForPage(f)).result();
        return f;
    };
    const SavedForward a = page(8080);
    page(3000);
    page(5173);
    QList<qint64> ports;
    for (const SavedForward &f : runner.pageForwards(server))
        ports << f.targetPort;
    // They were started as 8080, 3000, 5173, so this order comes from sorting by target port.
    EXPECT_EQ(ports, (QList<qint64>{3000, 5173, 8080}));
    EXPECT_EQ(runner.pageForward(server, 8080)->id, a.id);

    runner.keepForBrowser(a.id);
    const SavedForward web = saved("Web", 3000);
    start(web);
    // The states are read straight after the call: stopAll clears them before it returns, without
    // a task to wait for.
    runner.stopAll();
    EXPECT_TRUE(runner.pages().isEmpty());
    EXPECT_TRUE(runner.on().isEmpty());
    EXPECT_EQ(kindOf(web), StateKind::stopped);
    // Unlike stopPageForward below, stopAll leaves the id in the kept set although its page
    // forward is gone.
    EXPECT_TRUE(runner.keptForBrowser().contains(a.id));

    // A page forward that is stopped leaves the pages and the kept set.
    const SavedForward again = page(9000);
    runner.keepForBrowser(again.id);
    testing_support::Pending<void>(runner.stopPageForward(again.id)).result();
    EXPECT_FALSE(runner.pages().contains(again.id));
    EXPECT_FALSE(runner.keptForBrowser().contains(again.id));
}
