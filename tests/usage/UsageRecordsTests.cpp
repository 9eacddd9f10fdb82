// The usage records: the periods' UTC day ranges and month titles, day texts, plan windows that
// have started afresh, and replies that fail to decode as a whole.

#include "connection/wire/DaemonCoders.h"
#include "connection/wire/PlanLimits.h"
#include "connection/wire/UsageRecords.h"
#include "usage/UsagePeriod.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Takes any ISO text, including one with an offset from UTC, which still denotes a single moment.
Date utc(const char *text)
{
    return Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}
} // namespace

TEST(UsagePeriodTest, DayRangesFollowTheUtcDay)
{
    using P = UsagePeriod;
    // Both ends of a range are included. The last week is seven days ending today, so 1 March 2025
    // reaches back to 23 February. This month ends today, while last month runs to its final day:
    // the 28th, the 29th in the leap year 2024, or 31 December of the year before when it is
    // January.
    const struct {
        const char *now;
        P period;
        const char *from;
        const char *to;
    } cases[] = {
        {"2025-03-01T00:30:00Z", P::lastMonth, "2025-02-01", "2025-02-28"},
        {"2025-03-01T00:30:00Z", P::thisMonth, "2025-03-01", "2025-03-01"},
        {"2025-03-01T00:30:00Z", P::lastWeek, "2025-02-23", "2025-03-01"},
        {"2024-03-15T12:00:00Z", P::lastMonth, "2024-02-01", "2024-02-29"},
        {"2025-01-10T12:00:00Z", P::lastMonth, "2024-12-01", "2024-12-31"},
        // 23:30 on 31 March two hours behind UTC is already April in UTC.
        {"2025-03-31T23:30:00-02:00", P::thisMonth, "2025-04-01", "2025-04-01"},
    };
    for (const auto &c : cases) {
        const auto [from, to] = usageDayRange(c.period, utc(c.now));
        EXPECT_EQ(from, QString::fromLatin1(c.from)) << c.now << " " << usagePeriodName(c.period).toStdString();
        EXPECT_EQ(to, QString::fromLatin1(c.to)) << c.now << " " << usagePeriodName(c.period).toStdString();
    }
    // Passed explicitly, so the month names do not depend on the machine's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(usageMonthTitle(P::lastMonth, utc("2025-01-10T12:00:00Z"), english), QStringLiteral("December"));
    EXPECT_EQ(usageMonthTitle(P::thisMonth, utc("2025-03-07T12:00:00Z"), english), QStringLiteral("March"));
    // A week may touch two months and has no title.
    EXPECT_EQ(usageMonthTitle(P::lastWeek, utc("2025-03-07T12:00:00Z"), english), std::nullopt);
}

TEST(UsagePeriodTest, DayTextsReadOnlyWithThreeNumbers)
{
    EXPECT_EQ(usageDay(QStringLiteral("2025-03-07"), QTimeZone::utc()), utc("2025-03-07T00:00:00Z"));
    // Parts that are no numbers are skipped, so the "x" does no harm as long as three numbers
    // remain; "2025-03" has only two and is refused.
    EXPECT_EQ(usageDay(QStringLiteral("2025-x-03-07"), QTimeZone::utc()), utc("2025-03-07T00:00:00Z"));
    EXPECT_EQ(usageDay(QStringLiteral("2025-03"), QTimeZone::utc()), std::nullopt);
    EXPECT_EQ(usageDay(QString(), QTimeZone::utc()), std::nullopt);
    // The result is midnight in the given zone: one hour ahead of UTC, 7 March begins at 23:00 UTC
    // on the 6th.
    EXPECT_EQ(usageDay(QStringLiteral("2025-03-07"), QTimeZone(3600)), utc("2025-03-06T23:00:00Z"));
    EXPECT_EQ(dayString(utc("2025-03-07T23:59:00Z"), QTimeZone::utc()), QStringLiteral("2025-03-07"));
    // The other way round, two hours ahead of UTC it is already 01:59 on the 8th.
    EXPECT_EQ(dayString(utc("2025-03-07T23:59:00Z"), QTimeZone(7200)), QStringLiteral("2025-03-08"));
}

TEST(PlanLimitTest, AWindowWhoseResetHasComeReadsAfresh)
{
    const double now = 1'750'000'000;
    // The reset was one second ago, so the use goes back to 0 and the reset time is cleared,
    // because the next one is not known. The length of 300 minutes stays.
    const PlanLimit::Window passed{62.5, 300, now - 1};
    EXPECT_EQ(passed.current(now), (PlanLimit::Window{0, 300, std::nullopt}));
    const PlanLimit::Window ahead{62.5, 300, now + 1};
    EXPECT_EQ(ahead.current(now), ahead);
    // Without a reset time a window cannot be found to have passed, so its use is left as it was
    // read.
    const PlanLimit::Window open{62.5, std::nullopt, std::nullopt};
    EXPECT_EQ(open.current(now), open);
}

TEST(UsageWireTest, MissingOptionalKeysDefaultAndABrokenRowOrWindowFailsTheWholeReply)
{
    const auto summary = daemonJSONDecoder.decode<UsageSummary>(
        QStringLiteral(R"({"rows":[{"session_id":"c1","day":"2025-03-01","input_tokens":5}],"today":"2025-03-02"})"));
    ASSERT_EQ(summary.rows.size(), 1);
    EXPECT_EQ(summary.rows[0].billing, QString());
    EXPECT_EQ(summary.rows[0].inputTokens, 5);
    EXPECT_EQ(summary.today, QStringLiteral("2025-03-02"));
    // In the first reply only the second row lacks its session_id, yet the good row is lost with
    // it. The second shows that a key which may be missing must still have the right type when it
    // is there.
    for (const char *broken : {R"({"rows":[{"session_id":"c1","day":"2025-03-01"},{"day":"2025-03-01"}]})",
                               R"({"rows":[{"session_id":"c1","day":"2025-03-01","turns":"two"}]})"})
        EXPECT_THROW(daemonJSONDecoder.decode<UsageSummary>(QString::fromLatin1(broken)), DecodeError) << broken;

    const auto limits = daemonJSONDecoder.decode<PlanLimits>(QStringLiteral(
        R"({"limits":[{"id":"claude","plan_type":"max","primary":{"used_percent":12,"window_minutes":300,"resets_at":1750000300},"seen_at":1750000000,"account":"ann@example.com"},{}]})"));
    ASSERT_EQ(limits.limits.size(), 2);
    EXPECT_EQ(limits.limits[0].planType, QStringLiteral("max"));
    EXPECT_EQ(limits.limits[0].primary, (PlanLimit::Window{12, 300, 1750000300}));
    // The empty object is a valid limit with everything at its default.
    EXPECT_EQ(limits.limits[1], PlanLimit{});
    // A window may be left out, but one that is present must say how much is used.
    EXPECT_THROW(daemonJSONDecoder.decode<PlanLimits>(QStringLiteral(R"({"limits":[{"secondary":{"window_minutes":10080}}]})")),
                 DecodeError);
}
