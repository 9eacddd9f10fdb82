// The model menu and control: the rows for the chat's agent and the others, loading the others
// one at a time, what choosing a row does, switches, more providers, and the control's title.

#include "ControlsFakes.h"
#include "JsCollection.h"

#include "chat/controls/ModelControlModel.h"
#include "chat/controls/ModelMenu.h"
#include "agents/ApiKeyLibrary.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace controls_test;
using Kind = ModelMenu::Row::Kind;

namespace {

const char *const codexModels =
    R"({"id":"model","name":"Model","category":"model","type":"select","current_value":"gpt-5",
        "options":[{"value":"gpt-5","name":"GPT-5","description":"GPT-5 · Smart"},{"value":"o3","name":"o3"}]})";
const char *const openModels =
    R"json({"id":"model","name":"Model","category":"model","type":"select","current_value":"openai/gpt-5",
        "options":[{"value":"openai/gpt-5","name":"GPT-5 (OpenAI)"},{"value":"anthropic/claude-x","name":"Claude X"}]})json";
const char *const fastSwitch =
    R"({"id":"fast","name":"Fast","category":"model_config","type":"toggle","current_value":false,
        "options":[{"value":"on","name":"On"},{"value":"off","name":"Off"}]})";

// A row as "kind:title" with marks for selected (*), disabled (!) and dimmed (~).
QStringList shape(const QList<ModelMenu::Row> &rows)
{
    static const char *const kinds[] = {"agent", "group",   "choice", "hint", "loading", "unavailable",
                                        "none",  "divider", "toggle", "more", "provider"};
    QStringList out;
    for (const auto &row : rows) {
        QString line = QString::fromLatin1(kinds[int(row.kind)]);
        if (!row.title.isEmpty())
            line += u':' + row.title;
        if (row.selected)
            line += u'*';
        if (!row.enabled)
            line += u'!';
        if (row.dimmed)
            line += u'~';
        out.append(line);
    }
    return out;
}

struct Menu {
    FakeLink link;
    FakeServer server;
    std::unique_ptr<SessionModel> model;
    explicit Menu(const QString &agentID = QStringLiteral("codex"), QList<ConfigOption> config = {option(codexModels)})
    {
        auto info = chatInfo(agentID);
        info.config = std::move(config);
        model = std::make_unique<SessionModel>(info, &link, false);
        AgentInfo own = agent(agentID);
        if (agentID == QLatin1String("codex"))
            own.name = QStringLiteral("Codex");
        server.agentList = {own};
    }
};

TEST(ModelMenuTests, TheChatsAgentListsItsModelsAndSwitches)
{
    Menu m(QStringLiteral("codex"), {option(codexModels), option(fastSwitch)});
    ModelMenu menu(m.model.get(), &m.server);
    EXPECT_EQ(shape(menu.rows()), QStringList({"agent:Codex", "choice:GPT-5*", "choice:o3", "divider", "toggle:Fast mode"}));
    EXPECT_EQ(menu.rows().at(1).detail, QStringLiteral("Smart"));
    EXPECT_EQ(menu.rows().at(4).detail, QStringLiteral("Quicker, uses more"));

    QSignalSpy done(&menu, &ModelMenu::done);
    menu.choose(1); // the current model
    drain();
    EXPECT_TRUE(m.link.requests.isEmpty());
    EXPECT_EQ(done.count(), 1);
    menu.choose(2);
    drain();
    ASSERT_EQ(m.link.methods(), QStringList{"session.set_config"});
    EXPECT_EQ(m.link.requests.at(0).params.value("option_id").toString(), QStringLiteral("model"));
    EXPECT_EQ(m.link.requests.at(0).params.value("value").toString(), QStringLiteral("o3"));
    EXPECT_EQ(done.count(), 2);

    menu.toggle(4, true);
    menu.toggle(4, false);
    drain();
    ASSERT_EQ(m.link.requests.size(), 3);
    EXPECT_EQ(m.link.requests.at(1).params.value("value").toString(), QStringLiteral("on"));
    EXPECT_EQ(m.link.requests.at(2).params.value("value").toString(), QStringLiteral("off"));
    EXPECT_EQ(done.count(), 2); // switches leave the menu open
}

TEST(ModelMenuTests, AnAgentWithoutModelsSaysSo)
{
    Menu claude(QStringLiteral("claude"), {});
    EXPECT_EQ(shape(ModelMenu(claude.model.get(), &claude.server).rows()),
              QStringList({"agent:Claude", "none:This agent doesn't offer a choice of model."}));
    // For opencode the more-providers row comes first, and a single group has its heading.
    Menu open(QStringLiteral("opencode"), {});
    EXPECT_EQ(shape(ModelMenu(open.model.get(), &open.server).rows()),
              QStringList({"agent:opencode", "more:More providers…", "none:This agent doesn't offer a choice of model."}));
}

TEST(ModelMenuTests, OpencodeGroupsByProviderAndOffersTheOtherProviders)
{
    Menu m(QStringLiteral("opencode"), {option(openModels)});
    m.server.keyed = {QStringLiteral("GROQ_API_KEY")};
    ModelMenu menu(m.model.get(), &m.server);
    EXPECT_EQ(shape(menu.rows()),
              QStringList({"agent:opencode", "group:OpenAI", "choice:GPT-5*", "group:Anthropic", "choice:Claude X",
                           "more:More providers…"}));
    QSignalSpy add(&menu, &ModelMenu::addKey);
    QSignalSpy pick(&menu, &ModelMenu::chooseKey);
    menu.choose(5);
    const auto rows = shape(menu.rows());
    EXPECT_EQ(rows.mid(6),
              QStringList({"provider:Groq: Choose a key", "provider:OpenRouter: Add a key~", "provider:Gemini: Add a key~",
                           "provider:DeepSeek: Add a key~", "provider:xAI: Add a key~", "provider:Mistral: Add a key~"}));
    menu.choose(6);
    menu.choose(7);
    ASSERT_EQ(pick.count(), 1);
    EXPECT_EQ(pick.at(0).at(0).toString(), QStringLiteral("GROQ_API_KEY"));
    ASSERT_EQ(add.count(), 1);
    EXPECT_EQ(add.at(0).at(0).toString(), QStringLiteral("OPENROUTER_API_KEY"));
}

TEST(ModelMenuTests, OtherAgentsLoadOneAtATimeAndSwitchOrAskForACredential)
{
    Menu m;
    AgentInfo claude = agent("claude");
    AgentInfo gemini = agent("gemini", true, false);
    gemini.keys = QStringList{QStringLiteral("GEMINI_API_KEY")};
    AgentInfo custom = agent("aider", true, false);
    custom.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
    custom.provider = AgentProviderInfo{QStringLiteral("llm.example.net")};
    AgentInfo absent = agent("qwen", false);
    m.server.agentList += QList<AgentInfo>{claude, gemini, custom, absent};
    m.server.options.insert("claude", {option(R"({"id":"model","name":"Model","category":"model","type":"s",
        "options":[{"value":"opus","name":"Opus"}]})")});
    m.server.options.insert("gemini", {option(R"({"id":"model","name":"Model","category":"model","type":"s",
        "options":[{"value":"pro","name":"Pro"}]})")});
    m.server.gate.shut = true;

    ModelMenu menu(m.model.get(), &m.server);
    menu.start();
    drain();
    // The first loads; the others wait; the one without a key shows its hint.
    EXPECT_EQ(
        shape(menu.rows()).mid(3),
        QStringList({"divider", "agent:Claude", "loading:Loading models…", "divider", "agent:gemini", "hint:Needs a Gemini key~",
                     "divider", "agent:aider · Custom Provider", "unavailable:Models unavailable"}));
    m.server.gate.shut = false;
    while (m.server.optionRequests.size() < 3) {
        Q_EMIT m.server.gate.opened();
        drain();
    }
    drain();
    EXPECT_EQ(m.server.optionRequests, QStringList({"claude", "gemini", "aider"}));
    EXPECT_EQ(shape(menu.rows()).mid(3),
              QStringList({"divider", "agent:Claude", "choice:Opus", "divider", "agent:gemini", "choice:Pro~", "divider",
                           "agent:aider · Custom Provider", "unavailable:Models unavailable"}));
    EXPECT_EQ(menu.rows().at(8).detail, QStringLiteral("Needs a Gemini key"));

    QSignalSpy switched(&menu, &ModelMenu::switchAgent);
    menu.choose(8); // a model of an agent without a key: wait for its credential
    EXPECT_EQ(m.model->awaitingCredential(), QStringLiteral("gemini"));
    EXPECT_EQ(switched.count(), 0);
    menu.choose(5);
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(switched.at(0), (QVariantList{"claude", "model", "opus", "Opus"}));
    EXPECT_TRUE(m.link.requests.isEmpty());

    // While the chat works the other agents' models cannot be chosen; its own can.
    auto info = m.model->info();
    info.status = SessionStatus::working;
    m.model->setInfo(info);
    EXPECT_FALSE(menu.rows().at(5).enabled);
    EXPECT_TRUE(menu.rows().at(1).enabled);
    menu.choose(5);
    EXPECT_EQ(switched.count(), 1);

    // An agent gone from the server's list is no longer offered.
    info.status = SessionStatus::idle;
    m.model->setInfo(info);
    m.server.agentList.removeAt(1);
    EXPECT_FALSE(shape(menu.rows()).contains(QStringLiteral("agent:Claude")));
}

// Codex lists no models before a chat of its own starts: it is still offered, with its default
// model. The arrow keys move over the rows that can be chosen, and Return chooses.
TEST(ModelMenuTests, AnAgentListingNoModelsYetOffersItsDefaultAndTheKeysMoveThroughTheRows)
{
    Menu m(QStringLiteral("claude"), {option(R"({"id":"model","name":"Model","category":"model","type":"s",
        "current_value":"opus","options":[{"value":"opus","name":"Opus"},{"value":"haiku","name":"Haiku"}]})")});
    AgentInfo codex = agent("codex");
    codex.name = QStringLiteral("Codex");
    m.server.agentList += codex;
    m.server.options.insert("codex", {});
    ModelMenu menu(m.model.get(), &m.server);
    menu.start();
    drain();
    EXPECT_EQ(shape(menu.rows()),
              QStringList({"agent:Claude", "choice:Opus*", "choice:Haiku", "divider", "agent:Codex", "choice:Default model"}));

    EXPECT_EQ(menu.highlighted(), -1);
    const struct {
        int step;
        int highlighted;
    } moves[] = {{1, 1}, {1, 2}, {1, 5}, {1, 5}, {-1, 2}, {-1, 1}, {-1, 1}, {1, 2}, {1, 5}};
    for (const auto &move : moves) {
        menu.moveHighlight(move.step);
        EXPECT_EQ(menu.highlighted(), move.highlighted) << move.step;
    }
    QSignalSpy switched(&menu, &ModelMenu::switchAgent);
    menu.chooseHighlighted();
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(switched.at(0), (QVariantList{"codex", "", "", ""}));
}

TEST(ModelControlTests, TitleFollowsTheModelThePendingNameOrTheAgent)
{
    Menu m(QStringLiteral("opencode"), {option(openModels)});
    ModelControlModel control(m.model.get(), &m.server);
    EXPECT_EQ(control.title(), QStringLiteral("GPT-5"));
    EXPECT_EQ(control.letters(), QStringLiteral("OC"));

    Menu none(QStringLiteral("claude"), {});
    ModelControlModel plain(none.model.get(), &none.server);
    EXPECT_EQ(plain.title(), QStringLiteral("Claude"));
    none.model->setPendingModelName(QStringLiteral("Opus"));
    EXPECT_EQ(plain.title(), QStringLiteral("Opus"));

    // A current value that matches no choice reads the pending name, else the agent.
    Menu odd(QStringLiteral("codex"), {option(R"({"id":"model","name":"Model","category":"model","type":"s",
        "current_value":"gone","options":[{"value":"gpt-5","name":"GPT-5"}]})")});
    ModelControlModel oddControl(odd.model.get(), &odd.server);
    EXPECT_EQ(oddControl.title(), QStringLiteral("Codex"));
}

TEST(ModelControlTests, TheKeySheetsComeOneAfterTheOtherAndTheChatUsesTheKey)
{
    MemorySecretStore store;
    ScopedSecretStore scoped(store);
    ApiKeyLibrary library;
    const ApiKey held = library.add(QStringLiteral("gsk_held"), QStringLiteral("Mine"), QStringLiteral("GROQ_API_KEY"), true);
    Menu m(QStringLiteral("opencode"), {option(openModels)});
    m.server.keyed = {QStringLiteral("GROQ_API_KEY")};
    m.server.library = &library;
    m.server.name = std::nullopt; // the server's record is gone
    // The daemon holds every key it is asked about, so using one goes straight to the chat.
    m.link.replies.insert(
        QStringLiteral("credentials.list"),
        QStringLiteral(
            R"({"names":["GROQ_API_KEY","XAI_API_KEY"],"keys":[{"name":"GROQ_API_KEY","fingerprint":"%1","default":true},
                                                     {"name":"XAI_API_KEY","fingerprint":"%2","default":true}]})")
            .arg(held.fingerprint, apiKeyFingerprint(QStringLiteral("xai-new")))
            .toUtf8());
    ModelControlModel control(m.model.get(), &m.server);
    QSignalSpy closed(&control, &ModelControlModel::closePopover);
    // The control opens its menu from QML; QML's garbage collector leaves the open menu alone.
    QJSEngine js;
    EXPECT_FALSE(js_collection::collects(js, &control, QStringLiteral("function (c) { return c.openMenu() }")));
    EXPECT_NE(control.menu(), nullptr);
    ModelMenu *menu = control.openMenu();
    menu->choose(5);
    menu->choose(6); // Groq: choose a key
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(control.choosingKey(), QStringLiteral("GROQ_API_KEY"));
    ASSERT_NE(control.chooser(), nullptr);
    EXPECT_EQ(control.chooser()->footer(), QStringLiteral("The key you choose goes to this server, for this chat."));

    // Asking for a new key closes the chooser; the add-key sheet waits until it has gone.
    control.chooser()->addNew();
    EXPECT_EQ(control.choosingKey(), QString());
    EXPECT_EQ(control.addingKey(), QString());
    EXPECT_EQ(control.adder(), nullptr);
    control.chooserDismissed();
    EXPECT_EQ(control.addingKey(), QStringLiteral("GROQ_API_KEY"));
    ASSERT_NE(control.adder(), nullptr);
    EXPECT_EQ(control.adder()->label(), QStringLiteral("Groq key"));
    control.adderDismissed();
    EXPECT_EQ(control.adder(), nullptr);

    // Cancelling the chooser opens nothing; picking a key in it uses that key on the chat.
    menu = control.openMenu();
    menu->choose(5);
    menu->choose(6);
    control.chooser()->cancel();
    control.chooserDismissed();
    EXPECT_EQ(control.addingKey(), QString());
    menu = control.openMenu();
    menu->choose(5);
    menu->choose(6);
    m.link.requests.clear();
    control.chooser()->use(0);
    EXPECT_EQ(control.choosingKey(), QString());
    drain();
    ASSERT_EQ(m.link.methods(), QStringList({"credentials.list", "session.configure"}));
    EXPECT_EQ(m.link.requests.at(1).params.value("keys").toObject().value("GROQ_API_KEY").toString(), held.fingerprint);
    control.chooserDismissed();
    EXPECT_EQ(control.addingKey(), QString());

    // "Add a key" for a provider without keys opens the add-key sheet preset to it; the new key
    // goes to the library and to the chat, and the sheet closes itself.
    menu = control.openMenu();
    menu->choose(5);
    const auto rows = menu->rows();
    const auto xai = std::find_if(rows.begin(), rows.end(), [](const ModelMenu::Row &row) {
        return row.kind == ModelMenu::Row::Kind::provider && row.envName == QLatin1String("XAI_API_KEY");
    });
    ASSERT_NE(xai, rows.end());
    menu->choose(int(xai - rows.begin()));
    EXPECT_EQ(control.addingKey(), QStringLiteral("XAI_API_KEY"));
    m.link.requests.clear();
    control.adder()->setValue(QStringLiteral("xai-new"));
    ASSERT_TRUE(control.adder()->add());
    EXPECT_EQ(control.addingKey(), QString());
    drain();
    EXPECT_EQ(library.keysForEnv(QStringLiteral("XAI_API_KEY")).size(), 1);
    ASSERT_EQ(m.link.methods(), QStringList({"credentials.list", "session.configure"}));
    EXPECT_EQ(m.link.requests.at(1).params.value("keys").toObject().value("XAI_API_KEY").toString(),
              apiKeyFingerprint(QStringLiteral("xai-new")));
}

} // namespace
