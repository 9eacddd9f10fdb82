// The main road of a chat end to end through a real sshd: the connection logs in with the real
// key login, opens its daemon session to vantled behind sshd (the test daemon for the one case
// that needs requests held), and every chat model is
// made by the connection (a draft it adopts, or a listed chat it opens) and fed only by the
// connection's own event routing. The test steers the daemon over a control line of its own
// beside the connection. The models' and the connection's timed rules run on the manual clock;
// logins and daemon traffic take real time, bounded by guards.

#include "DaemonControlLine.h"
#include "LiveConnectionFixture.h"
#include "RecordingListener.h"

#include "chat/session/SessionModel.h"
#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "connection/ServerConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {
using Kind = ServerConnection::State::Kind;
using testing_support::awaitGuarded;
using testing_support::eventually;
using testing_support::Pending;

// The published transcript as a person sees it, one line per row: "user: text", "agent: text",
// and the kind of any other row.
QStringList shown(const SessionModel &model)
{
    QStringList out;
    for (const auto *rows : {&model.settledRows(), &model.liveRows()}) {
        for (const auto &row : *rows) {
            const auto *item = row.itemValue();
            if (!item) {
                out << QStringLiteral("work");
            } else if (const auto *user = item->as<UserMessageItem>()) {
                QStringList parts;
                for (const auto &part : user->content.toList())
                    if (const auto *text = part.as<Content::Text>())
                        parts << text->text;
                out << QStringLiteral("user: ") + parts.join('\n');
            } else if (const auto *agent = item->as<AgentMessageItem>()) {
                out << QStringLiteral("agent: ") + agent->text;
            } else if (const auto *notice = item->as<NoticeItem>()) {
                out << (std::holds_alternative<NoticeItem::Stopped>(notice->kind) ? QStringLiteral("stopped")
                                                                                  : QStringLiteral("notice"));
            } else if (item->is<ApprovalItem>()) {
                out << QStringLiteral("approval");
            } else if (item->is<QuestionItem>()) {
                out << QStringLiteral("question");
            } else {
                out << QStringLiteral("other");
            }
        }
    }
    return out;
}

std::string text(const QStringList &lines)
{
    return lines.join(QStringLiteral(" | ")).toStdString();
}

QString lastRow(const SessionModel &model)
{
    const auto rows = shown(model);
    return rows.isEmpty() ? QString() : rows.constLast();
}

::testing::AssertionResult showsRows(const SessionModel &model, const QStringList &expected)
{
    const auto rows = shown(model);
    if (rows == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the chat shows " << text(rows) << "\n  expected " << text(expected);
}

using testing_support::ControlLine;

// The chat flows run against vantled; the test daemon plays a daemon that holds requests, and one
// that says nothing of the queue a Stop dropped (the app then gives the message back itself).
template <typename Daemon>
class ChatSshOn : public live_connection::Fixture<testing_support::LiveConnectionApp, Daemon> {
    using Base = live_connection::Fixture<testing_support::LiveConnectionApp, Daemon>;

public:
    using Kind = typename Base::Kind;

protected:
    ServerConnection *connection = nullptr;
    ControlLine control;

    void SetUp() override
    {
        connection = &this->authorizedServer();
        ASSERT_TRUE(connect()) << describe();
        ASSERT_EQ(this->app.logins, 1);
        control.open(this->sshd.daemonSocketPath());
    }

    std::string describe() const { return live_connection::describe(*connection); }
    // Starts a connect with force and waits until the attempt, start-up included, has ended.
    bool connect() { return Base::connect(*connection) && connection->state().is(Kind::connected); }
    // The wall clock reads the real time, which the daemon checks an approval's expiry against.
    void clockToRealTime() { this->time.clock.setNow(Date::fromQDateTime(QDateTime::currentDateTimeUtc())); }

    // A chat made on the daemon by another client, listed by the connection from the daemon's
    // notice, and opened through it.
    SessionModel *openListedChat()
    {
        const auto made = control.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "/tmp"}});
        const QString id = made.value("session").toObject().value("id").toString();
        EXPECT_TRUE(eventually([&] {
            const auto &listed = connection->sessions();
            return std::any_of(listed.cbegin(), listed.cend(), [&](const SessionInfo &s) { return s.id == id; });
        })) << "the connection listed the new chat";
        SessionModel *model = connection->model(id);
        if (!model)
            return nullptr;
        EXPECT_EQ(connection->model(id), model) << "one model per chat";
        EXPECT_TRUE(eventually([&] { return model->isAttached() && !model->awaitingHistory(); }))
            << model->problem().value_or(QString()).toStdString();
        // The attach's follow-up, a second later, finds nothing to send or give back.
        this->advance(1);
        return model;
    }
    bool send(SessionModel &model, const QString &words) { return awaitGuarded(model.send({Content::text(words)}, false)); }
    // Waits for a condition while the model's streamed events are shown on the manual clock: each
    // time some are waiting, the clock moves on by the short flush delay.
    bool settle(SessionModel &model, const std::function<bool()> &done)
    {
        return eventually([&] {
            if (!model.streamed.isEmpty())
                this->advance(SessionModel::flushDelayShort);
            return model.streamed.isEmpty() && done();
        });
    }
    QJsonObject flow(const SessionModel &model)
    {
        return control.call(QStringLiteral("test.flow"), {{"session_id", model.state.info.id}});
    }
};

using ChatSsh = ChatSshOn<testing_support::VantledProcess>;
using ChatSshOnTheTestDaemon = ChatSshOn<testing_support::TestDaemonProcess>;
} // namespace

TEST_F(ChatSsh, ADraftsFirstMessageCreatesTheChatAndTheReplyStreamsIntoRowsInOrder)
{
    // Turns stay running after their pieces, so that nothing but the pieces arrives meanwhile.
    control.call(QStringLiteral("test.hold_turns"), {{"on", true}});
    control.call(QStringLiteral("test.piece_delay"), {{"ms", 50}});

    auto draft = std::make_unique<SessionModel>(connection->sessionConnection(), std::nullopt);
    awaitGuarded(draft->prepareDraft());
    EXPECT_TRUE(draft->isDraft());
    EXPECT_EQ(draft->state.info.cwd, connection->home().value_or(QString()));

    EXPECT_TRUE(send(*draft, QStringLiteral("hello")));
    // The chat was made on the daemon first; the connection keeps the model under its new id.
    ASSERT_FALSE(draft->isDraft()) << draft->problem().value_or(QString()).toStdString();
    SessionModel *model = draft.release();
    const QString id = model->state.info.id;
    EXPECT_TRUE(id.startsWith(QLatin1String("s-"))) << id.toStdString();
    EXPECT_EQ(model->parent(), connection);
    EXPECT_EQ(connection->existingModel(id), model);
    EXPECT_EQ(connection->model(id), model);
    ASSERT_TRUE(eventually([&] { return !connection->sessions().isEmpty(); }));
    EXPECT_EQ(connection->sessions().constFirst().id, id);
    EXPECT_TRUE(model->isAttached());
    EXPECT_FALSE(model->isCreating());
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(flow(*model).value("working").toBool(), true);

    // The daemon's record of the message replaces the pending one. Each streamed piece waits
    // for the flush delay on the clock and then shows in the agent's row, which only grows.
    ASSERT_TRUE(eventually([&] { return !shown(*model).isEmpty(); }));
    EXPECT_TRUE(showsRows(*model, QStringList{"user: hello"}));
    EXPECT_TRUE(model->pending().isEmpty());
    QStringList seen{QString()};
    while (seen.constLast() != QLatin1String("You said: hello.")) {
        ASSERT_TRUE(eventually([&] { return !model->streamed.isEmpty(); })) << "after " << text(seen);
        const auto before = shown(*model);
        advance(SessionModel::flushDelayShort - 0.01);
        EXPECT_TRUE(showsRows(*model, before)) << "before the flush delay";
        advance(0.01);
        const auto rows = shown(*model);
        ASSERT_EQ(rows.size(), 2) << text(rows);
        EXPECT_EQ(rows.constFirst(), QStringLiteral("user: hello"));
        ASSERT_TRUE(rows.constLast().startsWith(QLatin1String("agent: "))) << text(rows);
        const QString agentText = rows.constLast().mid(7);
        EXPECT_TRUE(agentText.startsWith(seen.constLast()) && agentText != seen.constLast())
            << "after " << text(seen) << " came " << agentText.toStdString();
        seen << agentText;
    }
    EXPECT_TRUE(model->isWorking());

    control.call(QStringLiteral("test.finish_turn"), {{"session_id", id}});
    ASSERT_TRUE(eventually([&] { return !model->isWorking(); }));
    EXPECT_TRUE(showsRows(*model, QStringList{"user: hello", "agent: You said: hello."}));
    EXPECT_EQ(model->lastSeq(), flow(*model).value("events").toInteger());
}

TEST_F(ChatSsh, ApprovalsAreAnsweredSignedWithTheRegisteredKeyWhenAskedAndTheDaemonChecksTheSignature)
{
    // The connection registered this device's approval key at start-up.
    const auto key = app.approvalKey();
    ASSERT_TRUE(key);
    ASSERT_TRUE(connection->approvalKey());
    EXPECT_EQ(connection->approvalKey()->deviceID, key->deviceID);
    const auto devices = control.call(QStringLiteral("test.state")).value("devices").toArray();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.at(0).toObject().value("device_id").toString(), key->deviceID);
    EXPECT_EQ(devices.at(0).toObject().value("public_key").toString(), key->publicKey);

    SessionModel *model = openListedChat();
    ASSERT_TRUE(model);
    const QString id = model->state.info.id;
    struct Case {
        const char *approval;
        QJsonObject extra;
        bool signs;
    };
    const Case cases[] = {
        {"a-signed", {{"action_hash", "sha256:abc"}, {"signature_required", true}}, true},
        {"a-plain", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.approval);
        QJsonObject ask{{"session_id", id}, {"approval_id", c.approval}, {"title", "Run ls"}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            ask.insert(it.key(), it.value());
        control.call(QStringLiteral("test.request_approval"), ask);
        ASSERT_TRUE(eventually([&] { return !model->state.openApprovals().isEmpty(); }));
        const auto item = model->state.openApprovals().constFirst();
        ASSERT_EQ(item.request.options.size(), 2);
        clockToRealTime();
        awaitGuarded(model->respondToApproval(item, item.request.options.constFirst()));
        EXPECT_FALSE(model->problem()) << model->problem().value_or(QString()).toStdString();
        ASSERT_TRUE(eventually([&] { return model->state.openApprovals().isEmpty(); })) << "the daemon resolved it";
        const auto found = model->state.rowOfItem().find(item.id);
        ASSERT_TRUE(found);
        const auto *resolved = model->state.rows.at(found->row).itemValue()->as<ApprovalItem>();
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->chosenOptionID, QStringLiteral("allow"));
        EXPECT_EQ(resolved->answeredByDeviceID, c.signs ? std::optional(key->deviceID) : std::nullopt);
    }

    // The daemon recorded the signed answer as this device's (it checked the signature) and the
    // plain one as no device's.
    const auto history = HistoryReply::fromJson(
        control.call(QStringLiteral("session.history"), {{"session_id", id}, {"before_seq", 0}, {"limit", 100}}));
    QStringList resolved;
    for (const auto &stored : history.events)
        if (const auto *e = stored.event.as<SessionEvent::ApprovalResolved>())
            resolved.append(e->approvalId + QLatin1Char('/') + e->deviceId.value_or(QStringLiteral("none")));
    EXPECT_EQ(resolved, (QStringList{QStringLiteral("a-signed/") + key->deviceID, QStringLiteral("a-plain/none")}));
    EXPECT_TRUE(showsRows(*model, QStringList{"approval", "approval"}));
}

TEST_F(ChatSsh, AQuestionIsAnsweredAndASecondAnswerIsNothingToReport)
{
    SessionModel *model = openListedChat();
    ASSERT_TRUE(model);
    control.call(QStringLiteral("test.ask_question"), {{"session_id", model->state.info.id}, {"question_id", "q1"}});
    ASSERT_TRUE(eventually([&] { return !model->state.openQuestions().isEmpty(); }));
    const auto question = model->state.openQuestions().constFirst();
    EXPECT_EQ(question.request.message, QStringLiteral("Which folder?"));

    const QMap<QString, JSONValue> answer{{"folder", "/tmp"}};
    awaitGuarded(model->answerQuestion(question, QStringLiteral("accept"), answer));
    EXPECT_FALSE(model->problem());
    ASSERT_TRUE(eventually([&] { return model->state.openQuestions().isEmpty(); }));
    const auto found = model->state.rowOfItem().find(question.id);
    ASSERT_TRUE(found);
    const auto *closed = model->state.rows.at(found->row).itemValue()->as<QuestionItem>();
    ASSERT_TRUE(closed && closed->closed);
    EXPECT_EQ(closed->closed->action, QStringLiteral("accept"));

    // The daemon refuses a second answer with -32002, which is not shown.
    awaitGuarded(model->answerQuestion(question, QStringLiteral("decline"), std::nullopt));
    EXPECT_FALSE(model->problem());
    EXPECT_TRUE(showsRows(*model, QStringList{"question"}));
}

TEST_F(ChatSshOnTheTestDaemon, StopEndsTheTurnAndTheQueuedMessageComesBackTwoSecondsLater)
{
    SessionModel *model = openListedChat();
    ASSERT_TRUE(model);
    control.call(QStringLiteral("test.hold_turns"), {{"on", true}});
    EXPECT_TRUE(send(*model, QStringLiteral("one")));
    ASSERT_TRUE(settle(*model, [&] { return shown(*model).size() == 2 && lastRow(*model) == "agent: You said: one."; }))
        << text(shown(*model));
    ASSERT_TRUE(model->isWorking());
    EXPECT_TRUE(send(*model, QStringLiteral("two")));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().queued);
    EXPECT_EQ(flow(*model).value("queue").toArray().size(), 1);

    awaitGuarded(model->stop());
    EXPECT_FALSE(model->problem());
    ASSERT_TRUE(eventually([&] { return !model->isWorking(); }));
    const auto daemonSide = flow(*model);
    EXPECT_FALSE(daemonSide.value("working").toBool());
    EXPECT_TRUE(daemonSide.value("queue").toArray().isEmpty());
    EXPECT_TRUE(showsRows(*model, QStringList{"user: one", "agent: You said: one.", "stopped"}));

    // The stopped turn will not deliver the queued message: it goes back to the composer 2 s
    // after the stop.
    advance(1.9);
    EXPECT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->composerText().isEmpty());
    advance(0.1);
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("two"));
    EXPECT_EQ(model->composerNote(), QStringLiteral("Your queued message is back in the box."));
    control.call(QStringLiteral("test.hold_turns"), {{"on", false}});
}

TEST_F(ChatSsh, StopEndsTheTurnAndTheDaemonGivesTheQueuedMessageBackAtOnce)
{
    SessionModel *model = openListedChat();
    ASSERT_TRUE(model);
    control.call(QStringLiteral("test.hold_turns"), {{"on", true}});
    EXPECT_TRUE(send(*model, QStringLiteral("one")));
    ASSERT_TRUE(settle(*model, [&] { return lastRow(*model) == "agent: You said: one."; })) << text(shown(*model));
    EXPECT_TRUE(send(*model, QStringLiteral("two")));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().queued);

    awaitGuarded(model->stop());
    EXPECT_FALSE(model->problem());
    // The daemon hands the dropped message back in its "unqueued" event: no wait for the check.
    ASSERT_TRUE(settle(*model, [&] { return !model->isWorking() && model->pending().isEmpty(); }));
    EXPECT_EQ(model->composerText(), QStringLiteral("two"));
    EXPECT_EQ(model->composerNote(), QStringLiteral("Your queued message is back in the box."));
    EXPECT_TRUE(showsRows(*model, QStringList{"user: one", "agent: You said: one.", "stopped"}));
    control.call(QStringLiteral("test.hold_turns"), {{"on", false}});
}

TEST_F(ChatSsh, AQueuedMessageIsEditedAndAnotherSentAtOnce)
{
    SessionModel *model = openListedChat();
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->supportsQueueEditing());
    control.call(QStringLiteral("test.hold_turns"), {{"on", true}});
    EXPECT_TRUE(send(*model, QStringLiteral("one")));
    ASSERT_TRUE(settle(*model, [&] { return lastRow(*model) == "agent: You said: one."; })) << text(shown(*model));

    // Edit: the daemon takes the queued message out and it lands in the composer.
    EXPECT_TRUE(send(*model, QStringLiteral("two")));
    ASSERT_EQ(flow(*model).value("queue").toArray().size(), 1);
    ASSERT_EQ(model->pending().size(), 1);
    awaitGuarded(model->unqueue(model->pending().constFirst()));
    EXPECT_FALSE(model->problem());
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("two"));
    EXPECT_TRUE(flow(*model).value("queue").toArray().isEmpty());

    // Send Now: the running turn ends and the queued message's turn starts.
    EXPECT_TRUE(send(*model, QStringLiteral("three")));
    ASSERT_EQ(model->pending().size(), 1);
    const auto three = model->pending().constFirst();
    ASSERT_TRUE(three.queued);
    control.call(QStringLiteral("test.hold_turns"), {{"on", false}});
    awaitGuarded(model->sendNow(three));
    EXPECT_FALSE(model->problem());
    ASSERT_TRUE(settle(*model, [&] { return model->pending().isEmpty() && !model->isWorking(); }));
    EXPECT_TRUE(showsRows(
        *model, QStringList{"user: one", "agent: You said: one.", "stopped", "user: three", "agent: You said: three."}));
    EXPECT_EQ(model->lastSeq(), flow(*model).value("events").toInteger());
}

TEST_F(ChatSshOnTheTestDaemon, ALinkDroppedMidReplyCatchesUpAfterReconnectingWithNoRowLostOrDoubled)
{
    SessionModel *model = openListedChat();
    ASSERT_TRUE(model);
    const QString id = model->state.info.id;
    control.call(QStringLiteral("test.hold_turns"), {{"on", true}});
    control.call(QStringLiteral("test.piece_delay"), {{"ms", 300}});
    EXPECT_TRUE(send(*model, QStringLiteral("hello")));
    ASSERT_TRUE(settle(*model, [&] { return shown(*model).size() == 2; })) << text(shown(*model));
    ASSERT_TRUE(model->isWorking());

    // The daemon drops the connection's link; the reply goes on without it.
    Pending<QString> dropped(connection->sendText(QStringLiteral("test.drop"), QStringLiteral("{}")));
    ASSERT_TRUE(eventually([&] { return connection->state().is(Kind::failed); })) << describe();
    EXPECT_TRUE(connection->reconnecting());
    EXPECT_FALSE(model->isAttached());
    EXPECT_TRUE(eventually([&] { return dropped.done(); }));
    const auto before = shown(*model);
    const qint64 seenTo = model->lastSeq();

    // Written while the link is down: held, nothing sent.
    EXPECT_TRUE(send(*model, QStringLiteral("again")));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().held);

    // The rest of the reply goes out meanwhile, and the model misses it.
    ASSERT_TRUE(eventually([&] { return flow(*model).value("events").toInteger() >= 5; }));
    EXPECT_TRUE(showsRows(*model, before));
    EXPECT_EQ(model->lastSeq(), seenTo);

    // The connection tries again after its first back-off step, 2 s on the clock. The daemon
    // holds the device registration, the first request after the greeting, and the chat's
    // attach, so that live events reach the new link first before the attach and then while
    // it is on its way: the turn's end, then a question.
    const auto held = [&](const char *method) {
        return eventually(
            [&] { return control.call(QStringLiteral("test.state")).value("held").toArray() == QJsonArray{method}; });
    };
    const auto release = [&](const char *method) {
        return control.call(QStringLiteral("test.release"), {{"method", method}}).value("released").toInt();
    };
    for (const char *method : {"devices.register", "session.attach"})
        control.call(QStringLiteral("test.fault"), {{"method", method}, {"action", "hold"}});
    advance(1.9);
    EXPECT_EQ(app.logins, 1) << "tried again before 2 s";
    advance(0.1);
    ASSERT_TRUE(held("devices.register")) << describe();
    control.call(QStringLiteral("test.finish_turn"), {{"session_id", id}});
    EXPECT_EQ(release("devices.register"), 1);
    ASSERT_TRUE(held("session.attach")) << describe();
    control.call(QStringLiteral("test.ask_question"), {{"session_id", id}, {"question_id", "q1"}});
    const qint64 events = flow(*model).value("events").toInteger();
    EXPECT_GT(events, seenTo);
    EXPECT_EQ(release("session.attach"), 1);

    // The chat was attached again from the last event it applied and caught up.
    ASSERT_TRUE(eventually([&] { return connection->state().is(Kind::connected) && !connection->connectTask; })) << describe();
    EXPECT_EQ(app.logins, 2);
    ASSERT_TRUE(eventually([&] { return model->isAttached() && !model->isWorking() && model->streamed.isEmpty(); }));
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(model->lastSeq(), events);
    EXPECT_TRUE(showsRows(*model, QStringList{"user: hello", "agent: You said: hello.", "question"}));

    // Row by row the chat equals the daemon's whole history applied afresh.
    const auto history = control.call(QStringLiteral("session.history"),
                                      {{"session_id", id}, {"before_seq", events + 1}, {"limit", 1000}});
    const auto stored = history.value("events").toArray();
    ASSERT_EQ(stored.size(), events);
    SessionState fresh(model->state.info);
    for (const auto &entry : stored) {
        QJsonObject envelope = entry.toObject();
        envelope.insert("session_id", id);
        fresh.apply(EventEnvelope::fromJson(envelope));
    }
    ASSERT_EQ(model->state.rows.size(), fresh.rows.size());
    for (qsizetype i = 0; i < fresh.rows.size(); ++i)
        EXPECT_TRUE(model->state.rows.at(i) == fresh.rows.at(i))
            << "row " << i << ": " << model->state.rows.at(i).id().toStdString() << " against "
            << fresh.rows.at(i).id().toStdString();

    // A second after the attach the held message goes, under its own client id.
    ASSERT_EQ(model->pending().size(), 1);
    const QString clientID = model->pending().constFirst().clientID;
    control.call(QStringLiteral("test.hold_turns"), {{"on", false}});
    advance(1);
    // The turn's reply may still be on its way once the message is out and the turn done.
    const QStringList all{"user: hello", "agent: You said: hello.", "question", "user: again", "agent: You said: again."};
    ASSERT_TRUE(
        settle(*model, [&] { return model->pending().isEmpty() && !model->isWorking() && bool(showsRows(*model, all)); }));
    EXPECT_TRUE(showsRows(*model, all));
    const auto again = model->state.rowOfItem().find(QStringLiteral("user:") + clientID);
    EXPECT_TRUE(again) << "the daemon recorded the held message under its client id";
    EXPECT_EQ(model->lastSeq(), flow(*model).value("events").toInteger());
}
