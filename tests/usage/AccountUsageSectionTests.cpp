// The account menu's usage section: this month's cost group and the plans group, with their
// amounts, agents, plan covers and plan window lines.

#include "usage/screens/AccountUsageSection.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A namespace of its own: the test programs are built as unity files.
namespace account_usage_test {

using namespace AccountUsageSection;

namespace {

const QUuid box = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-0000-0000-000000000001"));
const QUuid laptop = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-0000-0000-000000000002"));
const QUuid spare = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-0000-0000-000000000003"));
// A plan row names the first of its servers from this map and counts the rest, as in "on build-box
// and 2 more".
const QHash<QUuid, QString> names{
    {box, QStringLiteral("build-box")}, {laptop, QStringLiteral("laptop")}, {spare, QStringLiteral("spare")}};

// Noon of 2025-03-12, UTC.
Date noon()
{
    // Midday in mid-month is still March in whatever local time zone the test runs.
    return Date::fromQDateTime(QDateTime(QDate(2025, 3, 12), QTime(12, 0), QTimeZone::utc()));
}

// A cost of nullopt stands for an unpriced row, which differs from a cost of 0. The plan value is
// kept apart from the cost: it feeds the "Covered by" line and not the total.
UsageReport::Entry entry(const char *agent, std::optional<double> cost, const char *billing = "",
                         std::optional<double> planValue = std::nullopt)
{
    UsageReport::Entry e;
    e.row.agent = QString::fromLatin1(agent);
    e.row.billing = QString::fromLatin1(billing);
    e.cost = cost;
    e.planValue = planValue;
    return e;
}

PlanLimit::Window window(double used, std::optional<qint64> minutes = std::nullopt, std::optional<double> resetsAt = std::nullopt)
{
    PlanLimit::Window w;
    w.usedPercent = used;
    w.windowMinutes = minutes;
    w.resetsAt = resetsAt;
    return w;
}

// The name is the same for each plan made here, so the row texts show where it is used: the ids
// claude and chatgpt read as "Claude" and "ChatGPT", while mistral falls back to "Other Plan".
PlanUsage plan(const char *id, std::optional<PlanLimit::Window> primary, std::optional<PlanLimit::Window> secondary,
               std::optional<QString> accountKey = std::nullopt, QList<QUuid> servers = {box})
{
    PlanUsage p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("Other Plan");
    // With neither window the plan keeps an empty limits list, which gives the row "shown after
    // the next chat on the plan".
    if (primary || secondary) {
        PlanLimit limit;
        limit.primary = primary;
        limit.secondary = secondary;
        p.limits << limit;
    }
    p.accountKey = std::move(accountKey);
    p.servers = std::move(servers);
    return p;
}

} // namespace

TEST(AccountUsageSection, CostsReadAsMenuAmounts)
{
    // The locale is passed in, so separators do not depend on the machine: 1234.5 reads "1,234.50"
    // here and "1.234,50" in German, with the dollar sign in front in both.
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    // An exact 0 keeps "$0.00", but 0.004 would round to the same text and so reads "under $0.01".
    // From a cent up the amount is rounded to cents: 12.346 becomes 12.35.
    const std::pair<double, QString> cases[] = {
        {0, QStringLiteral("$0.00")},       {0.004, QStringLiteral("under $0.01")}, {0.01, QStringLiteral("$0.01")},
        {12.346, QStringLiteral("$12.35")}, {1234.5, QStringLiteral("$1,234.50")},
    };
    for (const auto &[dollars, text] : cases)
        EXPECT_EQ(menuCostText(dollars, c), text) << dollars;
    EXPECT_EQ(menuCostText(1234.5, QLocale(QLocale::German)), QStringLiteral("$1.234,50"));
}

TEST(AccountUsageSection, TheCostGroupNeedsACountedServerAndThisMonthsReport)
{
    const QLocale c(QLocale::C);
    UsageReport report;
    // The same empty report gives a group below with a count of 1, so here it is the count of 0
    // that suppresses it.
    EXPECT_FALSE(costGroup(0, report, noon(), c)); // nothing counted in the last load
    EXPECT_FALSE(costGroup(2, std::nullopt, noon(), c));

    // A report without entries still says what it costs.
    const auto empty = costGroup(1, report, noon(), c);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->header, QStringLiteral("Estimated API cost in March"));
    EXPECT_EQ(empty->lines, QStringList{QStringLiteral("$0.00, from published prices, not a bill")});

    // The total is 0.001 + 1.5 + 0.003 + 0.2 = 1.704, shown as $1.70; the unpriced entry adds
    // nothing. The two codex entries are summed before formatting, 0.004 in all. The claude entry
    // billed to a plan costs 0 and adds its 0.004 to the cover line instead.
    report.entries = {entry("codex", 0.001),
                      entry("claude", 1.5),
                      entry("codex", 0.003),
                      entry("opencode", std::nullopt),
                      entry("claude", 0, "plan:claude", 0.004),
                      entry("aider", 0.2)};
    const auto group = costGroup(3, report, noon(), c);
    ASSERT_TRUE(group);
    // The comparison includes the order: the total, then the agents by falling cost (1.50, 0.20,
    // 0.004, 0) whatever order the entries came in, then the plan cover.
    EXPECT_EQ(group->lines,
              (QStringList{
                  QStringLiteral("$1.70, from published prices, not a bill"),
                  QStringLiteral("Claude: $1.50"),
                  QStringLiteral("Aider: $0.20"),
                  QStringLiteral("Codex: under $0.01"),
                  QStringLiteral("OpenCode: $0.00"), // unpriced, still listed
                  QStringLiteral("Covered by your Claude plan: < $0.01 at API prices"),
              }));

    UsageReport tiny;
    tiny.entries = {entry("claude", 0.004)};
    // A total below one cent gets the same wording as an agent's amount, not a rounded $0.00.
    EXPECT_EQ(costGroup(1, tiny, noon(), c)->lines.first(), QStringLiteral("under $0.01, from published prices, not a bill"));
}

TEST(AccountUsageSection, APlanLineNamesItsAccountAndCurrentWindow)
{
    const Date now = noon();
    const double inTwoDays = now.unixSeconds() + 2 * 86400;
    // The expected day name is worked out in local time and the default locale, because
    // planRowText is given neither a zone nor a locale.
    const QString weekday = QLocale().dayName(Date::fromUnix(inTwoDays).toQDateTime().toLocalTime().date().dayOfWeek(),
                                              QLocale::ShortFormat);
    const double past = now.unixSeconds() - 60;
    // Percentages round to whole numbers with halves away from zero: 37.5 gives 38, 2.5 gives 3
    // and -2.5 gives -3. NaN and 1e300 give "?". The window length is put in words, 300 minutes as
    // 5-hour and 1440 as 1-day, and a lone primary window without a length reads as 5-hour.
    const struct {
        PlanUsage plan;
        QString text;
    } cases[] = {
        // Both windows: always the weekly one, whatever its length.
        {plan("claude", window(80, 300), window(37.5, 4320, inTwoDays), std::nullopt, {box, laptop, spare}),
         QStringLiteral("Claude \u00B7 on build-box and 2 more: 38% of this week, resets ") + weekday},
        {plan("chatgpt", window(12.4, 300), std::nullopt, QStringLiteral("work account")),
         QStringLiteral("ChatGPT \u00B7 work account: 12% of this 5-hour window")},
        {plan("claude", window(50, 1440, past), std::nullopt, std::nullopt, {laptop}),
         QStringLiteral("Claude \u00B7 on laptop: 50% of this 1-day window")}, // a reset in the past says nothing
        {plan("claude", std::nullopt, std::nullopt, std::nullopt, {laptop}),
         QStringLiteral("Claude \u00B7 on laptop: shown after the next chat on the plan")},
        {plan("mistral", window(2.5, 120), std::nullopt, QStringLiteral("acct-7")),
         QStringLiteral("Other Plan \u00B7 acct-7: 3% of this 2-hour window")},
        // A key made from a server names the servers instead.
        {plan("claude", window(-2.5), std::nullopt, QStringLiteral("server:") + box.toString(QUuid::WithoutBraces)),
         QStringLiteral("Claude \u00B7 on build-box: -3% of this 5-hour window")},
        {plan("claude", window(std::numeric_limits<double>::quiet_NaN()), std::nullopt),
         QStringLiteral("Claude \u00B7 on build-box: ?% of this 5-hour window")},
        {plan("claude", window(1e300), std::nullopt), QStringLiteral("Claude \u00B7 on build-box: ?% of this 5-hour window")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(planRowText(c.plan, names, now), c.text);

    EXPECT_FALSE(plansGroup({}, names, now)); // no "Plans" header without plans
    // The group's lines are the same texts planRowText gives, in the order of the plans passed in.
    const auto group = plansGroup({cases[1].plan, cases[3].plan}, names, now);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->header, QStringLiteral("Plans"));
    EXPECT_EQ(group->lines, (QStringList{cases[1].text, cases[3].text}));
}

} // namespace account_usage_test
