// Custom providers' usage: reading a report (strict and lenient members), and the bars and account
// blocks made from the servers' readings, with their titles told apart and their texts.

#include "agents/ProviderBars.h"
#include "connection/wire/ProviderUsage.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

ProviderUsage usage(const char *json)
{
    return daemonJSONDecoder.decode<ProviderUsage>(QByteArray(json));
}

Date utcDate(int y, int m, int d, int h = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC));
}

struct Bars : ::testing::Test {
    Date now = utcDate(2025, 3, 15, 12);
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static ProviderReading reading(const QString &host, const char *json, std::optional<QString> keyHint = std::nullopt,
                                   std::optional<QString> name = std::nullopt, Date readAt = Date::fromReference(1000))
    {
        return ProviderReading{host, std::move(name), std::move(keyHint), usage(json), readAt};
    }
};

TEST_F(Bars, ReportsReadStrictFiguresAndDropMalformedExtras)
{
    const ProviderUsage bare = usage(R"({"spent":3})");
    EXPECT_EQ(bare, ProviderUsage{.spent = 3});

    // No used_percent: no allocation, and the account member is read instead.
    const ProviderUsage noPercent = usage(R"({"spent":1,"allocation":{"plan":"Pro"},"account":{"id":"acc","name":"Team"}})");
    EXPECT_EQ(noPercent.allocation, std::nullopt);
    EXPECT_EQ(noPercent.account, (ProviderUsage::Account{QStringLiteral("acc"), QStringLiteral("Team")}));

    // An allocation with an account id gives the account, whatever the account member says.
    const ProviderUsage fromAllocation = usage(
        R"({"spent":1,"allocation":{"used_percent":40,"account_id":"a1","account_name":"Mine","resets_at":"2025-04-01T00:00:00Z"},"account":{"id":"other"}})");
    EXPECT_EQ(fromAllocation.account, (ProviderUsage::Account{QStringLiteral("a1"), QStringLiteral("Mine")}));
    EXPECT_EQ(fromAllocation.allocation->resetsAt, utcDate(2025, 4, 1));

    // One bad model entry drops the list; a bad account is dropped; the rest stands.
    const ProviderUsage partial = usage(
        R"({"spent":2,"by_model":[{"model":"m","cost":1},{"requests":3}],"account":{"name":"no id"},"limit":9})");
    EXPECT_EQ(partial.byModel, std::nullopt);
    EXPECT_EQ(partial.account, std::nullopt);
    EXPECT_EQ(partial.limit, 9.0);

    for (const char *bad : {R"({})", R"({"spent":null})", R"({"spent":"3"})", R"({"spent":1,"limit":"x"})",
                            R"({"spent":1,"period":{"end":"soon"}})", R"({"spent":1,"currency":5})"})
        EXPECT_THROW(usage(bad), DecodeError) << bad;

    EXPECT_EQ(daemonJSONDecoder.decode<UsageAnswer>(QByteArray("{}")).usage, std::nullopt);
    EXPECT_EQ(daemonJSONDecoder.decode<UsageAnswer>(QByteArray(R"({"usage":null})")).usage, std::nullopt);
    EXPECT_THROW(daemonJSONDecoder.decode<UsageAnswer>(QByteArray(R"({"usage":{"currency":"usd"}})")), DecodeError);
}

TEST_F(Bars, TextsOfFigures)
{
    EXPECT_EQ(percentText(45), QStringLiteral("45%"));
    EXPECT_EQ(percentText(45.5), QStringLiteral("45.5%"));
    EXPECT_EQ(percentText(12345), QStringLiteral("12345%"));
    EXPECT_EQ(percentText(-5), QStringLiteral("0%"));
    EXPECT_EQ(moneyText(12, std::nullopt), QStringLiteral("$12"));
    EXPECT_EQ(moneyText(12.5, QStringLiteral("usd")), QStringLiteral("$12.50"));
    EXPECT_EQ(moneyText(0.4, std::nullopt), QStringLiteral("$0.40"));
    EXPECT_EQ(moneyText(1234, std::nullopt), QStringLiteral("$1,234"));
    EXPECT_EQ(moneyText(12.5, QStringLiteral("eur")), QStringLiteral("12.50 EUR"));
    EXPECT_EQ(requestsText(1), QStringLiteral("1 request"));
    EXPECT_EQ(requestsText(0), QStringLiteral("0 requests"));
    EXPECT_EQ(requestsText(1234), QStringLiteral("1,234 requests"));
    EXPECT_EQ(dayText(utcDate(2025, 3, 5, 23)), QStringLiteral("Mar 5"));

    const struct {
        const char *json;
        const char *words;
    } periods[] = {
        {R"({"spent":0})", "this month"},
        {R"({"spent":0,"period":{"start":"2025-03-01T00:00:00Z"}})", "March"},
        {R"({"spent":0,"period":{"kind":"week"}})", "this week"},
        {R"({"spent":0,"period":{"kind":"day"}})", "today"},
        {R"({"spent":0,"period":{"kind":"cycle","start":"2025-03-01T00:00:00Z","end":"2025-04-01T00:00:00Z"}})", "Mar 1–Mar 31"},
        {R"({"spent":0,"period":{"kind":"cycle","start":"2025-03-05T00:00:00Z","end":"2025-03-06T00:00:00Z"}})", "Mar 5"},
        {R"({"spent":0,"period":{"kind":"cycle"}})", "this period"},
    };
    for (const auto &p : periods)
        EXPECT_EQ(periodWords(usage(p.json)), QString::fromUtf8(p.words)) << p.json;

    EXPECT_EQ(asOfText(std::nullopt, now), QStringLiteral("time not reported"));
    EXPECT_TRUE(asOfText(utcDate(2025, 3, 15, 9), now).startsWith(QStringLiteral("as of 9:00")));
    EXPECT_TRUE(asOfText(utcDate(2025, 3, 14, 9), now).startsWith(QStringLiteral("as of Fri 9:00")));
}

TEST_F(Bars, LabelsFromLimitsAllocationsAndPeriods)
{
    const QUuid a = QUuid::createUuid();
    const auto one = [&](const char *json) {
        return makeProviderBars({{a, reading(QStringLiteral("h"), json)}}, QSet<QUuid>{}, now).first();
    };
    const ProviderBar limited = one(R"({"spent":12.5,"limit":50,"period":{"end":"2025-04-01T00:00:00Z"}})");
    EXPECT_EQ(limited.label, QStringLiteral("$12.50 of $50 · resets Apr 1"));
    EXPECT_EQ(limited.usedPercent, 25.0);
    EXPECT_EQ(limited.title, QStringLiteral("Custom Provider"));
    EXPECT_EQ(limited.account, std::nullopt); // neither allocation nor account

    const ProviderBar unlimited = one(R"({"spent":12.5,"limit":0,"period":{"kind":"month"}})");
    EXPECT_EQ(unlimited.label, QStringLiteral("$12.50 · this month"));
    EXPECT_EQ(unlimited.usedPercent, std::nullopt);

    const ProviderBar over = one(
        R"({"spent":1,"allocation":{"used_percent":130,"plan":"Pro","requests":1,"resets_at":"2025-03-01T00:00:00Z"}})");
    EXPECT_EQ(over.label, QStringLiteral("month 130%"));
    EXPECT_EQ(over.usedPercent, 100.0);
    ASSERT_TRUE(over.account);
    EXPECT_EQ(over.account->percent, QStringLiteral("130%"));
    EXPECT_EQ(over.account->usedPercent, 100.0);
    EXPECT_EQ(over.account->title, QStringLiteral("Pro"));
    EXPECT_EQ(over.account->detail, QStringLiteral("1 request")); // the reset has passed
    EXPECT_EQ(over.account->asOf, std::nullopt);

    const ProviderBar under = one(R"({"spent":1,"allocation":{"used_percent":-5,"resets_at":"2025-04-02T00:00:00Z"}})");
    EXPECT_EQ(under.label, QStringLiteral("month 0%"));
    EXPECT_EQ(under.usedPercent, 0.0);
    EXPECT_EQ(under.account->detail, QStringLiteral("resets Apr 2"));
    EXPECT_EQ(under.account->title, QStringLiteral("Custom Provider"));
}

TEST_F(Bars, OneAccountOnTwoServersSumsItsKeys)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const ProviderReadings readings{
        {a,
         reading(QStringLiteral("h"),
                 R"({"spent":2,"account":{"id":"acc","name":"Team"},"by_model":[{"model":"m1","requests":3,"cost":1.5}]})",
                 QStringLiteral("1111"), QStringLiteral("Router"))},
        {b,
         reading(QStringLiteral("h"), R"({"spent":3.5,"account":{"id":"acc","name":"Team"}})", QStringLiteral("2222"),
                 QStringLiteral("Router"))},
    };
    const auto bars = makeProviderBars(readings, QSet<QUuid>{}, now);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].id, QStringLiteral("account:acc"));
    EXPECT_EQ(bars[0].title, QStringLiteral("Router"));
    EXPECT_EQ(bars[0].label, QStringLiteral("$5.50 · this month"));
    ASSERT_TRUE(bars[0].account);
    EXPECT_EQ(bars[0].account->heading, QStringLiteral("Team"));
    ASSERT_EQ(bars[0].account->keys.size(), 2);
    EXPECT_EQ(bars[0].account->keys[0].line, QStringLiteral("Key ••••1111: $2"));
    EXPECT_EQ(bars[0].account->keys[0].models,
              (QList<ProviderAccount::Model>{{QStringLiteral("m1"), QStringLiteral("3 requests"), QStringLiteral("$1.50")}}));
    EXPECT_EQ(bars[0].account->keys[1].line, QStringLiteral("Key ••••2222: $3.50"));

    // Every reading stale: the as-of line of the latest read; one fresh again: gone.
    const auto stale = makeProviderBars(readings, QSet<QUuid>{a, b}, now);
    EXPECT_TRUE(stale[0].account->asOf && stale[0].account->asOf->startsWith(QStringLiteral("As of ")));
    EXPECT_EQ(makeProviderBars(readings, QSet<QUuid>{a}, now)[0].account->asOf, std::nullopt);
    EXPECT_TRUE(makeProviderBars(readings, std::nullopt, now)[0].account->asOf.has_value());
}

TEST_F(Bars, EqualTitlesAreToldApartByHostThenByKeyHint)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const auto titles = [&](const ProviderReadings &readings) {
        QStringList out;
        for (const auto &bar : makeProviderBars(readings, QSet<QUuid>{}, now))
            out << bar.title;
        return out;
    };
    EXPECT_EQ(titles({{a, reading(QStringLiteral("one.example"), R"({"spent":1})")},
                      {b, reading(QStringLiteral("two.example"), R"({"spent":1})")}}),
              (QStringList{QStringLiteral("Custom Provider · one.example"), QStringLiteral("Custom Provider · two.example")}));
    EXPECT_EQ(titles({{a, reading(QStringLiteral("h"), R"({"spent":1})", QStringLiteral("aaaa"))},
                      {b, reading(QStringLiteral("h"), R"({"spent":1})", QStringLiteral("bbbb"))}}),
              (QStringList{QStringLiteral("Custom Provider · ••••aaaa"), QStringLiteral("Custom Provider · ••••bbbb")}));
    // A lone bar gets no suffix; a differently named one is left alone.
    EXPECT_EQ(titles({{a, reading(QStringLiteral("h"), R"({"spent":1})")},
                      {c, reading(QStringLiteral("z"), R"({"spent":1})", std::nullopt, QStringLiteral("Alpha"))}}),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Custom Provider")}));
}

} // namespace
