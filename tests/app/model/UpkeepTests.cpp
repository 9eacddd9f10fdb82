// Keeping the links: the rest keeper and what holds a link, the brief check of a resting link,
// wakes and their burst rule, network changes, coming to the front, "Reconnect All" and "Refresh
// All Servers", and administrator access dropped on lock, sleep and idle time. Timed rules run on
// the manual clock.

#include "AppModelFixture.h"

#include "app/model/AdminPanes.h"
#include "app/model/ConnectionUpkeep.h"
#include "core/tunnel/TunnelWork.h"
#include "connection/ConnectionChats.h"
#include "forwards/ForwardRunner.h"
#include "tunnel/TunnelController.h"
#include "usage/UsageStore.h"
#include "testing/FakeForwards.h"

namespace app_model_test {
namespace {

// A tunnel work routing through `server`, one serving a forward of it, and one doing both.
TunnelWork routeWork(const QUuid &server)
{
    TunnelPlan plan;
    plan.hops = {TunnelPlan::Hop{.id = server, .host = QStringLiteral("a.example"), .user = QStringLiteral("me")}};
    return TunnelWork{plan, {}};
}
TunnelWork servedWork(const QUuid &server)
{
    TunnelWork::Served served{.server = server, .label = QStringLiteral("a")};
    served.forwards = {TunnelWork::Forward{
        .id = QUuid::createUuid(), .listenPort = 80, .targetHost = QStringLiteral("localhost"), .targetPort = 8080}};
    return TunnelWork{std::nullopt, {served}};
}
TunnelWork bothWork(const QUuid &server)
{
    TunnelWork work = routeWork(server);
    work.served = servedWork(server).served;
    return work;
}

using Kind = ServerConnection::State::Kind;

class UpkeepTest : public AppModelTest {
protected:
    Server a = makeServer(QStringLiteral("Alpha"));
    Server b = makeServer(QStringLiteral("Beta"));
    Server c = makeServer(QStringLiteral("Gamma"));

    void SetUp() override
    {
        AppModelTest::SetUp();
        seed({a, b, c});
        start();
    }
    ServerConnection &link(const Server &s) { return app->connection(s.id); }
    // Connects the server, then lets `idle` seconds pass without use.
    ServerConnection &upAndIdle(const Server &s)
    {
        ServerConnection &connection = connected(s);
        connection.lastUsed = time.clock.now();
        return connection;
    }
    ServerConnection &resting(const Server &s)
    {
        ServerConnection &connection = connected(s);
        connection.rest();
        settle();
        EXPECT_TRUE(connection.resting());
        return connection;
    }
    int loginsNow() const { return int(logins.size()); }
};

TEST_F(UpkeepTest, TheRestKeeperClosesLinksUnusedForTenMinutesThatNothingNeeds)
{
    ServerConnection &working = upAndIdle(a);
    ServerConnection &viewed = upAndIdle(b);
    ServerConnection &idle = upAndIdle(c);
    working.setSessions({chat(QStringLiteral("w"), SessionStatus::working)});
    viewed.beginUse();
    idle.setSessions({chat(QStringLiteral("c1"))}); // an idle chat holds no link
    SessionModel *model = idle.model(QStringLiteral("c1"));
    ASSERT_NE(model, nullptr);
    model->setIsAttached(true);

    app->startRestKeeper();
    app->startRestKeeper(); // one keeper
    advance(599);
    EXPECT_FALSE(idle.resting());
    advance(1); // the tenth check, 600 s after the last use
    EXPECT_TRUE(idle.resting());
    EXPECT_TRUE(idle.state().is(Kind::idle));
    EXPECT_EQ(idle.checkedAt(), time.clock.now());
    EXPECT_FALSE(model->isAttached());
    // Needed links stay up, their last use stamped with the check.
    for (ServerConnection *kept : {&working, &viewed}) {
        EXPECT_TRUE(kept->state().is(Kind::connected));
        EXPECT_EQ(kept->lastUsed, time.clock.now());
    }
    // Once the work ends, the link gets a full ten minutes from the last check that needed it.
    working.setSessions({chat(QStringLiteral("w"), SessionStatus::idle)});
    advance(540);
    EXPECT_FALSE(working.resting());
    advance(60);
    EXPECT_TRUE(working.resting());
}

TEST_F(UpkeepTest, WhatHoldsALink)
{
    ServerConnection &connection = link(a);
    const auto goal = [](GoalPhase phase) {
        GoalState g;
        g.state = phase;
        return g;
    };
    const SavedForward forward = SavedForward::newFor(a.id);
    FakeStarter starter;
    app->forwardRunner().setStarter(starter.starter());
    struct Case {
        const char *what;
        std::function<void()> set;
        bool needed;
    };
    const QList<Case> cases{
        {"nothing", [] {}, false},
        {"a working chat", [&] { connection.setSessions({chat(QStringLiteral("x"), SessionStatus::working)}); }, true},
        {"a chat waiting for an approval",
         [&] {
             SessionInfo info = chat(QStringLiteral("x"));
             info.pendingApprovals = 1;
             connection.setSessions({info});
         },
         true},
        {"a chat whose goal is blocked",
         [&] {
             SessionInfo info = chat(QStringLiteral("x"));
             info.goal = goal(GoalPhase::blocked);
             connection.setSessions({info});
         },
         true},
        {"idle, closed and unknown chats",
         [&] {
             connection.setSessions({chat(QStringLiteral("x"), SessionStatus::idle),
                                     chat(QStringLiteral("y"), SessionStatus::closed),
                                     chat(QStringLiteral("z"), SessionStatus::unknown)});
         },
         false},
        {"a view using it", [&] { connection.users = 1; }, true},
        {"a live chat connection", [&] { relay->linked.insert(a.id); }, true},
        {"a saved forward that is off", [&] { app->forwards().setForwards({forward}); }, false},
        {"a switched-on forward",
         [&] {
             app->forwards().setForwards({forward});
             testing_support::wait(app->forwardRunner().start(forward));
         },
         true},
        {"the tunnel routing through it while on",
         [&] {
             testing_support::wait(app->tunnel().apply(routeWork(a.id)));
             tunnelSystem->fake.setStatus(TunnelConnection::connected);
         },
         true},
        {"the tunnel serving it while connecting",
         [&] {
             testing_support::wait(app->tunnel().apply(servedWork(a.id)));
             tunnelSystem->fake.setStatus(TunnelConnection::connecting);
         },
         true},
        {"the tunnel naming it once it fell to off",
         [&] {
             testing_support::wait(app->tunnel().apply(bothWork(a.id)));
             tunnelSystem->fake.setStatus(TunnelConnection::connected);
             tunnelSystem->fake.setStatus(TunnelConnection::disconnected);
         },
         false},
        {"another server's needs",
         [&] {
             link(b).users = 1;
             relay->linked.insert(b.id);
         },
         false},
    };
    for (const Case &x : cases) {
        connection.setSessions({});
        connection.users = 0;
        link(b).users = 0;
        relay->linked.clear();
        app->forwards().setForwards({});
        app->forwardRunner().stopAll();
        testing_support::wait(app->tunnel().apply(TunnelWork{}));
        tunnelSystem->fake.setStatus(TunnelConnection::disconnected);
        x.set();
        EXPECT_EQ(app->linkNeeded(a.id), x.needed) << x.what;
    }
}

TEST_F(UpkeepTest, TheKeeperLeavesLinksThatAreNotUpPreviewsAndRecentOnes)
{
    ServerConnection &recent = upAndIdle(a);
    ServerConnection &preview = upAndIdle(b);
    preview.isPreview = true;
    ServerConnection &down = link(c);
    const Date start = time.clock.now();
    advance(300);
    recent.lastUsed = time.clock.now();
    advance(400);
    app->restIdleConnections(time.clock.now());
    EXPECT_FALSE(recent.resting());
    EXPECT_FALSE(preview.resting());
    EXPECT_FALSE(down.resting());
    EXPECT_TRUE(down.state().is(Kind::idle));

    // A live chat connection on a server asks its daemon for waiting messages at each check.
    relay->linked.insert(a.id);
    app->restIdleConnections(time.clock.now());
    settle();
    EXPECT_EQ(relay->fetched, QList<QUuid>{a.id});

    // The wall clock set back: a last use "in the future" gets a full period from now, not a rest.
    relay->linked.clear();
    recent.lastUsed = start.addingSeconds(5000);
    app->restIdleConnections(time.clock.now());
    EXPECT_FALSE(recent.resting());
    EXPECT_EQ(recent.lastUsed, time.clock.now());
    app->restIdleConnections(time.clock.now().addingSeconds(600));
    EXPECT_TRUE(recent.resting());
}

TEST_F(UpkeepTest, ARestingLinkIsCheckedAtMostOnceInTenMinutesUnlessForced)
{
    ServerConnection &connection = resting(a);
    const int before = loginsNow();
    QPointer<ServerConnection> p(&connection);

    advance(599);
    testing_support::wait(app->checkResting(p, false));
    EXPECT_EQ(loginsNow(), before);
    EXPECT_TRUE(connection.resting());

    // Forced: connected whatever the time, then rested again with a new stamp.
    testing_support::wait(app->checkResting(p, true));
    settle();
    EXPECT_EQ(loginsNow(), before + 1);
    EXPECT_TRUE(connection.resting());
    EXPECT_EQ(connection.checkedAt(), time.clock.now());
    EXPECT_EQ(app->usage().connectedAt().value(a.id), time.clock.now());

    // Ten minutes later, even with the wall clock set back an hour, the check is due.
    advance(600);
    time.clock.setNow(time.clock.now().addingSeconds(-3600));
    testing_support::wait(app->checkResting(p, false));
    settle();
    EXPECT_EQ(loginsNow(), before + 2);
    EXPECT_TRUE(connection.resting());

    // A link that something needs stays up after its check.
    advance(600);
    relay->linked.insert(a.id);
    testing_support::wait(app->checkResting(p, false));
    settle();
    EXPECT_FALSE(connection.resting());
    EXPECT_TRUE(connection.state().is(Kind::connected));
}

TEST_F(UpkeepTest, WakesWithinTwoSecondsOfTheLastAreOneWake)
{
    app->onUnlock();
    settle();
    EXPECT_EQ(relay->staleMarks, 1);
    EXPECT_EQ(sync->count(QStringLiteral("resumePendingRemoval")), 1);
    const int afterFirst = loginsNow();
    EXPECT_EQ(afterFirst, 3); // every idle link connects

    advance(1.9);
    app->wake();
    settle();
    EXPECT_EQ(relay->staleMarks, 1);
    // The wall clock set back does not hold the next wake back: the burst is measured in uptime.
    advance(0.1);
    time.clock.setNow(time.clock.now().addingSeconds(-86400));
    app->wake();
    settle();
    EXPECT_EQ(relay->staleMarks, 2);
    EXPECT_EQ(app->upkeep().wokeAt, time.clock.uptime());
}

TEST_F(UpkeepTest, WhileTheScreenIsLockedNothingConnectsAndTheUnlockRestartsWaitingLinks)
{
    bool locked = true;
    app->isDeviceLocked = [&locked] { return locked; };
    testing_support::wait(link(a).connect(false));
    settle();
    EXPECT_TRUE(link(a).waitingForUnlock());
    EXPECT_EQ(loginsNow(), 0);

    app->onNetworkChange();
    app->wake();
    app->onUnlock();
    settle();
    EXPECT_EQ(relay->staleMarks, 0);
    EXPECT_TRUE(sync->asked.isEmpty());
    EXPECT_EQ(loginsNow(), 0);

    locked = false;
    app->onUnlock();
    settle();
    EXPECT_FALSE(link(a).waitingForUnlock());
    EXPECT_TRUE(link(a).state().is(Kind::connected));
    EXPECT_EQ(relay->staleMarks, 1);
}

TEST_F(UpkeepTest, APasswordSavedWhileAnAttemptRunsIsTriedOnceThatAttemptIsRefused)
{
    // A login takes a second; the server lets in only the password.
    QList<std::optional<QString>> offered;
    app->keyLogin = [this, &offered](QList<ManagedKey>, std::optional<QString> password, Server,
                                     std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
        offered << password;
        co_await sleep(seconds(1));
        if (!password)
            throw CoreError::authenticationFailed();
        auto session = std::make_shared<FakeSsh>();
        session->daemon = daemon;
        logins << session;
        co_return KeyLoginSuccess{session, 0, {}};
    };
    startTask("connecting", [this](TaskHandle) -> QCoro::Task<void> { co_await link(a).connect(true); });
    settle();
    ASSERT_TRUE(link(a).state().is(Kind::connecting));
    ASSERT_EQ(offered.size(), 1);

    // The password comes (as from another device) while the attempt that read none still runs.
    app->passwords().save(QStringLiteral("pw"), QStringLiteral("pw"), a.id);
    app->passwords().save(QStringLiteral("pw2"), QStringLiteral("pw2"), a.id); // a second change waits with the first
    settle();
    advance(1);
    EXPECT_TRUE(link(a).loginRefused());
    advance(10); // the pause between refused logins
    advance(1);
    EXPECT_TRUE(link(a).state().is(Kind::connected)) << link(a).state().text.toStdString();
    EXPECT_EQ(offered, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("pw2")}));

    // Logged in, nothing more is tried.
    advance(120);
    EXPECT_EQ(offered.size(), 2);
}

TEST_F(UpkeepTest, ANetworkChangeLeavesRestingLinksAndNeverForcesAChangedIdentity)
{
    ServerConnection &rests = resting(a);
    link(b).setIdentityChanged(true);
    const int before = loginsNow();
    app->onNetworkChange();
    settle();
    EXPECT_TRUE(rests.resting());
    EXPECT_TRUE(link(b).state().is(Kind::idle));
    EXPECT_TRUE(link(c).state().is(Kind::connected));
    EXPECT_EQ(loginsNow(), before + 1);
    EXPECT_EQ(relay->staleMarks, 1);
    EXPECT_EQ(sync->count(QStringLiteral("resumePendingRemoval")), 1);
    EXPECT_FALSE(app->upkeep().wokeAt.has_value());
}

TEST_F(UpkeepTest, ComingToTheFrontConnectsDroppedLinksAndChecksRestingOnesWhenDue)
{
    ServerConnection &up = connected(a);
    ServerConnection &rests = resting(b);
    const int before = loginsNow();
    app->reconnectDropped();
    settle();
    EXPECT_TRUE(up.state().is(Kind::connected));
    EXPECT_TRUE(rests.resting());
    EXPECT_TRUE(link(c).state().is(Kind::connected));
    EXPECT_EQ(loginsNow(), before + 1);

    // "Reconnect All" checks the resting link however recently it was checked, and rests it again.
    app->reconnectAll();
    settle();
    EXPECT_EQ(loginsNow(), before + 2);
    EXPECT_TRUE(rests.resting());
}

TEST_F(UpkeepTest, RefreshAllSyncsThenRefreshesConnectedServersAndConnectsTheOthers)
{
    connected(a);
    const int lists = int(sent(QStringLiteral("sessions.list")).size());
    const int before = loginsNow();
    testing_support::wait(app->refreshAll());
    settle();
    EXPECT_EQ(sync->asked.value(0), QStringLiteral("syncNow"));
    EXPECT_GT(sent(QStringLiteral("sessions.list")).size(), lists);
    EXPECT_EQ(loginsNow(), before + 2);
    EXPECT_TRUE(link(b).state().is(Kind::connected));
    EXPECT_TRUE(link(c).state().is(Kind::connected));
}

TEST_F(UpkeepTest, AdministratorAccessGoesOnLockOnSleepAndAfterFifteenIdleMinutes)
{
    QStringList left;
    QObject first;
    QObject second;
    const auto leave = [&left](const char *name) {
        return [&left, name](bool relist) { left << QString::fromLatin1(name) + (relist ? " relisted" : ""); };
    };
    AdminPanes &panes = app->adminPanes();
    panes.add(&first, leave("first"));
    panes.add(&second, leave("second"));
    app->dropAdminAccess();
    EXPECT_EQ(left, (QStringList{"first relisted", "second relisted"}));
    EXPECT_EQ(panes.count(), 0);

    // Unused for fifteen minutes: dropped; each use starts the wait over.
    left.clear();
    panes.add(&first, leave("first"));
    advance(600);
    panes.noteUse(&first);
    advance(899);
    EXPECT_TRUE(left.isEmpty());
    advance(1);
    EXPECT_EQ(left, QStringList{"first relisted"});

    // A pane that went is passed over; one that left by itself is no longer asked.
    left.clear();
    {
        QObject gone;
        panes.add(&gone, leave("gone"));
    }
    panes.add(&second, leave("second"));
    panes.remove(&second);
    app->dropAdminAccess();
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(time.clock.pendingTimers(), 0);
}

} // namespace
} // namespace app_model_test
