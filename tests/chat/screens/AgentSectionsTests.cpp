// The agent screens of a server over the scripted daemon: the Agents section's rows, cards, plan
// rows, sign-out and API keys row; the Advanced section and its sheet; the connect card's key
// control, its key use and its failures.

#include "ActionsFixture.h"

#include "agents/ApiKeyLibrary.h"
#include "chat/screens/ConnectAgentCard.h"
#include "chat/screens/ServerAdvancedModel.h"
#include "chat/screens/ServerAgentsModel.h"

#include <QJsonArray>

using namespace actions_test;

namespace {

QJsonObject agentEntry(const QString &id, const QString &name, QJsonObject more = {})
{
    QJsonObject o{{"id", id}, {"name", name}, {"installed", true}, {"ready", true}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

class AgentSectionsTest : public ActionsTest {
protected:
    AgentSectionsTest()
    {
        deviceKeys = {{QStringLiteral("fp-ant"), QStringLiteral("Home"), QStringLiteral("ANTHROPIC_API_KEY"),
                       QStringLiteral("a1b2"), QStringLiteral("sk-ant-secret"), true},
                      {QStringLiteral("fp-oai"), QStringLiteral("Work"), QStringLiteral("OPENAI_API_KEY"), QStringLiteral("c3d4"),
                       QStringLiteral("sk-openai-secret"), true}};
    }
    QJsonArray agents() const
    {
        const QJsonObject plan{{"id", "claude"},
                               {"name", "Claude Pro"},
                               {"signed_in", false},
                               {"replaces", QJsonArray{"ANTHROPIC_API_KEY"}},
                               {"sign_in", "terminal"}};
        return QJsonArray{
            agentEntry("claude", "Claude",
                       {{"keys", QJsonArray{"ANTHROPIC_API_KEY"}}, {"credential", "missing"}, {"plan", plan}}),
            agentEntry("codex", "Codex",
                       {{"keys", QJsonArray{"OPENAI_API_KEY"}},
                        {"version", "0.9"},
                        {"credential", "api_key"},
                        {"plan",
                         QJsonObject{{"id", "chatgpt"},
                                     {"name", "ChatGPT Plus"},
                                     {"signed_in", true},
                                     {"replaces", QJsonArray{"OPENAI_API_KEY"}}}}}),
            agentEntry("opencode", "OpenCode",
                       {{"keys", QJsonArray{"ANTHROPIC_API_KEY"}},
                        {"credential", "missing"},
                        {"provider", QJsonObject{{"host", "gw.example"}}},
                        {"ready", false}}),
            agentEntry("gone", "Gone", {{"installed", false}}),
        };
    }
    QVariantMap row(const ServerAgentsModel &model, const QString &id) const
    {
        for (const QVariant &r : model.rows())
            if (r.toMap().value(QStringLiteral("id")).toString() == id)
                return r.toMap();
        return {};
    }
};

TEST_F(AgentSectionsTest, TheAgentsSectionShowsStatusesCardsAndPlanRows)
{
    AgentInfo waiting = agent(QStringLiteral("a"), QStringLiteral("A"));
    waiting.ready = false;
    EXPECT_EQ(ServerAgentsModel::statusText(waiting), QStringLiteral("Not ready"));
    waiting.reason = QStringLiteral("Needs Node 20.");
    EXPECT_EQ(ServerAgentsModel::statusText(waiting), QStringLiteral("Needs Node 20."));
    struct Count {
        int n;
        const char *text;
    };
    for (const Count &c : {Count{0, "None yet"}, Count{1, "1 key"}, Count{2, "2 keys"}, Count{12, "12 keys"}})
        EXPECT_EQ(ServerAgentsModel::countText(c.n), QString::fromUtf8(c.text));

    answers.insert(QStringLiteral("credentials.list"), [](const QString &) {
        return text(QJsonObject{{"names", QJsonArray{"A", "B"}}, {"keys", QJsonArray{}}});
    });
    ServerAgentsModel model(*app, server.id);
    EXPECT_FALSE(model.shown());
    live({}, {}, agents());
    settleTasks();
    ASSERT_TRUE(model.shown());
    ASSERT_EQ(model.rows().size(), 3); // the agent not installed is left out

    // Claude lacks its credential: the card, with its plan button and the key menu.
    const auto *card = qobject_cast<ConnectAgentCard *>(row(model, "claude").value("card").value<QObject *>());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("Connect Claude"));
    EXPECT_EQ(card->planTitle(), QStringLiteral("Sign In with Your Claude Plan"));
    EXPECT_EQ(card->keyTitle(), QStringLiteral("Use an API Key Instead"));
    ASSERT_EQ(card->candidates().size(), 1);
    EXPECT_EQ(card->candidates().at(0).toMap().value("text").toString(), QStringLiteral("Home (\u2022\u2022\u2022\u2022 a1b2)"));

    // Codex: ready with its version, signed in to its plan, with the sign-out question.
    const QVariantMap codex = row(model, "codex");
    EXPECT_EQ(codex.value("card").value<QObject *>(), nullptr);
    EXPECT_EQ(codex.value("status").toString(), QStringLiteral("Ready · 0.9"));
    EXPECT_TRUE(codex.value("planSignedIn").toBool());
    EXPECT_EQ(codex.value("planLabel").toString(), QStringLiteral("ChatGPT Plus · Signed in"));
    EXPECT_EQ(codex.value("signOutTitle").toString(), QStringLiteral("Sign Codex out of your ChatGPT Plus on Box?"));
    EXPECT_EQ(codex.value("signOutMessage").toString(),
              QStringLiteral("Codex chats here on your ChatGPT Plus will need it again, or an API key."));

    // Through the custom provider: its status row, never the card.
    const QVariantMap opencode = row(model, "opencode");
    EXPECT_EQ(opencode.value("card").value<QObject *>(), nullptr);
    EXPECT_FALSE(opencode.value("ready").toBool());

    // The API keys row counts the names when the daemon lists no key records.
    EXPECT_EQ(model.keysCount(), QStringLiteral("2 keys"));
}

TEST_F(AgentSectionsTest, SignOutAndAddingAKeyForTheServer)
{
    int logouts = 0;
    answers.insert(QStringLiteral("agents.logout"), [&logouts](const QString &) -> QString {
        if (++logouts == 1)
            throw CoreError::daemonError(-32603, QStringLiteral("the agent is busy"));
        return QStringLiteral("{}");
    });
    int counted = 0;
    answers.insert(QStringLiteral("credentials.list"), [&counted](const QString &) {
        ++counted;
        return text(QJsonObject{{"names", QJsonArray{}}, {"keys", QJsonArray{}}});
    });
    answers.insert(QStringLiteral("credentials.set"), [](const QString &) {
        return text(QJsonObject{{"names", QJsonArray{"GROQ_API_KEY"}}, {"keys", QJsonArray{}}});
    });
    ServerAgentsModel model(*app, server.id);
    live({}, {}, agents());
    settleTasks();
    EXPECT_EQ(model.keysCount(), QStringLiteral("None yet"));

    testing_support::wait(model.signOutAgent(QStringLiteral("codex")));
    EXPECT_FALSE(row(model, "codex").value("problem").toString().isEmpty());
    testing_support::wait(model.signOutAgent(QStringLiteral("codex")));
    EXPECT_TRUE(row(model, "codex").value("problem").toString().isEmpty());
    EXPECT_EQ(sent(QStringLiteral("agents.logout")).last(), QStringLiteral(R"({"agent":"codex"})"));

    // A new key goes to this server as its variable's default, then the keys are counted again.
    const int before = counted;
    model.addKey();
    ASSERT_NE(model.keyAdder(), nullptr);
    model.keyAdder()->setValue(QStringLiteral("gsk_new-groq-key"));
    ASSERT_TRUE(model.keyAdder()->add());
    settleTasks();
    EXPECT_EQ(model.keyAdder(), nullptr);
    ASSERT_EQ(sent(QStringLiteral("credentials.set")).size(), 1);
    EXPECT_TRUE(sent(QStringLiteral("credentials.set")).first().contains(QStringLiteral("\"GROQ_API_KEY\"")));
    EXPECT_TRUE(sent(QStringLiteral("credentials.set")).first().contains(QStringLiteral("\"default\":true")));
    EXPECT_GT(counted, before);
    EXPECT_TRUE(model.keysProblem().isEmpty());
}

TEST_F(AgentSectionsTest, TheConnectCardUsesAKeyAndSaysWhyNot)
{
    live({}, {}, agents());
    settleTasks();
    AgentInfo twoVariables = agent(QStringLiteral("opencode"), QStringLiteral("OpenCode"),
                                   {QStringLiteral("OPENAI_API_KEY"), QStringLiteral("ANTHROPIC_API_KEY")});
    ConnectAgentCard card(*app, server.id, twoVariables);
    EXPECT_EQ(card.keyTitle(), QStringLiteral("Choose an API Key"));
    ASSERT_EQ(card.candidateKeys().size(), 2);
    EXPECT_EQ(card.candidateKeys().at(0).label, QStringLiteral("Work")); // the first variable's keys first
    EXPECT_EQ(card.newKeyProvider().envName, QStringLiteral("OPENAI_API_KEY"));

    ConnectAgentCard bare(*app, server.id, agent(QStringLiteral("x"), QStringLiteral("X")));
    EXPECT_EQ(bare.keyTitle(), QStringLiteral("Add API Key"));
    EXPECT_EQ(bare.newKeyProvider().envName, QStringLiteral("ANTHROPIC_API_KEY"));
    bare.signInWithPlan(); // no plan and no presenter: nothing happens

    // A key whose secret this device lost: nothing is sent, and the card says so.
    answers.insert(QStringLiteral("credentials.set"), [](const QString &) {
        return text(QJsonObject{{"names", QJsonArray{}}, {"keys", QJsonArray{}}});
    });
    ApiKeyVault::remove(QStringLiteral("fp-oai"));
    testing_support::wait(card.useKey(*app->keys().key(QStringLiteral("fp-oai"))));
    EXPECT_EQ(card.problemText(), QStringLiteral("This device no longer has that API key."));
    EXPECT_TRUE(sent(QStringLiteral("credentials.set")).isEmpty());

    // A key the vault holds goes to the server, under its variable unchanged, and clears the problem.
    testing_support::wait(card.useKey(*app->keys().key(QStringLiteral("fp-ant"))));
    EXPECT_TRUE(card.problemText().isEmpty());
    ASSERT_EQ(sent(QStringLiteral("credentials.set")).size(), 1);
    EXPECT_TRUE(sent(QStringLiteral("credentials.set")).first().contains(QStringLiteral("\"ANTHROPIC_API_KEY\"")));
}

TEST_F(AgentSectionsTest, TheAdvancedSectionAndItsSheet)
{
    // The daemon's own words with a capital, else the connection wording.
    EXPECT_EQ(providerProblemText(std::make_exception_ptr(CoreError::daemonError(-32602, QStringLiteral("bad address: nope"))),
                                  QStringLiteral("Box")),
              QStringLiteral("Bad address: nope"));
    const QString lost = providerProblemText(std::make_exception_ptr(CoreError::notConnected()), QStringLiteral("Box"));
    EXPECT_FALSE(lost.isEmpty());
    EXPECT_NE(lost.at(0), lost.at(0).toLower()) << lost.toStdString();

    bool on = false;
    answers.insert(QStringLiteral("provider.get"), [&on](const QString &) {
        return on ? text(QJsonObject{{"provider",
                                      QJsonObject{{"base_url", "https://gw.example/api/proxy/v1"},
                                                  {"host", "gw.example"},
                                                  {"name", "Gateway"},
                                                  {"key_hint", "9f3a"},
                                                  {"agents", QJsonArray{}}}}})
                  : QStringLiteral("{}");
    });
    answers.insert(QStringLiteral("provider.clear"), [](const QString &) -> QString {
        throw CoreError::daemonError(-32603, QStringLiteral("cannot write the settings"));
    });
    ServerAdvancedModel model(*app, server.id);
    EXPECT_FALSE(model.shown());
    live({}, {}, agents());
    settleTasks();
    ASSERT_TRUE(model.shown());
    EXPECT_FALSE(model.on());

    // The sheet of a first turn-on needs a name, an address and a key, and cuts the name at 40.
    model.edit();
    CustomProviderForm *form = model.editor();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->confirmTitle(), QStringLiteral("Turn On"));
    EXPECT_EQ(form->keyPrompt(), QStringLiteral("Paste it here"));
    form->setName(QString(41, u'n'));
    EXPECT_EQ(form->name().size(), 40);
    form->setAddress(QStringLiteral("   "));
    form->setKey(QStringLiteral("k"));
    EXPECT_FALSE(form->valid());
    form->setAddress(QStringLiteral("http://plain.example"));
    EXPECT_TRUE(form->valid());
    form->setKey(QStringLiteral("  "));
    EXPECT_FALSE(form->valid());
    model.editorDismissed();

    // On: host and key hint; a change keeps the key when the field is empty; turning off fails.
    on = true;
    live({}, {}, agents());
    testing_support::wait(app->connection(server.id).getProvider());
    ASSERT_TRUE(model.on());
    EXPECT_EQ(model.host(), QStringLiteral("gw.example"));
    EXPECT_EQ(model.keyText(), QStringLiteral("\u2022\u2022\u2022\u2022 9f3a"));
    model.edit();
    ASSERT_NE(model.editor(), nullptr);
    EXPECT_EQ(model.editor()->name(), QStringLiteral("Gateway"));
    EXPECT_EQ(model.editor()->address(), QStringLiteral("https://gw.example/api/proxy/v1"));
    EXPECT_EQ(model.editor()->keyPrompt(), QStringLiteral("Unchanged (\u2022\u2022\u2022\u2022 9f3a)"));
    EXPECT_TRUE(model.editor()->valid());
    model.editorDismissed();
    testing_support::wait(model.turnOffNow());
    EXPECT_EQ(model.problemText(), QStringLiteral("Cannot write the settings"));
    EXPECT_TRUE(model.on());
    EXPECT_FALSE(model.turningOff());
}

} // namespace
