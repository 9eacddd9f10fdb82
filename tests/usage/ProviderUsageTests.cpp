// Each server's custom-provider usage reading: made from a connected server's report with its
// provider's host, name and key hint; kept and marked failed when the read fails or cannot be
// made; dropped when the server's agents stop going through a provider, the daemon has no report,
// the server is removed or was not seen connected for a day.

#include "UsageFixture.h"

#include "connection/wire/AgentInfo.h"

#include <QSignalSpy>

using namespace usage_test;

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

class ProviderUsageTest : public UsageTest {
protected:
    QString usageReply = QStringLiteral(R"({"usage":{"spent":7}})");
    QString answer(const QString &method) const
    {
        if (method == QLatin1String("provider.get"))
            return QStringLiteral(
                R"({"provider":{"base_url":"https://llm.example.com","host":"llm.example.com","key_hint":"wxyz","agents":["codex"]}})");
        if (method == QLatin1String("provider.usage"))
            return usageReply;
        return FakeDaemon::defaultReply(method);
    }
    void refresh(std::optional<QUuid> only = std::nullopt) { testing_support::wait(store->refreshProviderUsage(*this, only)); }
};
} // namespace

TEST_F(ProviderUsageTest, ReadingsAreReplacedKeptFailedOrDropped)
{
    Box &box = add(QStringLiteral("box"));
    box.conn->setAgents({throughProvider(QStringLiteral("claude"), std::nullopt),
                         throughProvider(QStringLiteral("codex"), QStringLiteral("Router"))});
    box.answer = [this](const QString &method, const QString &) { return answer(method); };
    Box &other = add(QStringLiteral("other"), {}, {});
    other.conn->setAgents({throughProvider(QStringLiteral("codex"), QStringLiteral("Router"))});
    QSignalSpy bars(store.get(), &UsageStore::providerBarsChanged);

    refresh();
    ASSERT_TRUE(store->providerUsage().contains(box.record.id));
    const ProviderReading reading = store->providerUsage().value(box.record.id);
    EXPECT_EQ(reading.host, QStringLiteral("llm.example.com"));
    EXPECT_EQ(reading.name, QStringLiteral("Router")); // the first agent that names its provider
    EXPECT_EQ(reading.keyHint, QStringLiteral("wxyz"));
    EXPECT_EQ(reading.usage.spent, 7.0);
    EXPECT_EQ(reading.readAt, time.clock.now());
    EXPECT_EQ(box.sent(QStringLiteral("provider.get")).size(), 1);
    // The server that is not connected is asked nothing and only marked failed.
    EXPECT_FALSE(store->providerUsage().contains(other.record.id));
    EXPECT_EQ(store->providerFailed(), QSet<QUuid>{other.record.id});
    ASSERT_EQ(store->providerBars().size(), 1);
    EXPECT_EQ(store->providerBars()[0].label, QStringLiteral("$7 · this month"));
    EXPECT_EQ(bars.count(), 1);

    // A report that does not read: the reading stays, marked failed.
    usageReply = QStringLiteral(R"({"usage":{"limit":3}})");
    time.clock.advanceSeconds(60);
    refresh();
    EXPECT_EQ(store->providerUsage().value(box.record.id), reading);
    EXPECT_EQ(store->providerFailed(), (QSet<QUuid>{box.record.id, other.record.id}));

    // One server read again: the other's mark carries over, its own is decided anew.
    usageReply = QStringLiteral(R"({"usage":{"spent":8}})");
    refresh(box.record.id);
    EXPECT_EQ(store->providerUsage().value(box.record.id).usage.spent, 8.0);
    EXPECT_EQ(store->providerFailed(), QSet<QUuid>{other.record.id});
    usageReply = QStringLiteral("{}");
    refresh();
    EXPECT_FALSE(store->providerUsage().contains(box.record.id));
    EXPECT_TRUE(store->providerBars().isEmpty());

    // Agents that stop going through a provider drop the reading without asking, connected or not.
    usageReply = QStringLiteral(R"({"usage":{"spent":9}})");
    refresh();
    ASSERT_TRUE(store->providerUsage().contains(box.record.id));
    box.conn->setAgents({throughProvider(QStringLiteral("claude"), std::nullopt)});
    other.conn->setAgents({});
    const auto asked = box.sent(QStringLiteral("provider.usage")).size();
    refresh();
    EXPECT_EQ(box.sent(QStringLiteral("provider.usage")).size(), asked);
    EXPECT_TRUE(store->providerUsage().isEmpty());
    EXPECT_TRUE(store->providerFailed().isEmpty());
}

TEST_F(ProviderUsageTest, ReadingsLastADayAfterTheServerWasLastSeenConnected)
{
    Box &box = add(QStringLiteral("box"));
    Box &watcher = add(QStringLiteral("watcher"));
    for (Box *b : {&box, &watcher}) {
        b->conn->setAgents({throughProvider(QStringLiteral("codex"), QStringLiteral("Router"))});
        b->answer = [this](const QString &method, const QString &) { return answer(method); };
    }
    refresh();
    ASSERT_EQ(store->providerUsage().size(), 2);
    // Refreshes of one server keep every connected server's readings from expiring.
    time.clock.advanceSeconds(86000);
    refresh(watcher.record.id);
    time.clock.advanceSeconds(86000);
    refresh(watcher.record.id);
    EXPECT_TRUE(store->providerUsage().contains(box.record.id));
    // Down for a day: kept (marked failed) until the day is over.
    box.conn->setState(ServerConnection::State::idle());
    time.clock.advanceSeconds(86399);
    refresh(watcher.record.id);
    EXPECT_TRUE(store->providerUsage().contains(box.record.id));
    time.clock.advanceSeconds(1);
    refresh(watcher.record.id);
    EXPECT_FALSE(store->providerUsage().contains(box.record.id));
    remove(watcher);
    refresh();
    EXPECT_TRUE(store->providerUsage().isEmpty());
}
