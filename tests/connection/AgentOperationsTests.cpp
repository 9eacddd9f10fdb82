// A server's agents: options cached for an hour, updates tracked per agent, reading the list
// again, the keys of a signed-in plan, and the chats told when the list changed.

#include "OperationsFixture.h"

#include "chat/session/SessionModel.h"
#include "connection/ConnectionAgents.h"
#include "connection/ConnectionChats.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace ops_test;

namespace {
// One entry of the "config" list in an "agents.options" reply. It is spliced into the reply text
// as it stands, so it has to stay a complete JSON object.
const QString option = QStringLiteral(R"({"id":"model","name":"Model","type":"select"})");

// Builds the daemon's JSON for an installed, ready agent. The id doubles as the name because %1
// appears twice, and without a version the key is left out rather than sent as null. With "claude"
// and "2.0" the text ends in "ready":true,"version":"2.0"}. Nothing is escaped, so neither
// argument may hold a quote or a backslash.
QString agentJson(const QString &id, const std::optional<QString> &version)
{
    return QStringLiteral(R"({"id":"%1","name":"%1","installed":true,"ready":true%2})")
        .arg(id, version ? QStringLiteral(R"(,"version":")") + *version + QLatin1Char('"') : QString());
}

// Goes through the decoder instead of filling the struct by hand, so an agent made here equals one
// read from a reply with the same text. The test that reads an unchanged list again depends on
// that equality.
AgentInfo agent(const QString &id, const std::optional<QString> &version = std::nullopt)
{
    return daemonJSONDecoder.decode<AgentInfo>(agentJson(id, version));
}

// A chat model's link: only its server id and agent list matter here.
class ModelLink : public SessionConnection {
public:
    QUuid id;
    QList<AgentInfo> listed;
    QUuid serverID() const override { return id; }
    bool isConnected() const override { return true; }
    std::optional<QString> daemonVersion() const override { return std::nullopt; }
    std::optional<QString> approvalDeviceID() const override { return std::nullopt; }
    std::optional<QString> home() const override { return std::nullopt; }
    QList<AgentInfo> agents() const override { return listed; }
    QList<SessionInfo> sessions() const override { return {}; }
    void replaceSession(const SessionInfo &) override {}
    // The co_return makes this a coroutine that is finished as soon as it has run, so a model
    // waiting on it goes straight on.
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<QByteArray> send(QString, QJsonObject) override { co_return QByteArray("{}"); }
};
} // namespace

TEST_F(OperationsTest, OptionsAreCachedForLessThanAnHour)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    bool failing = false;
    // The flag is captured by reference, so the test can switch the same daemon between answering
    // and failing without installing a new lambda.
    answer = [&failing](QString, QString) -> QCoro::Task<QString> {
        if (failing)
            throw CoreError::daemonError(-32603, QStringLiteral("busy"));
        co_return QStringLiteral(R"({"config":[)") + option + QStringLiteral("]}");
    };
    const auto first = testing_support::wait(conn.agentOptions(QStringLiteral("claude")));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].id, QStringLiteral("model"));
    EXPECT_EQ(sent("agents.options"), QStringList{R"({"agent":"claude"})"});
    // Kept to prove later that a failed read does not move the entry's time. Were the time moved
    // on failure, the old options would count as fresh for another hour.
    const Date fetched = conn.connectionAgents().optionsCache.value(QStringLiteral("claude")).at;

    // 59 minutes is still inside the hour, so the next call has to be served from the cache and
    // the request count stays at 1.
    time.clock.advanceSeconds(59 * 60);
    EXPECT_EQ(testing_support::wait(conn.agentOptions(QStringLiteral("claude"))), first);
    EXPECT_EQ(sent("agents.options").size(), 1);
    testing_support::wait(conn.agentOptions(QStringLiteral("codex"))); // cached per agent
    EXPECT_EQ(sent("agents.options").size(), 2);

    // Exactly an hour old: read again; a failure then is thrown and leaves the stale entry.
    time.clock.advanceSeconds(60);
    failing = true;
    EXPECT_THROW(testing_support::wait(conn.agentOptions(QStringLiteral("claude"))), CoreError);
    // The clock now stands at 59 * 60 + 60 = 3600 seconds after the fetch. The third request shows
    // that the limit itself already counts as too old.
    EXPECT_EQ(sent("agents.options").size(), 3);
    EXPECT_EQ(conn.connectionAgents().optionsCache.value(QStringLiteral("claude")).at, fetched);
    EXPECT_EQ(conn.connectionAgents().optionsCache.value(QStringLiteral("claude")).options, first);

    failing = false;
    testing_support::wait(conn.agentOptions(QStringLiteral("claude")));
    // A read that succeeds stamps the entry with the present time, which starts a new hour.
    EXPECT_EQ(conn.connectionAgents().optionsCache.value(QStringLiteral("claude")).at, time.clock.now());
}

TEST_F(OperationsTest, QuickSecondUpdateOfAnAgentSendsNothing)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    conn.setAgents({agent(QStringLiteral("claude"), QStringLiteral("1.0")), agent(QStringLiteral("codex"))});
    // Holds the promise of the latest request, so the test decides when the daemon answers. It is
    // empty until the first request arrives.
    std::optional<Promise<QString>> reply;
    answer = [&reply](QString, QString) -> QCoro::Task<QString> {
        reply.emplace();
        // The coroutine awaits a copy and leaves the one in `reply` usable. Both share their
        // state: fulfilling `reply` from the test resumes the request that waits here.
        Promise<QString> waiting = *reply;
        co_return co_await std::move(waiting);
    };

    // The first call runs up to its request and is suspended there, with the agent already marked
    // as updating. The second call sees that mark and returns without a request, which is why it
    // can be waited for before any reply exists.
    auto first = conn.updateAgent(QStringLiteral("claude"), QStringLiteral("2.0"));
    auto second = conn.updateAgent(QStringLiteral("claude"));
    testing_support::wait(std::move(second));
    EXPECT_EQ(sent("agents.update"), QStringList{R"({"agent":"claude","to":"2.0"})"});
    EXPECT_EQ(conn.agentUpdates().value(QStringLiteral("claude")), AgentUpdate::updating());

    // The reply has no "version": the reply agent's own is recorded, and it replaces the listed one.
    reply->fulfil(QStringLiteral(R"({"agent":)") + agentJson(QStringLiteral("claude"), QStringLiteral("2.0")) + QLatin1Char('}'));
    testing_support::wait(std::move(first));
    EXPECT_EQ(conn.agentUpdates().value(QStringLiteral("claude")), AgentUpdate::updated(QStringLiteral("2.0")));
    // The updated agent takes the place of the old one: "claude" stays at index 0, and "codex" is
    // neither moved nor lost.
    ASSERT_EQ(conn.agents().size(), 2);
    EXPECT_EQ(conn.agents()[0].version, QStringLiteral("2.0"));
    EXPECT_EQ(conn.agents()[1].id, QStringLiteral("codex"));

    // Finished: a new call sends again; an agent that is no longer listed is not added.
    auto third = conn.updateAgent(QStringLiteral("gone"));
    reply->fulfil(QStringLiteral(R"({"agent":)") + agentJson(QStringLiteral("gone"), QStringLiteral("0.1"))
                  + QStringLiteral(R"(,"version":"0.2"})"));
    testing_support::wait(std::move(third));
    // One request for "claude" and one for "gone". An agent missing from the list is still sent to
    // the daemon.
    EXPECT_EQ(sent("agents.update").size(), 2);
    // The reply's own "version" wins over the agent's: 0.2 is recorded although the agent inside
    // says 0.1.
    EXPECT_EQ(conn.agentUpdates().value(QStringLiteral("gone")), AgentUpdate::updated(QStringLiteral("0.2")));
    EXPECT_EQ(conn.agents().size(), 2);
}

TEST_F(OperationsTest, UpdateFailuresAreWordedAndKeptNotThrown)
{
    // Pairs an error with the update state it must turn into. Exception pointers let the table mix
    // daemon errors, other core errors, a standard exception and a thrown int, which has no
    // message and so gets the general wording.
    const struct {
        std::exception_ptr error;
        AgentUpdate expected;
    } cases[] = {
        {std::make_exception_ptr(CoreError::daemonError(-32603, QStringLiteral("a chat is working with claude"))),
         AgentUpdate::busy()},
        {std::make_exception_ptr(CoreError::daemonError(-32603, QStringLiteral("claude is already being updated"))),
         AgentUpdate::alreadyUpdating()},
        {std::make_exception_ptr(CoreError::daemonError(-32603, QStringLiteral("npm failed"))),
         AgentUpdate::failed(QStringLiteral("npm failed"))},
        // The wording is a daemon's only for daemon errors.
        {std::make_exception_ptr(CoreError::failed(QStringLiteral("a chat is working"))),
         AgentUpdate::failed(QStringLiteral("a chat is working"))},
        {std::make_exception_ptr(CoreError::notConnected()),
         AgentUpdate::failed(QStringLiteral("The connection to the server closed."))},
        {std::make_exception_ptr(std::runtime_error("disk full")), AgentUpdate::failed(QStringLiteral("disk full"))},
        {std::make_exception_ptr(42), AgentUpdate::failed(QStringLiteral("Something went wrong."))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AgentUpdate::fromError(c.error), c.expected) << c.expected.failure.toStdString();

    // A lost link: the update ends failed, and the caller sees no error; the next call sends again.
    testing_support::wait(conn.updateAgent(QStringLiteral("claude")));
    EXPECT_EQ(conn.agentUpdates().value(QStringLiteral("claude")),
              AgentUpdate::failed(QStringLiteral("The connection to the server closed.")));
    linkWith(hello(QStringLiteral("0.9.0")));
    answer = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(-32603, QStringLiteral("claude is already being updated"));
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being stored in the task and thrown where the task is
        // awaited.
        co_return QString();
    };
    testing_support::wait(conn.updateAgent(QStringLiteral("claude")));
    EXPECT_EQ(conn.agentUpdates().value(QStringLiteral("claude")), AgentUpdate::alreadyUpdating());
    // The first attempt had no daemon session to send through, so the one request counted here is
    // the one made after linking.
    EXPECT_EQ(sent("agents.update").size(), 1);
}

TEST_F(OperationsTest, AgentListReadAgainOnlyWhileConnected)
{
    // Captured by reference below, so assigning a new text changes what the next request is
    // answered with.
    QString reply = QStringLiteral("null");
    answer = [&reply](QString, QString) -> QCoro::Task<QString> { co_return reply; };
    conn.setDaemon(daemon);
    // A daemon session is set, yet the state is still connecting. The refresh has to look at the
    // state and not just at whether a session exists.
    conn.setState(ServerConnection::State::connecting());
    testing_support::wait(conn.refreshAgents());
    EXPECT_TRUE(daemon->calls.isEmpty());

    conn.setState(ServerConnection::State::connected());
    conn.isPreview = true;
    testing_support::wait(conn.refreshAgents());
    EXPECT_TRUE(daemon->calls.isEmpty());
    conn.isPreview = false;

    // The list is set before the spy is created, so this change is not among the signals counted
    // below.
    conn.setAgents({agent(QStringLiteral("claude"))});
    QSignalSpy changes(&conn, &ServerConnection::agentsChanged);
    testing_support::wait(conn.refreshAgents()); // null: nothing changes
    EXPECT_EQ(sent("agents.available"), QStringList{"{}"});
    EXPECT_EQ(conn.agents().size(), 1);

    reply = QStringLiteral("not json");
    testing_support::wait(conn.refreshAgents()); // dropped
    reply = QStringLiteral(R"({"agents":[)") + agentJson(QStringLiteral("claude"), std::nullopt) + QStringLiteral("]}");
    testing_support::wait(conn.refreshAgents()); // the same list
    // Three refreshes came before this: a null reply, unreadable text and an equal list. None of
    // them may signal a change.
    EXPECT_EQ(changes.size(), 0);
    // An empty list is a real answer, unlike null: it clears the agents and signals once.
    reply = QStringLiteral(R"({"agents":[]})");
    testing_support::wait(conn.refreshAgents());
    EXPECT_TRUE(conn.agents().isEmpty());
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(OperationsTest, ChangedAgentListResumesThisServersWaitingChatsAndDraft)
{
    AgentInfo signedIn = agent(QStringLiteral("claude"));
    signedIn.provider = AgentProviderInfo{QStringLiteral("api.anthropic.com"), std::nullopt};
    ModelLink here;
    // Sharing the record's id makes this link one of the server under test; the other link gets a
    // fresh id and stands for a different server.
    here.id = record.id;
    here.listed = {signedIn};
    ModelLink elsewhere;
    elsewhere.listed = here.listed;
    elsewhere.id = QUuid::createUuid();

    SessionInfo info;
    info.id = QStringLiteral("c1");
    info.agent = QStringLiteral("claude");
    SessionModel open(info, &here, false);
    SessionModel draft(conn.sessionConnection(), std::nullopt);
    SessionModel otherDraft(&elsewhere, std::nullopt);
    for (SessionModel *model : {&open, &draft, &otherDraft})
        model->setAwaitingCredential(QStringLiteral("claude"));
    // Entered by hand, because this model was not made by the connection. The table is where the
    // connection finds the open chats to resume.
    conn.connectionChats().models.insert(info.id, &open);

    // An equal list tells nobody.
    conn.setAgents({});
    EXPECT_EQ(open.awaitingCredential(), QStringLiteral("claude"));

    // The app holds one draft at a time, so the two drafts are tried in turn. The server id of the
    // draft's link decides whether it is resumed.
    app.draft = &otherDraft;
    conn.setAgents({signedIn});
    EXPECT_EQ(open.awaitingCredential(), std::nullopt);
    EXPECT_EQ(otherDraft.awaitingCredential(), QStringLiteral("claude")); // another server's draft

    app.draft = &draft;
    open.setAwaitingCredential(QStringLiteral("claude"));
    // The second agent is there to make the list differ from the one set before. The same list
    // again would resume nobody.
    conn.setAgents({signedIn, agent(QStringLiteral("codex"))});
    EXPECT_EQ(open.awaitingCredential(), std::nullopt);
    EXPECT_EQ(draft.awaitingCredential(), std::nullopt);
    // Lets work started by the resumed models finish while they still exist. The draft pointer is
    // then cleared because it points to a local.
    testing_support::drainEvents();
    app.draft = nullptr;
}

TEST_F(OperationsTest, PlanKeysFollowTheServersChoices)
{
    auto planAgent = [](const QString &planID, bool signedIn, QStringList replaces) {
        AgentInfo a = agent(QStringLiteral("claude"));
        a.plan = AgentPlan{planID, planID, signedIn, std::move(replaces), std::nullopt, std::nullopt};
        return a;
    };
    const QString claudePlan = QStringLiteral("plan:claude");
    const QStringList anthropic{QStringLiteral("anthropic")};
    // Each row gives an agent, the server's stored choices and the keys expected. With nothing
    // stored, a signed-in claude plan replacing "anthropic" yields anthropic = plan:claude; with
    // "work" stored for "anthropic" it yields nothing.
    const struct {
        AgentInfo agent;
        std::optional<StringMap> choices;
        StringMap expected;
    } cases[] = {
        {planAgent(QStringLiteral("claude"), true, anthropic), std::nullopt, {{QStringLiteral("anthropic"), claudePlan}}},
        {planAgent(QStringLiteral("claude"), true, anthropic),
         StringMap{{QStringLiteral("anthropic"), QStringLiteral("work")}},
         {}},
        {planAgent(QStringLiteral("claude"), true, anthropic),
         StringMap{{QStringLiteral("anthropic"), claudePlan}},
         {{QStringLiteral("anthropic"), claudePlan}}},
        {planAgent(QStringLiteral("claude"), false, anthropic), std::nullopt, {}},
        {planAgent(QStringLiteral("claude"), true, {}), std::nullopt, {}},
        {agent(QStringLiteral("claude")), std::nullopt, {}},
        // Another plan only when chosen, for the first of its providers that chose it.
        {planAgent(QStringLiteral("chatgpt"), true, {QStringLiteral("openai"), QStringLiteral("azure")}), std::nullopt, {}},
        {planAgent(QStringLiteral("chatgpt"), true, {QStringLiteral("openai"), QStringLiteral("azure")}),
         StringMap{{QStringLiteral("azure"), QStringLiteral("plan:chatgpt")}},
         {{QStringLiteral("azure"), QStringLiteral("plan:chatgpt")}}},
        // The claude plan stays out once any of its providers has a choice.
        {planAgent(QStringLiteral("claude"), true, {QStringLiteral("anthropic"), QStringLiteral("bedrock")}),
         StringMap{{QStringLiteral("bedrock"), QStringLiteral("key")}},
         {}},
    };
    for (const auto &c : cases) {
        // The connection reads the choices from the app's server record when asked, so changing
        // the record between rows is enough.
        app.servers[record.id].storedKeyChoices = c.choices;
        EXPECT_EQ(conn.keys(c.agent), c.expected) << (c.agent.plan ? c.agent.plan->id.toStdString() : "no plan");
    }
    // Without a server record even the default claude plan gives no keys, although the same agent
    // gave one in the first row.
    app.servers.remove(record.id);
    EXPECT_TRUE(conn.keys(planAgent(QStringLiteral("claude"), true, anthropic)).isEmpty());
}
