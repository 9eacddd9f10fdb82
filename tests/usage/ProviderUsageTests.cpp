// Each server's custom-provider usage reading: made from a connected server's report with its
// provider's host, name and key hint; kept and marked stale when the read fails or cannot be made;
// dropped when the server's agents stop going through a provider or the daemon has no report.

#include "OperationsFixture.h"

#include "daemon/wire/AgentInfo.h"
#include "usage/UsageStore.h"

#include <QSignalSpy>

using namespace ops_test;

namespace {
AgentInfo throughProvider(const QString &id, const std::optional<QString> &providerName)
{
    AgentInfo a;
    a.id = id;
    a.name = id;
    a.installed = true;
    if (providerName)
        a.provider = AgentProviderInfo{QStringLiteral("llm.example.com"), providerName};
    return a;
}
} // namespace

TEST_F(OperationsTest, ProviderReadingsAreReplacedKeptStaleOrDropped)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    conn.setAgents({throughProvider(QStringLiteral("claude"), std::nullopt), throughProvider(QStringLiteral("codex"), QStringLiteral("Router"))});
    QString usageReply = QStringLiteral(R"({"usage":{"spent":7}})");
    answer = [&](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("provider.get"))
            co_return QStringLiteral(
                R"({"provider":{"base_url":"https://llm.example.com","host":"llm.example.com","key_hint":"wxyz","agents":["codex"]}})");
        if (method == QLatin1String("provider.usage"))
            co_return usageReply;
        co_return FakeDaemon::defaultReply(method);
    };
    const Server otherRecord = app.add(QStringLiteral("other"));
    ServerConnection other{otherRecord.id, &app};
    other.setAgents({throughProvider(QStringLiteral("codex"), QStringLiteral("Router"))});

    UsageStore usage;
    QSignalSpy bars(&usage, &UsageStore::providerBarsChanged);
    const auto refresh = [&] { testing_support::wait(usage.refreshProviderUsage({&conn, &other})); };

    refresh();
    ASSERT_TRUE(usage.providerUsage().contains(record.id));
    const ProviderReading reading = usage.providerUsage().value(record.id);
    EXPECT_EQ(reading.host, QStringLiteral("llm.example.com"));
    EXPECT_EQ(reading.name, QStringLiteral("Router")); // the first agent that names its provider
    EXPECT_EQ(reading.keyHint, QStringLiteral("wxyz"));
    EXPECT_EQ(reading.usage.spent, 7.0);
    EXPECT_EQ(reading.readAt, time.clock.now());
    EXPECT_EQ(sent("provider.get").size(), 1);
    // The server that is not connected is asked nothing and only marked stale.
    EXPECT_FALSE(usage.providerUsage().contains(otherRecord.id));
    EXPECT_EQ(usage.providerFailed(), QSet<QUuid>{otherRecord.id});
    ASSERT_EQ(usage.providerBars().size(), 1);
    EXPECT_EQ(usage.providerBars()[0].label, QStringLiteral("$7 · this month"));
    EXPECT_EQ(bars.count(), 1);

    // A report that does not read: the reading stays, stale.
    usageReply = QStringLiteral(R"({"usage":{"limit":3}})");
    time.clock.advanceSeconds(60);
    refresh();
    EXPECT_EQ(usage.providerUsage().value(record.id), reading);
    EXPECT_EQ(usage.providerFailed(), (QSet<QUuid>{record.id, otherRecord.id}));

    // Read again: fresh; then no report: dropped.
    usageReply = QStringLiteral(R"({"usage":{"spent":8}})");
    refresh();
    EXPECT_EQ(usage.providerUsage().value(record.id).usage.spent, 8.0);
    EXPECT_FALSE(usage.providerFailed().contains(record.id));
    usageReply = QStringLiteral("{}");
    refresh();
    EXPECT_FALSE(usage.providerUsage().contains(record.id));
    EXPECT_TRUE(usage.providerBars().isEmpty());

    // Agents that stop going through a provider drop the reading without asking, connected or not.
    usageReply = QStringLiteral(R"({"usage":{"spent":9}})");
    refresh();
    ASSERT_TRUE(usage.providerUsage().contains(record.id));
    conn.setAgents({throughProvider(QStringLiteral("claude"), std::nullopt)});
    other.setAgents({});
    const auto asked = sent("provider.usage").size();
    refresh();
    EXPECT_EQ(sent("provider.usage").size(), asked);
    EXPECT_TRUE(usage.providerUsage().isEmpty());
    EXPECT_TRUE(usage.providerFailed().isEmpty());
}
