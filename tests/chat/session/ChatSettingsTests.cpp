// A chat's settings, draft preparation, API keys and credentials on a scripted connection: drafts
// change only their own state, live chats send one request, optimistic option changes roll back,
// key choices can be undone, a chat waiting for a credential goes on, and a draft whose creation
// reply cannot be read is not created twice.

#include "ChatTestSupport.h"

#include "chat/session/CredentialWait.h"
#include "chat/session/DraftSetup.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A listed chat as the daemon sends it.
QJsonObject infoJson(const QString &id, const QString &agent = QStringLiteral("claude"))
{
    return QJsonObject{{"id", id},
                       {"agent", agent},
                       {"cwd", "/srv"},
                       {"status", "idle"},
                       {"created_at", "2024-05-01T10:00:00Z"},
                       {"updated_at", "2024-05-01T10:00:00Z"},
                       {"last_seq", 0},
                       {"pending_approvals", 0},
                       {"queued_prompts", 0},
                       {"config", QJsonArray{}}};
}

ConfigOption::Choice choice(const QString &value, const QString &name = {})
{
    return ConfigOption::Choice{value, name.isEmpty() ? value : name, std::nullopt, std::nullopt};
}

ConfigOption settingsOption(const QString &id, const QString &value, const QStringList &choices,
                            std::optional<QString> category = std::nullopt)
{
    ConfigOption o;
    o.id = id;
    o.name = id;
    o.type = QStringLiteral("select");
    o.category = std::move(category);
    o.currentValue = JSONValue(value);
    QList<ConfigOption::Choice> list;
    for (const auto &c : choices)
        list.append(choice(c));
    o.options = list;
    return o;
}

QJsonObject optionJson(const ConfigOption &o)
{
    QJsonArray choices;
    for (const auto &c : o.options.value_or(QList<ConfigOption::Choice>()))
        choices.append(QJsonObject{{"value", c.value}, {"name", c.name}});
    QJsonObject out{{"id", o.id}, {"name", o.name}, {"type", o.type}, {"options", choices}};
    if (o.currentValue)
        out.insert("current_value", o.currentValue->toJson());
    if (o.category)
        out.insert("category", *o.category);
    return out;
}

AgentInfo agent(const QString &id, bool installed = true, bool ready = true, std::optional<QStringList> keys = std::nullopt)
{
    AgentInfo a;
    a.id = id;
    a.name = id;
    a.installed = installed;
    a.ready = ready;
    a.keys = std::move(keys);
    return a;
}

ApiKey apiKey(const QString &fingerprint, const QString &envName)
{
    ApiKey key;
    key.fingerprint = fingerprint;
    key.envName = envName;
    key.label = QStringLiteral("mine");
    return key;
}

QString optionText(const SessionInfo &info, const QString &id)
{
    for (const auto &o : info.config)
        if (o.id == id)
            return o.currentText().value_or(QString());
    return QStringLiteral("<none>");
}

// The scripted connection with the parts that drafts, keys and credentials use.
class KeysConnection : public FakeConnection {
public:
    int connects = 0;
    int refreshes = 0;
    std::function<void()> onRefresh;
    std::exception_ptr refreshError;
    std::optional<QString> name;
    bool windows = false;
    QMap<QString, StringMap> serverKeys;
    QSet<QString> slow; // methods whose reply waits one second of the clock
    // Whether a request's error means the agent lacks its sign-in or key.
    std::function<bool(const std::exception_ptr &)> agentError;
    QList<SessionInfo> inserted;
    QList<SessionModel *> adopted;
    // Notable steps in order: "refresh", "problem" (seen by a listener on the model).
    QStringList steps;

    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        if (slow.contains(method))
            co_await sleep(seconds(1));
        sent.append({method, params});
        if (reply)
            co_return reply(method, params);
        co_return QByteArray("{}");
    }
    QCoro::Task<void> connect(bool force) override
    {
        Q_UNUSED(force);
        ++connects;
        co_return;
    }
    QCoro::Task<void> refresh() override
    {
        ++refreshes;
        steps.append(QStringLiteral("refresh"));
        if (refreshError)
            std::rethrow_exception(refreshError);
        if (onRefresh)
            onRefresh();
        co_return;
    }
    std::optional<QString> serverName() const override { return name; }
    bool isWindows() const override { return windows; }
    QMap<QString, QString> serverKeysForAgent(const QString &agentID) const override { return serverKeys.value(agentID); }
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString) override { co_return agentError &&agentError(error); }
    bool insertSession(const SessionInfo &info) override
    {
        for (const auto &listed : std::as_const(sessionList))
            if (listed.id == info.id)
                return false;
        inserted.append(info);
        sessionList.prepend(info);
        return true;
    }
    void adoptDraft(SessionModel *model) override { adopted.append(model); }

    QStringList methods() const
    {
        QStringList out;
        for (const auto &s : sent)
            out.append(s.method);
        return out;
    }
    QJsonObject last(const QString &method) const
    {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it)
            if (it->method == method)
                return it->params;
        return {};
    }
};

struct SettingsFixture : ::testing::Test {
    ScopedManualClock time;
    MemorySecretStore vault;
    ScopedSecretStore scopedVault{vault};
    KeysConnection connection;

    // A live chat with a model option (category "model") and an effort option.
    std::unique_ptr<SessionModel> liveChat(const QString &agentID = QStringLiteral("claude"))
    {
        auto info = chatInfo();
        info.agent = agentID;
        info.config = {settingsOption("model", "sonnet", {"sonnet", "opus"}, QStringLiteral("model")),
                       settingsOption("effort", "low", {"low", "high"}, QStringLiteral("thought_level"))};
        return std::make_unique<SessionModel>(info, &connection, false);
    }
    std::unique_ptr<SessionModel> draft(const std::optional<ChatDefaults> &defaults = std::nullopt)
    {
        return std::make_unique<SessionModel>(&connection, defaults);
    }
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
    template <typename T>
    T wait(QCoro::Task<T> &&task)
    {
        return testing_support::wait(std::move(task));
    }
    std::optional<ChatDefaults> savedDefaults() const { return ChatDefaults::load(connection.id, Defaults::shared()); }
};

} // namespace

// ---- Plain settings ------------------------------------------------------------------------

TEST_F(SettingsFixture, DraftSettingsChangeOnlyTheDraftAndLiveOnesSendOneRequest)
{
    auto d = draft();
    wait(d->setCwd(QStringLiteral("/work")));
    wait(d->rename(QStringLiteral("Plan")));
    wait(d->setPermissions(Permissions::full));
    EXPECT_EQ(d->info().cwd, QStringLiteral("/work"));
    EXPECT_EQ(d->info().title, QStringLiteral("Plan"));
    EXPECT_EQ(d->info().permissions, Permissions::full);
    EXPECT_TRUE(connection.sent.isEmpty());

    auto live = liveChat();
    const SessionInfo before = live->info();
    live->setProblem(QStringLiteral("old"));
    wait(live->setCwd(QStringLiteral("/work")));
    wait(live->rename(QStringLiteral("Plan")));
    wait(live->setPermissions(Permissions::full));
    EXPECT_EQ(connection.methods(), (QStringList{"session.set_cwd", "session.rename", "session.set_permissions"}));
    EXPECT_EQ(connection.last("session.set_cwd"), (QJsonObject{{"session_id", "chat-1"}, {"cwd", "/work"}}));
    EXPECT_EQ(connection.last("session.rename"), (QJsonObject{{"session_id", "chat-1"}, {"title", "Plan"}}));
    EXPECT_EQ(connection.last("session.set_permissions"), (QJsonObject{{"session_id", "chat-1"}, {"permissions", "full"}}));
    // The folder and the title come with the daemon's events; a permission mode the daemon took
    // is the chat's at once, since no event reports it.
    SessionInfo expected = before;
    expected.permissions = Permissions::full;
    EXPECT_EQ(live->info(), expected);
    EXPECT_EQ(live->problem(), std::nullopt);
    ASSERT_TRUE(savedDefaults());
    EXPECT_EQ(savedDefaults()->permissions, QStringLiteral("full"));
    EXPECT_EQ(savedDefaults()->config.value(QStringLiteral("model")), QStringLiteral("sonnet"));

    // A refused request words its error; a gone connection reads as closed.
    connection.reply = [](const QString &, const QJsonObject &) -> QByteArray {
        throw CoreError::daemonError(-32000, QStringLiteral("No such folder."));
    };
    wait(live->setCwd(QStringLiteral("/nope")));
    ASSERT_TRUE(live->problem());
    EXPECT_TRUE(live->problem()->contains(QStringLiteral("No such folder."))) << live->problem()->toStdString();
    SessionModel orphan(chatInfo(), nullptr, false);
    wait(orphan.setPermissions(Permissions::ask));
    EXPECT_EQ(orphan.problem(), QStringLiteral("The connection to the server closed."));
}

TEST_F(SettingsFixture, AnOptionChangeShowsAtOnceAndIsRolledBackWhenRefused)
{
    auto live = liveChat();
    connection.slow = {QStringLiteral("session.set_config")};
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("session.set_config"))
            throw CoreError::daemonError(-32000, QStringLiteral("Unknown model."));
        return "{}";
    };
    live->setChoiceProblem(QStringLiteral("earlier"));
    auto task = live->setConfig(live->info().config.at(0), QStringLiteral("opus"));
    EXPECT_EQ(optionText(live->info(), "model"), QStringLiteral("opus")) << "optimistic";
    EXPECT_EQ(live->choiceProblem(), std::nullopt);
    advance(1);
    wait(std::move(task));
    EXPECT_EQ(optionText(live->info(), "model"), QStringLiteral("sonnet")) << "rolled back";
    ASSERT_TRUE(live->choiceProblem());
    EXPECT_TRUE(live->choiceProblem()->contains(QStringLiteral("Unknown model.")));
    EXPECT_EQ(live->problem(), std::nullopt);
    EXPECT_EQ(connection.last("session.set_config"),
              (QJsonObject{{"session_id", "chat-1"}, {"option_id", "model"}, {"value", "opus"}}));
    EXPECT_FALSE(savedDefaults()) << "nothing is remembered after a failure";

    // The daemon changed the option while the request was out: its value stays.
    auto raced = live->setConfig(live->info().config.at(0), QStringLiteral("opus"));
    auto changed = live->info().config;
    changed[0].currentValue = JSONValue(QStringLiteral("haiku"));
    live->receive(envelope(1, SessionEvent::Config{changed}));
    advance(1);
    wait(std::move(raced));
    EXPECT_EQ(optionText(live->info(), "model"), QStringLiteral("haiku"));

    // Success keeps the value and remembers it for the next new chat.
    connection.reply = nullptr;
    connection.slow.clear();
    wait(live->setConfig(live->info().config.at(1), QStringLiteral("high")));
    EXPECT_EQ(optionText(live->info(), "effort"), QStringLiteral("high"));
    ASSERT_TRUE(savedDefaults());
    EXPECT_EQ(savedDefaults()->config.value(QStringLiteral("effort")), QStringLiteral("high"));

    // Without a connection the change is rolled back with the closed sentence.
    auto info = chatInfo();
    info.config = {settingsOption("model", "sonnet", {"sonnet", "opus"})};
    SessionModel orphan(info, nullptr, false);
    wait(orphan.setConfig(info.config.at(0), QStringLiteral("opus")));
    EXPECT_EQ(optionText(orphan.info(), "model"), QStringLiteral("sonnet"));
    EXPECT_EQ(orphan.choiceProblem(), QStringLiteral("The connection to the server closed."));
}

TEST_F(SettingsFixture, ADraftRemembersOptionsLocally)
{
    auto d = draft();
    d->state.info.config = {settingsOption("model", "sonnet", {"sonnet", "opus"})};
    d->publish();
    wait(d->setConfig(d->info().config.at(0), QStringLiteral("opus")));
    wait(d->setConfig(settingsOption("speed", "x", {}), QStringLiteral("fast")));
    EXPECT_EQ(optionText(d->info(), "model"), QStringLiteral("opus"));
    EXPECT_EQ(d->draftSetup().draftConfig, (StringMap{{"model", "opus"}, {"speed", "fast"}}));
    EXPECT_TRUE(connection.sent.isEmpty());
}

TEST_F(SettingsFixture, ConfigureKeepsWhatTheDaemonTookAndPutsBackWhatItRefused)
{
    auto live = liveChat();
    const StringMap keys{{"ANTHROPIC_API_KEY", "fp-a"}};
    wait(live->configure(QStringLiteral("claude"), keys, {{"model", "opus"}}, QStringLiteral("Using your key.")));
    EXPECT_EQ(connection.last("session.configure"),
              (QJsonObject{{"session_id", "chat-1"},
                           {"keys", QJsonObject{{"ANTHROPIC_API_KEY", "fp-a"}}},
                           {"config", QJsonObject{{"model", "opus"}}}}))
        << "the agent goes only when it changes";
    EXPECT_EQ(optionText(live->info(), "model"), QStringLiteral("opus"));
    EXPECT_EQ(live->choiceProblem(), std::nullopt);
    ASSERT_TRUE(live->keyNote());
    EXPECT_EQ(live->keyNote()->text, QStringLiteral("Using your key."));
    EXPECT_EQ(live->keyNote()->before, (KeyNote::Before{"claude", {}, {{"model", "sonnet"}}}));
    EXPECT_EQ(live->info().keys, std::nullopt) << "a live chat's keys change through events";

    // Refused because the agent lacks its key: the chat waits for it, no choice problem.
    connection.reply = [](const QString &, const QJsonObject &) -> QByteArray {
        throw CoreError::daemonError(-32011, QStringLiteral("Needs a key."));
    };
    connection.agentError = [](const std::exception_ptr &e) { return daemonErrorCode(e) == -32011; };
    wait(live->configure(QStringLiteral("codex"), std::nullopt, {{"effort", "high"}}, std::nullopt));
    EXPECT_EQ(connection.last("session.configure").value("agent"), QStringLiteral("codex"));
    EXPECT_EQ(optionText(live->info(), "effort"), QStringLiteral("low")) << "rolled back";
    EXPECT_EQ(live->awaitingCredential(), QStringLiteral("codex"));
    EXPECT_EQ(live->choiceProblem(), std::nullopt);

    // Any other refusal is the choice's problem.
    connection.agentError = nullptr;
    wait(live->configure(std::nullopt, std::nullopt, {{"effort", "high"}}, std::nullopt));
    EXPECT_EQ(optionText(live->info(), "effort"), QStringLiteral("low"));
    ASSERT_TRUE(live->choiceProblem());
    EXPECT_TRUE(live->choiceProblem()->contains(QStringLiteral("Needs a key.")));
}

TEST_F(SettingsFixture, ConfigureOnADraftIsLocalAndNeverSwitchesItsAgent)
{
    auto d = draft();
    d->state.info.config = {settingsOption("model", "sonnet", {"sonnet", "opus"})};
    d->publish();
    const SessionInfo before = d->info();
    wait(d->configure(QStringLiteral("codex"), StringMap{{"OPENAI_API_KEY", "fp"}}, {{"model", "opus"}}, QStringLiteral("n")));
    EXPECT_EQ(d->info(), before) << "another agent changes nothing, not even the keys";
    EXPECT_EQ(d->keyNote(), std::nullopt);

    wait(
        d->configure(QStringLiteral("claude"), StringMap{{"ANTHROPIC_API_KEY", "fp"}}, {{"model", "opus"}}, QStringLiteral("n")));
    EXPECT_EQ(d->info().keys, (StringMap{{"ANTHROPIC_API_KEY", "fp"}}));
    EXPECT_EQ(optionText(d->info(), "model"), QStringLiteral("opus"));
    EXPECT_EQ(d->draftSetup().draftConfig.value(QStringLiteral("model")), QStringLiteral("opus"));
    ASSERT_TRUE(d->keyNote());
    EXPECT_EQ(d->keyNote()->before, (KeyNote::Before{"claude", {}, {{"model", "sonnet"}}}));
    wait(d->configure(std::nullopt, StringMap(), {}, std::nullopt));
    EXPECT_EQ(d->info().keys, std::nullopt) << "an empty choice is stored as none";
    EXPECT_EQ(d->keyNote(), std::nullopt);
    EXPECT_TRUE(connection.sent.isEmpty());
}

TEST_F(SettingsFixture, CompactionOfDraftsAndLiveChats)
{
    auto d = draft();
    EXPECT_EQ(d->compactAt(), 60) << "unchanged reads as the daemon's 60";
    wait(d->setCompactAt(std::nullopt));
    EXPECT_EQ(d->compactAt(), std::nullopt);
    wait(d->setCompactAt(60));
    EXPECT_EQ(d->draftCompact(), CompactChoice::at(60));
    EXPECT_TRUE(connection.sent.isEmpty());

    auto live = liveChat();
    auto reply = infoJson(QStringLiteral("chat-1"));
    reply.insert("compact_at", 75);
    connection.reply = [&](const QString &, const QJsonObject &) { return jsonBytes({{"session", reply}}); };
    wait(live->setCompactAt(75));
    EXPECT_EQ(connection.last("session.set_compact"), (QJsonObject{{"session_id", "chat-1"}, {"compact_at", 75}}));
    EXPECT_EQ(live->compactAt(), 75);
    ASSERT_EQ(connection.replaced.size(), 1);
    EXPECT_EQ(connection.replaced.constFirst().compactAt, 75);

    connection.reply = [](const QString &, const QJsonObject &) { return QByteArray("{}"); };
    wait(live->setCompactAt(std::nullopt));
    EXPECT_EQ(connection.last("session.set_compact"), (QJsonObject{{"session_id", "chat-1"}, {"compact_at", QJsonValue()}}));
    EXPECT_EQ(live->compactAt(), 75) << "an unreadable reply changes nothing";
    EXPECT_TRUE(live->problem());
}

TEST_F(SettingsFixture, TheFolderFallsBackToTheHomeFolderThenTheRoot)
{
    auto info = chatInfo();
    info.cwd.clear();
    SessionModel live(info, &connection, false);
    EXPECT_EQ(live.folder(), QStringLiteral("/"));
    connection.homeFolder = QStringLiteral("/home/me");
    EXPECT_EQ(live.folder(), QStringLiteral("/home/me"));
}

// ---- Draft preparation ---------------------------------------------------------------------

TEST_F(SettingsFixture, APreparedDraftGetsAnInstalledAgentAndTheServersFolder)
{
    const struct {
        const char *name;
        QList<AgentInfo> agents;
        QString expected;
    } cases[] = {
        {"the saved agent is installed", {agent("codex"), agent("claude", true, false)}, "claude"},
        {"first ready installed agent", {agent("claude", false), agent("aider", true, false), agent("codex")}, "codex"},
        {"first installed when none is ready", {agent("aider", true, false), agent("codex", true, false)}, "aider"},
        {"no installed agent leaves it", {agent("codex", false)}, "claude"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connection.agentList = c.agents;
        ChatDefaults defaults;
        defaults.agent = QStringLiteral("claude");
        defaults.config = {{"model", "opus"}};
        connection.homeFolder.reset(); // not reported when the draft is made
        auto d = draft(defaults);
        ASSERT_EQ(d->info().cwd, QString());
        connection.homeFolder = QStringLiteral("/home/me");
        const int connects = connection.connects;
        wait(d->prepareDraft());
        EXPECT_EQ(connection.connects, connects + 1);
        EXPECT_EQ(d->info().agent, c.expected);
        EXPECT_EQ(d->info().cwd, QStringLiteral("/home/me"));
        EXPECT_EQ(d->draftSetup().draftConfig.isEmpty(), c.expected != QLatin1String("claude"))
            << "a new agent forgets the options";
    }
}

TEST_F(SettingsFixture, APreparedDraftKeepsOnlyKeysItsAgentReadsAndTheServerHolds)
{
    auto claude = agent("claude", true, true, QStringList{"ANTHROPIC_API_KEY", "OPENAI_API_KEY"});
    claude.plan = AgentPlan{QStringLiteral("claude"), QStringLiteral("Claude plan"), true, {}, {}, {}};
    connection.agentList = {claude};
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("credentials.list"))
            return R"({"names":["ANTHROPIC_API_KEY"],"keys":[{"name":"ANTHROPIC_API_KEY","fingerprint":"held","default":true}]})";
        if (method == QLatin1String("agents.options"))
            return R"({"config":[]})";
        return "{}";
    };
    ChatDefaults defaults;
    defaults.agent = QStringLiteral("claude");
    // Read by the agent: held key, gone key, its own plan, another plan; not read: a Groq key.
    defaults.keys = {{"ANTHROPIC_API_KEY", "held"}, {"OPENAI_API_KEY", "gone"}, {"GROQ_API_KEY", "held"}};
    auto d = draft(defaults);
    ASSERT_EQ(d->info().keys, (StringMap{{"ANTHROPIC_API_KEY", "held"}, {"OPENAI_API_KEY", "gone"}}));
    wait(d->prepareDraft());
    EXPECT_EQ(d->info().keys, (StringMap{{"ANTHROPIC_API_KEY", "held"}}));

    defaults.keys = {{"ANTHROPIC_API_KEY", "plan:claude"}, {"OPENAI_API_KEY", "plan:other"}};
    auto planned = draft(defaults);
    wait(planned->prepareDraft());
    EXPECT_EQ(planned->info().keys, (StringMap{{"ANTHROPIC_API_KEY", "plan:claude"}}))
        << "plans are kept whatever the server holds";

    // Losing the last key gives none, and then the server's own choice for the agent applies.
    defaults.keys = {{"OPENAI_API_KEY", "gone"}};
    connection.serverKeys[QStringLiteral("claude")] = {{"ANTHROPIC_API_KEY", "server-choice"}};
    auto pruned = draft(defaults);
    wait(pruned->prepareDraft());
    EXPECT_EQ(pruned->info().keys, (StringMap{{"ANTHROPIC_API_KEY", "server-choice"}}));

    // A failed list leaves the keys as they are.
    connection.serverKeys.clear();
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("credentials.list"))
            throw CoreError::notConnected();
        return R"({"config":[]})";
    };
    auto kept = draft(defaults);
    wait(kept->prepareDraft());
    EXPECT_EQ(kept->info().keys, (StringMap{{"OPENAI_API_KEY", "gone"}}));
}

TEST_F(SettingsFixture, ReloadedDraftOptionsKeepOnlyRememberedValuesThatAreChoices)
{
    connection.agentList = {agent("claude")};
    const QJsonArray options{
        optionJson(settingsOption("model", "sonnet", {"sonnet", "opus"}, QStringLiteral("model"))),
        optionJson(settingsOption("effort", "low", {"low", "high"})),
        optionJson(settingsOption("mode", "plan", {"plan", "act"}, QStringLiteral("mode"))),
    };
    connection.reply = [&](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("agents.options"))
            return jsonBytes({{"config", options}});
        return "{}";
    };
    ChatDefaults defaults;
    defaults.agent = QStringLiteral("claude");
    defaults.config = {{"model", "opus"}, {"effort", "extreme"}, {"mode", "act"}};
    auto d = draft(defaults);
    wait(d->prepareDraft());
    EXPECT_EQ(connection.last("agents.options"), (QJsonObject{{"agent", "claude"}}));
    EXPECT_EQ(optionText(d->info(), "model"), QStringLiteral("opus"));
    EXPECT_EQ(optionText(d->info(), "effort"), QStringLiteral("low")) << "not one of the choices";
    EXPECT_EQ(optionText(d->info(), "mode"), QStringLiteral("act"));

    // The draft's mode is not sent with the creation; an option the agent does not list neither.
    d->draftSetup().draftConfig.insert(QStringLiteral("unlisted"), QStringLiteral("x"));
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("session.create"))
            throw CoreError::daemonError(-32000, QStringLiteral("stop here"));
        return "{}";
    };
    EXPECT_FALSE(wait(d->send({text(QStringLiteral("hi"))}, false)));
    EXPECT_EQ(connection.last("session.create").value("config").toObject(),
              (QJsonObject{{"model", "opus"}, {"effort", "extreme"}}));

    // A failed read only logs: the options stay.
    const auto before = d->info().config;
    connection.reply = [](const QString &, const QJsonObject &) -> QByteArray { throw CoreError::notConnected(); };
    wait(d->loadDraftOptions());
    EXPECT_EQ(d->info().config, before);
}

TEST_F(SettingsFixture, ChoosingAnotherDraftAgentIgnoresTheLateOptionsOfTheFirst)
{
    auto codex = agent("codex", true, true, QStringList{"OPENAI_API_KEY"});
    connection.agentList = {agent("claude"), codex};
    connection.slow = {QStringLiteral("agents.options")};
    connection.reply = [](const QString &, const QJsonObject &params) -> QByteArray {
        const auto id = params.value("agent").toString();
        return jsonBytes({{"config", QJsonArray{optionJson(settingsOption("model", id + "-model", {id + "-model"}))}}});
    };
    ChatDefaults defaults;
    defaults.agent = QStringLiteral("claude");
    defaults.keys = {{"ANTHROPIC_API_KEY", "fp-a"}, {"OPENAI_API_KEY", "fp-o"}};
    auto d = draft(defaults);
    auto first = d->loadDraftOptions(); // for claude, still out
    connection.slow.clear();
    auto second = d->chooseDraftAgent(codex, {{"model", "codex-model"}});
    EXPECT_EQ(d->info().agent, QStringLiteral("codex"));
    EXPECT_EQ(d->info().keys, (StringMap{{"OPENAI_API_KEY", "fp-o"}}));
    EXPECT_EQ(d->draftSetup().draftConfig, (StringMap{{"model", "codex-model"}}));
    EXPECT_EQ(optionText(d->info(), "model"), QStringLiteral("codex-model"));
    advance(1);
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(optionText(d->info(), "model"), QStringLiteral("codex-model"));

    // A live chat is never switched this way.
    auto live = liveChat();
    const auto before = live->info();
    wait(live->chooseDraftAgent(codex, {}));
    EXPECT_EQ(live->info(), before);
}

// ---- API keys ------------------------------------------------------------------------------

TEST_F(SettingsFixture, ModelsAndNotesForAKey)
{
    const ApiKey anthropic = apiKey("fp-a", "ANTHROPIC_API_KEY");
    const ApiKey openrouter = apiKey("fp-r", "OPENROUTER_API_KEY");
    auto claude = liveChat();
    EXPECT_TRUE(claude->modelForKey(anthropic).isEmpty());
    EXPECT_EQ(claude->keyNoteText(anthropic, {}), QStringLiteral("Using your Anthropic key."));
    EXPECT_EQ(claude->keyNoteText(openrouter, {}),
              QStringLiteral("Added your OpenRouter key to this chat. Its models show here once Claude starts again."));

    auto info = chatInfo();
    info.agent = QStringLiteral("opencode");
    info.config = {settingsOption("model", "anthropic/claude-sonnet-4",
                                  {"anthropic/claude-sonnet-4", "openrouter/gpt-5", "openrouter/claude-sonnet-4", "groq/llama"})};
    SessionModel opencode(info, &connection, false);
    EXPECT_EQ(opencode.modelForKey(openrouter), (StringMap{{"model", "openrouter/claude-sonnet-4"}})) << "same model by name";
    EXPECT_TRUE(opencode.modelForKey(anthropic).isEmpty()) << "already that provider's model";
    EXPECT_TRUE(opencode.modelForKey(apiKey("fp-m", "MISTRAL_API_KEY")).isEmpty()) << "no Mistral model to offer";
    EXPECT_EQ(opencode.keyNoteText(openrouter, {}), QStringLiteral("Using your OpenRouter key.")) << "the model switches with it";
    EXPECT_EQ(opencode.keyNoteText(openrouter, {{"model", "groq/llama"}}),
              QStringLiteral("Added your OpenRouter key to this chat. Its models show here once OpenCode starts again."));

    info.config[0].currentValue = JSONValue(QStringLiteral("custom/model"));
    SessionModel unlisted(info, &connection, false);
    EXPECT_TRUE(unlisted.modelForKey(openrouter).isEmpty()) << "a current value that is no choice";
}

TEST_F(SettingsFixture, UsingAKeyPutsItOnTheServerSetsTheChatsKeysAndCanBeUndone)
{
    ApiKeyVault::store(QStringLiteral("sk-router-secret"), QStringLiteral("fp-r"));
    auto info = chatInfo();
    info.agent = QStringLiteral("opencode");
    info.keys = StringMap{{"ANTHROPIC_API_KEY", "fp-a"}, {"GROQ_API_KEY", "fp-g"}};
    info.config = {settingsOption("model", "anthropic/sonnet", {"anthropic/sonnet", "openrouter/sonnet"})};
    SessionModel chat(info, &connection, false);
    connection.agentList = {agent("opencode", true, true, QStringList{"ANTHROPIC_API_KEY", "OPENROUTER_API_KEY"})};
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("credentials.list") || method == QLatin1String("credentials.set"))
            return R"({"names":[],"keys":[]})";
        return "{}";
    };
    wait(chat.useApiKey(apiKey("fp-r", "OPENROUTER_API_KEY"), {}));
    EXPECT_EQ(connection.methods(), (QStringList{"credentials.list", "credentials.set", "session.configure"}));
    EXPECT_EQ(connection.last("credentials.set"),
              (QJsonObject{{"values", QJsonObject{{"OPENROUTER_API_KEY", "sk-router-secret"}}}, {"default", false}}));
    EXPECT_EQ(connection.refreshes, 1);
    EXPECT_EQ(connection.last("session.configure"),
              (QJsonObject{{"session_id", "chat-1"},
                           {"keys", QJsonObject{{"ANTHROPIC_API_KEY", "fp-a"}, {"OPENROUTER_API_KEY", "fp-r"}}},
                           {"config", QJsonObject{{"model", "openrouter/sonnet"}}}}))
        << "the Groq key the agent does not read is left out";
    ASSERT_TRUE(chat.keyNote());
    EXPECT_EQ(chat.keyNote()->text, QStringLiteral("Using your OpenRouter key."));
    EXPECT_EQ(optionText(chat.info(), "model"), QStringLiteral("openrouter/sonnet"));

    // Undo puts back the keys and exactly the options that changed, and clears the note.
    wait(chat.undoKeyChange());
    EXPECT_EQ(chat.keyNote(), std::nullopt);
    EXPECT_EQ(connection.last("session.configure"),
              (QJsonObject{{"session_id", "chat-1"},
                           {"keys", QJsonObject{{"ANTHROPIC_API_KEY", "fp-a"}, {"GROQ_API_KEY", "fp-g"}}},
                           {"config", QJsonObject{{"model", "anthropic/sonnet"}}}}));
    EXPECT_EQ(optionText(chat.info(), "model"), QStringLiteral("anthropic/sonnet"));
    const int requests = int(connection.sent.size());
    wait(chat.undoKeyChange());
    EXPECT_EQ(connection.sent.size(), requests) << "nothing to undo";

    // The daemon holds the key already: only the list is asked. An agent no longer listed keeps
    // every other key of the chat; the caller's model wins over the key's.
    connection.agentList.clear();
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("credentials.list"))
            return R"({"names":["OPENROUTER_API_KEY"],"keys":[{"name":"OPENROUTER_API_KEY","fingerprint":"fp-r","default":false}]})";
        return "{}";
    };
    connection.sent.clear();
    wait(chat.useApiKey(apiKey("fp-r", "OPENROUTER_API_KEY"), {{"model", "anthropic/sonnet"}}));
    EXPECT_EQ(connection.methods(), (QStringList{"credentials.list", "session.configure"}));
    EXPECT_EQ(connection.last("session.configure").value("keys").toObject(),
              (QJsonObject{{"ANTHROPIC_API_KEY", "fp-a"}, {"GROQ_API_KEY", "fp-g"}, {"OPENROUTER_API_KEY", "fp-r"}}));
    EXPECT_EQ(connection.last("session.configure").value("config").toObject(), (QJsonObject{{"model", "anthropic/sonnet"}}));
}

TEST_F(SettingsFixture, AKeyThisDeviceNoLongerHasChangesNothing)
{
    auto chat = liveChat();
    connection.reply = [](const QString &, const QJsonObject &) -> QByteArray { return R"({"names":[],"keys":[]})"; };
    wait(chat->useApiKey(apiKey("fp-gone", "ANTHROPIC_API_KEY"), {}));
    EXPECT_EQ(chat->choiceProblem(), QStringLiteral("This device no longer has that API key."));
    EXPECT_EQ(connection.methods(), QStringList{"credentials.list"});
    EXPECT_EQ(chat->keyNote(), std::nullopt);

    // The vault refusing (a locked keyring) is worded, never worked around.
    vault.setUnavailable(true);
    wait(chat->useApiKey(apiKey("fp-gone", "ANTHROPIC_API_KEY"), {}));
    EXPECT_TRUE(chat->choiceProblem());
    EXPECT_NE(chat->choiceProblem(), QStringLiteral("This device no longer has that API key."));
    EXPECT_EQ(connection.methods(), (QStringList{"credentials.list", "credentials.list"}));
}

// ---- Credentials ---------------------------------------------------------------------------

TEST_F(SettingsFixture, SettingACredentialSendsTheKeyAsTheServersDefault)
{
    ApiKeyVault::store(QStringLiteral("sk-ant-secret"), QStringLiteral("fp-a"));
    const ApiKey key = apiKey("fp-a", "ANTHROPIC_API_KEY");
    connection.reply = [](const QString &, const QJsonObject &) -> QByteArray { return R"({"names":[],"keys":[]})"; };

    // A chat without keys stays without keys.
    auto plain = liveChat();
    wait(plain->setCredential(key));
    EXPECT_EQ(connection.methods(), QStringList{"credentials.set"});
    EXPECT_EQ(connection.last("credentials.set"),
              (QJsonObject{{"values", QJsonObject{{"ANTHROPIC_API_KEY", "sk-ant-secret"}}}, {"default", true}}));
    EXPECT_EQ(connection.refreshes, 1);
    EXPECT_FALSE(plain->credentialWait().connectingKey);

    // A chat that names another key for the variable is pointed at this one alone.
    auto info = chatInfo();
    info.keys = StringMap{{"ANTHROPIC_API_KEY", "fp-old"}, {"OPENAI_API_KEY", "fp-o"}};
    SessionModel keyed(info, &connection, false);
    connection.sent.clear();
    wait(keyed.setCredential(key));
    EXPECT_EQ(connection.methods(), (QStringList{"credentials.set", "session.set_keys"}));
    EXPECT_EQ(connection.last("session.set_keys"),
              (QJsonObject{{"session_id", "chat-1"}, {"keys", QJsonObject{{"ANTHROPIC_API_KEY", "fp-a"}}}}));

    // Not on this device: the error is thrown and nothing is sent.
    connection.sent.clear();
    EXPECT_THROW(wait(plain->setCredential(apiKey("fp-gone", "ANTHROPIC_API_KEY"))), ApiKeyMissing);
    EXPECT_TRUE(connection.sent.isEmpty());
    EXPECT_FALSE(plain->credentialWait().connectingKey);

    // A failed refresh is thrown too, after the key went.
    connection.refreshError = std::make_exception_ptr(CoreError::notConnected());
    EXPECT_THROW(wait(plain->setCredential(key)), CoreError);
    EXPECT_EQ(connection.methods(), QStringList{"credentials.set"});
    EXPECT_FALSE(plain->credentialWait().connectingKey);
}

TEST_F(SettingsFixture, AMessageWaitingForACredentialGoesOnceTheKeyIsSet)
{
    ApiKeyVault::store(QStringLiteral("sk-ant-secret"), QStringLiteral("fp-a"));
    auto chat = liveChat();
    auto claude = agent("claude", true, false, QStringList{"ANTHROPIC_API_KEY"});
    connection.agentList = {claude};
    connection.agentError = [](const std::exception_ptr &e) { return daemonErrorCode(e) == -32011; };
    bool refuse = true;
    connection.reply = [&](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("session.prompt") && refuse)
            throw CoreError::daemonError(-32011, QStringLiteral("Claude needs a key."));
        if (method.startsWith(QLatin1String("credentials.")))
            return R"({"names":[],"keys":[]})";
        return "{}";
    };
    EXPECT_TRUE(wait(chat->send({text(QStringLiteral("hello"))}, false)));
    EXPECT_EQ(chat->awaitingCredential(), QStringLiteral("claude"));
    ASSERT_EQ(chat->pending().size(), 1);
    EXPECT_TRUE(chat->pending().constFirst().waitsForCredential);
    EXPECT_EQ(chat->problem(), std::nullopt);

    // While the key is being set, a changed agent list does not resume the chat: setCredential
    // does so itself once it is done.
    refuse = false;
    connection.slow = {QStringLiteral("credentials.set")};
    auto setting = chat->setCredential(apiKey("fp-a", "ANTHROPIC_API_KEY"));
    EXPECT_TRUE(chat->credentialWait().connectingKey);
    claude.ready = true;
    connection.agentList = {claude};
    chat->agentsChanged();
    EXPECT_EQ(chat->awaitingCredential(), QStringLiteral("claude"));
    advance(1);
    wait(std::move(setting));
    EXPECT_FALSE(chat->credentialWait().connectingKey);
    EXPECT_EQ(chat->awaitingCredential(), std::nullopt);
    testing_support::drainEvents();
    EXPECT_EQ(connection.methods().count(QStringLiteral("session.prompt")), 2);
    ASSERT_EQ(chat->pending().size(), 1);
    EXPECT_FALSE(chat->pending().constFirst().waitsForCredential);
}

TEST_F(SettingsFixture, AWaitingChatResumesWhenItsAgentIsConnectedElsewhere)
{
    auto chat = liveChat();
    bool ranAfter = false;
    chat->credentialWait().afterConnecting = [&]() { ranAfter = true; };
    auto claude = agent("claude", true, false, QStringList{"ANTHROPIC_API_KEY"});
    connection.agentList = {claude};
    chat->setAwaitingCredential(QStringLiteral("claude"));
    chat->agentsChanged();
    EXPECT_EQ(chat->awaitingCredential(), QStringLiteral("claude")) << "still missing";
    claude.ready = true;
    connection.agentList = {claude};
    chat->credentialWait().connectingKey = true;
    chat->agentsChanged();
    EXPECT_EQ(chat->awaitingCredential(), QStringLiteral("claude")) << "a key is being set";
    chat->credentialWait().connectingKey = false;
    chat->agentsChanged();
    EXPECT_EQ(chat->awaitingCredential(), std::nullopt);
    EXPECT_TRUE(ranAfter);
    EXPECT_FALSE(chat->credentialWait().afterConnecting);
}

// ---- Creating a draft ----------------------------------------------------------------------

TEST_F(SettingsFixture, ACreationReplyThatCannotBeReadRefreshesTheListBeforeReporting)
{
    auto d = draft();
    QObject::connect(d.get(), &SessionModel::problemChanged, [&]() { connection.steps.append(QStringLiteral("problem")); });
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("session.create"))
            return R"({"chat":"s-9"})";
        return "{}";
    };
    d->setComposerText(QStringLiteral("something new")); // the user typed on meanwhile
    EXPECT_FALSE(wait(d->send({text(QStringLiteral("hello"))}, false)));
    EXPECT_EQ(connection.steps, (QStringList{"refresh", "problem"}));
    EXPECT_TRUE(d->isDraft());
    EXPECT_FALSE(d->isCreating());
    EXPECT_TRUE(d->problem());
    ASSERT_EQ(d->pending().size(), 1) << "the message is kept";
    EXPECT_TRUE(d->pending().constFirst().notSent);
    EXPECT_EQ(connection.methods().count(QStringLiteral("session.create")), 1);

    // A failed refresh still reports; with the box empty again the message goes back to it.
    connection.refreshError = std::make_exception_ptr(CoreError::notConnected());
    d->setComposerText(QString());
    d->setProblem(std::nullopt);
    EXPECT_FALSE(wait(d->send({text(QStringLiteral("hello again"))}, false)));
    EXPECT_TRUE(d->problem());
    EXPECT_EQ(connection.refreshes, 2);
    EXPECT_EQ(d->pending().size(), 1) << "only the earlier message stays listed";
}

TEST_F(SettingsFixture, ACreatedChatNamedByAnUnreadableReplyIsTakenFromTheList)
{
    auto d = draft();
    wait(d->rename(QStringLiteral("Plan")));
    auto listed = infoJson(QStringLiteral("s-9"));
    connection.onRefresh = [&]() { connection.sessionList = {SessionInfo::fromJson(listed)}; };
    connection.reply = [&](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("session.create"))
            return jsonBytes({{"session", QJsonObject{{"id", "s-9"}}}});
        if (method == QLatin1String("session.attach"))
            return jsonBytes({{"session", listed}, {"replayed_to", 0}});
        return "{}";
    };
    EXPECT_TRUE(wait(d->send({text(QStringLiteral("hello"))}, false)));
    EXPECT_FALSE(d->isDraft());
    EXPECT_EQ(d->info().id, QStringLiteral("s-9"));
    EXPECT_EQ(d->problem(), std::nullopt);
    EXPECT_EQ(connection.adopted, (QList<SessionModel *>{d.get()}));
    EXPECT_TRUE(connection.inserted.isEmpty()) << "listed already";
    EXPECT_EQ(connection.methods(), (QStringList{"session.create", "session.attach", "session.rename", "session.prompt"}));
    EXPECT_EQ(connection.last("session.prompt").value("session_id"), QStringLiteral("s-9"));
    ASSERT_EQ(d->pending().size(), 1);
    EXPECT_FALSE(d->pending().constFirst().notSent);
}

TEST_F(SettingsFixture, ADraftsCreationWaitsForTheAgentsCredentialOrNeedsAFolder)
{
    auto d = draft();
    connection.agentError = [](const std::exception_ptr &e) { return daemonErrorCode(e) == -32011; };
    connection.reply = [](const QString &method, const QJsonObject &) -> QByteArray {
        if (method == QLatin1String("session.create"))
            throw CoreError::daemonError(-32011, QStringLiteral("Needs a key."));
        return "{}";
    };
    EXPECT_TRUE(wait(d->sendWithGoal({text(QStringLiteral("go"))}, 30, Permissions::autoMode)));
    EXPECT_EQ(d->awaitingCredential(), QStringLiteral("claude"));
    ASSERT_EQ(d->pending().size(), 1);
    EXPECT_TRUE(d->pending().constFirst().waitsForCredential);
    EXPECT_EQ(d->pending().constFirst().goalPermissions, Permissions::autoMode);
    EXPECT_EQ(connection.last("session.create").value("permissions"), QStringLiteral("auto"));
    EXPECT_TRUE(d->isDraft());
    EXPECT_FALSE(d->isCreating());

    auto windows = draft();
    connection.windows = true;
    connection.name = QStringLiteral("Box");
    connection.sent.clear();
    EXPECT_FALSE(wait(windows->send({text(QStringLiteral("hi"))}, false)));
    EXPECT_EQ(windows->problem(),
              QStringLiteral("Choose a folder for this chat first (the folder above the message), such as C:\\Users\\you."));
    EXPECT_TRUE(connection.sent.isEmpty());
    EXPECT_TRUE(windows->pending().isEmpty());
}
