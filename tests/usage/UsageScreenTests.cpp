// The usage window's texts and figures: a line's amount and captions, the bars' colours, a limit
// window's line and reset time, where a plan was heard, the plan groups' order and captions, the
// notes on missing servers, the day chart's series, widths and marks; what the window shows in
// each state of a period; and its model over a real app model.

#include "SidebarWorld.h"

#include "usage/UsagePeriod.h"
#include "usage/UsageStore.h"
#include "usage/screens/UsageScreen.h"
#include "usage/screens/UsageTexts.h"
#include "usage/screens/UsageWindowModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace UsageTexts;

namespace {

// Checks the usage window in three layers: the functions that turn lines, limits, plans and days
// into text and chart figures, then usageScreen, which builds the whole window as a variant map
// from a snapshot, then UsageWindowModel running over an app with a simulated clock. The small
// builders below supply inputs with fixed token counts and ids, so a test spells out just the
// values it is about. Time enters the text and screen functions as an argument, mostly noon(), and
// expected clock times go through the machine's own locale and zone. The model tests instead need
// the clock advanced and the event loop settled before a load shows its result.
const QUuid alpha = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-0000-0000-000000000001"));
const QUuid beta = QUuid::fromString(QStringLiteral("5e6f7a8b-0000-0000-0000-000000000002"));
// The saved servers as the text functions see them. An id made with createUuid() is absent here,
// and that is how the tests stand for a server without a known name.
const QHash<QUuid, QString> names{{alpha, QStringLiteral("alpha")}, {beta, QStringLiteral("beta")}};

// Noon of 2025-03-12 in the local zone.
Date noon()
{
    // Midday leaves room both ways: an hour back and two hours ahead stay on the same date, while
    // 86400 seconds either way lands on the neighbouring one.
    return Date::fromQDateTime(QDateTime(QDate(2025, 3, 12), QTime(12, 0), QTimeZone::systemTimeZone()));
}

// Formats with the default locale and the system zone, so the expected texts hold on a machine
// with a 12-hour clock as well as on one with a 24-hour clock.
QString timeOf(Date date)
{
    return QLocale().toString(date.toQDateTime().toTimeZone(QTimeZone::systemTimeZone()).time(), QLocale::ShortFormat);
}

QString weekdayOf(Date date)
{
    return QLocale().dayName(date.toQDateTime().toTimeZone(QTimeZone::systemTimeZone()).date().dayOfWeek(), QLocale::ShortFormat);
}

// onPlan and onProvider follow from a value above zero, so a line that is on a plan or provider
// but has no value must set the flag itself. The token counts give the "12k tokens in, 987 out"
// seen in the expected details: thousands are shortened, smaller counts are written out.
UsageReport::Line line(double cost, double planValue = 0, double providerValue = 0, bool unpriced = false)
{
    UsageReport::Line l;
    l.id = QStringLiteral("x");
    l.title = QStringLiteral("x");
    l.cost = cost;
    l.planValue = planValue;
    l.onPlan = planValue > 0;
    l.providerValue = providerValue;
    l.onProvider = providerValue > 0;
    l.unpriced = unpriced;
    l.tokensIn = 12'345;
    l.tokensOut = 987;
    return l;
}

// The day travels in the line's id, which is where dayLinesRange and dayChart look for it; the
// title stays "x". An id such as "bad" therefore makes a line that belongs to no day.
UsageReport::Line dayLine(const QString &day, double cost, double planValue = 0)
{
    UsageReport::Line l = line(cost, planValue);
    l.id = day;
    return l;
}

// Each entry has the same server and chat and 1000 tokens in, 100 out, so totals grow by a known
// step: two entries read "2k tokens in, 200 out".
UsageReport::Entry entry(const QString &billing, const QString &agent, const QString &day, double cost, double planValue = 0)
{
    UsageReport::Entry e;
    e.serverID = alpha;
    e.row.sessionId = QStringLiteral("c1");
    e.row.day = day;
    e.row.agent = agent;
    e.row.model = agent == QStringLiteral("claude") ? QStringLiteral("claude-sonnet-4-5") : QStringLiteral("gpt-5");
    e.row.billing = billing;
    e.row.inputTokens = 1000;
    e.row.outputTokens = 100;
    e.cost = cost;
    // A plan value passed with any other billing is dropped, so an entry billed by key cannot
    // carry one by mistake.
    if (billing.startsWith(QStringLiteral("plan:")))
        e.planValue = planValue;
    return e;
}

PlanLimit limit(std::optional<PlanLimit::Window> primary, std::optional<PlanLimit::Window> secondary,
                std::optional<QString> name = std::nullopt)
{
    PlanLimit l;
    l.primary = primary;
    l.secondary = secondary;
    l.name = name;
    return l;
}

PlanUsage plan(const QString &id, QList<PlanLimit> limits = {})
{
    PlanUsage p;
    p.id = id;
    // Any id but "claude" gets the ChatGPT name, "zed" included; tests that use other ids look at
    // the id and not at this name.
    p.name = id == QStringLiteral("claude") ? QStringLiteral("Claude Max") : QStringLiteral("ChatGPT Plus");
    p.limits = std::move(limits);
    p.accountKey = QStringLiteral("ann@example.com");
    p.servers = {alpha};
    return p;
}

// An item without the key adds an empty string instead of being skipped. The result thus has one
// string per item, and comparing it checks the number of rows as well as their values.
QStringList keysOf(const QVariantList &list, const char *key)
{
    QStringList out;
    for (const QVariant &item : list)
        out << item.toMap().value(QString::fromLatin1(key)).toString();
    return out;
}

} // namespace

// The amount shows what is paid by key if there is any; the plan's value then becomes a "+"
// detail. Without a cost the plan takes the amount's place and its value is the first detail,
// without "+". A provider takes that place only when there is no plan either. The token line comes
// last in every case.
TEST(UsageTextsTest, ALineReadsItsAmountAndWhatCoveredIt)
{
    const struct {
        const char *what;
        UsageReport::Line line;
        QString amount;
        QStringList details;
    } cases[] = {
        {"a plan without a price",
         [] {
             // The builder sets onPlan from a positive value, and here the value is 0, so the flag
             // is set by hand.
             auto l = line(0, 0, 0, true);
             l.onPlan = true;
             return l;
         }(),
         "Plan · no price",
         {"12k tokens in, 987 out"}},
        {"a plan only", line(0, 3.4), "Covered by plan", {"≈ $3.40 at API prices", "12k tokens in, 987 out"}},
        {"a key and a plan", line(1.2, 3.4), "≈ $1.20", {"+ ≈ $3.40 covered by plan", "12k tokens in, 987 out"}},
        {"a custom provider only",
         line(0, 0, 2),
         "Billed by Custom Provider",
         {"≈ $2.00 at API prices", "12k tokens in, 987 out"}},
        {"a plan and a provider",
         line(0, 3.4, 2),
         "Covered by plan",
         {"≈ $3.40 at API prices", "+ ≈ $2.00 through Custom Provider", "12k tokens in, 987 out"}},
        {"a provider without a price",
         [] {
             auto l = line(0, 0, 0, true);
             l.onProvider = true;
             return l;
         }(),
         "Custom Provider · no price",
         {"12k tokens in, 987 out"}},
        {"unpriced with a cost", line(2.5, 0, 0, true), "≈ $2.50 + no price", {"12k tokens in, 987 out"}},
        {"unpriced without", line(0, 0, 0, true), "no price", {"12k tokens in, 987 out"}},
        {"below a cent", line(0.004), "< $0.01", {"12k tokens in, 987 out"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(amountText(c.line), c.amount) << c.what;
        EXPECT_EQ(amountDetails(c.line), c.details) << c.what;
    }
}

// The share is the percentage over 100, held between 0 and 1: -5 gives 0 and 120 gives 1. The
// colour changes exactly at 70 and at 90, so 69.9 is still "accent" and 89.9 still "orange".
TEST(UsageTextsTest, ABarFillsAtLeastAlittleAndColoursByItsShare)
{
    const struct {
        double percent;
        double share;
        const char *fill;
    } cases[] = {{-5, 0, "accent"},       {0, 0, "accent"}, {69.9, 0.699, "accent"}, {70, 0.7, "orange"},
                 {89.9, 0.899, "orange"}, {90, 0.9, "red"}, {120, 1, "red"}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(barShare(c.percent), c.share) << c.percent;
        EXPECT_EQ(barFill(c.percent), c.fill) << c.percent;
    }
    // NaN fails every ordered comparison, so a clamp made of comparisons alone can hand it
    // through; the bar must come out empty instead.
    EXPECT_EQ(barShare(std::nan("")), 0);
}

TEST(UsageTextsTest, ALimitWindowNamesItsLengthUseAndReset)
{
    const Date now = noon();
    // Resets are given as Unix seconds, so the cases are offsets from the same now that is passed
    // to the function.
    const double at = now.unixSeconds();
    const auto window = [](double used, std::optional<qint64> minutes, std::optional<double> resets) {
        return PlanLimit::Window{used, minutes, resets};
    };
    // Use is rounded to a whole percent (42.5 reads 43%) and, unlike the bar's share, is not
    // capped at 100. The choice between time and weekday depends on a full 24 hours, not on the
    // date: 86399 seconds ahead is already tomorrow, 11:59:59, yet still reads as a time.
    const struct {
        const char *what;
        PlanLimit::Window window;
        const char *fallback;
        QString text;
    } cases[] = {
        {"5-hour, resets today", window(42.5, 300, at + 7200), "5-hour",
         "5-hour · 43% used · resets " + timeOf(Date::fromUnix(at + 7200))},
        {"week, resets in three days", window(10, 10080, at + 3 * 86400), "Week",
         "Week · 10% used · resets " + weekdayOf(Date::fromUnix(at + 3 * 86400))},
        {"a reset already past", window(10, 10080, at - 1), "Week", "Week · 10% used"},
        {"over the limit, not clamped", window(120, 300, std::nullopt), "5-hour", "5-hour · 120% used"},
        {"no length: the fallback", window(5, std::nullopt, std::nullopt), "Week", "Week · 5% used"},
        {"90 minutes: the fallback", window(5, 90, std::nullopt), "5-hour", "5-hour · 5% used"},
        {"a day ahead: the weekday", window(1, 300, at + 86400), "5-hour",
         "5-hour · 1% used · resets " + weekdayOf(Date::fromUnix(at + 86400))},
        {"a second less: the time", window(1, 300, at + 86399), "5-hour",
         "5-hour · 1% used · resets " + timeOf(Date::fromUnix(at + 86399))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(planWindowLine(c.window, QString::fromLatin1(c.fallback), now), c.text) << c.what;
    // No reset gives no text at all rather than an empty string, so a caller can leave out the
    // whole part.
    EXPECT_EQ(planResetText(std::nullopt, now), std::nullopt);

    // A limit shows its short window above its long one, the later limits named after themselves.
    const QVariantList lines = planLimitLines(limit(window(1, 300, {}), window(2, 10080, {})), QStringLiteral("Opus"), now);
    // The name passed in goes in front of each window's label. The labels "5-hour" and "Week"
    // belong to 300 and 10080 minutes, the latter being 7 × 24 × 60.
    EXPECT_EQ(keysOf(lines, "label"), (QStringList{"Opus · 5-hour · 1% used", "Opus · Week · 2% used"}));
    // A limit with neither window gives no rows, not a blank one.
    EXPECT_TRUE(planLimitLines(limit({}, {}), std::nullopt, now).isEmpty());
}

// Covers two kinds of account key. An ordinary one names its servers before the time; one that
// starts with "server:" gives only the time, which then opens the text with a capital letter.
TEST(UsageTextsTest, APlanAccountSaysWhereAndWhenItWasHeard)
{
    const Date now = noon();
    const Date read = now.addingSeconds(-3600);
    PlanUsage withAccount = plan(QStringLiteral("claude"));
    withAccount.servers = {alpha, beta};
    withAccount.seenAt = read;
    EXPECT_EQ(seenText(withAccount, names, now), "On alpha, beta · as of " + timeOf(read));
    // This id has no entry in names, so the whole "On …" part goes away instead of leaving an
    // empty list of servers.
    withAccount.servers = {QUuid::createUuid()};
    EXPECT_EQ(seenText(withAccount, names, now), "as of " + timeOf(read));

    PlanUsage byServer = plan(QStringLiteral("claude"));
    // The rest of the key is the server's id as text, built with the same serverIDText that the
    // model test uses for its chat lines.
    byServer.accountKey = "server:" + serverIDText(alpha);
    EXPECT_EQ(seenText(byServer, names, now), "Time not reported");
    // Two days back is no longer today, so the weekday is put before the time; the hour-old
    // reading above shows the time alone.
    byServer.seenAt = now.addingSeconds(-2 * 86400);
    EXPECT_EQ(seenText(byServer, names, now), "As of " + weekdayOf(*byServer.seenAt) + " " + timeOf(*byServer.seenAt));
}

TEST(UsageTextsTest, PlanGroupsAndNotesFollowTheirOrders)
{
    const QList<PlanUsage> plans{plan(QStringLiteral("chatgpt")), plan(QStringLiteral("zed")), plan(QStringLiteral("claude"))};
    // "alpha" is a plan id here, not the server of that name. "chatgpt" is in both inputs, to show
    // that it is listed once.
    const QMap<QString, QList<QUuid>> quiet{{QStringLiteral("chatgpt"), {alpha}}, {QStringLiteral("alpha"), {beta}}};
    // Claude and ChatGPT lead whatever their place in the input, then the other plans, then ids
    // found only among the quiet ones. "zed" before "alpha" shows that the list as a whole is not
    // alphabetical.
    EXPECT_EQ(planGroupOrder(plans, quiet), (QStringList{"claude", "chatgpt", "zed", "alpha"}));

    QHash<QUuid, QString> many;
    QList<QUuid> ids;
    for (const char *name : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
        ids << QUuid::createUuid();
        many.insert(ids.last(), QString::fromLatin1(name));
    }
    ids.insert(1, QUuid::createUuid()); // not saved: left out
    // Three names are written out and the rest counted. The unsaved id is not in that count, or it
    // would say 3 more. Names keep the order of the ids: sorted ones would put delta before gamma.
    EXPECT_EQ(quietPlanText(ids, QStringLiteral("claude"), many),
              "Claude, not reporting yet: alpha, beta, gamma and 2 more (their limits show after the next chat there)");

    // The notes sort by number within the name and not by character, which would put "server 10"
    // before "server 9".
    const QStringList mixed{"server 10", "server 9", "Alpha"};
    EXPECT_EQ(notConnectedNoteText(mixed), "Not included: Alpha, server 9, server 10");
    EXPECT_EQ(outdatedNoteText(mixed), "Update Vantle to count: Alpha, server 9, server 10");
    // Here an unknown server is kept as "a server", where seenText and quietPlanText drop it: a
    // failed count should still be reported when the name is missing.
    EXPECT_EQ(failedNoteText(serverNames({QUuid::createUuid(), beta}, names)), "Couldn't count: a server, beta");
    const Date now = noon();
    EXPECT_EQ(keptNoteText({"beta"}, now.addingSeconds(-60), now), "Counted as of " + timeOf(now.addingSeconds(-60)) + ": beta");
    const Date before = now.addingSeconds(-86400);
    EXPECT_EQ(keptNoteText({"beta"}, before, now), "Counted as of " + weekdayOf(before) + " " + timeOf(before) + ": beta");
}

TEST(UsageTextsTest, DayRangesAndSummaries)
{
    // The lines are out of order and one has no valid day, so the range has to come from the
    // smallest and largest valid days.
    const auto range = dayLinesRange({dayLine("2025-03-09", 1), dayLine("bad", 1), dayLine("2025-03-03", 1)});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, *usageDay(QStringLiteral("2025-03-03"), QTimeZone::systemTimeZone()));
    // The end is exclusive: the last line is for the 9th, so the range runs to the start of the
    // 10th.
    EXPECT_EQ(range->second, *usageDay(QStringLiteral("2025-03-10"), QTimeZone::systemTimeZone()));
    EXPECT_EQ(dayLinesRange({dayLine("bad", 1)}), std::nullopt);

    // A zero amount has no "≈", and the plan part is left out when nothing was covered.
    EXPECT_EQ(daySummaryText(UsageReport{}), "$0.00 estimated · 0 tokens in, 0 out");
    UsageReport mixed;
    mixed.entries = {entry("plan:claude", "claude", "2025-03-03", 0, 3.4), entry({}, "claude", "2025-03-03", 1.2)};
    EXPECT_EQ(daySummaryText(mixed), "≈ $1.20 estimated · ≈ $3.40 covered by plan · 2k tokens in, 200 out");
}

TEST(UsageTextsTest, TheDayChartPicksItsSeriesWidthsAndMarks)
{
    const Date now = noon();
    // A plan is enough to bring up the legend, even as the only series, because a lone unlabelled
    // bar would read as an estimate.
    const struct {
        const char *what;
        QList<UsageReport::Line> lines;
        QStringList series;
        bool legend;
    } cases[] = {
        {"no plan", {dayLine("2025-03-03", 1)}, {"Estimate"}, false},
        {"plan and cost", {dayLine("2025-03-03", 1), dayLine("2025-03-04", 0, 2)}, {"Estimate", "Covered by plan"}, true},
        {"plan only", {dayLine("2025-03-03", 0, 2)}, {"Covered by plan"}, true},
    };
    for (const auto &c : cases) {
        const DayChart chart = dayChart(c.lines, std::nullopt, now);
        EXPECT_EQ(chart.series, c.series) << c.what;
        EXPECT_EQ(chart.legend, c.legend) << c.what;
    }
    // A plan-only chart draws no estimate: its bars hold only the plan's value.
    const DayChart planOnly = dayChart({dayLine("2025-03-03", 0, 2)}, std::nullopt, now);
    // Stops the test here on a wrong count, since the next lines index into the bars.
    ASSERT_EQ(planOnly.bars.size(), 1);
    EXPECT_EQ(planOnly.bars[0].estimate, 0);
    EXPECT_EQ(planOnly.bars[0].plan, 2);
    // The axis has to reach the plan's value too; scaled by the estimate alone it would have no
    // height for this bar.
    EXPECT_GE(planOnly.top, 2);

    // Seven lines have fixed-width bars; eight (one of them no day) do not, and that one draws nothing.
    QList<UsageReport::Line> seven;
    // Each day's cost equals its number, so the tallest bar is 7, which the check on the top
    // relies on. The padding gives "01" and so on, as in the other day ids.
    for (int day = 1; day <= 7; ++day)
        seven << dayLine(QStringLiteral("2025-03-%1").arg(day, 2, 10, QLatin1Char('0')), day);
    EXPECT_EQ(dayChart(seven, std::nullopt, now).barWidth, 28);
    const DayChart eight = dayChart(seven + QList{dayLine("bad", 9)}, std::nullopt, now);
    // The width goes by the number of lines, not of bars drawn: seven bars come out here, but
    // eight lines went in.
    EXPECT_EQ(eight.barWidth, std::nullopt);
    EXPECT_EQ(eight.bars.size(), 7);

    // Ten days mark every day, eleven every seventh; the bars sit within the days asked for.
    const auto from = *usageDay(QStringLiteral("2025-03-01"), QTimeZone::systemTimeZone());
    // Gives n days from the 1st, with an exclusive end: 10 runs to the start of the 11th. The end
    // day is not zero-padded, so n has to be at least 9 to form a two-digit day.
    const auto days = [&](int n) {
        return std::pair{from, *usageDay(QStringLiteral("2025-03-%1").arg(1 + n), QTimeZone::systemTimeZone())};
    };
    const DayChart ten = dayChart(seven, days(10), now);
    // Ten days have eleven marks because the end of the range is marked as well.
    EXPECT_EQ(ten.dayMarks.size(), 11);
    EXPECT_EQ(ten.dayMarks[1].label, QLocale().monthName(3, QLocale::ShortFormat) + " 2");
    EXPECT_DOUBLE_EQ(ten.bars[0].start, 0);
    // The seventh of ten days ends at 7/10 of the width, so the range passed in sets the scale and
    // not the days that have bars.
    EXPECT_DOUBLE_EQ(ten.bars[6].end, 0.7);
    const DayChart eleven = dayChart(seven, days(11), now);
    // With a mark every seventh day from the 1st, the 8th follows; the 15th would be past the end
    // on the 12th.
    ASSERT_EQ(eleven.dayMarks.size(), 2);
    EXPECT_EQ(eleven.dayMarks[1].label, QLocale().monthName(3, QLocale::ShortFormat) + " 8");
    // Value marks start at $0 and reach the tallest bar.
    EXPECT_EQ(ten.valueMarks.first().label, "$0");
    EXPECT_GE(ten.top, 7);
    EXPECT_DOUBLE_EQ(ten.valueMarks.last().position, 1);
}

// A mark reads "$" and its amount with the decimals it needs, at most two, and steps never go
// under a cent.
TEST(UsageTextsTest, TheValueMarksReadTheirAmountsToTheCent)
{
    // The labels fit a quarter of the tallest value rounded up to a round step: 7 / 4 = 1.75 gives
    // steps of 2, up to $8. For 0.004 that step would be a fraction of a cent, so it is raised to
    // $0.01 and a single step is enough. Trailing zeros are dropped, hence "$0.5".
    const struct {
        double tallest;
        QStringList labels;
    } cases[] = {
        {0.9, {"$0", "$0.25", "$0.5", "$0.75", "$1"}},
        {1.8, {"$0", "$0.5", "$1", "$1.5", "$2"}},
        {9, {"$0", "$2.5", "$5", "$7.5", "$10"}},
        {7, {"$0", "$2", "$4", "$6", "$8"}},
        {0.004, {"$0", "$0.01"}},
        {0.07, {"$0", "$0.02", "$0.04", "$0.06", "$0.08"}},
    };
    for (const auto &c : cases) {
        const DayChart chart = dayChart({dayLine("2025-03-03", c.tallest)}, std::nullopt, noon());
        QStringList labels;
        for (const auto &mark : chart.valueMarks)
            labels << mark.label;
        EXPECT_EQ(labels, c.labels) << c.tallest;
        EXPECT_TRUE(chart.emptyText.isEmpty()) << c.tallest;
    }
}

// A period whose days have no amount shows no made-up dollar axis but says why the plot is empty;
// its days are still marked.
TEST(UsageTextsTest, ADayChartWithoutAnyAmountSaysWhy)
{
    UsageReport::Line unpriced = dayLine("2025-03-03", 0);
    unpriced.unpriced = true;
    // One unpriced line is enough for the "no price" reason, even beside a day that cost nothing;
    // saying that the usage was free would be wrong then.
    const DayChart none = dayChart({unpriced, dayLine("2025-03-04", 0)}, std::nullopt, noon());
    EXPECT_TRUE(none.valueMarks.isEmpty());
    EXPECT_EQ(none.emptyText, "No amounts to chart: these models have no price.");
    // Two days give three marks, the end of the range included. Both days also keep a bar, though
    // without height.
    EXPECT_EQ(none.dayMarks.size(), 3);
    EXPECT_EQ(none.bars.size(), 2);

    const DayChart free = dayChart({dayLine("2025-03-03", 0)}, std::nullopt, noon());
    EXPECT_TRUE(free.valueMarks.isEmpty());
    EXPECT_EQ(free.emptyText, "No amounts to chart: this usage cost nothing.");

    // Some priced amount beside unpriced days charts as usual.
    const DayChart some = dayChart({unpriced, dayLine("2025-03-04", 0.5)}, std::nullopt, noon());
    EXPECT_TRUE(some.emptyText.isEmpty());
    EXPECT_FALSE(some.valueMarks.isEmpty());
}

// The snapshot has no report yet, which is what makes the screen count. Plans and provider bars do
// not depend on the report, so they show already, while "empty" stays blank because nothing is
// known about the period.
TEST(UsageScreenTest, BeforeALoadItCountsAndShowsOnlyWhatTheStoreHas)
{
    UsageSnapshot s;
    s.plans = {plan(QStringLiteral("claude"))};
    s.providerBars = {
        ProviderBar{"Acme", "12%", 12, ProviderAccount{"Acme", {}, {}, {}, {}, QStringLiteral("as of 10:00"), {}}, "a"},
        ProviderBar{"Bare", "", {}, std::nullopt, "b"}};
    const QVariantMap screen = usageScreen(s, noon());
    EXPECT_TRUE(screen.value("counting").toBool());
    EXPECT_EQ(screen.value("plans").toList().size(), 1);
    // Two provider bars went in and one row comes out: "Bare" has no account and is left out. Had
    // it got a row, keysOf would have added an empty string for it.
    EXPECT_EQ(keysOf(screen.value("providers").toList(), "asOf"), QStringList{"as of 10:00"});
    EXPECT_TRUE(screen.value("days").toList().isEmpty());
    EXPECT_TRUE(screen.value("groups").toList().isEmpty());
    EXPECT_TRUE(screen.value("empty").toString().isEmpty());
    EXPECT_TRUE(screen.value("footer").toString().startsWith("Estimated from each provider's published prices"));

    // The plan has no limits, so its row has a placeholder in their place.
    const QVariantMap row = screen.value("plans").toList()[0].toMap().value("rows").toList()[0].toMap();
    EXPECT_EQ(row.value("placeholder"), "Shown after the next chat on the plan");
    EXPECT_EQ(row.value("badge"), "Claude");
    EXPECT_TRUE(row.value("limits").toList().isEmpty());
}

TEST(UsageScreenTest, ModelsWithoutAPriceAreNamedAndOneWithoutANameSaysSo)
{
    UsageSnapshot s;
    UsageReport report;
    for (const char *model : {"default", ""}) {
        UsageReport::Entry e;
        e.row.model = QString::fromUtf8(model);
        report.entries << e;
    }
    s.report = report;
    // Both names are collected into one note, and the empty one is put into words, as it would
    // otherwise leave a gap before the comma.
    EXPECT_EQ(usageScreen(s, noon()).value("unpriced").toString(),
              "No price for a model with no name, default: not in the total.");
}

TEST(UsageScreenTest, ALoadedPeriodWithoutUsageSaysSo)
{
    UsageSnapshot s;
    // An empty report differs from no report: it means that the count finished and found nothing,
    // so counting ends and the empty text appears.
    s.report = UsageReport{};
    const QVariantMap screen = usageScreen(s, noon());
    EXPECT_FALSE(screen.value("counting").toBool());
    EXPECT_EQ(screen.value("headline"), "$0.00");
    EXPECT_EQ(screen.value("headlineNote"), "estimated");
    EXPECT_EQ(screen.value("empty"), "No usage counted in this period.");
    EXPECT_TRUE(screen.value("days").toList().isEmpty());
    EXPECT_TRUE(screen.value("groups").toList().isEmpty());
}

// The two plan entries cost nothing by key, so the headline stays at $0.00 and is called "extra",
// meaning on top of the plan. Their values are added up in the covers line: 3.40 + 1.00 = 4.40.
TEST(UsageScreenTest, PlanUsageReadsAsExtraWithADayChartPerService)
{
    UsageSnapshot s;
    UsageReport report;
    report.entries = {entry("plan:claude", "claude", "2025-03-03", 0, 3.4), entry("plan:claude", "claude", "2025-03-09", 0, 1)};
    s.report = report;
    // This plan has no entries in the report. Its service still gets a day section, with a
    // sentence in place of a chart.
    s.plans = {plan(QStringLiteral("chatgpt"), {limit(PlanLimit::Window{10, 300, {}}, {})})};
    const QVariantMap screen = usageScreen(s, noon());
    EXPECT_EQ(screen.value("headline"), "$0.00");
    EXPECT_EQ(screen.value("headlineNote"), "extra");
    ASSERT_EQ(screen.value("covers").toStringList().size(), 1);
    EXPECT_TRUE(screen.value("covers").toStringList()[0].startsWith("Covered by your "));
    EXPECT_TRUE(screen.value("covers").toStringList()[0].endsWith(": ≈ $4.40 at API prices"));

    const QVariantList days = screen.value("days").toList();
    EXPECT_EQ(keysOf(days, "header"), (QStringList{"Claude by Day", "ChatGPT by Day"}));
    EXPECT_EQ(days[1].toMap().value("none"), "No ChatGPT usage counted in this period.");
    EXPECT_FALSE(days[1].toMap().contains("chart"));
    EXPECT_EQ(days[0].toMap().value("chart").toMap().value("series").toStringList(), QStringList{"Covered by plan"});
    EXPECT_EQ(keysOf(screen.value("groups").toList(), "header"), (QStringList{"By Server", "By Chat", "By Key", "By Model"}));
}

// If each service used its own days, either bar would fill its whole chart from 0 to 1 and the
// charts could not be compared by position. Usage by the agent "codex" appears under ChatGPT.
TEST(UsageScreenTest, EveryServiceChartSpansTheWholeReportsDays)
{
    UsageSnapshot s;
    UsageReport report;
    report.entries = {entry({}, "claude", "2025-03-03", 1), entry({}, "codex", "2025-03-09", 2)};
    s.report = report;
    const QVariantList days = usageScreen(s, noon()).value("days").toList();
    ASSERT_EQ(keysOf(days, "header"), (QStringList{"Claude by Day", "ChatGPT by Day"}));
    // Seven days from the 3rd to the start of the 10th: Claude's bar fills the first, ChatGPT's the last.
    const QVariantMap claude = days[0].toMap().value("chart").toMap().value("bars").toList()[0].toMap();
    const QVariantMap chatgpt = days[1].toMap().value("chart").toMap().value("bars").toList()[0].toMap();
    EXPECT_DOUBLE_EQ(claude.value("start").toDouble(), 0);
    EXPECT_NEAR(claude.value("end").toDouble(), 1.0 / 7, 1e-9);
    EXPECT_NEAR(chatgpt.value("start").toDouble(), 6.0 / 7, 1e-9);
    EXPECT_DOUBLE_EQ(chatgpt.value("end").toDouble(), 1);
}

TEST(UsageScreenTest, NotesNameMissingServersUnlessTheyAreWaking)
{
    UsageSnapshot s;
    s.names = names;
    s.outdated = {beta};
    s.notConnected = {QUuid::createUuid()};
    // alpha is both kept and failed, and gets a note for each, since the lists are reported
    // separately.
    s.kept = {{alpha, noon().addingSeconds(-60)}};
    s.failed = {alpha};
    const QVariantList notes = usageScreen(s, noon()).value("notes").toList();
    EXPECT_EQ(keysOf(notes, "text"),
              (QStringList{"Update Vantle to count: beta", "Not included: a server",
                           "Counted as of " + timeOf(noon().addingSeconds(-60)) + ": alpha", "Couldn't count: alpha"}));
    EXPECT_EQ(keysOf(notes, "symbol"),
              (QStringList{"arrow.down.circle", "wifi.slash", "clock.arrow.circlepath", "exclamationmark.triangle"}));
    // The lists are still filled; waking alone hides the notes, as servers that are starting up
    // may yet answer.
    s.waking = true;
    EXPECT_TRUE(usageScreen(s, noon()).value("notes").toList().isEmpty());
}

namespace {

class UsageWindowModelTest : public ::testing::Test {
protected:
    sidebar_test::SidebarWorld world;
    // Has to stay below world: members are initialised in the order they are declared, and this
    // one calls into world.
    Server box = world.addServer(QStringLiteral("box"));
};

} // namespace

// A working chat alone is not enough. The same session list goes from false to true just by
// connecting, and back to false once the chat is idle.
TEST_F(UsageWindowModelTest, TurnsStillRunningCountOnlyOnConnectedServers)
{
    ServerConnection &connection = world.connection(box);
    connection.setSessions({sidebar_test::chat(QStringLiteral("c1"), QStringLiteral("Fix"), SessionStatus::working, 1)});
    EXPECT_FALSE(turnsStillRunning(*world.app));
    connection.setState(ServerConnection::State::connected());
    EXPECT_TRUE(turnsStillRunning(*world.app));
    connection.setSessions({sidebar_test::chat(QStringLiteral("c1"), QStringLiteral("Fix"), SessionStatus::idle, 1)});
    EXPECT_FALSE(turnsStillRunning(*world.app));
}

TEST_F(UsageWindowModelTest, ItShowsThePeriodChosenAndActsThroughTheStore)
{
    UsageWindowModel model;
    // Set up before setApp so that it also records changes caused by attaching the app.
    QSignalSpy screens(&model, &UsageWindowModel::screenChanged);
    model.setApp(world.app.get());
    EXPECT_EQ(model.period(), UsagePeriod::thisMonth);
    // Moves the simulated clock by 150 seconds in five steps and settles after each, so that work
    // started by one step can finish before the next.
    const auto run = [&] {
        for (int i = 0; i < 5; ++i) {
            world.time.clock.advanceSeconds(30);
            sidebar_test::settle();
        }
    };
    run();
    // The period's load ran (no server answers), so the report is there and says it is empty.
    EXPECT_TRUE(world.app->usage().reports().contains(UsagePeriod::thisMonth));
    EXPECT_EQ(model.screen().value("empty"), "No usage counted in this period.");

    model.setPeriodIndex(2);
    EXPECT_EQ(model.period(), UsagePeriod::lastWeek);
    run();
    EXPECT_TRUE(world.app->usage().reports().contains(UsagePeriod::lastWeek));
    EXPECT_FALSE(model.screen().value("counting").toBool());
    // An index outside the list of periods is ignored and the chosen period stays.
    model.setPeriodIndex(7);
    EXPECT_EQ(model.period(), UsagePeriod::lastWeek);

    // Checking an account watches it; checking the watched one goes back to the average.
    model.toggleWatched(QStringLiteral("claude"), QStringLiteral("claude/ann@example.com"), false);
    EXPECT_EQ(world.app->usage().watched().value(QStringLiteral("claude")), "claude/ann@example.com");
    model.toggleWatched(QStringLiteral("claude"), QStringLiteral("claude/ann@example.com"), true);
    EXPECT_FALSE(world.app->usage().watched().contains(QStringLiteral("claude")));

    // A chat line opens its chat only when it names both its server and its chat.
    QSignalSpy opened(&model, &UsageWindowModel::openChat);
    model.openLine(serverIDText(alpha), QString());
    EXPECT_EQ(opened.count(), 0);
    model.openLine(serverIDText(alpha), QStringLiteral("c1"));
    // The count is still 1, so the call without a chat id sent nothing. The signal's second
    // argument is the chat id.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][1], "c1");
    // Checks only that the screen was announced at all; the number of signals depends on how the
    // loads are spread over the steps.
    EXPECT_GT(screens.count(), 0);
}
