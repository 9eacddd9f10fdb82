// A usage report: how rows are priced by who paid, the totals and covers, the groupings into
// lines with their order, the service a row counts for, and the cost texts.

#include "usage/UsageReport.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {
// One model, "m", with input at 3, cache reads at 0.3 and, by default, output at 15 for a million
// tokens. The parameters cover the cases where a price is missing or the unit is unusable.
PriceList prices(std::optional<double> cacheWrite = std::nullopt, std::optional<double> output = 15, double perTokens = 1'000'000)
{
    PriceList list;
    list.currency = QStringLiteral("USD");
    list.perTokens = perTokens;
    list.models.insert(QStringLiteral("m"), PriceList::ModelPrice{std::nullopt, 3, output, 0.3, cacheWrite});
    return list;
}

// By default the billing is empty, which is priced like an API key and grouped as an unknown key.
UsageRow row(const QString &billing = {}, const QString &agent = QStringLiteral("codex"),
             const QString &model = QStringLiteral("m"))
{
    UsageRow r;
    r.sessionId = QStringLiteral("c1");
    r.day = QStringLiteral("2025-03-01");
    r.agent = agent;
    r.model = model;
    r.billing = billing;
    return r;
}

// Works on a copy, so one base row can serve several cases. Mind the order: input, cache reads,
// cache writes, output.
UsageRow tokens(UsageRow r, qint64 in, qint64 read, qint64 write, qint64 out)
{
    r.inputTokens = in;
    r.cacheReadTokens = read;
    r.cacheWriteTokens = write;
    r.outputTokens = out;
    return r;
}

const QUuid serverA = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-0000-0000-000000000001"));
const QUuid serverB = QUuid::fromString(QStringLiteral("5e6f7a8b-0000-0000-0000-000000000002"));
} // namespace

TEST(UsageReportTest, RowsArePricedByWhoPaid)
{
    // At the default prices this is 1 × 3 for input, 2 × 0.3 for cache reads and 0.1 × 15 for
    // output, 5.1 together.
    const UsageRow apiRow = tokens(row(), 1'000'000, 2'000'000, 0, 100'000);
    // Has no output tokens at all, yet the case without an output price expects no cost: a model
    // must have that price before any of its rows is priced.
    const UsageRow cacheWrite = tokens(row(), 0, 0, 1'000'000, 0);
    // A million cache writes cost the agent "claude" 2 × 3 = 6 even where the catalogue says 3.75;
    // another agent pays the 3.75, or the input price of 3 if there is none. Rows covered by a
    // plan or a provider cost 0, and what they would have cost goes into the value beside it. A
    // unit of zero tokens leaves that value empty but the plan's cost at 0, whereas without a
    // catalogue the cost is unknown too.
    const struct {
        const char *what;
        UsageRow row;
        std::optional<PriceList> prices;
        std::optional<double> cost, planValue, providerValue;
    } cases[] = {
        {"api key", apiRow, prices(), 5.1, std::nullopt, std::nullopt},
        {"claude writes at twice input", tokens(row({}, QStringLiteral("claude")), 0, 0, 1'000'000, 0), prices(3.75), 6, {}, {}},
        {"others at the catalogue's",
         tokens(row({}, QStringLiteral("opencode")), 0, 0, 1'000'000, 0),
         prices(3.75),
         3.75,
         {},
         {}},
        {"else at input", tokens(row({}, QStringLiteral("opencode")), 0, 0, 1'000'000, 0), prices(), 3, {}, {}},
        {"no output price", cacheWrite, prices(std::nullopt, std::nullopt), std::nullopt, {}, {}},
        {"no catalogue", apiRow, std::nullopt, std::nullopt, {}, {}},
        {"zero per tokens", apiRow, prices(std::nullopt, 15, 0), std::nullopt, {}, {}},
        {"plan", tokens(row(QStringLiteral("plan:claude")), 1'000'000, 2'000'000, 0, 100'000), prices(), 0, 5.1, {}},
        {"plan, zero per tokens", row(QStringLiteral("plan:claude")), prices(std::nullopt, 15, 0), 0, std::nullopt, {}},
        {"plan without catalogue", row(QStringLiteral("plan:claude")), std::nullopt, std::nullopt, std::nullopt, {}},
        {"provider", tokens(row(QStringLiteral("provider:Acme")), 1'000'000, 0, 0, 0), prices(), 0, {}, 3},
        {"unknown model",
         tokens(row({}, QStringLiteral("codex"), QStringLiteral("x")), 1, 0, 0, 0),
         prices(),
         std::nullopt,
         {},
         {}},
    };
    for (const auto &c : cases) {
        const UsageReport report = UsageReport::build({{serverA, {c.row}}}, c.prices);
        ASSERT_EQ(report.entries.size(), 1);
        const auto &e = report.entries[0];
        // An empty cost means unknown and must not be confused with 0, so whether there is one is
        // compared before the amount.
        ASSERT_EQ(e.cost.has_value(), c.cost.has_value()) << c.what;
        if (c.cost) {
            EXPECT_NEAR(*e.cost, *c.cost, 1e-9) << c.what;
        }
        EXPECT_EQ(e.planValue.has_value(), c.planValue.has_value()) << c.what;
        if (c.planValue) {
            EXPECT_NEAR(*e.planValue, *c.planValue, 1e-9) << c.what;
        }
        EXPECT_EQ(e.providerValue.has_value(), c.providerValue.has_value()) << c.what;
        if (c.providerValue) {
            EXPECT_NEAR(*e.providerValue, *c.providerValue, 1e-9) << c.what;
        }
    }
}

TEST(UsageReportTest, TotalsCoversAndUnpricedModels)
{
    // With no entries the sums are 0 and the lists empty.
    EXPECT_EQ(UsageReport{}.totalCost(), 0);
    EXPECT_TRUE(UsageReport{}.planCovers().isEmpty());
    EXPECT_TRUE(UsageReport{}.modelLines().isEmpty());

    UsageRow own = tokens(row(QStringLiteral("sha256:ab")), 1'000'000, 0, 0, 0);
    // Differs on purpose from the catalogue's 3 for the same tokens: the agent's figure is summed
    // separately and does not replace the calculated cost.
    own.reportedCost = 0.7;
    UsageRow planOwn = tokens(row(QStringLiteral("plan:claude")), 1'000'000, 0, 0, 0);
    planOwn.reportedCost = 9; // not an API-key cost: not among the agents' own
    const QList<UsageRow> rows{
        own,
        planOwn,
        tokens(row(QStringLiteral("plan:chatgpt")), 1'000'000, 0, 0, 0),
        tokens(row(QStringLiteral("plan:gemini")), 0, 0, 0, 0), // sums to 0: left out
        tokens(row(QStringLiteral("plan:other")), 2'000'000, 0, 0, 0),
        tokens(row(QStringLiteral("provider:Acme")), 1'000'000, 0, 0, 0),
        tokens(row({}, QStringLiteral("codex"), QStringLiteral("z-model")), 5, 0, 0, 0),
        tokens(row(QStringLiteral("plan:claude"), QStringLiteral("claude"), QStringLiteral("a-model")), 5, 0, 0, 0)};
    UsageReport report = UsageReport::build({{serverA, rows}}, prices());
    // Only the first row adds to the cost. Plan and provider rows count 0 here, and "z-model" has
    // no price, so it adds nothing and is listed as unpriced instead.
    EXPECT_NEAR(report.totalCost(), 3, 1e-9);
    EXPECT_NEAR(report.planValueTotal(), 3 + 3 + 6, 1e-9);
    EXPECT_NEAR(report.providerValueTotal(), 3, 1e-9);
    EXPECT_NEAR(report.agentsOwnCost(), 0.7, 1e-9);
    // Six million from the rows for "m", and 5 from each of the two unknown models: tokens are
    // counted whether or not they can be priced.
    EXPECT_EQ(report.tokensIn(), 6'000'010);
    // The highest value comes first. The two plans at 3 are ordered by name, since the Claude row
    // was given before the ChatGPT one. A plan that is not recognised is called "Your plan".
    EXPECT_EQ(report.planCovers(),
              (QList<UsageReport::PlanCover>{
                  {QStringLiteral("Your plan"), 6}, {QStringLiteral("ChatGPT plan"), 3}, {QStringLiteral("Claude plan"), 3}}));
    EXPECT_EQ(report.providerCovers(), (QList<UsageReport::PlanCover>{{QStringLiteral("Custom Provider \u00B7 Acme"), 3}}));
    // Sorted by name, not in the order of the rows, and "a-model" is listed although a plan covers
    // it.
    EXPECT_EQ(report.unpricedModels(), (QStringList{QStringLiteral("a-model"), QStringLiteral("z-model")}));

    // A new catalogue prices the kept report again.
    PriceList dearer = prices();
    // Only the input price changes, so the one row that costs anything goes from 3 to 30.
    dearer.models[QStringLiteral("m")].input = 30;
    report.price(dearer);
    EXPECT_NEAR(report.totalCost(), 30, 1e-9);
    // Without a catalogue the earlier costs are cleared, not kept, and "m" joins the two unknown
    // models.
    report.price(std::nullopt);
    EXPECT_EQ(report.totalCost(), 0);
    EXPECT_EQ(report.unpricedModels().size(), 3);
}

TEST(UsageReportTest, LinesGroupEntriesByTheirKeyAndOrderByValue)
{
    UsageRow titled = tokens(row(QStringLiteral("sha256:aa")), 1'000'000, 0, 0, 0);
    titled.title = QStringLiteral("Fix the build");
    // Same session, server and key as the row above but another day and title, so it falls into
    // the same chat line and the same key line but a separate day line.
    UsageRow sameChatLater = tokens(row(QStringLiteral("sha256:aa")), 0, 0, 0, 100);
    sameChatLater.title = QStringLiteral("Renamed");
    sameChatLater.day = QStringLiteral("2025-03-02");
    UsageRow planRow = tokens(row(QStringLiteral("plan:claude"), QStringLiteral("claude")), 2'000'000, 0, 0, 0);
    planRow.sessionId = QStringLiteral("c2");
    UsageRow unpriced = tokens(row({}, QStringLiteral("my agent"), QString()), 10, 0, 0, 0);
    unpriced.sessionId = QStringLiteral("c3");
    // Has the session id "c1" too, but on the other server. A chat is told apart by server and
    // session together, which is why four chat lines are expected.
    UsageRow removed = tokens(row(QStringLiteral("provider:Acme")), 3, 0, 0, 0);
    const UsageReport report = UsageReport::build({{serverA, {titled, sameChatLater, planRow, unpriced}}, {serverB, {removed}}},
                                                  prices());
    // The second server is left out, as if it were no longer saved.
    const QHash<QUuid, QString> names{{serverA, QStringLiteral("alpha")}};

    const auto servers = report.serverLines(names);
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers[0].title, QStringLiteral("alpha"));
    // The line's id is the UUID as upper-case text without braces.
    EXPECT_EQ(servers[0].id, QStringLiteral("0A1B2C3D-0000-0000-0000-000000000001"));
    EXPECT_EQ(servers[0].serverID, serverA);
    // One entry without a price is enough to mark the line, even though its other entries have a
    // cost.
    EXPECT_TRUE(servers[0].unpriced);
    EXPECT_TRUE(servers[0].onPlan);
    // 3 for the million input tokens plus 100 × 15 / 1,000,000 = 0.0015 for the output.
    EXPECT_NEAR(servers[0].cost, 3.0015, 1e-9);
    EXPECT_NEAR(servers[0].planValue, 6, 1e-9);
    EXPECT_EQ(servers[1].title, QStringLiteral("Removed server"));
    EXPECT_TRUE(servers[1].onProvider);

    const auto chats = report.chatLines(names);
    ASSERT_EQ(chats.size(), 4);
    // c2 cost nothing, but its plan value of 6 puts it ahead of c1 at 3.0015.
    EXPECT_EQ(chats[0].sessionID, QStringLiteral("c2"));        // the plan's value counts in the order
    EXPECT_EQ(chats[0].title, QStringLiteral("New chat"));      // untitled, named as everywhere else
    EXPECT_EQ(chats[1].title, QStringLiteral("Fix the build")); // the first entry names the line
    EXPECT_EQ(chats[1].detail, QStringLiteral("alpha"));
    EXPECT_EQ(chats[1].tokensOut, 100);
    // Searched for by server, because its session id alone would also fit the first server's chat.
    const auto removedChat = std::find_if(chats.begin(), chats.end(), [](const auto &l) { return l.serverID == serverB; });
    ASSERT_NE(removedChat, chats.end());
    // With no name known for the server the detail is left empty, while the server line above has
    // a title of its own for this case.
    EXPECT_EQ(removedChat->detail, std::nullopt);
    EXPECT_EQ(removedChat->sessionID, QStringLiteral("c1"));

    // The caller decides the order. The ids are days written year first, so comparing them as text
    // sorts them by date.
    const auto byDay = report.dayLines([](const auto &a, const auto &b) { return a.id < b.id; });
    ASSERT_EQ(byDay.size(), 2);
    EXPECT_EQ(byDay[0].title, QStringLiteral("2025-03-01"));

    // Names for keys come from the caller, looked up by fingerprint; an empty result means that
    // the key is not known here.
    const auto keys = report.keyLines([](const QString &fingerprint) -> std::optional<QString> {
        return fingerprint == QLatin1String("sha256:aa") ? std::optional<QString>(QStringLiteral("Work key")) : std::nullopt;
    });
    // Indexed by id, so that the checks do not depend on the order of the lines.
    QHash<QString, UsageReport::Line> byKey;
    for (const auto &line : keys)
        byKey.insert(line.id, line);
    EXPECT_EQ(byKey.value(QStringLiteral("sha256:aa")).title, QStringLiteral("Work key"));
    EXPECT_EQ(byKey.value(QStringLiteral("sha256:aa")).detail, QStringLiteral("sha256:aa"));
    EXPECT_EQ(byKey.value(QStringLiteral("plan:claude")).detail, QStringLiteral("Covered by your plan"));
    // Rows with an empty billing are gathered under the id "unknown".
    EXPECT_EQ(byKey.value(QStringLiteral("unknown")).title, QStringLiteral("Unknown key"));
    EXPECT_EQ(byKey.value(QStringLiteral("provider:Acme")).title, QStringLiteral("Custom Provider \u00B7 Acme"));
    // Passes an empty function: key lines can be made without a lookup, and a fingerprint then
    // counts as not found.
    const auto stranger = UsageReport::build({{serverA, {row(QStringLiteral("sha256:zz"))}}}, prices()).keyLines({});
    EXPECT_EQ(stranger.value(0).title, QStringLiteral("A key not on this device"));

    const auto models = report.modelLines();
    // The row without a model keeps the empty text as its id, and only the title says that it is
    // unknown.
    const auto unknown = std::find_if(models.begin(), models.end(), [](const auto &l) { return l.id.isEmpty(); });
    ASSERT_NE(unknown, models.end());
    EXPECT_EQ(unknown->title, QStringLiteral("Unknown model"));
    // The detail names the agent, with "my agent" capitalised for display.
    EXPECT_EQ(unknown->detail, QStringLiteral("My Agent"));
    EXPECT_TRUE(unknown->unpriced);
}

TEST(UsageReportTest, ARowsServiceComesFromItsPlanAgentOrModel)
{
    // The plan decides first: "plan:claude" wins over the agent codex. Next comes an agent tied to
    // one service, and only for others, such as opencode, the model's name, whatever its case.
    // "ollama" shows that beginning with an "o", as "o3" does, is not enough.
    const struct {
        const char *billing, *agent, *model, *service;
    } cases[] = {
        {"plan:claude", "codex", "gpt-5", "claude"},
        {"", "claude", "", "claude"},
        {"", "codex", "", "chatgpt"},
        {"", "opencode", "anthropic/claude-sonnet-4", "claude"},
        {"", "opencode", "openai/o3", "chatgpt"},
        {"", "opencode", "openai/GPT-5", "chatgpt"},
        {"", "opencode", "codex-mini", "chatgpt"},
        {"", "opencode", "gemini-2.5-pro", "other"},
        {"", "opencode", "", "other"},
        {"", "opencode", "ollama", "other"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            usageRowService(row(QString::fromLatin1(c.billing), QString::fromLatin1(c.agent), QString::fromLatin1(c.model))),
            QString::fromLatin1(c.service))
            << c.model;
}

TEST(UsageReportTest, CostTexts)
{
    // costText takes no locale, so the default one decides on the currency sign and the separators
    // and has to be fixed here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(costText(0), QStringLiteral("$0.00"));
    // Exactly 0 is shown as such, but a cost too small for a cent is not rounded down to it. A
    // negative amount gets the same text, and larger ones are marked as approximate.
    EXPECT_EQ(costText(0.004), QStringLiteral("< $0.01"));
    EXPECT_EQ(costText(-3), QStringLiteral("< $0.01"));
    EXPECT_EQ(costText(12.5), QStringLiteral("\u2248 $12.50"));
    EXPECT_EQ(costText(1234.5), QStringLiteral("\u2248 $1,234.50"));
    // Unlike costText, an estimate of 0 is not shown as free.
    EXPECT_EQ(costEstimateText(0), QStringLiteral("< $0.01"));
    // The default locale belongs to the whole process, so US English must not remain set for tests
    // that run later.
    QLocale::setDefault(QLocale::c());
}
