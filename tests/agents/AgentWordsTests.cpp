// How the app words an agent's standing: its connection state from the daemon's fields, whether a
// failure means a missing credential, the connect card's words, an update's lines, the custom
// provider's title, and which chats can move to a plan with what keys.

#include "agents/AgentConnectState.h"
#include "agents/AgentUpdate.h"
#include "agents/ConnectAgentWords.h"
#include "agents/PlanChatsOffer.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

using State = AgentConnectState;

AgentPlan plan(const QString &id, const QString &name, bool signedIn = false, QStringList replaces = {})
{
    AgentPlan p;
    p.id = id;
    p.name = name;
    p.signedIn = signedIn;
    p.replaces = std::move(replaces);
    return p;
}

AgentInfo agent(const QString &id, const QString &name = {})
{
    AgentInfo a;
    a.id = id;
    a.name = name;
    a.installed = true;
    a.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
    return a;
}

TEST(AgentWords, ConnectStateTakesTheDaemonsWordFirstThenTheFields)
{
    struct Case {
        const char *credential; // "" for none
        bool installed;
        bool ready;
        std::optional<QStringList> keys;
        std::optional<AgentPlan> plan;
        State expected;
    };
    const QStringList openAI{QStringLiteral("OPENAI_API_KEY")};
    const auto signedIn = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT plan"), true);
    const auto notSignedIn = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT plan"), false);
    const Case cases[] = {
        {"plan", false, false, openAI, std::nullopt, State::plan},
        {"missing", true, true, openAI, std::nullopt, State::missing},
        {"api_key", true, false, openAI, std::nullopt, State::apiKey},
        {"not_needed", true, false, openAI, std::nullopt, State::notNeeded},
        {"something_new", true, true, openAI, std::nullopt, State::apiKey}, // unknown words fall through
        {"", false, true, openAI, signedIn, State::notInstalled},
        {"", true, false, QStringList{}, signedIn, State::notNeeded},
        {"", true, false, std::nullopt, std::nullopt, State::notNeeded},
        {"", true, false, openAI, signedIn, State::plan},
        {"", true, false, openAI, notSignedIn, State::missing},
        {"", true, true, openAI, notSignedIn, State::apiKey},
    };
    for (const auto &c : cases) {
        AgentInfo a;
        a.id = QStringLiteral("codex");
        if (*c.credential)
            a.credential = QString::fromLatin1(c.credential);
        a.installed = c.installed;
        a.ready = c.ready;
        a.keys = c.keys;
        a.plan = c.plan;
        EXPECT_EQ(connectState(a), c.expected) << c.credential << c.installed << c.ready;
    }
}

TEST(AgentWords, OnlyTheCredentialErrorsMeanAMissingCredential)
{
    AgentInfo missing = agent(QStringLiteral("codex"));
    missing.credential = QStringLiteral("missing");
    AgentInfo viaProvider = missing;
    viaProvider.provider = AgentProviderInfo{QStringLiteral("proxy.example"), std::nullopt};
    AgentInfo ready = missing;
    ready.credential = QStringLiteral("api_key");

    const auto daemon = [](int code) { return std::make_exception_ptr(CoreError::daemonError(code, QStringLiteral("x"))); };
    EXPECT_TRUE(isMissingCredential(daemon(-32011), std::nullopt));
    EXPECT_TRUE(isMissingCredential(daemon(-32004), missing));
    EXPECT_FALSE(isMissingCredential(daemon(-32004), viaProvider));
    EXPECT_FALSE(isMissingCredential(daemon(-32004), ready));
    EXPECT_FALSE(isMissingCredential(daemon(-32004), std::nullopt));
    EXPECT_FALSE(isMissingCredential(daemon(-32603), missing));
    EXPECT_FALSE(isMissingCredential(std::make_exception_ptr(CoreError::notConnected()), missing));
}

TEST(AgentWords, TheConnectCardNamesTheAgentAndItsPlan)
{
    AgentInfo opencode = agent(QStringLiteral("opencode"));
    EXPECT_EQ(ConnectAgentWords::make(opencode),
              (ConnectAgentWords{QStringLiteral("Connect OpenCode"), QStringLiteral("OpenCode needs an API key to work."),
                                 QStringLiteral("Add API Key"), std::nullopt, false}));

    AgentInfo claude = agent(QStringLiteral("claude"), QStringLiteral("Claude Code"));
    claude.plan = plan(QStringLiteral("claude"), QStringLiteral("Max subscription"));
    EXPECT_EQ(
        ConnectAgentWords::make(claude),
        (ConnectAgentWords{QStringLiteral("Connect Claude Code"),
                           QStringLiteral("Claude Code needs you to sign in to work. Use your Max subscription, or an API key."),
                           QStringLiteral("Sign In with Your Claude Plan"), QStringLiteral("Use an API Key Instead"), true}));

    AgentInfo codex = agent(QStringLiteral("codex"), QStringLiteral("Codex"));
    codex.plan = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT Plus"));
    EXPECT_EQ(ConnectAgentWords::make(codex).primary, QStringLiteral("Sign In with ChatGPT"));
    codex.plan = plan(QStringLiteral("gemini"), QStringLiteral("Gemini Pro"), true);
    EXPECT_EQ(ConnectAgentWords::make(codex).primary, QStringLiteral("Sign In with Gemini Pro"));
}

TEST(AgentWords, ProviderTitleAndPlanLabel)
{
    AgentInfo a = agent(QStringLiteral("codex"));
    EXPECT_EQ(providerTitle(a), std::nullopt);
    a.provider = AgentProviderInfo{QStringLiteral("llm.example.com"), std::nullopt};
    EXPECT_EQ(providerTitle(a), QStringLiteral("Custom Provider · llm.example.com"));
    EXPECT_EQ(planProviderLabel(plan(QStringLiteral("chatgpt"), QStringLiteral("Plus"))), QStringLiteral("ChatGPT"));
    EXPECT_EQ(planProviderLabel(plan(QStringLiteral("claude"), QStringLiteral("Max"))), QStringLiteral("Claude"));
    EXPECT_EQ(planProviderLabel(plan(QStringLiteral("other"), QStringLiteral("Other Pro"))), QStringLiteral("Other Pro"));
}

TEST(AgentWords, UpdateLinesAndTheNoticesNote)
{
    const QString n = QStringLiteral("Codex");
    EXPECT_EQ(AgentUpdate::updating().message(n), std::nullopt);
    EXPECT_EQ(AgentUpdate::updated(QStringLiteral("2.0")).message(n), std::nullopt);
    EXPECT_EQ(AgentUpdate::busy().message(n), QStringLiteral("Wait for Codex to finish, then update."));
    EXPECT_EQ(AgentUpdate::alreadyUpdating().message(n), QStringLiteral("Codex is already being updated."));
    EXPECT_EQ(AgentUpdate::failed(QStringLiteral("npm failed")).message(n), QStringLiteral("npm failed"));

    const auto installed = std::optional<QString>(QStringLiteral("1.0"));
    EXPECT_EQ(AgentUpdate::note(std::nullopt, n, installed), std::nullopt);
    EXPECT_EQ(AgentUpdate::note(AgentUpdate::updated(QStringLiteral("1.0")), n, installed),
              QStringLiteral("Codex is already on 1.0, the newest version."));
    EXPECT_EQ(AgentUpdate::note(AgentUpdate::updated(QStringLiteral("1.1")), n, installed), std::nullopt);
    EXPECT_EQ(AgentUpdate::note(AgentUpdate::updated(std::nullopt), n, installed), std::nullopt);
    EXPECT_EQ(AgentUpdate::note(AgentUpdate::updated(QStringLiteral("1.0")), n, std::nullopt), std::nullopt);
    EXPECT_EQ(AgentUpdate::note(AgentUpdate::busy(), n, installed), QStringLiteral("Wait for Codex to finish, then update."));
}

SessionInfo chat(const QString &id, const QString &agentID, SessionStatus status, std::optional<StringMap> keys = std::nullopt)
{
    SessionInfo s;
    s.id = id;
    s.agent = agentID;
    s.status = status;
    s.keys = std::move(keys);
    return s;
}

TEST(AgentWords, PlanOffersTheAgentsIdleChatsThatNameNoneOfItsVariables)
{
    const QString openAI = QStringLiteral("OPENAI_API_KEY");
    const AgentPlan chatgpt = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT plan"), true, {openAI});
    const QList<SessionInfo> chats{
        chat(QStringLiteral("a"), QStringLiteral("codex"), SessionStatus::idle),
        chat(QStringLiteral("b"), QStringLiteral("codex"), SessionStatus::working),
        chat(QStringLiteral("c"), QStringLiteral("claude"), SessionStatus::idle),
        chat(QStringLiteral("d"), QStringLiteral("codex"), SessionStatus::idle, StringMap{{openAI, QStringLiteral("sha256:k")}}),
        chat(QStringLiteral("e"), QStringLiteral("codex"), SessionStatus::error,
             StringMap{{QStringLiteral("X"), QStringLiteral("y")}}),
        chat(QStringLiteral("f"), QStringLiteral("codex"), SessionStatus::needsApproval),
    };
    EXPECT_EQ(PlanChatsOffer::make(QStringLiteral("codex"), chatgpt, chats),
              (PlanChatsOffer{{QStringLiteral("a"), QStringLiteral("e")}, 2}));
    // Only busy candidates: no offer.
    EXPECT_EQ(PlanChatsOffer::make(QStringLiteral("codex"), chatgpt, {chats[1], chats[3]}), std::nullopt);
    // A plan that replaces nothing offers every chat of the agent.
    const AgentPlan bare = plan(QStringLiteral("claude"), QStringLiteral("Claude plan"), true);
    EXPECT_EQ(PlanChatsOffer::make(QStringLiteral("codex"), bare, chats)->ready,
              (QStringList{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("e")}));
}

TEST(AgentWords, PlanChatKeysPutThePlanInPlaceOfItsVariables)
{
    const QString openAI = QStringLiteral("OPENAI_API_KEY");
    const QString other = QStringLiteral("GROQ_API_KEY");
    AgentInfo codex = agent(QStringLiteral("codex"));
    codex.keys = QStringList{openAI, QStringLiteral("CODEX_API_KEY")};
    codex.plan = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT"), true, {openAI, QStringLiteral("CODEX_API_KEY")});

    // Keys the agent does not read are dropped; the replaced ones give way to the plan.
    const StringMap keys{{openAI, QStringLiteral("sha256:k")}, {other, QStringLiteral("sha256:g")}};
    EXPECT_EQ(planChatKeys(keys, *codex.plan, codex), (StringMap{{openAI, QStringLiteral("plan:chatgpt")}}));

    // An agent that lists no variables keeps the chat's others.
    AgentInfo open = codex;
    open.keys.reset();
    EXPECT_EQ(planChatKeys(keys, *codex.plan, open),
              (StringMap{{openAI, QStringLiteral("plan:chatgpt")}, {other, QStringLiteral("sha256:g")}}));

    // A plan replacing nothing writes under Anthropic's variable; no keys start empty.
    const AgentPlan bare = plan(QStringLiteral("claude"), QStringLiteral("Claude"), true);
    EXPECT_EQ(planChatKeys(std::nullopt, bare, open),
              (StringMap{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")}}));
}

} // namespace
