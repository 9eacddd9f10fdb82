// The tunnel's jobs against fakes of the engine: what an apply opens, changes and ends, the retry
// schedule on the manual clock, lost chains and path changes, addresses and network settings.

#include "TunnelFakes.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "helpers/tunnel/control/TunnelJobs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tunnel_test {
namespace {

using testing_support::drainEvents;
using testing_support::wait;

// Each test gets its own clock, defaults file and fakes. Member order matters: `dir` must exist
// before `defaults` takes a path in it, and `jobs`, declared after everything `env` points to, is
// destroyed before it.
class TunnelJobsTest : public ::testing::Test {
protected:
    TunnelJobsTest() : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        env.sessions = &sessions;
        env.settings = &settings;
        env.defaults = &defaults;
        // A host the test has not put in `resolved` yields an empty result and is dialled by its
        // name, which is why most tests can match hosts by name.
        env.resolve = [this](const QString &host) { return resolved.value(host); };
        env.setReasserting = [this](bool on) { reasserting.append(on); };
        // Runs once for every recorded attempt, failed ones included, so openedAt[i] is the time
        // of sessions.opened[i] until a test puts its own hook here.
        sessions.onOpen = [this] { openedAt.append(toSeconds(time.clock.uptime())); };
    }
    void start(const TunnelWork &work)
    {
        // The jobs are built from `env` here, so a test that changes a hook in it does so before
        // calling start().
        jobs = std::make_unique<TunnelJobs>(env);
        wait(jobs->start(work, tunnel));
        // Lets work queued by the start run, such as a retry loop's immediate first attempt,
        // before the test looks at the result.
        drainEvents();
    }
    void advance(double s)
    {
        // Manual time moves only when told to. One long step still passes through the deadlines
        // inside it: an advance of 200 s gives attempts stamped 2, 7 and 17, not all 200.
        time.clock.advanceSeconds(s);
        drainEvents();
    }

    ScopedManualClock time;
    QTemporaryDir dir;
    Defaults defaults;
    FakeSessions sessions;
    FakeSettings settings;
    std::shared_ptr<FakeTunnel> tunnel = std::make_shared<FakeTunnel>();
    QHash<QString, HostAddresses::Resolved> resolved;
    QList<bool> reasserting;
    QList<double> openedAt;
    TunnelJobs::Environment env;
    std::unique_ptr<TunnelJobs> jobs;
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
};

TEST_F(TunnelJobsTest, AFailingRouteIsRetriedAtOnceThenAfterTwoFiveTenThirtyAndEverySixtySeconds)
{
    sessions.failing = {QStringLiteral("gone.example")};
    // The served entry is what lets this start succeed although the route fails; with nothing
    // served, the same failure would be thrown out of start().
    start(TunnelWork{plan({hop(QStringLiteral("gone.example"))}),
                     {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))})}});
    ASSERT_TRUE(jobs->isReconnecting(TunnelJob::route()));
    EXPECT_EQ(jobs->routeProblem(), QStringLiteral("gone.example cannot be reached."));
    EXPECT_EQ(reasserting, QList<bool>{true});
    advance(200);
    // The apply's own attempt, the loop's first at once, then the pauses counted from the end of each.
    const QList<double> routeAttempts = [&] {
        QList<double> out;
        // Attempts for the served host share the list, so they are filtered out by host while the
        // index still finds the matching time.
        for (qsizetype i = 0; i < sessions.opened.size(); ++i)
            if (sessions.opened[i].first().host == u"gone.example")
                out.append(openedAt[i]);
        return out;
    }();
    // The pauses 2, 5, 10, 30, 60, 60 add up to 2, 7, 17, 47, 107 and 167; the next attempt, at
    // 227, lies beyond the 200 s advanced so far.
    EXPECT_EQ(routeAttempts, (QList<double>{0, 0, 2, 7, 17, 47, 107, 167}));

    // The server comes back: the next attempt opens the route, the loop ends, reasserting goes off.
    sessions.failing.clear();
    // Moves the clock from 200 to 260 s, past the attempt due at 227.
    advance(60);
    EXPECT_TRUE(jobs->routeOpen());
    EXPECT_FALSE(jobs->isReconnecting(TunnelJob::route()));
    EXPECT_FALSE(jobs->routeProblem());
    // Eight failed attempts gave one `true`: reasserting is signalled when it changes, not per
    // attempt.
    EXPECT_EQ(reasserting, (QList<bool>{true, false}));
    EXPECT_TRUE(tunnel->calls.contains(u"route everything"));
}

TEST_F(TunnelJobsTest, TheFirstApplyFailsOnlyWhenTheRouteIsUnreachableAndNothingIsServed)
{
    sessions.failing = {QStringLiteral("gone.example")};
    jobs = std::make_unique<TunnelJobs>(env);
    // With no served entry to keep the tunnel useful, the failure goes to the caller and no loop
    // is left behind to retry the route.
    EXPECT_THROW(wait(jobs->start(TunnelWork{plan({hop(QStringLiteral("gone.example"))}), {}}, tunnel)), UserError);
    EXPECT_FALSE(jobs->isReconnecting(TunnelJob::route()));

    // A work message before any start changes and stores nothing.
    TunnelJobs early(env);
    // Clears whatever the start above may have stored in the shared defaults, so the check below
    // speaks only of `early`.
    defaults.remove(QStringLiteral("tunnel.work"));
    wait(early.apply(TunnelWork{plan({hop(QStringLiteral("a.example"))}), {}}, false));
    EXPECT_FALSE(defaults.contains(QStringLiteral("tunnel.work")));
    EXPECT_TRUE(early.work().isIdle());
}

TEST_F(TunnelJobsTest, AnApplyNeitherDoublesARunningLoopNorLetsAnOpenedRouteBeTriedAgain)
{
    // Neither chain can be opened, yet start() does not throw: it is enough that the work has a
    // served entry, even one that fails for now.
    sessions.failing = {QStringLiteral("r.example"), QStringLiteral("a.example")};
    const TunnelWork work{plan({hop(QStringLiteral("r.example"))}),
                          {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))})}};
    start(work);
    ASSERT_TRUE(jobs->isReconnecting(TunnelJob::route()));
    ASSERT_TRUE(jobs->isReconnecting(TunnelJob::served(a)));
    const auto servedOpens = [&] {
        int count = 0;
        for (const auto &hops : sessions.opened)
            count += hops.first().host == u"a.example";
        return count;
    };
    // A baseline, since the start and the loop's first attempt have already added opens for this
    // host.
    const int servedOpensBefore = servedOpens();

    // A served entry whose loop runs is not opened by the apply as well (the route, not open,
    // counts as changed and is tried by the apply).
    TunnelWork relabelled = work;
    relabelled.served[0].label = QStringLiteral("alpha2");
    wait(jobs->apply(relabelled, false));
    EXPECT_EQ(servedOpens(), servedOpensBefore);

    // Another route plan, opened by the apply while the route's loop sleeps: the loop ends at its
    // next check without an attempt of its own.
    sessions.failing = {QStringLiteral("a.example")};
    TunnelWork rerouted = relabelled;
    rerouted.plan = plan({hop(QStringLiteral("r2.example"))});
    wait(jobs->apply(rerouted, false));
    EXPECT_TRUE(jobs->routeOpen());
    // Counts r.example and r2.example together, so an attempt by the old loop would show whichever
    // plan it used. The served host begins with another letter and stays out of the count.
    const auto routeOpens = [&] {
        int count = 0;
        for (const auto &hops : sessions.opened)
            count += hops.first().host.startsWith(u"r");
        return count;
    };
    const int routeOpensNow = routeOpens();
    // Reaches the route loop's first pause, when it wakes, finds the route open and ends. The
    // served loop wakes at the same moment, but its host still fails.
    advance(2);
    EXPECT_EQ(routeOpens(), routeOpensNow);
    EXPECT_FALSE(jobs->isReconnecting(TunnelJob::route()));
    // Reasserting goes off although the apply, and not the loop, opened the route.
    EXPECT_EQ(reasserting, (QList<bool>{true, false}));
    EXPECT_TRUE(jobs->isReconnecting(TunnelJob::served(a)));
}

TEST_F(TunnelJobsTest, AnApplyKeepsChangesAndEndsServedChainsAsTheWorkSays)
{
    const auto hopA = hop(QStringLiteral("a.example"));
    const TunnelWork first{std::nullopt,
                           {served(a, QStringLiteral("alpha"), {hopA}),
                            served(b, QStringLiteral("beta"), {hop(QStringLiteral("b.example"), QStringLiteral("Beta"))})}};
    start(first);
    ASSERT_TRUE(jobs->servedOpen(a) && jobs->servedOpen(b));
    ASSERT_EQ(sessions.opened.size(), 2);
    EXPECT_EQ(TunnelJobs::storedWork(defaults), first);

    // Each change is applied to the result of the case before it, so the order of the cases
    // matters: the label alpha2 set by the second is still expected in the third and fourth.
    struct Case {
        const char *what;
        std::function<TunnelWork(TunnelWork)> change;
        QStringList calls;
        int newOpens;
    };
    const QList<Case> cases = {
        {"the same work again", [](TunnelWork w) { return w; }, {}, 0},
        {"a new label over the same session",
         [](TunnelWork w) {
             w.served[0].label = QStringLiteral("alpha2");
             return w;
         },
         {QStringLiteral("unserve alpha"), QStringLiteral("serve alpha2 1")},
         0},
        {"one more forward",
         [](TunnelWork w) {
             // The hops are copied with their ids, so the chain counts as the same and its session
             // is kept. The label is served again with the new forwards, with no unserve between.
             w.served[0] = served(w.served[0].server, w.served[0].label, w.served[0].hops, 2);
             return w;
         },
         {QStringLiteral("serve alpha2 2")},
         0},
        {"another hop list: a new chain",
         [](TunnelWork w) {
             // An added hop makes it another chain, so the old one is unserved and one new session
             // opened. The count of 2 comes from the case before.
             w.served[0].hops.append(hop(QStringLiteral("inner.example")));
             return w;
         },
         {QStringLiteral("unserve alpha2"), QStringLiteral("serve alpha2 2")},
         1},
        {"no forwards left: the chain ends",
         [](TunnelWork w) {
             // The entry itself stays in the work; having no forwards is enough to end its chain.
             w.served[1].forwards.clear();
             return w;
         },
         {QStringLiteral("unserve beta")},
         0},
    };
    TunnelWork work = first;
    for (const Case &c : cases) {
        tunnel->calls.clear();
        // Opens add up over the whole test, so each case is judged by the difference.
        const auto opensBefore = sessions.opened.size();
        work = c.change(work);
        wait(jobs->apply(work, false));
        drainEvents();
        EXPECT_EQ(tunnel->calls, c.calls) << c.what;
        EXPECT_EQ(sessions.opened.size() - opensBefore, c.newOpens) << c.what;
        EXPECT_EQ(TunnelJobs::storedWork(defaults), work) << c.what;
    }
    EXPECT_TRUE(jobs->servedOpen(a));
    EXPECT_FALSE(jobs->servedOpen(b));
    // The same work twice gave the system its settings once.
    EXPECT_EQ(settings.given.size(), 1);
}

TEST_F(TunnelJobsTest, AServedEntryThatCannotBeOpenedOrServedKeepsItsProblemAndRetries)
{
    sessions.failing = {QStringLiteral("b.example")};
    // The two entries fail at different steps: alpha's chain opens but the stack refuses its
    // label, while beta's chain does not open at all. Both must end in the same problem list and
    // retry.
    tunnel->refusedLabels = {QStringLiteral("alpha")};
    start(TunnelWork{std::nullopt,
                     {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))}),
                      served(b, QStringLiteral("beta"), {hop(QStringLiteral("b.example"))})}});
    EXPECT_EQ(jobs->problems().value(a), QStringLiteral("Port taken."));
    EXPECT_EQ(jobs->problems().value(b), QStringLiteral("b.example cannot be reached."));
    EXPECT_TRUE(jobs->isReconnecting(TunnelJob::served(a)));
    EXPECT_TRUE(jobs->isReconnecting(TunnelJob::served(b)));

    // Removing an entry ends its loop at the next check; its problem goes with it.
    tunnel->refusedLabels.clear();
    // b.example still fails, so beta's problem can vanish only because its entry left the work.
    wait(jobs->apply(TunnelWork{std::nullopt, {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))})}}, false));
    const auto opens = sessions.opened.size();
    advance(2);
    EXPECT_TRUE(jobs->servedOpen(a));
    EXPECT_FALSE(jobs->problems().contains(a));
    EXPECT_FALSE(jobs->problems().contains(b));
    EXPECT_FALSE(jobs->isReconnecting(TunnelJob::served(b)));
    // The one new open is alpha's retry at 2 s; a second would mean that beta's loop had tried
    // once more after its entry was removed.
    EXPECT_EQ(sessions.opened.size(), opens + 1);
}

TEST_F(TunnelJobsTest, LostChainsAreFoundThroughTheStacksStatusAndRetried)
{
    // Beta has no hops, which FakeSessions opens without fail. It is there for the problem text of
    // a chain that has no hop name to give.
    TunnelWork work{plan({hop(QStringLiteral("r.example"))}),
                    {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"), QStringLiteral("Alpha"))}),
                     served(b, QStringLiteral("beta"), {})}};
    start(work);
    ASSERT_TRUE(jobs->routeOpen());
    ASSERT_TRUE(jobs->servedOpen(a) && jobs->servedOpen(b));

    // A stack that says it is not running changes nothing.
    tunnel->now.running = false;
    // The labels stay cleared after this step, so when the stack runs again below, both chains are
    // missing from its status and count as lost.
    tunnel->now.served.clear();
    tunnel->changed();
    drainEvents();
    EXPECT_TRUE(jobs->servedOpen(a));

    // The loops' first attempts run at once: what the loss left is read as they begin.
    // Every problem text seen as an attempt begins.
    QMap<QUuid, QString> problemsAtOpen;
    // A successful reopening clears the problem, and it happens before drainEvents() returns.
    // Reading the problems afterwards would find none, so they are copied while an attempt begins.
    const auto note = [&] {
        for (auto it = jobs->problems().begin(); it != jobs->problems().end(); ++it)
            problemsAtOpen.insert(it.key(), it.value());
    };
    sessions.onOpen = note;
    tunnel->now.running = true;
    tunnel->now.routed = false;
    tunnel->changed();
    drainEvents();
    // The name comes from the hop (Alpha), not from the label (alpha).
    EXPECT_EQ(problemsAtOpen.value(a), QStringLiteral("The connection to Alpha closed."));
    EXPECT_EQ(problemsAtOpen.value(b), QStringLiteral("The connection to the server closed."));
    EXPECT_TRUE(jobs->routeOpen());
    EXPECT_TRUE(jobs->servedOpen(a) && jobs->servedOpen(b));
    EXPECT_FALSE(jobs->problems().contains(a));

    // With a last error of the stack, that is the problem (and the route's).
    problemsAtOpen.clear();
    // Beta is still listed as served, so this time only alpha and the route are lost.
    tunnel->now.served.removeAll(QStringLiteral("alpha"));
    tunnel->now.routed = false;
    tunnel->now.lastError = QStringLiteral("Broken pipe");
    std::optional<QString> routeProblemAtOpen;
    sessions.onOpen = [&] {
        note();
        // Keeps the first problem found, as the text may be gone by a later attempt in the same
        // round.
        if (!routeProblemAtOpen)
            routeProblemAtOpen = jobs->routeProblem();
    };
    tunnel->changed();
    drainEvents();
    EXPECT_EQ(problemsAtOpen.value(a), QStringLiteral("Broken pipe"));
    EXPECT_EQ(routeProblemAtOpen, QStringLiteral("Broken pipe"));
}

TEST_F(TunnelJobsTest, APathChangeDropsEveryChainButStartsNoSecondLoop)
{
    // Keeps alpha's retry loop running when the path changes, which is the case where a second
    // loop could be started by mistake.
    sessions.failing = {QStringLiteral("a.example")};
    start(TunnelWork{plan({hop(QStringLiteral("r.example"))}),
                     {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))})}});
    ASSERT_TRUE(jobs->routeOpen());
    ASSERT_TRUE(jobs->isReconnecting(TunnelJob::served(a)));
    // The route must fail now as well, or its first retry would reopen it at once and no loop
    // would be left to count.
    sessions.failing = {QStringLiteral("a.example"), QStringLiteral("r.example")};
    tunnel->calls.clear();
    const auto opens = sessions.opened.size();
    jobs->networkChanged();
    drainEvents();
    // There is no unserve, because alpha's chain never opened and its label was never served.
    EXPECT_EQ(tunnel->calls, QStringList{QStringLiteral("drop route")});
    EXPECT_FALSE(jobs->routeOpen());
    // The route's new loop made its first attempt at once; the served loop already ran and was not doubled.
    EXPECT_EQ(sessions.opened.size(), opens + 1);
    advance(2);
    // The route loop's second attempt and the served loop's attempt at its own pace (2 s after its 0 s one).
    EXPECT_EQ(sessions.opened.size(), opens + 3);

    jobs->stop();
    // Loops still alive would have tried again at 7, 17 and 47 s and so on, so an unchanged count
    // shows that stop() ended both.
    advance(600);
    EXPECT_EQ(sessions.opened.size(), opens + 3);
    EXPECT_FALSE(jobs->isReconnecting(TunnelJob::route()));
}

TEST_F(TunnelJobsTest, FirstHopsAreDialledThroughTheirResolvedAddressesAndKeptOutsideTheTunnel)
{
    resolved[QStringLiteral("r.example")] = {{QStringLiteral("9.9.9.9")}, {QStringLiteral("2001:db8::9")}};
    resolved[QStringLiteral("six.example")] = {{}, {QStringLiteral("2001:db8::6")}};
    resolved[QStringLiteral("again.example")] = {{QStringLiteral("10.0.0.9"), QStringLiteral("9.9.9.9")}, {}};
    resolved[QStringLiteral("fake.example")] = {{QStringLiteral("198.18.0.5")}, {}};
    start(TunnelWork{plan({hop(QStringLiteral("r.example")), hop(QStringLiteral("inner"))}),
                     {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("six.example"))}),
                      served(b, QStringLiteral("beta"), {hop(QStringLiteral("again.example"))}),
                      served(QUuid::createUuid(), QStringLiteral("gamma"), {hop(QStringLiteral("fake.example"))})}});
    QStringList dialled;
    for (const auto &hops : sessions.opened)
        dialled.append(hops.first().host);
    EXPECT_EQ(dialled,
              (QStringList{QStringLiteral("9.9.9.9"), QStringLiteral("2001:db8::6"), QStringLiteral("10.0.0.9"),
                           QStringLiteral("fake.example")}));
    // Only the first hop is replaced by an address; later hops keep the name they were given.
    EXPECT_EQ(sessions.opened.first()[1].host, QStringLiteral("inner"));
    EXPECT_FALSE(jobs->addresses().contains(QStringLiteral("fake.example")));
    ASSERT_EQ(settings.given.size(), 1);
    QStringList outside;
    for (const auto &route : settings.given[0].ipv4Excluded)
        outside.append(route.destination);
    EXPECT_EQ(outside, (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("9.9.9.9")}));
    EXPECT_EQ(settings.given[0].ipv6Excluded, (QStringList{QStringLiteral("2001:db8::6"), QStringLiteral("2001:db8::9")}));
    EXPECT_EQ(settings.remotes, QStringList{QStringLiteral("9.9.9.9")});
}

TEST_F(TunnelJobsTest, TheRemoteAddressFallsBackToTheFirstKnownServerOrLoopback)
{
    resolved[QStringLiteral("six.example")] = {{}, {QStringLiteral("2001:db8::6")}};
    resolved[QStringLiteral("b.example")] = {{QStringLiteral("192.0.2.7")}, {}};
    start(TunnelWork{plan({hop(QStringLiteral("six.example"))}), {}});
    // The route's server is known only by an IPv6 address, which is not used as the remote, and no
    // other server is there to supply an IPv4 one.
    EXPECT_EQ(settings.remotes, QStringList{QStringLiteral("127.0.0.1")});
    wait(jobs->apply(TunnelWork{std::nullopt, {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("b.example"))})}}, false));
    EXPECT_EQ(settings.remotes.last(), QStringLiteral("192.0.2.7"));

    // Settings the system refuses leave the apply; the next call tries them again.
    settings.refuse = true;
    EXPECT_THROW(wait(jobs->apply(TunnelWork{}, false)), UserError);
    settings.refuse = false;
    wait(jobs->applyNetworkSettings());
    // Two accepted before the refusal and one after it. Had the refused plan been remembered as
    // given, the last call would have found nothing new and the count would be 2.
    EXPECT_EQ(settings.given.size(), 3);
}

TEST_F(TunnelJobsTest, ARouteByNetworkTakesTheServersNetworksLessThoseOfThisComputer)
{
    // One network of each kind: one to route, one that this computer is itself on, and one that
    // cannot be parsed.
    sessions.nets = {QStringLiteral("10.20.0.0/16"), QStringLiteral("192.168.1.0/24"), QStringLiteral("not a net")};
    env.localNetworks = [] { return QList<IPv4Network>{*IPv4Network::parse(QStringLiteral("192.168.1.0/24"))}; };
    start(TunnelWork{plan({hop(QStringLiteral("r.example"))}, TunnelPlan::Mode::network), {}});
    EXPECT_EQ(tunnel->calls, QStringList{QStringLiteral("route networks")});
    // The list is kept as the server gave it, all three entries; the sorting into routed, skipped
    // and refused shows in the settings and the report.
    EXPECT_EQ(jobs->routeNetworks(), sessions.nets);
    ASSERT_TRUE(jobs->settings());
    EXPECT_TRUE(jobs->settings()->ipv4Routes.contains(
        TunnelNetworkPlan::Route{QStringLiteral("10.20.0.0"), QStringLiteral("255.255.0.0")}));
    EXPECT_FALSE(jobs->settings()->ipv4Routes.contains(TunnelNetworkPlan::Route::everything()));
    EXPECT_FALSE(jobs->settings()->usesIPv6);
    EXPECT_EQ(jobs->report().skippedNetworks, QStringList{QStringLiteral("192.168.1.0/24")});
    EXPECT_EQ(jobs->report().refusedNetworks, QStringList{QStringLiteral("not a net")});

    // A work without a plan ends the route; its networks and problem go.
    tunnel->calls.clear();
    wait(jobs->apply(TunnelWork{std::nullopt, {served(a, QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))})}}, false));
    // The old route is dropped before the new entry is served.
    EXPECT_EQ(tunnel->calls.value(0), QStringLiteral("drop route"));
    EXPECT_TRUE(jobs->routeNetworks().isEmpty());
    EXPECT_FALSE(jobs->routeOpen());
}

TEST_F(TunnelJobsTest, TheReportWithoutATunnelCarriesOnlyTheWorkAndProblems)
{
    TunnelJobs idle(env);
    TunnelReport report = idle.report();
    EXPECT_FALSE(report.running);
    EXPECT_EQ(report.openConnections, 0);
    EXPECT_FALSE(report.lastError);
    EXPECT_FALSE(report.routed);
    EXPECT_TRUE(report.served.isEmpty());
    // With no stack to ask, the route's problem is what the report gives as its last error.
    idle.setRouteProblem(QStringLiteral("No route."));
    EXPECT_EQ(idle.report().lastError, QStringLiteral("No route."));

    // Set before the start, so the report can have these values only from the stack's status.
    tunnel->now.lastError = QStringLiteral("reset by peer");
    tunnel->now.bytesIn = 42;
    start(TunnelWork{plan({hop(QStringLiteral("r.example"))}), {}});
    report = jobs->report();
    EXPECT_TRUE(report.running && report.routed);
    EXPECT_EQ(report.bytesIn, 42);
    EXPECT_EQ(report.lastError, QStringLiteral("reset by peer"));
}

} // namespace
} // namespace tunnel_test
