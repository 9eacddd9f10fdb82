// Loading a period's usage from every server: who is asked, what counts when a server cannot
// answer now (the rows it gave earlier for the same first day), the once-a-minute rule and the
// coalescing of forced loads, waking resting connections, and one chat's report.

#include "UsageFixture.h"

#include "usage/HeardUsage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace usage_test;

namespace {
// Fixed ids, because some results depend on their order as text, in which idA comes first.
const QString idA = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
const QString idB = QStringLiteral("5e6f7a8b-0000-4000-8000-000000000002");

QString rowsReply(const QJsonArray &rows)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact));
}

// The day lies in the month the fixture's clock starts in. Only the chat and its input tokens
// vary, so sums are easy to follow.
QJsonObject row(const char *session, qint64 input)
{
    return QJsonObject{{"session_id", session}, {"day", "2025-03-10"},    {"agent", "codex"},
                       {"model", "gpt-5"},      {"billing", "sha256:ab"}, {"input_tokens", input}};
}

class UsageLoadTest : public UsageTest {
protected:
    // Returns once the load has finished. An unforced load may end without asking any server.
    void load(UsagePeriod period = UsagePeriod::thisMonth, bool force = false)
    {
        testing_support::wait(store->load(period, force, *this));
    }
    // Gives 0 both for a server that is missing from the report and for one that answered with no
    // rows; countedServers() tells the two apart.
    qint64 tokensOf(const QUuid &server) const
    {
        qint64 sum = 0;
        for (const auto &e : store->reports().value(UsagePeriod::thisMonth).entries)
            if (e.serverID == server)
                sum += e.row.inputTokens;
        return sum;
    }
};
} // namespace

TEST_F(UsageLoadTest, EveryServerIsAskedAndThoseThatCannotAnswerAreListed)
{
    Box &a = add(QStringLiteral("alpha"), idA);
    a.answer = [](const QString &, const QString &) { return rowsReply({row("c1", 100), row("c2", 5)}); };
    Box &old = add(QStringLiteral("old"), {}, QStringLiteral("0.4.9"));
    // The versions lie on both sides of the limit: 0.4.9 is too old to be asked, while a beta of
    // 0.5.0 already is.
    Box &beta = add(QStringLiteral("beta"), {}, QStringLiteral("0.5.0-beta.1"));
    beta.answer = [](const QString &, const QString &) { return rowsReply({}); };
    Box &broken = add(QStringLiteral("broken"));
    // The row has no session_id, which fails the whole reply, so the server is listed as failed
    // and not counted as empty.
    broken.answer = [](const QString &, const QString &) { return QStringLiteral(R"({"rows":[{"day":"2025-03-10"}]})"); };
    Box &down = add(QStringLiteral("down"), {}, {});
    Box &bare = add(QStringLiteral("bare"), {}, {});
    // A server without a daemon appears in none of the lists checked below: it is not outdated,
    // failed or merely not connected.
    bare.conn->setState(ServerConnection::State::noDaemon());

    load();
    // The range runs from the first of the month to the clock's current day, both as UTC days.
    EXPECT_EQ(a.sent(QStringLiteral("usage.summary")), QStringList{R"({"from":"2025-03-01","to":"2025-03-15"})"});
    EXPECT_TRUE(old.sent(QStringLiteral("usage.summary")).isEmpty());
    EXPECT_EQ(store->outdated(), QList<QUuid>{old.record.id});
    EXPECT_EQ(store->failed(), QList<QUuid>{broken.record.id});
    EXPECT_EQ(store->notConnected(), QList<QUuid>{down.record.id});
    EXPECT_EQ(store->countedServers(), 2); // an empty answer counts
    EXPECT_TRUE(store->kept().isEmpty());
    EXPECT_EQ(tokensOf(a.record.id), 105);
    EXPECT_EQ(beta.sent(QStringLiteral("usage.summary")).size(), 1);
    EXPECT_TRUE(store->loading().isEmpty());
}

TEST_F(UsageLoadTest, ARestingServerCountsWithItsRowsOfTheSameFirstDay)
{
    Box &a = add(QStringLiteral("alpha"), idA);
    a.answer = [](const QString &, const QString &) { return rowsReply({row("c1", 100)}); };
    Box &b = add(QStringLiteral("beta"), idB);
    b.answer = [](const QString &, const QString &) { return rowsReply({row("c9", 7)}); };
    at("2025-03-15T08:00:00Z");
    // Remembered because kept() gives, for each server, the time of the load its rows came from.
    const Date morning = time.clock.now();
    load();
    ASSERT_EQ(tokensOf(a.record.id), 100);

    // In the afternoon alpha rests, and beta now answers an empty list.
    a.conn->setState(ServerConnection::State::idle());
    // An empty answer is still an answer: it replaces beta's 7 tokens of the morning. Only alpha,
    // which cannot be asked, falls back on its earlier rows.
    b.answer = [](const QString &, const QString &) { return rowsReply({}); };
    at("2025-03-15T15:00:00Z");
    load();
    EXPECT_EQ(tokensOf(a.record.id), 100);
    EXPECT_EQ(tokensOf(b.record.id), 0);
    EXPECT_EQ(store->kept(), (QHash<QUuid, Date>{{a.record.id, morning}}));
    EXPECT_TRUE(store->notConnected().isEmpty());
    EXPECT_EQ(store->countedServers(), 2);
    // Counted in the order of the servers' UUID texts.
    const auto entries = store->reports().value(UsagePeriod::thisMonth).entries;
    // The one entry is alpha's kept row; beta counts as a server but adds no entry.
    ASSERT_EQ(entries.size(), 1);

    // A new month: the rows of the month before no longer stand in.
    at("2025-04-01T00:10:00Z");
    // The period now starts on 2025-04-01 and alpha's rows were read for 2025-03-01, so they no
    // longer fit and alpha moves from kept() to notConnected().
    load();
    EXPECT_EQ(store->notConnected(), QList<QUuid>{a.record.id});
    EXPECT_TRUE(store->kept().isEmpty());
    // A removed server's rows are forgotten.
    link(b);
    b.answer = [](const QString &, const QString &) { return rowsReply({row("c9", 7)}); };
    // The clock moves well over a minute between loads, so that these unforced ones really ask.
    at("2025-04-01T00:30:00Z");
    load();
    // Beta's 7 tokens were read for the same first day, so they would still fit if only the day
    // were compared. Being off the list is what must drop them.
    remove(b);
    link(a);
    a.answer = [](const QString &, const QString &) { return rowsReply({}); };
    at("2025-04-01T00:40:00Z");
    load();
    EXPECT_EQ(store->countedServers(), 1);
    EXPECT_EQ(tokensOf(b.record.id), 0);
}

TEST_F(UsageLoadTest, APeriodIsLoadedOnceAMinuteAndForcedLoadsCoalesce)
{
    Box &a = add(QStringLiteral("alpha"));
    a.answer = [](const QString &, const QString &) { return rowsReply({}); };
    const auto asked = [&] { return a.sent(QStringLiteral("usage.summary")).size(); };
    load();
    // At 59 seconds the unforced load asks nothing, a forced one asks at once, and a full 60
    // seconds after that an unforced load asks again.
    time.clock.advanceSeconds(59);
    load();
    EXPECT_EQ(asked(), 1);
    load(UsagePeriod::thisMonth, true);
    EXPECT_EQ(asked(), 2);
    time.clock.advanceSeconds(60);
    load();
    EXPECT_EQ(asked(), 3);
    load(UsagePeriod::lastWeek); // another period has its own minute
    EXPECT_EQ(asked(), 4);

    // Three forced loads and an unforced one while a load runs: one more load after it.
    Promise<void> gate;
    // The reply now waits for gate, which keeps the load below running while others are requested.
    a.hold = gate;
    auto running = store->load(UsagePeriod::thisMonth, true, *this);
    // Lets the load get as far as its held request; without this it might not have begun when the
    // others arrive.
    testing_support::drainEvents();
    EXPECT_TRUE(store->loading().contains(UsagePeriod::thisMonth));
    // These waits end although the gate is still shut: a load requested during another does not
    // wait for it but, when forced, leaves word that one more is needed.
    for (int i = 0; i < 3; ++i)
        testing_support::wait(store->load(UsagePeriod::thisMonth, true, *this));
    testing_support::wait(store->load(UsagePeriod::thisMonth, false, *this));
    a.hold.reset();
    gate.fulfil();
    // Four requests were made before, the held one is the fifth and the single follow-up the
    // sixth. Since all six are there once this task ends, the task covers the follow-up too.
    testing_support::wait(std::move(running));
    EXPECT_EQ(asked(), 6);
    EXPECT_TRUE(store->loading().isEmpty());
}

TEST_F(UsageLoadTest, AChatThatChangedSinceTheLastLoadIsCountedWithinTheMinute)
{
    Box &a = add(QStringLiteral("alpha"));
    a.answer = [](const QString &, const QString &) { return rowsReply({}); };
    const auto asked = [&] { return a.sent(QStringLiteral("usage.summary")).size(); };
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    // 1000 seconds after 1970 is far behind the manual clock's 2025, so a change can only be
    // noticed by comparing with the times seen at the last load, not with the local time of that
    // load.
    chat.updatedAt = Date::fromUnix(1000);
    a.conn->setSessions({chat});
    load();
    time.clock.advanceSeconds(10);
    load();
    EXPECT_EQ(asked(), 1); // nothing changed
    // Its turn ended: the chat changed (by the server's clock, not this one's).
    chat.updatedAt = Date::fromUnix(1100);
    a.conn->setSessions({chat});
    load();
    EXPECT_EQ(asked(), 2);
    // The same change counts once: the load before has taken note of the new time.
    load();
    EXPECT_EQ(asked(), 2);
    // A chat that appears changes the chats too; one that goes does not.
    SessionInfo other = chat;
    other.id = QStringLiteral("c2");
    other.updatedAt = Date::fromUnix(1200);
    a.conn->setSessions({chat, other});
    load();
    EXPECT_EQ(asked(), 3);
    // With c2 gone the newest time falls back from 1200 to 1100, which must not be taken for a
    // change.
    a.conn->setSessions({chat});
    load();
    EXPECT_EQ(asked(), 3);
}

// The report must be present although empty, so that a period that was loaded can be told from one
// that never was.
TEST_F(UsageLoadTest, WithoutServersALoadPublishesAnEmptyReport)
{
    load();
    ASSERT_TRUE(store->reports().contains(UsagePeriod::thisMonth));
    EXPECT_TRUE(store->reports().value(UsagePeriod::thisMonth).entries.isEmpty());
    EXPECT_EQ(store->countedServers(), 0);
}

TEST_F(UsageLoadTest, TheLogLineNamesEachServersShareAndTheKeptOnes)
{
    PriceList prices;
    prices.currency = QStringLiteral("USD");
    prices.perTokens = 1;
    prices.models.insert(QStringLiteral("m"), PriceList::ModelPrice{std::nullopt, 1, 1, std::nullopt, std::nullopt});
    UsageRow small;
    small.model = QStringLiteral("m");
    small.inputTokens = 0;
    small.outputTokens = 0;
    UsageRow cheap = small;
    UsageRow dear = small;
    dear.reportedCost = 2;
    // Takes alpha's cost first, then beta's, but builds beta first, so entry 0 is beta's. The rows
    // have no tokens, and the costs are written in by hand after pricing to choose the figures
    // exactly.
    const auto report = [&](double a, double b) {
        UsageReport r = UsageReport::build({{QUuid::fromString(idB), {dear}}, {QUuid::fromString(idA), {cheap}}}, prices);
        r.entries[0].cost = b;
        r.entries[1].cost = a;
        return r;
    };
    // The line lists the servers by UUID text, not in the order they were built, and shortens each
    // to its first eight digits. Sums are rounded to cents, so 0.004 reads $0.00 and the total
    // 12.504 reads $12.50. The agents' own $2.00 comes from the one reported cost.
    EXPECT_EQ(
        usageLoadLogLine(QStringLiteral("thisMonth"), report(0.004, 12.5), {{QUuid::fromString(idB), Date{}}}, 2),
        QStringLiteral("usage thisMonth: $12.50 (agents' own $2.00); 0A1B2C3D $0.00, 5E6F7A8B $12.50 (kept); not counted 2"));
}

TEST_F(UsageLoadTest, WakingWaitsForRestingConnectionsAtMostItsTime)
{
    Box &a = add(QStringLiteral("alpha"));
    // The only server is connected, so there is nothing to wake and the answer is false.
    EXPECT_FALSE(testing_support::wait(store->wakeServers(*this)));
    // A resting link whose login never ends: the wake gives up after ten seconds, and a second
    // caller shares its answer.
    a.conn->setState(ServerConnection::State::idle());
    a.conn->setResting(true);
    Promise<void> never;
    // Stands in for a login that hangs: it stays suspended until the promise is fulfilled and then
    // fails.
    app.onLogIn = [never](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        co_await never;
        throw CoreError::failed(QStringLiteral("no"));
    };
    // Neither task is waited for yet, so the second call arrives while the first wake is still
    // under way.
    auto first = store->wakeServers(*this);
    auto second = store->wakeServers(*this);
    testing_support::drainEvents();
    EXPECT_TRUE(store->waking());
    time.clock.advanceSeconds(9.9);
    testing_support::drainEvents();
    EXPECT_TRUE(store->waking());
    time.clock.advanceSeconds(0.1);
    // The answer is true although no login succeeded, so it does not say that a server is
    // connected.
    EXPECT_TRUE(testing_support::wait(std::move(first)));
    EXPECT_TRUE(testing_support::wait(std::move(second)));
    EXPECT_FALSE(store->waking());
    // Lets the suspended login run on to its error instead of leaving it hanging.
    never.fulfil();
}

TEST_F(UsageLoadTest, OneChatsReportIsAskedOnlyOfADaemonThatReportsUsage)
{
    Box &a = add(QStringLiteral("alpha"), {}, QStringLiteral("0.4.0"));
    a.answer = [](const QString &, const QString &) { return rowsReply({row("c1", 1'000'000)}); };
    EXPECT_FALSE(testing_support::wait(store->chatUsage(QStringLiteral("c1"), *a.conn)));
    // Without a hello the daemon's version is unknown, and it is treated like one that is too old:
    // no request goes out.
    a.conn->setHello(std::nullopt);
    EXPECT_FALSE(testing_support::wait(store->chatUsage(QStringLiteral("c1"), *a.conn)));
    EXPECT_TRUE(a.sent(QStringLiteral("usage.summary")).isEmpty());
    link(a);
    const auto report = testing_support::wait(store->chatUsage(QStringLiteral("c1"), *a.conn));
    ASSERT_TRUE(report);
    // The request names only the chat and gives no days, so it is not tied to a period.
    EXPECT_EQ(a.sent(QStringLiteral("usage.summary")), QStringList{R"({"session_id":"c1"})"});
    ASSERT_EQ(report->entries.size(), 1);
    EXPECT_EQ(report->entries[0].serverID, a.record.id);
    // The row's model is "gpt-5", so this also needs the carried catalogue to have a price for it.
    EXPECT_TRUE(report->entries[0].cost) << "priced with the carried catalogue";
    // An array where an object is expected does not decode; the caller gets an empty result, not
    // an exception.
    a.answer = [](const QString &, const QString &) { return QStringLiteral("[]"); };
    EXPECT_FALSE(testing_support::wait(store->chatUsage(QStringLiteral("c1"), *a.conn)));
}
