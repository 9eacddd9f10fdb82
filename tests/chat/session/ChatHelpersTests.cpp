// The small records and helpers the chat model stands on: chat defaults, pending messages, agent
// states and names.

#include "ChatTestSupport.h"

#include "agents/AgentConnectState.h"
#include "agents/KeyProviders.h"
#include "agents/AgentDisplayName.h"
#include "chat/session/ChatDefaults.h"
#include "chat/session/ChatRecords.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {
ConfigOption option(const QString &id, std::optional<QString> category, std::optional<JSONValue> value)
{
    ConfigOption o;
    o.id = id;
    o.category = std::move(category);
    o.currentValue = std::move(value);
    return o;
}
} // namespace

TEST(ChatDefaults, FromAChatsSummary)
{
    auto info = chatInfo();
    info.config = {
        option(QStringLiteral("model"), QStringLiteral("model"), JSONValue(QStringLiteral("opus"))),
        option(QStringLiteral("effort"), QStringLiteral("thought_level"), JSONValue(2.0)),
        option(QStringLiteral("fast"), QStringLiteral("model_config"), JSONValue(true)),
        option(QStringLiteral("list"), QStringLiteral("model_config"), JSONValue(JSONValue::Array{})),
        option(QStringLiteral("mode"), QStringLiteral("mode"), JSONValue(QStringLiteral("plan"))),
        option(QStringLiteral("bare"), std::nullopt, JSONValue(QStringLiteral("x"))),
    };
    info.permissions = Permissions::autoMode;
    const auto defaults = ChatDefaults::fromSession(info);
    EXPECT_EQ(defaults.agent, QStringLiteral("claude"));
    EXPECT_EQ(defaults.config,
              (QMap<QString, QString>{{QStringLiteral("model"), QStringLiteral("opus")},
                                      {QStringLiteral("effort"), QStringLiteral("2.0")},
                                      {QStringLiteral("fast"), QStringLiteral("on")}}));
    EXPECT_EQ(defaults.permissions, QStringLiteral("auto"));
    EXPECT_TRUE(defaults.keys.isEmpty());
    EXPECT_EQ(defaults.folder, QStringLiteral("/home/me"));
    info.cwd.clear();
    EXPECT_EQ(ChatDefaults::fromSession(info).folder, std::nullopt);

    EXPECT_TRUE(isNonModeOption(QStringLiteral("model"), info));
    EXPECT_TRUE(isNonModeOption(QStringLiteral("bare"), info));
    EXPECT_FALSE(isNonModeOption(QStringLiteral("mode"), info));
    EXPECT_FALSE(isNonModeOption(QStringLiteral("missing"), info));
}

TEST(ChatDefaults, SavedPerServer)
{
    QTemporaryDir folder(testing_support::home() + QStringLiteral("/defaults-XXXXXX"));
    Defaults store(folder.filePath(QStringLiteral("defaults.json")));
    const auto server = QUuid::createUuid();
    EXPECT_EQ(ChatDefaults::load(server, store), std::nullopt);
    EXPECT_EQ(ChatDefaults::lastServer(store), std::nullopt);

    ChatDefaults defaults;
    defaults.agent = QStringLiteral("codex");
    defaults.keys = {{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("fp")}};
    defaults.save(server, store);
    EXPECT_EQ(ChatDefaults::load(server, store), defaults);
    EXPECT_EQ(ChatDefaults::lastServer(store), server);

    // A stored value missing a required key, or not JSON, loads as nothing and stays stored.
    const auto key = QStringLiteral("chatDefaults.") + uuidText(server);
    store.setData(key, QByteArray(R"({"agent":"codex","keys":{}})"));
    EXPECT_EQ(ChatDefaults::load(server, store), std::nullopt);
    store.setData(key, QByteArray("nope"));
    EXPECT_EQ(ChatDefaults::load(server, store), std::nullopt);
    EXPECT_TRUE(store.contains(key));
}

TEST(PendingMessage, MatchesRecordedMessages)
{
    PendingMessage pending;
    pending.content = {text(QStringLiteral(" hello\n"))};
    EXPECT_TRUE(pending.matches({text(QStringLiteral("hello"))}));
    EXPECT_FALSE(pending.matches({text(QStringLiteral("hello")), image(QStringLiteral("QUJD"))}));

    PendingMessage twoLines;
    twoLines.content = {text(QStringLiteral("a\nb"))};
    EXPECT_TRUE(twoLines.matches({text(QStringLiteral("a")), text(QStringLiteral("b"))}));
    EXPECT_EQ(twoLines.id(), QStringLiteral("user:"));
}

TEST(AgentConnectState, Classification)
{
    const auto agent = [](std::optional<QString> credential, bool installed, std::optional<QStringList> keys, bool signedInPlan,
                          bool ready) {
        AgentInfo a;
        a.credential = std::move(credential);
        a.installed = installed;
        a.keys = std::move(keys);
        if (signedInPlan) {
            AgentPlan plan;
            plan.id = QStringLiteral("claude");
            plan.signedIn = true;
            a.plan = plan;
        }
        a.ready = ready;
        return a;
    };
    const QStringList keys{QStringLiteral("ANTHROPIC_API_KEY")};
    const struct {
        AgentInfo agent;
        AgentConnectState state;
    } cases[] = {
        {agent(QStringLiteral("missing"), true, keys, true, true), AgentConnectState::missing},
        {agent(QStringLiteral("not_needed"), false, keys, false, false), AgentConnectState::notNeeded},
        {agent(QStringLiteral("odd"), false, keys, false, false), AgentConnectState::notInstalled},
        {agent(std::nullopt, true, QStringList{}, false, false), AgentConnectState::notNeeded},
        {agent(std::nullopt, true, keys, true, false), AgentConnectState::plan},
        {agent(std::nullopt, true, keys, false, true), AgentConnectState::apiKey},
        {agent(std::nullopt, true, keys, false, false), AgentConnectState::missing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(connectState(c.agent), c.state);
}

TEST(AgentNames, DisplayNames)
{
    EXPECT_EQ(agentDisplayName(QStringLiteral("claude")), QStringLiteral("Claude"));
    EXPECT_EQ(agentDisplayName(QStringLiteral("opencode")), QStringLiteral("OpenCode"));
    EXPECT_EQ(agentDisplayName(QStringLiteral("CODEX")), QStringLiteral("Codex"));
    EXPECT_EQ(agentDisplayName(QStringLiteral("gemini cli")), QStringLiteral("Gemini Cli"));
    EXPECT_EQ(providerName(QStringLiteral("XAI_API_KEY")), QStringLiteral("xAI"));
    EXPECT_EQ(providerName(QStringLiteral("MY_KEY")), QStringLiteral("MY_KEY"));
}
