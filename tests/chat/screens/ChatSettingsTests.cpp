// The Chat Settings sheet's rules: the agent's option rows and compaction thresholds, the
// credential pickers with their entries, hint and footer, the composer's credential label, and
// the sheet's own commits (the name once, full access only after the confirmation).

#include "ActionsFixture.h"

#include "chat/screens/AgentSettings.h"
#include "chat/screens/ChatCredentials.h"
#include "chat/screens/SessionSettings.h"
#include "chat/session/SessionModel.h"
#include "usage/UsageReport.h"
#include "usage/UsageStore.h"

#include <QFile>

namespace {

using namespace actions_test;
using namespace ChatCredentials;

// Builds an option whose name is the id in capitals. No choices at all (nullopt) and an empty list
// of choices stay two different inputs, so a test can pass either.
ConfigOption option(const QString &id, const std::optional<JSONValue> &current,
                    std::optional<QList<ConfigOption::Choice>> choices)
{
    ConfigOption o;
    o.id = id;
    o.name = id.toUpper();
    o.currentValue = current;
    o.options = std::move(choices);
    return o;
}

// The value fills both of the first two fields, so a test needs to give one text per choice.
ConfigOption::Choice choice(const QString &value)
{
    return ConfigOption::Choice{value, value, std::nullopt, std::nullopt};
}

// Five options go in and three rows come out: the one without choices and the one with an empty
// list give no row, so row 0 is "fast", row 1 "mode" and row 2 "level".
TEST(AgentSettingsTest, OptionsBecomeTogglesOrPickersAndThresholdsKeepTheCurrentValue)
{
    const QList<ConfigOption> config{
        option(QStringLiteral("none"), std::nullopt, std::nullopt),
        option(QStringLiteral("empty"), std::nullopt, QList<ConfigOption::Choice>{}),
        option(QStringLiteral("fast"), JSONValue::fromJson(QJsonValue(true)),
               QList{choice(QStringLiteral("On")), choice(QStringLiteral("OFF"))}),
        option(QStringLiteral("mode"), JSONValue::fromJson(QJsonValue(QStringLiteral("on"))),
               QList{choice(QStringLiteral("on")), choice(QStringLiteral("off")), choice(QStringLiteral("auto"))}),
        option(QStringLiteral("level"), JSONValue::fromJson(QJsonValue(2)),
               QList{choice(QStringLiteral("2")), choice(QStringLiteral("2.0"))}),
    };
    const auto rows = AgentSettings::optionRows(config);
    // Has to stop the test on a wrong count, since the checks below index into the rows.
    ASSERT_EQ(rows.size(), 3);
    // "On" and "OFF" count as an on/off pair whatever their case, and the current value true puts
    // the toggle on.
    EXPECT_TRUE(rows.at(0).toggle);
    EXPECT_TRUE(rows.at(0).on);
    // A third choice, "auto", keeps this a picker although "on" and "off" are both there and the
    // current value is "on".
    EXPECT_FALSE(rows.at(1).toggle);
    EXPECT_EQ(rows.at(2).selection, QStringLiteral("2.0")); // a number reads as its double text

    // The fixed steps run from 30 to 90 by tens. A current value that is already a step is not
    // listed twice; another one is put in at its sorted place, so 75 lands between 70 and 80, and
    // 5 comes before 30.
    EXPECT_EQ(AgentSettings::thresholds(60), (QList<qint64>{30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(AgentSettings::thresholds(75), (QList<qint64>{30, 40, 50, 60, 70, 75, 80, 90}));
    EXPECT_EQ(AgentSettings::thresholds(5), (QList<qint64>{5, 30, 40, 50, 60, 70, 80, 90}));
}

class CredentialsTest : public ActionsTest {
protected:
    CredentialsTest()
    {
        // Seeded in the constructor, so the key is in the list before the fixture's SetUp and the
        // test body run. The tests refer to it by this fingerprint and expect its name and "1234"
        // in the entry's text.
        deviceKeys << SeededKey{QStringLiteral("sha256:oa"), QStringLiteral("Team"),          QStringLiteral("OPENAI_API_KEY"),
                                QStringLiteral("1234"),      QStringLiteral("sk-team-value"), true};
    }
    // The order matters: pickers come out in it, and the first variable gets one even when no key
    // is known for it.
    const QStringList three{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("OPENAI_API_KEY"),
                            QStringLiteral("GEMINI_API_KEY")};
};

TEST_F(CredentialsTest, PickersShowTheVariablesThatMatterWithTheirEntries)
{
    const AgentInfo opencode = agent(QStringLiteral("opencode"), QStringLiteral("OpenCode"), three);
    SessionInfo info = chat(QStringLiteral("c1"));
    info.agent = opencode.id;
    const QList<CredentialList::ServerKey> serverKeys{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:oa"), true},
                                                      {QStringLiteral("GEMINI_API_KEY"), QStringLiteral("sha256:srv"), false}};

    // The first variable always, the second for this device's key; each default looks at its own.
    auto list = pickers(info, opencode, app->keys(), serverKeys);
    // Gemini gets no picker yet: the server holds a key for it, but this device has none and the
    // chat names none.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).label, QStringLiteral("Anthropic key"));
    EXPECT_EQ(list.at(0).entries.at(0).text, QStringLiteral("The server's default"));
    EXPECT_EQ(list.at(1).label, QStringLiteral("OpenAI key"));
    // The server's default for this variable has the fingerprint sha256:oa, which is this device's
    // key "Team", so the default entry can carry that name. Anthropic has no such match and keeps
    // the general text.
    EXPECT_EQ(list.at(1).entries,
              (QList<Entry>{{std::nullopt, QStringLiteral("Default (Team)")},
                            {QStringLiteral("sha256:oa"), QStringLiteral("Team (\u2022\u2022\u2022\u2022 1234)")}}));

    // A chat naming keys this device lacks: on the server, or nowhere known.
    info.keys = StringMap{{QStringLiteral("GEMINI_API_KEY"), QStringLiteral("sha256:srv")},
                          {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sha256:lost")}};
    list = pickers(info, opencode, app->keys(), serverKeys);
    // The chat's own choice is now enough to bring in the Gemini picker, as the third after
    // Anthropic and OpenAI.
    ASSERT_EQ(list.size(), 3);
    // The chat's fingerprint is added as the last entry so that the selection has something to
    // point at. sha256:lost is in neither list, while sha256:srv is among the server's keys, hence
    // the two texts.
    EXPECT_EQ(list.at(0).entries.last().text, QStringLiteral("A key not on this device"));
    EXPECT_EQ(list.at(0).selected, QStringLiteral("sha256:lost"));
    EXPECT_EQ(list.at(2).entries.last().text, QStringLiteral("A key on the server, not on this device"));

    // One variable alone: "API key", its default taken among all the agent's variables.
    const AgentInfo one = agent(QStringLiteral("x"), QStringLiteral("X"),
                                {QStringLiteral("GROQ_API_KEY"), QStringLiteral("OPENAI_API_KEY")});
    SessionInfo plain = chat(QStringLiteral("c2"));
    plain.agent = one.id;
    AgentInfo noKeysHere = one;
    // This device has a key for neither variable, so just the first one, GROQ_API_KEY, is shown,
    // and a lone picker drops the provider's name from its label.
    noKeysHere.keys = QStringList{QStringLiteral("GROQ_API_KEY"), QStringLiteral("MISTRAL_API_KEY")};
    list = pickers(plain, noKeysHere, app->keys(), serverKeys);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).label, QStringLiteral("API key"));
    // The first of the three variables has no server key; the label still finds the default under
    // OPENAI_API_KEY.
    EXPECT_EQ(defaultKeyLabel(three, serverKeys, app->keys()), QStringLiteral("Default (Team)"));

    // A custom provider has no credential section.
    AgentInfo custom = opencode;
    // The provider wins over the chat's keys: info still names two of them, and the list is empty
    // all the same.
    custom.provider = AgentProviderInfo{QStringLiteral("llm.example.com"), std::nullopt};
    EXPECT_TRUE(pickers(info, custom, app->keys(), serverKeys).isEmpty());
}

TEST_F(CredentialsTest, ASignedOutPlanIsNamedAndTheFooterAndHintFollowThePlans)
{
    AgentInfo codex = agent(QStringLiteral("codex"), QStringLiteral("Codex"), {QStringLiteral("OPENAI_API_KEY")});
    AgentPlan plan;
    plan.id = QStringLiteral("chatgpt");
    plan.name = QStringLiteral("ChatGPT Plus");
    plan.replaces = {QStringLiteral("OPENAI_API_KEY")};
    codex.plan = plan;
    SessionInfo info = chat(QStringLiteral("c1"));
    info.agent = codex.id;
    info.keys = StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("plan:chatgpt")}};
    const auto list = pickers(info, codex, app->keys(), {});
    ASSERT_EQ(list.size(), 1);
    // The chat still points at the plan, so the plan stays listed, marked as signed out, instead
    // of leaving the selection without an entry.
    EXPECT_EQ(list.at(0).entries.last(), (Entry{QStringLiteral("plan:chatgpt"), QStringLiteral("ChatGPT plan (signed out)")}));
    EXPECT_TRUE(credentialFooter(info).startsWith(QStringLiteral("Signed in on this server.")));
    info.keys.reset();
    EXPECT_EQ(credentialFooter(info),
              QStringLiteral("Changing it restarts the agent between turns; the conversation carries on."));

    // A copy, so that codex itself stays signed out.
    AgentInfo signedIn = codex;
    signedIn.plan->signedIn = true;
    AgentInfo pi = agent(QStringLiteral("pi"), QStringLiteral("Pi"));
    pi.plan = signedIn.plan;
    AgentInfo claude = agent(QStringLiteral("claude"), QStringLiteral("Claude Code"));
    const QList<AgentInfo> agents{claude, signedIn, pi, agent(QStringLiteral("amp"), QStringLiteral("Amp"))};
    // Codex and Pi carry the same plan, so it is named once with both agents in list order; Amp
    // has no plan and is left out. The hint is for an agent without the plan: Codex, which has it,
    // gets none.
    EXPECT_EQ(planShareHint(agents, claude), QStringLiteral("Your ChatGPT Plus works with Codex and Pi chats"));
    EXPECT_EQ(planShareHint(agents, signedIn), std::nullopt);
}

TEST_F(CredentialsTest, TheComposersLabelReadsTheSmallestVariable)
{
    SessionInfo info = chat(QStringLiteral("c1"));
    EXPECT_EQ(chatCredentialLabel(info, app->keys()), std::nullopt);
    info.keys = StringMap{{QStringLiteral("ZED_KEY"), QStringLiteral("plan:claude")},
                          {QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:oa")},
                          {QStringLiteral("XAI_API_KEY"), QStringLiteral("sha256:other")}};
    // OPENAI_API_KEY sorts before XAI_API_KEY and ZED_KEY, and its fingerprint is this device's
    // "Team". Once it is removed XAI_API_KEY comes first, with a fingerprint this device does not
    // know, so the label turns general.
    EXPECT_EQ(chatCredentialLabel(info, app->keys()), QStringLiteral("Team"));
    info.keys->remove(QStringLiteral("OPENAI_API_KEY"));
    EXPECT_EQ(chatCredentialLabel(info, app->keys()), QStringLiteral("Other key"));
    info.keys = StringMap{{QStringLiteral("A"), QStringLiteral("plan:team")}};
    EXPECT_EQ(chatCredentialLabel(info, app->keys()), QStringLiteral("Your plan"));
}

TEST_F(ActionsTest, TheSheetRenamesOnceAndAsksBeforeFullAccess)
{
    ServerConnection &c = live(QJsonArray{chatJson(QStringLiteral("c1"))});
    answers.insert(QStringLiteral("session.rename"), [](const QString &) { return QStringLiteral("{}"); });
    SessionSettings sheet(*app, c.model(QStringLiteral("c1")), server.id);
    sheet.appear();
    EXPECT_EQ(sheet.name(), QString());
    EXPECT_EQ(sheet.serverName(), QStringLiteral("Box"));

    sheet.setName(QStringLiteral("   "));
    // Closing the sheet commits the name too, but one of spaces alone sends nothing.
    sheet.disappear();
    settleTasks();
    EXPECT_TRUE(sent(QStringLiteral("session.rename")).isEmpty());

    sheet.setName(QStringLiteral(" Plans "));
    sheet.commitName();
    settleTasks();
    // The count covers the whole test, so it also shows that the blank name sent nothing.
    EXPECT_EQ(sent(QStringLiteral("session.rename")).size(), 1);

    // Index 2 is full access. Choosing it just opens the confirmation; nothing is sent and the
    // index stays at 0 until confirmFullAccess().
    sheet.choosePermission(2);
    EXPECT_TRUE(sheet.confirmingFullAccess());
    sheet.cancelFullAccess();
    settleTasks();
    EXPECT_TRUE(sent(QStringLiteral("session.set_permissions")).isEmpty());
    EXPECT_EQ(sheet.permissionIndex(), 0);
    // Cancelling ended the first attempt, so the mode has to be chosen again before it can be
    // confirmed.
    sheet.choosePermission(2);
    sheet.confirmFullAccess();
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.set_permissions")),
              (QStringList{QStringLiteral(R"({"permissions":"full","session_id":"c1"})")}));
    // Taken by the daemon, which sends no event for it: the chat and its listing show it at once.
    EXPECT_EQ(sheet.permissionIndex(), 2);
    EXPECT_EQ(c.sessions().value(0).permissions, Permissions::full);

    // A refused change leaves the mode as it was.
    answers.insert(QStringLiteral("session.set_permissions"),
                   [](const QString &) -> QString { throw CoreError::failed(QStringLiteral("no")); });
    // Leaving full access needs no confirmation, so the request goes out at once and meets the
    // error; the sheet keeps index 2 and reports a problem.
    sheet.choosePermission(0);
    settleTasks();
    EXPECT_EQ(sheet.permissionIndex(), 2);
    EXPECT_FALSE(sheet.problem().isEmpty());
}

TEST_F(ActionsTest, TheUsageRowSumsTheChatsRowsOnlyFromDaemonsThatReportThem)
{
    const QJsonArray rows{
        QJsonObject{{"session_id", "c1"},
                    {"day", "2024-05-01"},
                    {"model", "m"},
                    {"input_tokens", 9000},
                    {"cache_read_tokens", 2500},
                    {"cache_write_tokens", 500},
                    {"output_tokens", 3400},
                    {"reported_cost", 1.2}},
        QJsonObject{{"session_id", "c1"}, {"day", "2024-05-02"}, {"input_tokens", 100}, {"output_tokens", 50}},
    };
    // For the first case, input counts the cache tokens: 9000 + 2500 + 500 is 12000, plus 3400 out
    // makes 15400 tokens, or $1.54 at the catalogue's price, not the reported 1.2. The second row
    // adds tokens but no cost: 12100 in and 3450 out read as 12k and 3.5k.
    const struct {
        const char *version;
        QJsonArray rows;
        bool asks;
        const char *text;
    } cases[] = {
        // Priced with the catalogue at 10 cents per thousand tokens; the row without a model is unpriced.
        {"0.9.0", rows, true, "\u2248 $1.54 \u00B7 12k tokens in, 3.5k out"},
        {"0.5.0", QJsonArray{rows.at(1)}, true, "$0.00 \u00B7 100 tokens in, 50 out"},
        {"0.5.0", QJsonArray{}, true, ""}, // a report without entries gives no row
        {"0.4.9", rows, false, ""},        // too old to ask
    };
    // Source and fetch are both replaced, so the prices come from the fixed answer below and not
    // from the network.
    app->usage().download.source = [] {
        return std::optional<PriceDownload::Source>({QUrl(QStringLiteral("http://127.0.0.1/")), {}});
    };
    app->usage().download.fetch = [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse{200, R"({"currency":"USD","per_tokens":1000,"models":{"m":{"input":0.1,"output":0.1}}})", {}};
    };
    ServerConnection &link = live(QJsonArray{chatJson(QStringLiteral("c1"))});
    for (const auto &c : cases) {
        // A copy for the lambda to hold by value, as the answer is given later, when the sheet
        // asks.
        const QJsonArray reported = c.rows;
        answers.insert(QStringLiteral("usage.summary"), [reported](const QString &) {
            return text(QJsonObject{{"rows", reported}});
        });
        // Cleared for each case, or the count below would include the requests of earlier cases.
        daemon->calls.clear();
        // The version must be set before the sheet appears, because it decides whether the report
        // is asked for: 0.5.0 is asked, 0.4.9 is not.
        link.setHello(hello(QString::fromLatin1(c.version)));
        SessionSettings sheet(*app, link.model(QStringLiteral("c1")), server.id);
        sheet.appear();
        settleTasks();
        EXPECT_EQ(sent(QStringLiteral("usage.summary")).size(), c.asks ? 1 : 0) << c.version;
        if (c.asks) {
            EXPECT_EQ(sent(QStringLiteral("usage.summary")).value(0), QStringLiteral(R"({"session_id":"c1"})"));
        }
        EXPECT_EQ(sheet.usageText(), QString::fromUtf8(c.text)) << c.version;
    }
    EXPECT_EQ(costText(0.004), QStringLiteral("< $0.01"));
    // The catalogue it downloaded is not left for the other tests of this program.
    QFile::remove(PriceDownload::cachePath());
}

} // namespace
