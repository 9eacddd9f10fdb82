// The agent switch: which credential ways are open to the new agent, the confirmation dialog's
// texts and buttons, what "session.set_agent" carries, and a switch kept on the chat until its
// agent is connected (also when no view had the chat open), never dropped silently.

#include "ActionsFixture.h"

#include "chat/screens/AgentSwitch.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/SessionModel.h"

namespace {

using namespace actions_test;
using Kind = AgentSwitchKeys::Choice::Kind;

AgentPlan plan(const QString &id, const QString &name, bool signedIn, QStringList replaces)
{
    AgentPlan p;
    p.id = id;
    p.name = name;
    p.signedIn = signedIn;
    p.replaces = replaces;
    return p;
}

std::optional<ApiKey> noKey(const QString &)
{
    return std::nullopt;
}

TEST(AgentSwitchKeysTest, TheWaysOpenToTheNewAgent)
{
    AgentInfo codex = agent(QStringLiteral("codex"), QStringLiteral("Codex"), {QStringLiteral("OPENAI_API_KEY")});
    codex.ready = false;
    codex.plan = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT Plus"), true, {QStringLiteral("OPENAI_API_KEY")});
    const StringMap serverChoice{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("server")}};

    // The server's record chose its own key: that one way, with no keys of the chat's, even with a
    // plan signed in.
    auto choice = AgentSwitchKeys::choice(codex, std::nullopt, serverChoice, std::nullopt, noKey);
    EXPECT_EQ(choice,
              AgentSwitchKeys::Choice::one(
                  AgentSwitchKeys::Way{{}, QStringLiteral("this server's OpenAI key"), QStringLiteral("Use OpenAI Key"), false}));

    // A signed-in plan and a daemon that says the agent runs on a key: both, the plan first.
    codex.credential = QStringLiteral("api_key");
    choice = AgentSwitchKeys::choice(codex, std::nullopt, {}, std::nullopt, noKey);
    ASSERT_EQ(choice.kind, Kind::both);
    EXPECT_EQ(choice.first.keys, (StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("plan:chatgpt")}}));
    EXPECT_EQ(choice.first.button, QStringLiteral("Use ChatGPT Plan"));
    EXPECT_EQ(choice.second.phrase, QStringLiteral("this server's OpenAI key"));
    EXPECT_EQ(choice.second.button, QStringLiteral("Use OpenAI Key"));

    // Without the daemon's word but ready: the plan alone.
    codex.credential.reset();
    codex.ready = true;
    choice = AgentSwitchKeys::choice(codex, std::nullopt, {}, std::nullopt, noKey);
    ASSERT_EQ(choice.kind, Kind::one);
    EXPECT_TRUE(choice.first.isPlan);
    EXPECT_EQ(choice.first.phrase, QStringLiteral("your ChatGPT plan"));

    // Signed out, not ready, no server key: nothing usable.
    codex.ready = false;
    codex.plan->signedIn = false;
    EXPECT_EQ(AgentSwitchKeys::choice(codex, std::nullopt, {}, std::nullopt, noKey).kind, Kind::neither);

    // A key the server no longer holds is not usable; one of the user's keys it holds is named.
    const StringMap keyChoice{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:mine")}};
    EXPECT_EQ(AgentSwitchKeys::choice(codex, std::nullopt, keyChoice, QSet<QString>{}, noKey).kind, Kind::neither);
    const auto work = [](const QString &) {
        return std::optional<ApiKey>(ApiKey{{}, QStringLiteral("Work"), QStringLiteral("OPENAI_API_KEY"), {}, {}, {}});
    };
    choice = AgentSwitchKeys::choice(codex, std::nullopt, keyChoice, QSet<QString>{QStringLiteral("sha256:mine")}, work);
    EXPECT_EQ(choice,
              AgentSwitchKeys::Choice::one(AgentSwitchKeys::Way{keyChoice, QStringLiteral("your OpenAI key \u201CWork\u201D"),
                                                                QStringLiteral("Use OpenAI Key"), false}));

    // The chat's own keys that suit the agent; a fingerprint the server does not hold is dropped
    // once the server's keys are known, kept while they are not.
    choice = AgentSwitchKeys::choice(codex,
                                     StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:gone")},
                                               {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("server")}},
                                     {}, std::nullopt, noKey);
    EXPECT_EQ(
        choice,
        AgentSwitchKeys::Choice::one(AgentSwitchKeys::Way{{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:gone")}},
                                                          QStringLiteral("its OpenAI key"),
                                                          QStringLiteral("Use OpenAI Key"),
                                                          false}));
    EXPECT_EQ(AgentSwitchKeys::choice(codex, StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:gone")}}, {},
                                      QSet<QString>{}, noKey)
                  .kind,
              Kind::neither);
    // An agent that lists no key variables takes all of the chat's keys.
    AgentInfo local = agent(QStringLiteral("local"), QStringLiteral("Local"));
    const StringMap chatPlan{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")}};
    EXPECT_EQ(AgentSwitchKeys::choice(local, chatPlan, {}, std::nullopt, noKey),
              AgentSwitchKeys::Choice::one(
                  AgentSwitchKeys::Way{chatPlan, QStringLiteral("your Claude plan"), QStringLiteral("Use Claude plan"), true}));

    // An agent that needs nothing, and one on a custom provider (whatever keys the chat holds).
    choice = AgentSwitchKeys::choice(local, std::nullopt, {}, std::nullopt, noKey);
    EXPECT_EQ(choice, AgentSwitchKeys::Choice::one(AgentSwitchKeys::Way{{}, {}, QStringLiteral("Switch"), false}));
    codex.provider = AgentProviderInfo{QStringLiteral("llm.example.com"), QStringLiteral("Team LLM")};
    choice = AgentSwitchKeys::choice(codex, keyChoice, {}, std::nullopt, noKey);
    EXPECT_EQ(choice,
              AgentSwitchKeys::Choice::one(AgentSwitchKeys::Way{
                  {}, QStringLiteral("Custom Provider \u00B7 llm.example.com"), QStringLiteral("Switch"), false}));
}

class AgentSwitchTest : public ActionsTest {
protected:
    AgentSwitchTest()
    {
        deviceKeys << SeededKey{QStringLiteral("sha256:work"), QStringLiteral("Work"),           QStringLiteral("OPENAI_API_KEY"),
                                QStringLiteral("9f3a"),        QStringLiteral("sk-work-secret"), true};
    }
};

TEST_F(AgentSwitchTest, TheDialogSaysWhatWillHappenAndOffersTheWays)
{
    AgentInfo codex = agent(QStringLiteral("codex"), QStringLiteral("Codex"), {QStringLiteral("OPENAI_API_KEY")});
    AgentInfo gemini = agent(QStringLiteral("gemini"), QStringLiteral("Gemini"), {QStringLiteral("GEMINI_API_KEY")});
    AgentInfo bare = agent(QStringLiteral("x"), QStringLiteral("Xa"));
    const auto pending = [&](const AgentInfo &a) {
        return AgentSwitch{selection(QStringLiteral("c")), a, {}, std::nullopt, std::nullopt};
    };
    const auto titles = [](const AgentSwitchPrompt &p) {
        QStringList t;
        for (const auto &b : p.buttons)
            t << b.title;
        return t;
    };

    // Neither, without a plan: the key button and Cancel; the verb follows this device's keys.
    auto prompt = AgentSwitchPrompt::make(pending(codex), AgentSwitchKeys::Choice::neither(), app->keys());
    EXPECT_EQ(prompt.title, QStringLiteral("Codex needs an OpenAI key"));
    EXPECT_EQ(prompt.message, QStringLiteral("The switch finishes once it's connected."));
    EXPECT_EQ(titles(prompt), (QStringList{QStringLiteral("Use an OpenAI Key\u2026"), QStringLiteral("Cancel")}));
    prompt = AgentSwitchPrompt::make(pending(gemini), AgentSwitchKeys::Choice::neither(), app->keys());
    EXPECT_EQ(titles(prompt), (QStringList{QStringLiteral("Add a Gemini Key"), QStringLiteral("Cancel")}));
    EXPECT_EQ(AgentSwitchPrompt::keyButtonTitle(bare, app->keys()), QStringLiteral("Add an API Key"));

    // Neither, with a plan: sign in first.
    codex.plan = plan(QStringLiteral("chatgpt"), QStringLiteral("ChatGPT Plus"), false, {QStringLiteral("OPENAI_API_KEY")});
    prompt = AgentSwitchPrompt::make(pending(codex), AgentSwitchKeys::Choice::neither(), app->keys());
    EXPECT_EQ(prompt.title, QStringLiteral("Codex needs a ChatGPT plan or an OpenAI key"));
    EXPECT_EQ(titles(prompt).first(), QStringLiteral("Sign In with ChatGPT"));

    // One way, and both.
    const AgentSwitchKeys::Way key{{}, QStringLiteral("this server's OpenAI key"), QStringLiteral("Use OpenAI Key"), false};
    const AgentSwitchKeys::Way planWay{{}, QStringLiteral("your ChatGPT plan"), QStringLiteral("Use ChatGPT Plan"), true};
    prompt = AgentSwitchPrompt::make(pending(codex), AgentSwitchKeys::Choice::one(key), app->keys());
    EXPECT_EQ(prompt.title, QStringLiteral("Switch to Codex?"));
    EXPECT_EQ(prompt.message,
              QStringLiteral("It continues this conversation in the same chat with a summary of what happened so "
                             "far. It'll use this server's OpenAI key."));
    EXPECT_EQ(titles(prompt), (QStringList{QStringLiteral("Switch to Codex"), QStringLiteral("Cancel")}));
    prompt = AgentSwitchPrompt::make(pending(codex), AgentSwitchKeys::Choice::both(planWay, key), app->keys());
    EXPECT_TRUE(prompt.message.endsWith(QStringLiteral(" Which should it use?")));
    EXPECT_EQ(titles(prompt),
              (QStringList{QStringLiteral("Use ChatGPT Plan"), QStringLiteral("Use OpenAI Key"), QStringLiteral("Cancel")}));
    EXPECT_EQ(prompt.buttons.at(0).way, planWay);
}

TEST_F(AgentSwitchTest, TheSwitchSendsTheUsableKeysAndLeavesOutAnEmptyConfig)
{
    const QJsonArray agents{QJsonObject{{"id", "claude"}, {"name", "Claude Code"}, {"installed", true}, {"ready", true}},
                            QJsonObject{{"id", "codex"},
                                        {"name", "Codex"},
                                        {"installed", true},
                                        {"ready", true},
                                        {"keys", QJsonArray{"OPENAI_API_KEY"}},
                                        {"credential", "api_key"}}};
    ServerConnection &c = live(QJsonArray{chatJson(QStringLiteral("c1"))}, {}, agents);
    answers.insert(QStringLiteral("credentials.list"), [](const QString &) {
        return text(QJsonObject{
            {"names", QJsonArray{"OPENAI_API_KEY"}},
            {"keys", QJsonArray{QJsonObject{{"name", "OPENAI_API_KEY"}, {"fingerprint", "sha256:held"}, {"default", true}}}}});
    });
    answers.insert(QStringLiteral("session.set_agent"), [](const QString &) {
        QJsonObject chat = chatJson(QStringLiteral("c1"), QStringLiteral("codex"));
        return text(QJsonObject{{"session", chat}});
    });
    const AgentInfo codex = c.agents().at(1);

    // A way naming a key the server no longer holds is chosen afresh: the agent's own key.
    AgentSwitch change{selection(QStringLiteral("c1")),
                       codex,
                       {},
                       std::nullopt,
                       AgentSwitchKeys::Way{{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:gone")}}, {}, {}, false}};
    testing_support::wait(change.perform(*app));
    ASSERT_EQ(sent(QStringLiteral("session.set_agent")).size(), 1);
    EXPECT_EQ(sent(QStringLiteral("session.set_agent")).at(0),
              QStringLiteral(R"({"agent":"codex","keys":{},"session_id":"c1"})"));
    EXPECT_EQ(c.sessions().at(0).agent, QStringLiteral("codex"));

    // A way the server can use goes as it is, with the options.
    change.way->keys = {{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sha256:held")}};
    change.config = {{QStringLiteral("model"), QStringLiteral("gpt-5")}};
    testing_support::wait(change.perform(*app));
    EXPECT_EQ(sent(QStringLiteral("session.set_agent")).at(1),
              QStringLiteral(
                  R"({"agent":"codex","config":{"model":"gpt-5"},"keys":{"OPENAI_API_KEY":"sha256:held"},"session_id":"c1"})"));
}

TEST_F(AgentSwitchTest, ASwitchWithoutACredentialIsKeptOnTheChatEvenWhenNoViewOpenedIt)
{
    const QJsonArray agents{
        QJsonObject{{"id", "claude"}, {"name", "Claude Code"}, {"installed", true}, {"ready", true}},
        QJsonObject{
            {"id", "codex"}, {"name", "Codex"}, {"installed", true}, {"ready", false}, {"keys", QJsonArray{"OPENAI_API_KEY"}}}};
    ServerConnection &c = live(QJsonArray{chatJson(QStringLiteral("c1"))}, {}, agents);
    ASSERT_EQ(c.existingModel(QStringLiteral("c1")), nullptr);
    const AgentSwitch change{selection(QStringLiteral("c1")), c.agents().at(1), {}, std::nullopt, std::nullopt};

    bool parked = false;
    try {
        testing_support::wait(change.perform(*app));
    } catch (const AgentNeedsConnecting &) {
        parked = true;
    }
    EXPECT_TRUE(parked);
    EXPECT_TRUE(sent(QStringLiteral("session.set_agent")).isEmpty());
    SessionModel *model = c.existingModel(QStringLiteral("c1"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->awaitingCredential(), QStringLiteral("codex"));
    ASSERT_TRUE(model->credentialWait().afterConnecting);

    // The agent connected: the kept switch runs once, choosing its credential afresh.
    answers.insert(QStringLiteral("session.set_agent"), [](const QString &) {
        return text(QJsonObject{{"session", chatJson(QStringLiteral("c1"), QStringLiteral("codex"))}});
    });
    QJsonArray ready = agents;
    QJsonObject codex = ready.at(1).toObject();
    codex.insert("ready", true);
    ready[1] = codex;
    c.setAgents({AgentInfo::fromJson(ready.at(0)), AgentInfo::fromJson(codex)});
    model->credentialWait().resumeAfterCredential();
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.set_agent")).size(), 1);
    EXPECT_FALSE(model->credentialWait().afterConnecting);

    // A chat the server does not list cannot keep it: the person is told.
    const AgentSwitch gone{selection(QStringLiteral("nope")), c.agents().at(1), {}, std::nullopt, std::nullopt};
    c.setAgents({AgentInfo::fromJson(agents.at(0)), AgentInfo::fromJson(agents.at(1))});
    EXPECT_THROW(testing_support::wait(gone.perform(*app)), AgentSwitchNotKept);
}

} // namespace
