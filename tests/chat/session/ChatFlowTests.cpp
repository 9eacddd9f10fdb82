// The main road of a chat with vantled over a local socket (its echo runtime plays the agent): a
// draft created by its first message, the streamed reply, a question, Stop, a lost link with the
// catch-up after it, a queued message edited and sent at once, and a message an agent refused for
// want of a key that is answered once the key is given.

#include "DaemonLink.h"
#include "GuardedTask.h"
#include "VantledProcess.h"
#include "agents/ApiKey.h"
#include "chat/session/CredentialWait.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::eventually;
using testing_support::lastOf;
using testing_support::VantledProcess;
using namespace chat_flow;

namespace {

// The transcript as "user: text" and "agent: text" lines, work rows left out.
QStringList transcript(const SessionModel &model)
{
    QStringList out;
    for (const auto &item : model.state.items) {
        if (const auto *user = item.as<UserMessageItem>()) {
            QStringList parts;
            for (const auto &part : user->content.toList())
                if (const auto *text = part.as<Content::Text>())
                    parts.append(text->text);
            out.append(QStringLiteral("user: ") + parts.join('\n'));
        } else if (const auto *agent = item.as<AgentMessageItem>()) {
            out.append(QStringLiteral("agent: ") + agent->text);
        }
    }
    return out;
}

class ChatFlow : public ::testing::Test {
protected:
    VantledProcess daemon;
    std::shared_ptr<EventRelay> relay = std::make_shared<EventRelay>();
    SessionLink link;
    std::unique_ptr<SessionModel> model;

    void SetUp() override { link.session = await(openSession(daemon.socketPath(), relay)); }
    void TearDown() override
    {
        relay->model = nullptr;
        model.reset();
        if (link.session)
            link.session->close();
    }

    // A live chat made on the daemon and attached.
    void liveChat()
    {
        const auto created = call(link, "session.create", {{"agent", "claude"}, {"cwd", "/tmp"}});
        model = std::make_unique<SessionModel>(SessionInfo::fromJson(created.value("session")), &link, true);
        relay->model = model.get();
        await(model->attach());
    }
    bool send(const QString &text) { return await(model->send({Content::text(text)}, false)); }
    QString chatID() const { return model->state.info.id; }
};

TEST_F(ChatFlow, ADraftsFirstMessageCreatesTheChatAndTheReplyStreamsInOrder)
{
    model = std::make_unique<SessionModel>(&link, std::nullopt);
    relay->model = model.get();
    EXPECT_TRUE(send(QStringLiteral("hello")));
    EXPECT_FALSE(model->isDraft());
    EXPECT_TRUE(model->isAttached());
    EXPECT_TRUE(chatID().startsWith(QLatin1String("s-")));
    ASSERT_TRUE(eventually([&]() { return transcript(*model).size() == 2 && !model->isWorking(); }));
    EXPECT_EQ(transcript(*model), (QStringList{"user: hello", "agent: You said: hello."}));
    EXPECT_TRUE(model->pending().isEmpty());
}

TEST_F(ChatFlow, AQuestionIsAnsweredOnceAndASecondAnswerIsNotAProblem)
{
    liveChat();
    call(link, "test.ask_question", {{"session_id", chatID()}, {"question_id", "q1"}});
    ASSERT_TRUE(eventually([&]() { return !model->state.openQuestions().isEmpty(); }));
    const auto question = model->state.openQuestions().constFirst();
    await(model->answerQuestion(question, QStringLiteral("accept"), QMap<QString, JSONValue>{{"folder", "/tmp"}}));
    EXPECT_FALSE(model->problem());
    ASSERT_TRUE(eventually([&]() { return model->state.openQuestions().isEmpty(); }));
    await(model->answerQuestion(question, QStringLiteral("accept"), std::nullopt));
    EXPECT_FALSE(model->problem()) << "the daemon's -32002 is nothing to report";
}

TEST_F(ChatFlow, StopEndsTheTurnAndGivesTheUndeliveredQueuedMessageBack)
{
    liveChat();
    call(link, "test.hold_turns", {{"on", true}});
    EXPECT_TRUE(send(QStringLiteral("one")));
    ASSERT_TRUE(eventually([&]() { return model->isWorking(); }));
    EXPECT_TRUE(send(QStringLiteral("two")));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().queued);
    await(model->stop());
    EXPECT_FALSE(model->problem());
    ASSERT_TRUE(eventually([&]() { return model->pending().isEmpty(); }));
    EXPECT_EQ(model->composerText(), QStringLiteral("two"));
    EXPECT_FALSE(model->isWorking());
    call(link, "test.hold_turns", {{"on", false}});
}

TEST_F(ChatFlow, AQueuedMessageIsEditedAndAnotherSentAtOnce)
{
    liveChat();
    call(link, "test.hold_turns", {{"on", true}});
    EXPECT_TRUE(send(QStringLiteral("one")));
    ASSERT_TRUE(eventually([&]() {
        model->flushStreamed();
        return lastOf(transcript(*model)) == QStringLiteral("agent: You said: one.");
    }));
    EXPECT_TRUE(send(QStringLiteral("two")));
    ASSERT_EQ(model->pending().size(), 1);
    await(model->unqueue(model->pending().constFirst()));
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("two"));
    EXPECT_TRUE(call(link, "test.flow", {{"session_id", chatID()}}).value("queue").toArray().isEmpty());

    EXPECT_TRUE(send(QStringLiteral("three")));
    ASSERT_EQ(model->pending().size(), 1);
    const auto three = model->pending().constFirst();
    ASSERT_TRUE(three.queued);
    call(link, "test.hold_turns", {{"on", false}});
    await(model->sendNow(three));
    ASSERT_TRUE(eventually([&]() { return model->pending().isEmpty() && !model->isWorking(); }));
    EXPECT_EQ(transcript(*model), (QStringList{"user: one", "agent: You said: one.", "user: three", "agent: You said: three."}));
}

TEST_F(ChatFlow, ALinkLostMidReplyCatchesUpAfterReconnectingWithNoRowLostOrDoubled)
{
    liveChat();
    // Pieces far enough apart that the link is surely cut before the second one, even on a busy
    // machine.
    call(link, "test.piece_delay", {{"ms", 1000}});
    EXPECT_TRUE(send(QStringLiteral("hello")));
    ASSERT_TRUE(eventually([&]() { return transcript(*model).size() == 2; })) << "the first piece came";
    // The daemon drops the link without answering.
    EXPECT_THROW(await(link.send(QStringLiteral("test.drop"), {})), CoreError);
    link.session.reset();
    model->setIsAttached(false);
    // The turn ends on the daemon meanwhile; another client watches for its end.
    SessionLink watcher;
    watcher.session = await(openSession(daemon.socketPath(), std::make_shared<EventRelay>()));
    ASSERT_TRUE(eventually([&]() {
        return !call(watcher, "test.flow", {{"session_id", chatID()}}).value("working").toBool(true);
    }));
    watcher.session->close();
    EXPECT_NE(lastOf(transcript(*model)), QStringLiteral("agent: You said: hello."));

    link.session = await(openSession(daemon.socketPath(), relay));
    await(model->attach());
    // The replay arrives after the attach's answer: caught up once the last stored event is in.
    const qint64 stored = call(link, "test.flow", {{"session_id", chatID()}}).value("events").toInteger();
    ASSERT_TRUE(eventually([&]() { return model->lastSeq() == stored && !model->isWorking() && model->streamed.isEmpty(); }))
        << model->lastSeq() << " of " << stored;
    EXPECT_EQ(transcript(*model), (QStringList{"user: hello", "agent: You said: hello."}));
    const auto flow = call(link, "test.flow", {{"session_id", chatID()}});
    EXPECT_EQ(model->lastSeq(), flow.value("events").toInteger());
}

// An agent that reads its key when it starts (as the real ones do) refuses the first message: the
// chat keeps the message, and once a key is given from the chat the agent starts again with it and
// answers that message.
TEST_F(ChatFlow, AMessageTheAgentRefusedForWantOfAKeyIsAnsweredOnceAKeyIsGiven)
{
    MemorySecretStore vault;
    ScopedSecretStore scopedVault{vault};
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("script.json"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"needs_env": "ANTHROPIC_API_KEY"})");
    file.close();
    call(link, "test.add_agent",
         {{"id", "scripted"},
          {"name", "Scripted"},
          {"command", QJsonArray{QStringLiteral(SCRIPTED_AGENT_PATH), script}},
          {"keys", QJsonArray{"ANTHROPIC_API_KEY"}}});
    const auto created = call(link, "session.create", {{"agent", "scripted"}, {"cwd", "/tmp"}});
    model = std::make_unique<SessionModel>(SessionInfo::fromJson(created.value("session")), &link, true);
    relay->model = model.get();
    await(model->attach());

    EXPECT_TRUE(send(QStringLiteral("hello")));
    ASSERT_TRUE(eventually([&]() { return model->awaitingCredential() == QStringLiteral("scripted") && !model->isWorking(); }));

    const QString secret = QStringLiteral("sk-ant-given-later");
    ApiKey key;
    key.fingerprint = QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
    key.envName = QStringLiteral("ANTHROPIC_API_KEY");
    key.label = QStringLiteral("test");
    ApiKeyVault::store(secret, key.fingerprint);
    await(model->setCredential(key));
    EXPECT_TRUE(eventually([&]() { return transcript(*model).contains(QStringLiteral("agent: You said: hello.")); }))
        << transcript(*model).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(model->awaitingCredential(), std::nullopt);
    // The message was sent twice but stands once, and the refusal's card is the only word of the
    // first try: no stop line of its turn.
    EXPECT_EQ(transcript(*model).count(QStringLiteral("user: hello")), 1)
        << transcript(*model).join(QStringLiteral(" | ")).toStdString();
    int stops = 0;
    for (const auto &item : model->state.items) {
        const auto *notice = item.as<NoticeItem>();
        stops += notice && std::holds_alternative<NoticeItem::Stopped>(notice->kind) ? 1 : 0;
    }
    EXPECT_EQ(stops, 0);
}

} // namespace
