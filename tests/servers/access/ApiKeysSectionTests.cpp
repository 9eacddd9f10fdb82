// The API keys section of a server's page: what each provider variable's row says, what the
// choice sheet offers, and what choosing sends to the daemon or stores in the server's record.
// The daemon is scripted (FakeDaemon); this device's keys sit in an in-memory vault.

#include "tests/app/model/AppModelFixture.h"

#include "servers/screens/access/ServerApiKeysModel.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace access_test {
namespace {

using app_model_test::AppModelTest;
using testing_support::wait;

// One entry of the scripted agents.available answer, installed and ready unless `extra` says
// otherwise: its values are inserted last, so they replace a base value of the same name. The id
// "codex" gives the name "Codex".
QJsonObject agent(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject o{{"id", id}, {"name", id.left(1).toUpper() + id.mid(1)}, {"installed", true}, {"ready", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The `id` is what follows "plan:" in a stored choice, so the id "chatgpt" belongs to the choice
// "plan:chatgpt". `replaces` names the variables the plan can stand in for.
QJsonObject plan(const QString &id, const QString &name, bool signedIn, const QStringList &replaces)
{
    return {{"id", id}, {"name", name}, {"signed_in", signedIn}, {"replaces", QJsonArray::fromStringList(replaces)}};
}

// The daemon's account of a key carries a fingerprint and no secret. A row can show this device's
// label only when the same fingerprint is in the index written by keysHere().
QJsonObject serverKey(const QString &name, const QString &fingerprint, bool isDefault)
{
    return {{"name", name}, {"fingerprint", fingerprint}, {"default", isDefault}};
}

// Tests fill the keys, credentials and agents first and then call begin(), which connects the
// server. Only the first test takes those steps by hand, because it needs a section made before
// the connection.
class ApiKeysSectionTest : public AppModelTest {
protected:
    Server server;
    // The two lists are independent: a variable may be named without a key record (CUSTOM_VAR
    // below) or have a record without being in the names (GROQ_API_KEY below). Empty lists stand
    // for a server with no keys.
    QJsonObject credentials{{"names", QJsonArray{}}, {"keys", QJsonArray{}}};
    QJsonArray agents;

    // This device's keys: {fingerprint, label, variable}; the first of each variable is its default.
    void keysHere(const QList<QStringList> &keys)
    {
        QJsonArray records;
        QJsonObject defaults;
        for (const auto &k : keys) {
            records.append(
                QJsonObject{{"fingerprint", k[0]}, {"label", k[1]}, {"envName", k[2]}, {"last4", "abcd"}, {"addedAt", 1}});
            // The first fingerprint wins: with FP-A and then FP-B for ANTHROPIC_API_KEY, the
            // default stays FP-A.
            if (!defaults.contains(k[2]))
                defaults.insert(k[2], k[0]);
        }
        // Writes the index alone. A key listed here has no secret until ApiKeyVault::store() is
        // called for its fingerprint, which is how a test gets a key that shows up but can't be
        // sent.
        ApiKeyVault::saveIndex(QJsonDocument(QJsonObject{{"keys", records}, {"defaults", defaults}}).toJson());
    }
    // The daemon answers every request on its keys with the list it then holds.
    void answerCredentials()
    {
        // `credentials` is read when a request arrives, so a test may change it between requests.
        // Setting or deleting a key doesn't alter it: the scripted daemon goes on listing what the
        // test put there.
        for (const char *method : {"credentials.list", "credentials.set", "credentials.delete"})
            answers.insert(QString::fromLatin1(method), [this](const QString &) { return app_model_test::text(credentials); });
    }
    void begin()
    {
        // The answers go in before the app starts and the server connects, so the section's
        // requests find them in place.
        answerCredentials();
        answers.insert(QStringLiteral("agents.available"), [this](const QString &) {
            return app_model_test::text(QJsonObject{{"agents", agents}});
        });
        start();
        server = add(QStringLiteral("Web"));
        connected(server);
    }
    // Flattens each row to one string, so a single list comparison checks the order, the wording
    // and which rows are extra keys.
    QStringList uses(const ServerApiKeysModel &section)
    {
        QStringList out;
        for (const auto &row : section.rows())
            out << row.label + ": " + row.use + (row.kind == ServerApiKeysModel::Row::Kind::extraKey ? " (extra)" : "");
        return out;
    }
    // Looks the server up anew on each call, so it can be polled while a choice is still being
    // stored.
    QMap<QString, QString> choices() { return app->store().server(server.id)->keyChoices(); }
};

TEST_F(ApiKeysSectionTest, ShownOnlyWhileConnected)
{
    // begin() would connect the server at once, and the section has to exist beforehand to be seen
    // hidden and then shown.
    answerCredentials();
    start();
    server = add(QStringLiteral("Web"));
    ServerApiKeysModel section(*app, server.id);
    EXPECT_FALSE(section.shown());
    connected(server);
    EXPECT_TRUE(section.shown());
    // Shown, it lists the daemon's keys by itself.
    ASSERT_TRUE(testing_support::eventually([&] { return section.loaded(); }));
}

TEST_F(ApiKeysSectionTest, NothingToShowSaysSo)
{
    begin();
    ServerApiKeysModel section(*app, server.id);
    wait(section.load());
    EXPECT_TRUE(section.rowVariables().isEmpty());
    EXPECT_EQ(section.emptyText(), QStringLiteral("No keys, and none to send yet: add one in API Keys."));
    // Compared as a whole list, so a plan line like the one in the next test would fail here.
    EXPECT_EQ(section.footerLines(),
              QStringList{QStringLiteral("Vantle sends only the keys you choose. Change or remove them here.")});
}

TEST_F(ApiKeysSectionTest, EachVariableSaysWhatNewChatsUse)
{
    // This device knows the label for the server's Anthropic key, and has a Gemini key the server
    // lacks.
    keysHere({{"FP-A", "Work", "ANTHROPIC_API_KEY"}, {"FP-G", "Gem", "GEMINI_API_KEY"}});
    // Each variable is a case of its own: Anthropic's default is known here, OpenAI has two keys
    // unknown here, CUSTOM_VAR is only a name, and Groq has a key that isn't the default.
    credentials = QJsonObject{{"names", QJsonArray{"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CUSTOM_VAR"}},
                              {"keys",
                               QJsonArray{serverKey("ANTHROPIC_API_KEY", "FP-A", true), serverKey("OPENAI_API_KEY", "FP-X", true),
                                          serverKey("OPENAI_API_KEY", "FP-Y", false), serverKey("GROQ_API_KEY", "FP-Q", false)}}};
    // Codex brings a signed-in plan covering OPENAI_API_KEY. XAI_API_KEY belongs to an agent with
    // its own provider host and gets no row, though useText() still answers for it.
    agents = QJsonArray{
        agent("codex",
              {{"keys", QJsonArray{"OPENAI_API_KEY"}}, {"plan", plan("chatgpt", "ChatGPT plan", true, {"OPENAI_API_KEY"})}}),
        agent("opencode", {{"keys", QJsonArray{"XAI_API_KEY"}}, {"provider", QJsonObject{{"host", "llm.example.com"}}}})};
    begin();
    auto record = *app->store().server(server.id);
    // The choice outranks the daemon's default key FP-X, so OpenAI's main row reads "ChatGPT
    // plan".
    record.storedKeyChoices = QMap<QString, QString>{{"OPENAI_API_KEY", "plan:chatgpt"}};
    app->store().replace(record);
    ServerApiKeysModel section(*app, server.id);
    wait(section.load());

    // The daemon's names come first in their own order, then Groq, found only among its key
    // records, then Gemini, found only on this device.
    EXPECT_EQ(section.rowVariables(),
              (QStringList{"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CUSTOM_VAR", "GROQ_API_KEY", "GEMINI_API_KEY"}));
    // Seven rows for five variables: FP-Y and FP-Q, which aren't defaults, get an extra row each.
    // The indexes below count those rows too, so Gemini is row 6.
    EXPECT_EQ(
        uses(section),
        (QStringList{"Anthropic: Work", "OpenAI: ChatGPT plan", "OpenAI: A key not on this device (extra)", "CUSTOM_VAR: Set",
                     "Groq: No default key", "Groq: A key not on this device (extra)", "Gemini: No key"}));
    const auto rows = section.rows();
    EXPECT_EQ(rows[1].removal, QStringLiteral("Remove All from This Server")) << "two keys under OpenAI";
    EXPECT_EQ(rows[0].removal, QStringLiteral("Remove from This Server"));
    EXPECT_EQ(rows[6].removal, std::nullopt) << "the daemon holds nothing for Gemini";
    EXPECT_TRUE(rows[6].canChange) << "this device has a Gemini key to send";
    // A note appears when removal takes more than the default key: OpenAI has two keys, and Groq's
    // only key isn't a default.
    EXPECT_EQ(section.removalNote(QStringLiteral("OPENAI_API_KEY")),
              QStringLiteral("Removes all 2 OpenAI keys from this server"));
    EXPECT_EQ(section.removalNote(QStringLiteral("GROQ_API_KEY")), QStringLiteral("Removes the Groq key from this server"));
    EXPECT_EQ(section.removalNote(QStringLiteral("ANTHROPIC_API_KEY")), std::nullopt) << "only its default key";
    // value(1) gives an empty string if the line is absent, so the comparison fails without
    // reading past the end of the list.
    EXPECT_EQ(section.footerLines().value(1), QStringLiteral("New Codex chats here use your ChatGPT plan."));

    // Stored plan choices win over key facts; an unknown plan id reads as "Your plan".
    for (const auto &[choice, shown] : {std::pair{"plan:claude", "Claude plan"}, {"plan:other", "Your plan"}}) {
        // Replaces the whole map, so the OpenAI choice is gone too. useText() follows the new
        // record with no further load(), and the plan wins although FP-A is the default key.
        record.storedKeyChoices = QMap<QString, QString>{{"ANTHROPIC_API_KEY", choice}};
        app->store().replace(record);
        EXPECT_EQ(section.useText(QStringLiteral("ANTHROPIC_API_KEY")), QString::fromLatin1(shown));
    }
    // A custom provider's variable names the endpoint and offers no change.
    EXPECT_EQ(section.useText(QStringLiteral("XAI_API_KEY")), QStringLiteral("Custom Provider · llm.example.com"));
    EXPECT_FALSE(section.canChange(QStringLiteral("XAI_API_KEY")));
}

TEST_F(ApiKeysSectionTest, ChoosingSendsOrStoresTheChoice)
{
    // Both keys are in the index, but only FP-A gets a secret. That makes "Work" sendable and
    // "Home" the key that fails later.
    keysHere({{"FP-A", "Work", "ANTHROPIC_API_KEY"}, {"FP-B", "Home", "ANTHROPIC_API_KEY"}});
    ApiKeyVault::store(QStringLiteral("sk-work-secret"), QStringLiteral("FP-A"));
    // The server's default is FP-B, hence "On this server" beside "Home" in the sheet.
    credentials = QJsonObject{{"names", QJsonArray{"ANTHROPIC_API_KEY"}},
                              {"keys", QJsonArray{serverKey("ANTHROPIC_API_KEY", "FP-B", true)}}};
    // The plan isn't signed in, so choosing it must lead to a sign-in request before anything is
    // stored.
    agents = QJsonArray{agent(
        "claude", {{"keys", QJsonArray{"ANTHROPIC_API_KEY"}}, {"plan", plan("claude", "Claude", false, {"ANTHROPIC_API_KEY"})}})};
    begin();
    ServerApiKeysModel section(*app, server.id);
    wait(section.load());

    // Opens the sheet for one variable. choose() takes an index into the choices then offered: 0
    // is Work, 1 is Home, 2 the plan and 3 "No Key".
    section.change(QStringLiteral("ANTHROPIC_API_KEY"));
    EXPECT_EQ(section.sheetTitle(), QStringLiteral("Default Anthropic key on Web"));
    QStringList offered;
    for (const auto &choice : section.choices())
        offered << choice.title + (choice.subtitle ? " / " + *choice.subtitle : QString());
    EXPECT_EQ(offered, (QStringList{"Work", "Home / On this server", "Use your Claude plan…", "No Key"}));

    // A key: its secret goes to the daemon as the default, and the Claude plan's variable stores
    // "server" so that new chats keep to the key.
    section.choose(0);
    // The sheet closes as soon as a choice is made, while the request is still under way; that is
    // why its effects are awaited.
    EXPECT_FALSE(section.changing());
    ASSERT_TRUE(testing_support::eventually([&] { return !sent(QStringLiteral("credentials.set")).isEmpty(); }));
    // An exact text comparison works because QJsonObject keeps its keys sorted: "default" comes
    // before "values".
    EXPECT_EQ(sent(QStringLiteral("credentials.set")),
              QStringList{R"({"default":true,"values":{"ANTHROPIC_API_KEY":"sk-work-secret"}})"});
    ASSERT_TRUE(testing_support::eventually([&] { return choices().value("ANTHROPIC_API_KEY") == "server"; }));

    // A key whose secret is gone from the vault is not sent, and the section says so.
    section.change(QStringLiteral("ANTHROPIC_API_KEY"));
    section.choose(1);
    ASSERT_TRUE(testing_support::eventually([&] { return section.problem().has_value(); }));
    EXPECT_EQ(section.problem(), QStringLiteral("This device no longer has that API key."));
    // Still the one request from choosing "Work": the missing secret stopped the second before it
    // reached the daemon.
    EXPECT_EQ(sent(QStringLiteral("credentials.set")).size(), 1);

    // The plan not signed in: the sign-in is asked for once the sheet has gone.
    QSignalSpy signIn(&section, &ServerApiKeysModel::planSignInRequested);
    section.change(QStringLiteral("ANTHROPIC_API_KEY"));
    section.choose(2);
    EXPECT_EQ(signIn.size(), 0);
    section.sheetDismissed();
    ASSERT_EQ(signIn.size(), 1);
    EXPECT_EQ(signIn.first().at(2).toString(), QStringLiteral("claude"));
    section.sheetDismissed();
    EXPECT_EQ(signIn.size(), 1) << "run once";
    // Plays the end of a successful sign-in. This call stores the plan choice over the earlier
    // "server", and does so before returning.
    section.signedInWithPlan(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("claude"));
    EXPECT_EQ(choices().value("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude"));

    // "No Key" removes every key of the variable with their fingerprints, and a "server" choice.
    auto record = *app->store().server(server.id);
    // The sign-in left "plan:claude" behind, so the "server" choice has to be put back for this
    // case.
    record.storedKeyChoices = QMap<QString, QString>{{"ANTHROPIC_API_KEY", "server"}};
    app->store().replace(record);
    section.change(QStringLiteral("ANTHROPIC_API_KEY"));
    // "No Key" is the last choice, so its index comes from the size: four choices give 3.
    section.choose(int(section.choices().size()) - 1);
    ASSERT_TRUE(testing_support::eventually([&] { return !sent(QStringLiteral("credentials.delete")).isEmpty(); }));
    // FP-B and not FP-A, because the scripted list never changed after FP-A was sent.
    EXPECT_EQ(sent(QStringLiteral("credentials.delete")),
              QStringList{R"({"fingerprints":["FP-B"],"names":["ANTHROPIC_API_KEY"]})"});
    // Once its only choice goes, the stored map itself is absent, not merely empty.
    ASSERT_TRUE(testing_support::eventually([&] { return !app->store().server(server.id)->storedKeyChoices; }));
}

} // namespace
} // namespace access_test
