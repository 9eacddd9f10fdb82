// Usage rows from the agent's own reports, end to end: a scripted agent reports its turns' token
// counts and cost over ACP to the real daemon, behind a real sshd; the usage store loads this
// month from it and prices the rows by who paid.

#include "LiveConnectionFixture.h"

#include "DaemonControlLine.h"

#include "connection/ServerConnection.h"
#include "usage/UsageServers.h"
#include "usage/UsageStore.h"

#include "core/Defaults.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using live_connection::describe;
using live_connection::eventually;

// The script the agent plays, kept in a temporary folder that goes away with this object. path is
// made from folder, so folder has to stay declared before it. A failed write throws out of the
// constructor, so the daemon is not started on a missing script.
struct CostlyScript {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("script.json"));

    CostlyScript()
    {
        const QJsonObject model{
            {"id", "model"},           {"name", "Model"},
            {"category", "model"},     {"type", "select"},
            {"currentValue", "gpt-5"}, {"options", QJsonArray{QJsonObject{{"value", "gpt-5"}, {"name", "GPT-5"}}}}};
        // One turn: a cost report, a word of text, then the turn's token counts. Both prompts get
        // this same turn through the "*" entry below, so tokens add up (1,000,000 input twice is
        // 2,000,000) while the cost, a running total for the session, stays 0.25.
        const QJsonArray costly{
            QJsonObject{{"update",
                         QJsonObject{{"sessionUpdate", "usage_update"},
                                     {"used", 5000},
                                     {"size", 200000},
                                     {"cost", QJsonObject{{"amount", 0.25}, {"currency", "USD"}}}}}},
            QJsonObject{{"say", "done"}},
            QJsonObject{
                {"usage",
                 QJsonObject{
                     {"inputTokens", 1000000}, {"outputTokens", 100000}, {"cachedReadTokens", 2000000}, {"thoughtTokens", 40}}}}};
        const QJsonObject script{{"session", QJsonObject{{"configOptions", QJsonArray{model}}}},
                                 {"turns", QJsonObject{{"*", costly}}}};
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0)
            throw std::runtime_error("the script could not be written");
    }
};

// The script base comes first because bases are built in that order: path is set and the file
// written and closed before VantledProcess is given arguments naming it. On destruction
// VantledProcess goes first, while the folder still exists.
class CostlyVantled : public CostlyScript, public testing_support::VantledProcess {
public:
    explicit CostlyVantled(QString socket) : VantledProcess(std::move(socket), scriptedAgentArguments(path)) {}
};

// The fixture itself plays the server list the store asks, which is why store.load takes *this.
// saved stays empty until the test fills it, so that has to happen before the load.
class UsageVantledTest : public live_connection::Fixture<testing_support::LiveConnectionApp, CostlyVantled>, public UsageServers {
protected:
    QTemporaryDir home;
    Defaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    QList<Server> saved;

    const QList<Server> &usageServers() const override { return saved; }
    ServerConnection &usageConnection(const QUuid &serverID) override { return app.connection(serverID); }
};
} // namespace

TEST_F(UsageVantledTest, TheAgentsReportedUsageBecomesPricedRowsOfThisMonth)
{
    // The daemon counts by the day it is; the store asks for the month of the same day.
    time.clock.setNow(Date::fromQDateTime(QDateTime::currentDateTimeUtc()));
    testing_support::ControlLine control;
    control.open(sshd.daemonSocketPath());
    // The agent added below lists this variable among its keys, and the row's billing is later
    // checked against the hash of the value set here.
    control.call(QStringLiteral("credentials.set"), QJsonObject{{"values", QJsonObject{{"OPENAI_API_KEY", "sk-test"}}}});
    control.call(QStringLiteral("test.add_agent"),
                 QJsonObject{{"id", "scripted"},
                             {"name", "Scripted"},
                             {"command", QJsonArray{QStringLiteral(SCRIPTED_AGENT_PATH), daemon->path}},
                             {"keys", QJsonArray{"OPENAI_API_KEY"}}});
    ServerConnection &c = authorizedServer();
    saved = {*app.server(c.serverID)};
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << describe(c);

    const QJsonObject created = control.call(QStringLiteral("session.create"),
                                             QJsonObject{{"agent", "scripted"}, {"cwd", daemon->folder.path()}});
    const QString chat = created.value(QStringLiteral("session")).toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(chat.isEmpty()) << QJsonDocument(created).toJson().toStdString();
    // Each prompt is followed by a wait until the daemon's summary shows that turn: 1 after the
    // first, 2 after the second. An empty list means not counted yet, so at(0) is only read once a
    // row exists. Without the wait the store could load before the last turn is counted.
    for (int turn = 0; turn < 2; ++turn) {
        control.call(QStringLiteral("session.prompt"),
                     QJsonObject{{"session_id", chat}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "go"}}}}});
        ASSERT_TRUE(eventually([&] {
            const QJsonObject rows = control.call(QStringLiteral("usage.summary"), QJsonObject{{"session_id", chat}});
            const QJsonArray list = rows.value(QStringLiteral("rows")).toArray();
            return !list.isEmpty() && list.at(0).toObject().value(QStringLiteral("turns")).toInt() == turn + 1;
        }));
    }

    UsageStore store(defaults);
    PriceList prices;
    prices.currency = QStringLiteral("USD");
    prices.perTokens = 1'000'000;
    prices.models.insert(QStringLiteral("gpt-5"), PriceList::ModelPrice{std::nullopt, 1, 10, 0.1, std::nullopt});
    const QByteArray catalogue =
        R"({"currency":"USD","per_tokens":1000000,"models":{"gpt-5":{"input":1,"output":10,"cache_read":0.1}}})";
    store.download.source = [] { return std::optional<PriceDownload::Source>({QUrl(QStringLiteral("http://127.0.0.1/")), {}}); };
    // The reply is made here, so the address above is not contacted. catalogue is captured by
    // value in the callable the store holds, which lives through the await below.
    store.download.fetch = [catalogue](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{200, catalogue, {}}; };
    live_connection::await(store.load(UsagePeriod::thisMonth, true, *this));

    EXPECT_EQ(store.countedServers(), 1);
    const UsageReport report = store.reports().value(UsagePeriod::thisMonth);
    // Two turns of one chat, with one agent, model and key, come out as a single row with their
    // token counts summed.
    ASSERT_EQ(report.entries.size(), 1);
    const UsageRow &row = report.entries[0].row;
    EXPECT_EQ(row.sessionId, chat);
    EXPECT_EQ(row.agent, QStringLiteral("scripted"));
    EXPECT_EQ(row.model, QStringLiteral("gpt-5"));
    EXPECT_EQ(row.billing, QStringLiteral("sha256:") + QCryptographicHash::hash("sk-test", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(row.turns, 2);
    EXPECT_EQ(row.inputTokens, 2'000'000);
    EXPECT_EQ(row.cacheReadTokens, 4'000'000);
    EXPECT_EQ(row.outputTokens, 200'000);
    EXPECT_EQ(row.reasoningTokens, 80);
    EXPECT_DOUBLE_EQ(row.reportedCost.value_or(-1), 0.25); // the session's cost so far, counted once
    // 2M input at $1, 4M cache reads at $0.10 and 200k output at $10 per million.
    EXPECT_NEAR(report.totalCost(), 2 + 0.4 + 2, 1e-9);
    EXPECT_NEAR(report.agentsOwnCost(), 0.25, 1e-9);
}
