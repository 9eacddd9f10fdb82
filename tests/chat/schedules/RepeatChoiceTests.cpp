// A repeat's timing as the user picks it: read back from the daemon's repeats, its stored time
// read as a moment in a zone (a skipped time is when the clocks land, a doubled one its first
// passing), written back, and worded.

#include "chat/schedules/RepeatChoice.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
using E = ScheduleEvery;

Date utc(int y, int m, int d, int h, int min)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC));
}

QString shortTime(int h, int m)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return QLocale().toString(QTime(h, m), format);
}
} // namespace

TEST(RepeatChoice, DaemonRepeatsReadBackAsChoicesOnlyWhereAChoiceCanSayThem)
{
    struct Case {
        E every;
        std::optional<RepeatChoice> choice;
    };
    const RepeatChoice hourly{RepeatChoice::Kind::hourly, "09:00", "monday"};
    const Case cases[] = {
        // The minute is not carried over: the choice sends minute 0 again.
        {E{E::Hourly{5}}, hourly},
        {E{E::Daily{"07:15"}}, RepeatChoice{RepeatChoice::Kind::daily, "07:15", "monday"}},
        {E{E::Weekdays{"08:00"}}, RepeatChoice{RepeatChoice::Kind::weekdays, "08:00", "monday"}},
        {E{E::Weekly{"friday", "18:30"}}, RepeatChoice{RepeatChoice::Kind::weekly, "18:30", "friday"}},
        {E{E::Minutes{30}}, std::nullopt},
        {E{E::Monthly{1, "09:00"}}, std::nullopt},
        {E{E::Unknown{}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RepeatChoice::from(c.every), c.choice) << c.every.summary().toStdString();
    EXPECT_EQ(RepeatChoice::from(E{E::Hourly{5}})->every(), (E{E::Hourly{0}}));
    EXPECT_EQ(RepeatChoice().every(), (E{E::Daily{"09:00"}}));
    EXPECT_FALSE(RepeatChoice::kindFrom(QStringLiteral("Daily")));
}

TEST(RepeatChoice, AStoredTimeIsTodaysMomentInTheZoneAcrossTheClockChanges)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char *time;
        Date now;
        std::optional<Date> at;
    };
    const Case cases[] = {
        {"09:00", utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 7, 0)},
        {"9:5", utc(2025, 6, 2, 12, 0), utc(2025, 6, 2, 7, 5)},
        // Late in the evening in Berlin it is the next day there already.
        {"09:00", utc(2025, 6, 2, 23, 30), utc(2025, 6, 3, 7, 0)},
        // 30 March 2025: the clocks go from 02:00 to 03:00; 02:30 is when they land.
        {"02:30", utc(2025, 3, 30, 9, 0), utc(2025, 3, 30, 1, 0)},
        {"03:00", utc(2025, 3, 30, 9, 0), utc(2025, 3, 30, 1, 0)},
        // 26 October 2025: 02:30 comes twice; the first, still in summer time.
        {"02:30", utc(2025, 10, 26, 9, 0), utc(2025, 10, 26, 0, 30)},
        {"25:00", utc(2025, 6, 2, 12, 0), std::nullopt},
        {"09:00:30", utc(2025, 6, 2, 12, 0), std::nullopt},
        {"ab:cd", utc(2025, 6, 2, 12, 0), std::nullopt},
        {"09:xx", utc(2025, 6, 2, 12, 0), std::nullopt},
        {"", utc(2025, 6, 2, 12, 0), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto at = RepeatChoice::timeDate(QString::fromLatin1(c.time), c.now, berlin);
        EXPECT_EQ(at ? std::optional(Date::fromQDateTime(*at)) : std::nullopt, c.at) << c.time;
    }

    // A time that does not read is the current moment for a picker; a picked one is stored with
    // two digits each.
    RepeatChoice choice;
    choice.time = QStringLiteral("25:00");
    EXPECT_EQ(Date::fromQDateTime(choice.date(utc(2025, 6, 2, 12, 0), berlin)), utc(2025, 6, 2, 12, 0));
    choice.time = QStringLiteral("9:5");
    choice.setDate(choice.date(utc(2025, 6, 2, 12, 0), berlin));
    EXPECT_EQ(choice.time, QStringLiteral("09:05"));
    EXPECT_EQ(RepeatChoice::normalizedTime(QStringLiteral("7:3")), QStringLiteral("07:03"));
    EXPECT_FALSE(RepeatChoice::normalizedTime(QStringLiteral("24:00")));
    EXPECT_FALSE(RepeatChoice::normalizedTime(QStringLiteral("  :  ")));
}

TEST(RepeatChoice, PhrasesShowReadableTimesInTheLocaleAndOthersAsStored)
{
    const QTimeZone berlin("Europe/Berlin");
    const Date june = utc(2025, 6, 2, 12, 0);
    const Date change = utc(2025, 3, 30, 9, 0);
    EXPECT_EQ(RepeatChoice::phrase(E{E::Daily{"09:00"}}, june, berlin), "daily at " + shortTime(9, 0));
    EXPECT_EQ(RepeatChoice::phrase(E{E::Daily{"25:00"}}, june, berlin), QStringLiteral("daily at 25:00"));
    EXPECT_EQ(RepeatChoice::phrase(E{E::Weekly{"friday", "9:5"}}, june, berlin), "every Friday at " + shortTime(9, 5));
    // On the day the clocks skip it, 02:30 reads as when they land.
    EXPECT_EQ(RepeatChoice::phrase(E{E::Daily{"02:30"}}, change, berlin), "daily at " + shortTime(3, 0));
    EXPECT_EQ(RepeatChoice::phrase(E{E::Monthly{1, "ab:cd"}}, june, berlin), QStringLiteral("monthly on day 1 at ab:cd"));

    const QTimeZone utcZone("UTC");
    EXPECT_TRUE(RepeatChoice::note(E{E::Hourly{0}}, true, utcZone)
                    .startsWith(QStringLiteral("Sends the message now, then every hour in this chat, on this device's clock (")));
    EXPECT_TRUE(RepeatChoice::note(E{E::Hourly{0}}, false, utcZone)
                    .startsWith(QStringLiteral("Sends it every hour in this chat, on this device's clock (")));
    EXPECT_TRUE(RepeatChoice::note(E{E::Hourly{0}}, false, utcZone).endsWith(QStringLiteral(").")));
}
