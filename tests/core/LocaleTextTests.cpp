/*
 * Pins the exact text LocaleText gives for numbers, byte counts and durations. The first two take
 * their locale as an argument, so the expected strings do not depend on the machine's settings.
 */
#include "core/LocaleText.h"

#include <gtest/gtest.h>

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

TEST(LocaleText, GroupedNumbers)
{
    EXPECT_EQ(LocaleText::groupedNumber(1200, english), QStringLiteral("1,200"));
    EXPECT_EQ(LocaleText::groupedNumber(999, english), QStringLiteral("999"));
    EXPECT_EQ(LocaleText::groupedNumber(-1234567, english), QStringLiteral("-1,234,567"));
    EXPECT_EQ(LocaleText::groupedNumber(1234567, german), QStringLiteral("1.234.567"));
    // The copy asks for no group separators, yet "1,200" is still expected: grouping must not
    // follow that option of the locale passed in.
    QLocale ungrouped = english;
    ungrouped.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(LocaleText::groupedNumber(1200, ungrouped), QStringLiteral("1,200"));
}

TEST(LocaleText, ByteCountsInTheFileStyle)
{
    // Units step by 1000, and rounding can carry into the next unit: 999499 reads 999 KB, while
    // 999500 would round to 1000 KB and so reads 1 MB.
    const QList<std::pair<qint64, const char *>> rows{
        {0, "0 KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"},
        {1234567, "1.2 MB"},
        {1000000, "1 MB"},
        {1250000000, "1.25 GB"},
        {2000000000, "2 GB"},
        {1500000000000, "1.5 TB"},
        {std::numeric_limits<qint64>::max(), "9.22 EB"},
        {-2048, "-2 KB"},
    };
    for (const auto &[bytes, text] : rows)
        EXPECT_EQ(LocaleText::byteCount(bytes, english), QString::fromUtf8(text)) << bytes;
    EXPECT_EQ(LocaleText::byteCount(1234567, german), QStringLiteral("1,2 MB"));
    EXPECT_EQ(LocaleText::byteCount(1234, german), QStringLiteral("1 KB"));
}

TEST(LocaleText, ShortDurations)
{
    // Seconds are rounded before they are split, so 59.5 becomes 60 and reads 1m. From an hour up
    // they are dropped: 8159 is 2h 15m 59s and reads 2h 15m.
    const QList<std::pair<double, const char *>> rows{
        {0, "0s"},         {45, "45s"},     {59.4, "59s"},    {59.5, "1m"},     {120, "2m"}, {125, "2m 5s"},
        {3599, "59m 59s"}, {3600, "1h 0m"}, {8100, "2h 15m"}, {8159, "2h 15m"}, {-3, "0s"},  {0.5, "1s"},
    };
    for (const auto &[seconds, text] : rows)
        EXPECT_EQ(LocaleText::shortDuration(seconds), QString::fromUtf8(text)) << seconds;
}

} // namespace
