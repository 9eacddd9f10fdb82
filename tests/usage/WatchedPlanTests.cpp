// Watching one plan account per service: the stored and synced forms, which account an entry
// names, the bar each service offers, and the value a sync step settles on.

#include "UsageFixture.h"

#include <QJsonObject>

using namespace usage_test;

namespace {
const QUuid watchA = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000a"));
const QUuid watchB = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000b"));

// Builds one account with the windows a test asks for. With neither a week nor a primary window,
// limits stays empty; together with a missing key that makes the placeholder of the bar test.
// Unless told otherwise the account was heard on server A.
PlanUsage account(const QString &id, std::optional<QString> key, std::optional<double> week,
                  std::optional<PlanLimit::Window> primary = std::nullopt, QList<QUuid> servers = {watchA})
{
    PlanUsage p;
    p.id = id;
    p.name = id + QStringLiteral(" plan");
    PlanLimit limit;
    // 10080 minutes is seven days, the length labelled "week". The fixed reset time lets a test
    // tell an account's own window from an average.
    if (week)
        limit.secondary = PlanLimit::Window{*week, 10080, 1'900'000'000};
    limit.primary = primary;
    if (week || primary)
        p.limits = {limit};
    p.accountKey = std::move(key);
    p.servers = std::move(servers);
    return p;
}

class WatchedPlanTest : public UsageTest {};
} // namespace

TEST_F(WatchedPlanTest, TheUsersChoiceIsStoredAndReportedOnlyWhenItChanges)
{
    int reported = 0;
    store->onWatchedChange = [&] { ++reported; };
    store->setWatched(QStringLiteral("claude/ann"), QStringLiteral("claude"));
    EXPECT_EQ(defaults.objectValue(QStringLiteral("usage.watchedPlans")), (QJsonObject{{"claude", "claude/ann"}}));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("usage.watchedPlanChangedHere")), true);
    EXPECT_EQ(reported, 1);
    // Neither call changes anything: the first repeats the stored choice and the second clears a
    // service that has none, so the count stays at 1.
    store->setWatched(QStringLiteral("claude/ann"), QStringLiteral("claude"));
    store->setWatched(std::nullopt, QStringLiteral("chatgpt"));
    EXPECT_EQ(reported, 1);
    store->setWatched(std::nullopt, QStringLiteral("claude"));
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(defaults.objectValue(QStringLiteral("usage.watchedPlans")), QJsonObject{});
    // A fresh store on the same defaults sees the mark, so it outlives the store that set it.
    EXPECT_TRUE(UsageStore(defaults).watchedChangedHere());

    // The older single entry is read only without the map.
    defaults.remove(QStringLiteral("usage.watchedPlans"));
    defaults.setString(QStringLiteral("usage.watchedPlan"), QStringLiteral("chatgpt/alpha"));
    EXPECT_EQ(UsageStore(defaults).watched(), (WatchedPlans{{"chatgpt", "chatgpt/alpha"}}));
    // Without a service and a slash in front, the older entry names nothing.
    defaults.setString(QStringLiteral("usage.watchedPlan"), QStringLiteral("alpha"));
    EXPECT_TRUE(UsageStore(defaults).watched().isEmpty());
    // A map whose value is not a string yields no choice, so the older entry is read after all,
    // although the map's key is present.
    defaults.setValue(QStringLiteral("usage.watchedPlans"), QJsonObject{{"claude", 3}});
    defaults.setString(QStringLiteral("usage.watchedPlan"), QStringLiteral("claude/x"));
    EXPECT_EQ(UsageStore(defaults).watched(), (WatchedPlans{{"claude", "claude/x"}}));
}

TEST_F(WatchedPlanTest, AnEntryNamesAnAccountByItsKeyOrAServerItWasHeardOn)
{
    const QString onA = QStringLiteral("chatgpt/server:") + serverIDText(watchA);
    // The account's key names server B, yet the entry for A matches through the servers list. Once
    // A is taken out of that list the same entry no longer matches.
    PlanUsage byServer = account(QStringLiteral("chatgpt"), QStringLiteral("server:") + serverIDText(watchB), 10, {},
                                 {watchB, watchA});
    EXPECT_TRUE(planIsWatched(byServer, onA)) << "regrouped under server B, still heard on A";
    byServer.servers = {watchB};
    EXPECT_FALSE(planIsWatched(byServer, onA));
    EXPECT_FALSE(planIsWatched(byServer, QStringLiteral("chatgpt/server:not-a-uuid")));
    const PlanUsage byId = account(QStringLiteral("chatgpt"), QStringLiteral("ann"), 10);
    EXPECT_TRUE(planIsWatched(byId, QStringLiteral("chatgpt/ann")));
    // ann was heard on server A too, by the default of account(), but an account with a key of its
    // own is not matched by a server entry.
    EXPECT_FALSE(planIsWatched(byId, onA));
    EXPECT_FALSE(planIsWatched(byId, std::nullopt));

    // An entry that ends at its slash still names an account, one with an empty key, while an
    // entry that belongs to another service gives no account at all.
    EXPECT_EQ(watchedAccount(QStringLiteral("claude"), {{"claude", "claude/"}}), QString());
    EXPECT_EQ(watchedAccount(QStringLiteral("claude"), {{"claude", "chatgpt/x"}}), std::nullopt);
    EXPECT_EQ(PlanChoice::percentText(41.5), QStringLiteral("42%"));
    EXPECT_EQ(PlanChoice::percentText(41.4), QStringLiteral("41%"));
}

TEST_F(WatchedPlanTest, EachServiceOffersTheWatchedAccountsBarOrTheWeekAverage)
{
    const QList<PlanUsage> plans{
        account(QStringLiteral("claude"), QStringLiteral("x"), 30), account(QStringLiteral("claude"), QStringLiteral("y"), 50),
        account(QStringLiteral("chatgpt"), QStringLiteral("z"), std::nullopt, PlanLimit::Window{17, 300, std::nullopt}),
        account(QStringLiteral("gemini"), std::nullopt, std::nullopt)};
    // With nothing watched, claude shows the mean of its week windows, (30 + 50) / 2 = 40, and
    // carries no reset time, though both accounts have the same one.
    auto bars = PlanChoice::bars(plans, {});
    ASSERT_EQ(bars.size(), 1) << "no week window and none watched, and a placeholder, offer no bar";
    EXPECT_EQ(bars[0],
              (PlanChoice::Bar{QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("week 40%"),
                               PlanLimit::Window{40, 10080, std::nullopt}}));
    // A watched account brings its own window, reset time included. z has no week window, so its
    // primary one is shown, and 300 minutes is labelled "5-hour".
    bars = PlanChoice::bars(plans, {{"claude", "claude/x"}, {"chatgpt", "chatgpt/z"}});
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0].label, QStringLiteral("week 30%"));
    EXPECT_EQ(bars[0].window.resetsAt, 1'900'000'000);
    EXPECT_EQ(bars[1].service, QStringLiteral("ChatGPT"));
    EXPECT_EQ(bars[1].label, QStringLiteral("5-hour 17%"));
}

TEST_F(WatchedPlanTest, TheAccountsChoiceWinsUnlessThisComputerChangedIt)
{
    // This local hides the account() helper for the rest of the test.
    const SyncedWatchedPlans account{QStringLiteral("x"), std::nullopt};
    store->applySyncedWatched(SyncedWatchedPlans{std::nullopt, QStringLiteral("old")});
    // Nothing has been chosen here yet, so the account's value wins over the old one just applied.
    // In the next call the map is missing and the older single entry, claude/x, is read as x for
    // claude.
    EXPECT_EQ(store->watchedForSync(account, std::nullopt), account);
    EXPECT_EQ(store->watchedForSync(std::nullopt, QStringLiteral("claude/x")), account);
    store->applySyncedWatched(account);
    EXPECT_EQ(store->watched(), (WatchedPlans{{"claude", "claude/x"}}));
    EXPECT_FALSE(store->watchedChangedHere());

    store->setWatched(QStringLiteral("chatgpt/y"), QStringLiteral("chatgpt"));
    store->setWatched(QStringLiteral("gemini/z"), QStringLiteral("gemini"));
    const SyncedWatchedPlans mine{QStringLiteral("x"), QStringLiteral("y")};
    // A choice made on this computer now beats the account's empty value. gemini/z has no place in
    // the synced form, so it does not appear in the result.
    EXPECT_EQ(store->watchedForSync(SyncedWatchedPlans{}, std::nullopt), mine);
    EXPECT_EQ(mine.toJson(), (QJsonObject{{"claude", "x"}, {"chatgpt", "y"}}));
    EXPECT_EQ(SyncedWatchedPlans::fromJson(QJsonObject{{"claude", "x"}}), account);
    // A value of the wrong type makes the whole result empty, rather than a choice with claude
    // left out.
    EXPECT_EQ(SyncedWatchedPlans::fromJson(QJsonObject{{"claude", 1}}), std::nullopt);
    store->applySyncedWatched(mine);
    EXPECT_EQ(store->watched(), (WatchedPlans{{"claude", "claude/x"}, {"chatgpt", "chatgpt/y"}})) << "other services dropped";
}
