// Chat settings, keys and credentials against the test daemon over a local socket: a draft made
// ready from the daemon's agents, options and keys; an option the daemon refuses; an API key put
// on the daemon and used in a chat, then undone; a message that waited for the agent's key; and a
// creation reply the app cannot read, which must not leave a second chat behind.

#include "DaemonLink.h"
#include "GuardedTask.h"
#include "TestDaemonProcess.h"

#include "chat/session/CredentialWait.h"
#include "chat/session/DraftSetup.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "connection/wire/DaemonMethods.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::eventually;
using testing_support::TestDaemonProcess;
using namespace chat_flow;

namespace {

// The test daemon's fingerprint of a key value.
QString fingerprintOf(const QString &value)
{
    return QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ApiKey apiKey(const QString &value, const QString &envName)
{
    ApiKey key;
    key.fingerprint = fingerprintOf(value);
    key.envName = envName;
    key.label = QStringLiteral("test");
    return key;
}

QJsonObject modelOption(const QString &current, const QStringList &choices)
{
    QJsonArray list;
    for (const auto &c : choices)
        list.append(QJsonObject{{"value", c}, {"name", c}});
    return QJsonObject{{"id", "model"},    {"name", "Model"},          {"category", "model"},
                       {"type", "select"}, {"current_value", current}, {"options", list}};
}

QString modelOf(const SessionInfo &info)
{
    for (const auto &o : info.config)
        if (o.id == QLatin1String("model"))
            return o.currentText().value_or(QString());
    return {};
}

QString lastAgentText(const SessionModel &model)
{
    for (auto it = model.state.items.crbegin(); it != model.state.items.crend(); ++it)
        if (const auto *agent = it->as<AgentMessageItem>())
            return agent->text;
    return {};
}

// Everything the program logs while a test runs.
QMutex logLock;
QStringList logged;
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&logLock);
    logged.append(message);
}

// The chat model's connection with the chat and agent lists the daemon reports.
class ListingLink : public SessionLink {
public:
    QList<SessionInfo> listed;
    QList<AgentInfo> agentList;

    QList<SessionInfo> sessions() const override { return listed; }
    QList<AgentInfo> agents() const override { return agentList; }
    std::optional<QString> home() const override { return QStringLiteral("/tmp"); }
    QCoro::Task<void> refresh() override
    {
        const QString sessionsMethod = QStringLiteral("sessions.list");
        const QJsonObject watch{{"watch", true}};
        const QByteArray sessionsText = co_await send(sessionsMethod, watch);
        const QString agentsMethod = QStringLiteral("agents.available");
        const QByteArray agentsText = co_await send(agentsMethod, watch);
        listed = decodeReply<DaemonMethods::SessionsList>(sessionsText).sessions;
        agentList = decodeReply<DaemonMethods::AgentsAvailable>(agentsText).agents;
    }
    bool insertSession(const SessionInfo &info) override
    {
        for (const auto &s : std::as_const(listed))
            if (s.id == info.id)
                return false;
        listed.prepend(info);
        return true;
    }
    // As the server connection judges it: the daemon's -32011 means the agent lacks its key.
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString) override { co_return daemonErrorCode(error) == -32011; }
};

class ChatKeys : public ::testing::Test {
protected:
    TestDaemonProcess daemon;
    std::shared_ptr<EventRelay> relay = std::make_shared<EventRelay>();
    ListingLink link;
    MemorySecretStore vault;
    ScopedSecretStore scopedVault{vault};
    std::unique_ptr<SessionModel> model;

    void SetUp() override
    {
        link.session = await(openSession(daemon.socketPath(), relay));
        const QJsonArray agents{
            QJsonObject{{"id", "claude"},
                        {"name", "Claude"},
                        {"installed", true},
                        {"ready", false},
                        {"keys", QJsonArray{"ANTHROPIC_API_KEY"}}},
            QJsonObject{{"id", "opencode"},
                        {"name", "OpenCode"},
                        {"installed", true},
                        {"ready", true},
                        {"keys", QJsonArray{"ANTHROPIC_API_KEY", "OPENROUTER_API_KEY"}}},
            QJsonObject{{"id", "codex"}, {"name", "Codex"}, {"installed", false}, {"ready", false}},
        };
        const QJsonObject options{
            {"claude", QJsonArray{modelOption("sonnet", {"sonnet", "opus"})}},
            {"opencode", QJsonArray{modelOption("anthropic/sonnet", {"anthropic/sonnet", "openrouter/sonnet"})}},
        };
        call(link, "test.set_agents", {{"agents", agents}, {"options", options}});
        await(link.refresh());
    }
    void TearDown() override
    {
        relay->model = nullptr;
        model.reset();
        if (link.session)
            link.session->close();
    }
    void liveChat(const QString &agent)
    {
        const auto created = call(link, "session.create", {{"agent", agent}, {"cwd", "/tmp"}});
        model = std::make_unique<SessionModel>(SessionInfo::fromJson(created.value("session")), &link, true);
        relay->model = model.get();
        await(model->attach());
    }
    void draft(const std::optional<ChatDefaults> &defaults = std::nullopt)
    {
        model = std::make_unique<SessionModel>(&link, defaults);
        relay->model = model.get();
    }
    bool send(const QString &text) { return await(model->send({Content::text(text)}, false)); }
    qsizetype daemonChats() { return call(link, "sessions.list", {}).value("sessions").toArray().size(); }
};

TEST_F(ChatKeys, ADraftIsMadeReadyFromTheDaemonsAgentsOptionsAndKeys)
{
    const QString held = QStringLiteral("sk-ant-held");
    call(link, "credentials.set", {{"values", QJsonObject{{"ANTHROPIC_API_KEY", held}}}, {"default", true}});
    ChatDefaults defaults;
    defaults.agent = QStringLiteral("codex"); // not installed there
    defaults.config = {{"model", "o3"}};
    draft(defaults);
    await(model->prepareDraft());
    EXPECT_EQ(model->info().agent, QStringLiteral("opencode")) << "the first ready installed agent";
    EXPECT_TRUE(model->draftSetup().draftConfig.isEmpty());
    EXPECT_EQ(model->info().cwd, QStringLiteral("/tmp"));
    EXPECT_EQ(modelOf(model->info()), QStringLiteral("anthropic/sonnet"));

    // Keys the server does not hold are dropped; a remembered model that is a choice stays.
    const StringMap keys{{"ANTHROPIC_API_KEY", fingerprintOf(held)}, {"OPENROUTER_API_KEY", "sha256:gone"}};
    ASSERT_GE(link.agentList.size(), 2);
    await(model->chooseDraftAgent(link.agentList.at(1), {{"model", "openrouter/sonnet"}}));
    await(model->configure(std::nullopt, keys, {}, std::nullopt));
    await(model->prepareDraft());
    EXPECT_EQ(model->info().keys, (StringMap{{"ANTHROPIC_API_KEY", fingerprintOf(held)}}));
    EXPECT_EQ(modelOf(model->info()), QStringLiteral("openrouter/sonnet"));

    // The first message makes the chat with those choices.
    EXPECT_TRUE(send(QStringLiteral("hello")));
    EXPECT_FALSE(model->isDraft());
    const auto chats = call(link, "sessions.list", {}).value("sessions").toArray();
    ASSERT_FALSE(chats.isEmpty());
    const auto chat = chats.first().toObject();
    EXPECT_EQ(chat.value("agent"), QStringLiteral("opencode"));
    EXPECT_EQ(chat.value("keys").toObject(), (QJsonObject{{"ANTHROPIC_API_KEY", fingerprintOf(held)}}));
    EXPECT_EQ(modelOf(SessionInfo::fromJson(chat)), QStringLiteral("openrouter/sonnet"));
    ASSERT_TRUE(eventually([&]() { return lastAgentText(*model) == QStringLiteral("You said: hello."); }));
}

TEST_F(ChatKeys, AnOptionTheDaemonRefusesIsPutBack)
{
    liveChat(QStringLiteral("claude"));
    ASSERT_FALSE(model->info().config.isEmpty());
    const auto option = model->info().config.at(0);
    await(model->setConfig(option, QStringLiteral("gpt")));
    EXPECT_EQ(modelOf(model->info()), QStringLiteral("sonnet"));
    ASSERT_TRUE(model->choiceProblem());
    EXPECT_TRUE(model->choiceProblem()->contains(QStringLiteral("no such value"))) << model->choiceProblem()->toStdString();

    await(model->setConfig(option, QStringLiteral("opus")));
    EXPECT_EQ(model->choiceProblem(), std::nullopt);
    EXPECT_EQ(modelOf(model->info()), QStringLiteral("opus"));
    ASSERT_TRUE(eventually([&]() { return model->lastSeq() > 0; })) << "the daemon's config event came";
    EXPECT_EQ(modelOf(model->info()), QStringLiteral("opus"));
}

TEST_F(ChatKeys, AKeyUsedInAChatReachesTheDaemonOnceAndCanBeUndone)
{
    const QString secret = QStringLiteral("sk-or-router-secret");
    ApiKeyVault::store(secret, fingerprintOf(secret));
    const ApiKey key = apiKey(secret, QStringLiteral("OPENROUTER_API_KEY"));
    liveChat(QStringLiteral("opencode"));
    await(model->useApiKey(key, {}));
    EXPECT_EQ(model->choiceProblem(), std::nullopt);
    ASSERT_TRUE(model->keyNote());
    EXPECT_EQ(model->keyNote()->text, QStringLiteral("Using your OpenRouter key."));
    ASSERT_TRUE(eventually([&]() { return model->info().keys == StringMap{{"OPENROUTER_API_KEY", key.fingerprint}}; }));
    EXPECT_EQ(modelOf(model->info()), QStringLiteral("openrouter/sonnet"));
    auto held = call(link, "test.credentials", {});
    EXPECT_EQ(held.value("keys").toArray(),
              (QJsonArray{QJsonObject{{"name", "OPENROUTER_API_KEY"}, {"fingerprint", key.fingerprint}, {"default", true}}}))
        << "the first key of its name";
    EXPECT_EQ(held.value("sets").toInt(), 1);

    await(model->undoKeyChange());
    EXPECT_EQ(model->keyNote(), std::nullopt);
    ASSERT_TRUE(eventually([&]() { return model->info().keys.value_or(StringMap()).isEmpty(); }));
    ASSERT_TRUE(eventually([&]() { return modelOf(model->info()) == QStringLiteral("anthropic/sonnet"); }));

    // Used again: the daemon holds the key already, so its value is not sent a second time.
    await(model->useApiKey(key, {}));
    ASSERT_TRUE(eventually([&]() { return model->info().keys == StringMap{{"OPENROUTER_API_KEY", key.fingerprint}}; }));
    EXPECT_EQ(call(link, "test.credentials", {}).value("sets").toInt(), 1);
}

TEST_F(ChatKeys, AMessageThatWaitedForTheAgentsKeyGoesOnceTheKeyIsSetAndTheKeyIsNeverLogged)
{
    const QString secret = QStringLiteral("sk-ant-never-in-a-log");
    ApiKeyVault::store(secret, fingerprintOf(secret));
    liveChat(QStringLiteral("claude"));
    call(link, "test.fault",
         {{"method", "session.prompt"}, {"action", "error"}, {"code", -32011}, {"message", "Claude needs a key."}});
    EXPECT_TRUE(send(QStringLiteral("hello")));
    EXPECT_EQ(model->awaitingCredential(), QStringLiteral("claude"));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().waitsForCredential);

    {
        QMutexLocker lock(&logLock);
        logged.clear();
    }
    const auto previous = qInstallMessageHandler(recordLog);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    await(model->setCredential(apiKey(secret, QStringLiteral("ANTHROPIC_API_KEY"))));
    const bool answered = eventually([&]() { return lastAgentText(*model) == QStringLiteral("You said: hello."); });
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_FALSE(model->credentialWait().connectingKey);
    EXPECT_EQ(model->awaitingCredential(), std::nullopt);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(eventually([&]() { return model->pending().isEmpty(); }));
    EXPECT_EQ(
        call(link, "test.credentials", {}).value("keys").toArray(),
        (QJsonArray{QJsonObject{{"name", "ANTHROPIC_API_KEY"}, {"fingerprint", fingerprintOf(secret)}, {"default", true}}}));
    EXPECT_EQ(model->info().keys, std::nullopt) << "a chat without keys is left without keys";
    QMutexLocker lock(&logLock);
    for (const auto &line : std::as_const(logged))
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(ChatKeys, ACreationReplyTheAppCannotReadLeavesNoSecondChat)
{
    call(link, "test.create_reply", {{"shape", "none"}});
    draft();
    EXPECT_FALSE(send(QStringLiteral("hello")));
    EXPECT_TRUE(model->isDraft());
    EXPECT_TRUE(model->problem());
    EXPECT_EQ(daemonChats(), 1);
    ASSERT_EQ(link.listed.size(), 1) << "the chat the daemon made shows in the list";
    const QString unread = link.listed.constFirst().id;

    // A reply that still names the chat: the chat is taken from the list and the message goes.
    call(link, "test.create_reply", {{"shape", "id_only"}});
    draft();
    EXPECT_TRUE(send(QStringLiteral("hello")));
    EXPECT_FALSE(model->isDraft());
    EXPECT_EQ(model->problem(), std::nullopt);
    EXPECT_EQ(daemonChats(), 2);
    EXPECT_EQ(link.listed.size(), 2);
    ASSERT_TRUE(eventually([&]() { return lastAgentText(*model) == QStringLiteral("You said: hello."); }));
    EXPECT_NE(model->info().id, unread);
    EXPECT_TRUE(
        std::any_of(link.listed.cbegin(), link.listed.cend(), [&](const SessionInfo &s) { return s.id == model->info().id; }));
}

} // namespace
