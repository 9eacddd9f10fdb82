// Plan limit readings: grouping the readings of all servers into plan accounts (by account id,
// by a week reset within a minute, untouched windows, stale readings), the texts that name an
// account, and the store's refreshes over scripted daemons with their throttle and expiry.

#include "UsageFixture.h"

#include "connection/wire/AgentInfo.h"

using namespace usage_test;

namespace {
// Unix seconds, handed to the grouping as an argument, so that resets can be written as offsets:
// now + 10 is still to come, now - 1 has passed.
const double now = 1'750'000'000;
const QUuid s1 = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
const QUuid s2 = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000002"));
const QUuid s3 = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000003"));

// One reading of one server with a week window alone (10080 minutes is 7 days). An account of
// nullopt means the server gave no account id, and a seen time of nullopt leaves the choice
// between readings to the other rules.
PlanReport reading(const QUuid &server, std::optional<QString> account, double week, std::optional<double> reset,
                   std::optional<double> seen = std::nullopt, const QString &plan = QStringLiteral("claude"))
{
    PlanLimit limit;
    limit.account = account;
    limit.seenAt = seen;
    limit.secondary = PlanLimit::Window{week, 10080, reset};
    return PlanReport{server, plan, QStringLiteral("Claude plan"), {limit}};
}
} // namespace

TEST(PlanGroupingTest, ReadingsJoinAccountsByIdOrByAWeekResetWithinAMinute)
{
    // The same account id on two servers: one account; the later reading represents it.
    auto g = groupPlanReadings({reading(s1, QStringLiteral(" Ann@Example.com\t"), 30, now + 1000, 100),
                                reading(s2, QStringLiteral("ann@example.com"), 35, now + 1000, 200)},
                               {}, now);
    ASSERT_EQ(g.accounts.size(), 1);
    EXPECT_EQ(g.accounts[0].key, QStringLiteral("ann@example.com"));
    // Both servers are listed, in the order of their readings, though just one of them represents
    // the account.
    EXPECT_EQ(g.accounts[0].servers, (QList<QUuid>{s1, s2}));
    EXPECT_EQ(g.accounts[0].report.serverID, s2);

    // Seen at the same time: the higher week use; then the server that represented it before.
    g = groupPlanReadings({reading(s1, QStringLiteral("a"), 50, now + 10), reading(s2, QStringLiteral("a"), 40, now + 10)}, {},
                          now);
    EXPECT_EQ(g.accounts[0].report.serverID, s1);
    // Use and seen time are equal here, so the set passed as the second argument decides. It keeps
    // the representative from switching between servers whose readings tie.
    g = groupPlanReadings({reading(s1, QStringLiteral("a"), 40, now + 10), reading(s2, QStringLiteral("a"), 40, now + 10)}, {s2},
                          now);
    EXPECT_EQ(g.accounts[0].report.serverID, s2);

    // Without an id: within 60 s of an identified account's week reset it joins; at 61 s it is
    // an account of its own, keyed by its server.
    g = groupPlanReadings({reading(s1, QStringLiteral("a"), 10, now + 5000), reading(s2, std::nullopt, 12, now + 5045)}, {}, now);
    ASSERT_EQ(g.accounts.size(), 1);
    EXPECT_EQ(g.accounts[0].servers, (QList<QUuid>{s1, s2}));
    g = groupPlanReadings({reading(s1, QStringLiteral("a"), 10, now + 5000), reading(s2, std::nullopt, 12, now + 5061)}, {}, now);
    ASSERT_EQ(g.accounts.size(), 2);
    EXPECT_EQ(g.accounts[1].key, QStringLiteral("server:") + serverIDText(s2));
}

TEST(PlanGroupingTest, UntouchedAndStaleReadings)
{
    // Windows at 0 % join the plan's one account, without representing it.
    auto g = groupPlanReadings({reading(s1, QStringLiteral("a"), 20, now + 100), reading(s2, std::nullopt, 0, now + 900),
                                reading(s3, std::nullopt, 0, now + 9000)},
                               {}, now);
    ASSERT_EQ(g.accounts.size(), 1);
    // The resets at now + 900 and now + 9000 are far more than a minute from now + 100, so it is
    // the 0 percent that lets these two join.
    EXPECT_EQ(g.accounts[0].servers, (QList<QUuid>{s1, s2, s3}));
    EXPECT_EQ(g.accounts[0].report.serverID, s1);
    // The resets of the untouched windows are not added to the account's own.
    EXPECT_EQ(g.accounts[0].resets, QList<double>{now + 100});
    // Without an account of the plan they form one, keyed by the first reading's server.
    g = groupPlanReadings({reading(s2, std::nullopt, 0, now + 900), reading(s3, std::nullopt, 0, now + 9000)}, {}, now);
    // Here too the resets do not matter: they lie 8100 seconds apart and the readings still make
    // one account.
    ASSERT_EQ(g.accounts.size(), 1);
    EXPECT_EQ(g.accounts[0].key, QStringLiteral("server:") + serverIDText(s2));
    EXPECT_EQ(g.accounts[0].servers, (QList<QUuid>{s2, s3}));

    // Windows that all started afresh (or have no reset time) say nothing: stale, no account, and
    // the plan gets no placeholder.
    g = groupPlanReadings({reading(s1, std::nullopt, 20, now - 1), reading(s2, std::nullopt, 20, std::nullopt)}, {}, now);
    EXPECT_TRUE(g.accounts.isEmpty());
    ASSERT_EQ(g.stale.size(), 2);
    // Maps a plan id to the servers whose readings of it were stale. Claude is listed and so gets
    // no placeholder, while chatgpt, which has neither a reading nor an entry here, gets an empty
    // one.
    const QMap<QString, QList<QUuid>> quiet{{QStringLiteral("claude"), {s1, s2}}};
    const auto plans = planUsagesOf(
        g,
        {{QStringLiteral("claude"), QStringLiteral("Claude plan")}, {QStringLiteral("chatgpt"), QStringLiteral("ChatGPT plan")}},
        quiet, now);
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0].id, QStringLiteral("chatgpt"));
    EXPECT_TRUE(plans[0].limits.isEmpty());
    // A placeholder stands for the plan as such and belongs to no server.
    EXPECT_EQ(plans[0].serverID, std::nullopt);
}

TEST(PlanGroupingTest, AnAccountShowsItsWindowsAsTheyStandAndIsNamedByItsServers)
{
    PlanReport passed = reading(s1, std::nullopt, 70, now + 50, 10, QStringLiteral("chatgpt"));
    // The 5-hour window ended 5 seconds ago, while the week runs for 50 more, so the reading as a
    // whole still counts.
    passed.limits[0].primary = PlanLimit::Window{90, 300, now - 5};
    const auto plans = planUsagesOf(groupPlanReadings({passed}, {}, now), {}, {}, now);
    ASSERT_EQ(plans.size(), 1);
    // A window past its reset is shown as started afresh: the 90 percent becomes 0 and the old
    // reset time is dropped, but the length stays.
    EXPECT_EQ(plans[0].limits[0].primary, (PlanLimit::Window{0, 300, std::nullopt}));
    EXPECT_EQ(plans[0].seenAt, Date::fromUnix(10));

    PlanUsage account = plans[0];
    // The key still comes from a server, so the texts name servers. Of three, the title names one
    // and counts two, and the subtitle names two and counts one.
    account.servers = {s1, s2, s3};
    const QHash<QUuid, QString> names{{s1, QStringLiteral("alpha")}, {s2, QStringLiteral("beta")}, {s3, QStringLiteral("gamma")}};
    EXPECT_EQ(account.title(names), QStringLiteral("ChatGPT \u00B7 on alpha and 2 more"));
    EXPECT_EQ(account.subtitle(names), QStringLiteral("On alpha, beta and 1 more"));
    // A real account id replaces the server names in both texts.
    account.accountKey = QStringLiteral("ann@example.com");
    EXPECT_EQ(account.title(names), QStringLiteral("ann@example.com"));
    EXPECT_EQ(account.subtitle(names), QStringLiteral("ann@example.com"));

    // Whole days and whole hours get a label: 2880 / 1440 is 2 days and 120 / 60 is 2 hours. The
    // week has a word of its own instead of "7-day". 90 minutes is not a whole number of hours and
    // takes the fallback, as does a missing length.
    const struct {
        std::optional<qint64> minutes;
        const char *label;
    } labels[] = {{300, "5-hour"}, {10080, "Week"},  {2880, "2-day"},
                  {120, "2-hour"}, {90, "fallback"}, {std::nullopt, "fallback"}};
    for (const auto &l : labels)
        EXPECT_EQ(planWindowLabel(l.minutes, QStringLiteral("fallback")), QString::fromLatin1(l.label));
    PlanUsage only5;
    only5.limits = {PlanLimit{}};
    only5.limits[0].primary = PlanLimit::Window{17, 300, std::nullopt};
    EXPECT_EQ(only5.mainWindow()->second, QStringLiteral("5-hour"));
    // The week window takes over as soon as there is one, and is called "Week" even without a
    // length.
    only5.limits[0].secondary = PlanLimit::Window{40, std::nullopt, std::nullopt};
    EXPECT_EQ(only5.mainWindow()->second, QStringLiteral("Week"));
    EXPECT_EQ(only5.mainWindow()->first.usedPercent, 40);
}

namespace {
// Runs the store's refreshes against scripted servers. A test gives a server its agents and its
// answers, moves the clock by hand, and then counts the requests sent and looks at the plans kept.
class PlanRefreshTest : public UsageTest {
protected:
    AgentInfo planAgent(const QString &id, const QString &plan, bool signedIn = true)
    {
        AgentInfo a;
        a.id = id;
        a.name = id;
        a.installed = true;
        a.plan = AgentPlan{plan, plan + QStringLiteral(" plan"), signedIn, {}, true, std::nullopt};
        return a;
    }
    // Waits for the refresh to end, so the checks after it see its result. Without force the
    // interval between reads applies, also when a single server is named.
    void refresh(bool force = false, std::optional<QUuid> only = std::nullopt)
    {
        testing_support::wait(store->refreshPlans(*this, force, only));
    }
    // Builds the answer to agents.limits: one limit with a week window, then an empty one that the
    // store has to drop. The cast writes the reset as whole seconds, since the default format for
    // a double may use an exponent for so large a number.
    static QString limits(double week, double resetsAt, const char *account = nullptr)
    {
        return QStringLiteral(R"({"limits":[{"secondary":{"used_percent":%1,"window_minutes":10080,"resets_at":%2}%3},{}]})")
            .arg(week)
            .arg(qint64(resetsAt))
            .arg(account ? QStringLiteral(R"(,"account":"%1")").arg(QString::fromLatin1(account)) : QString());
    }
};
} // namespace

TEST_F(PlanRefreshTest, ConnectedServersAreReadAtMostEveryFiveMinutesAndReadingsExpire)
{
    Box &a = add(QStringLiteral("alpha"));
    Box &b = add(QStringLiteral("beta"));
    const double reset = time.clock.now().unixSeconds() + 86400;
    a.conn->setAgents({planAgent(QStringLiteral("claude"), QStringLiteral("claude")),
                       planAgent(QStringLiteral("codex"), QStringLiteral("chatgpt"), false)});
    b.conn->setAgents({planAgent(QStringLiteral("claude"), QStringLiteral("claude"))});
    // Both servers answer with the account "ann", which makes their readings one plan with two
    // servers.
    a.answer = [&](const QString &method, const QString &) {
        return method == QLatin1String("agents.limits") ? limits(30, reset, "ann") : QStringLiteral("{}");
    };
    b.answer = [&](const QString &method, const QString &) {
        return method == QLatin1String("agents.limits") ? limits(50, reset, "ann") : QStringLiteral("{}");
    };
    QSignalSpy plansChanged(store.get(), &UsageStore::plansChanged);
    refresh();
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")), QStringList{R"({"agent":"claude"})"}); // the signed-out plan is not asked
    ASSERT_EQ(store->plans().size(), 1);
    EXPECT_EQ(store->plans()[0].servers, (QList<QUuid>{a.record.id, b.record.id}));
    EXPECT_EQ(store->plans()[0].limits.size(), 1) << "limits without windows are dropped";
    EXPECT_EQ(plansChanged.count(), 1);

    time.clock.advanceSeconds(299);
    // One second short of the interval: naming a server does not get round the wait.
    refresh(false, b.record.id);
    refresh();
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")).size(), 1);
    refresh(true, b.record.id); // forced, one server: the five minutes are not restarted
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")).size(), 1);
    EXPECT_EQ(b.sent(QStringLiteral("agents.limits")).size(), 2);
    EXPECT_EQ(plansChanged.count(), 1) << "the same plans notify nobody";
    // 300 seconds since the first refresh. Had the forced read of one server restarted the
    // interval, alpha would not be asked now.
    time.clock.advanceSeconds(1);
    refresh();
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")).size(), 2);

    // A failed read keeps the old reading; a server unseen for a day, or removed, loses it.
    a.answer = [](const QString &, const QString &) { return QStringLiteral(R"({"limits":[{"secondary":{}}]})"); };
    refresh(true);
    EXPECT_EQ(store->plans()[0].servers.size(), 2);
    // An idle server is not asked any more, so its reading ages from here: it is kept at 86399
    // seconds and gone at 86400.
    a.conn->setState(ServerConnection::State::idle());
    time.clock.advanceSeconds(86399);
    refresh(true);
    // The week's reset, 86400 seconds after the start, has passed by now, yet the account still
    // lists both servers.
    EXPECT_EQ(store->plans()[0].servers.size(), 2);
    time.clock.advanceSeconds(1);
    refresh(true);
    EXPECT_EQ(store->plans()[0].servers, QList<QUuid>{b.record.id});
    remove(b);
    refresh(true);
    EXPECT_TRUE(store->plans().isEmpty());
    EXPECT_FALSE(store->hasPlanInfo());
}

TEST_F(PlanRefreshTest, AServerThatCameUpIsReadAgainOnlyAfterTheInterval)
{
    Box &a = add(QStringLiteral("alpha"));
    a.conn->setAgents({planAgent(QStringLiteral("claude"), QStringLiteral("claude"))});
    const double reset = time.clock.now().unixSeconds() + 86400;
    a.answer = [&](const QString &method, const QString &) {
        return method == QLatin1String("agents.limits") ? limits(30, reset) : QStringLiteral("{}");
    };
    // Reports the server as connected, with an interval of 600 seconds, and waits for any read
    // this starts.
    const auto note = [&] { testing_support::wait(store->noteConnected(*a.conn, *this, 600)); };
    note();
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")).size(), 1);
    time.clock.advanceSeconds(599);
    note();
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")).size(), 1);
    // The connection time is noted even though the read was skipped.
    EXPECT_EQ(store->connectedAt().value(a.record.id), time.clock.now());
    // 600 seconds since the last read but one second since the last noted connection, so the
    // interval counts from the read.
    time.clock.advanceSeconds(1);
    note();
    EXPECT_EQ(a.sent(QStringLiteral("agents.limits")).size(), 2);
    ASSERT_EQ(store->plans().size(), 1);
    // The answers carry no account id, so the key is made from the server.
    EXPECT_EQ(store->plans()[0].accountKey, QStringLiteral("server:") + serverIDText(a.record.id));
    EXPECT_TRUE(store->hasPlanInfo());
    // Signed out since: its reading goes at the next read of that server.
    a.conn->setAgents({planAgent(QStringLiteral("claude"), QStringLiteral("claude"), false)});
    // Forced, as the interval has not passed again. The scripted answer would still give limits,
    // but a signed-out plan is not asked for.
    testing_support::wait(store->refreshPlans(*this, true, a.record.id));
    EXPECT_TRUE(store->plans().isEmpty());
}
