// The chat lists as typed requests, usage figures, the chat models a connection owns and the
// connection as those models see it.

#include "OperationsFixture.h"
#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "chat/session/ChatPlaces.h"
#include "chat/session/SessionModel.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Defaults.h"
#include "connection/ConnectionChats.h"
#include "connection/DeviceRegistration.h"
#include "connection/ServerConnection.h"
#include "connection/wire/UsageRecords.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;

// Turns the small second counts used in these tests into the daemon's date text. The offset
// matches Date::fromReference, so a chat archived at iso(1600) reads back as
// Date::fromReference(1600). Fractions of a second are cut off by the cast.
QString iso(double reference)
{
    return QDateTime::fromSecsSinceEpoch(qint64(978307200 + reference), Qt::UTC).toString(Qt::ISODate);
}

// The daemon's JSON for an idle chat. `updated` and `archived` are seconds as iso() takes them,
// and the creation date is fixed. "archived_at" appears only when given, and its presence is what
// makes a chat an archived one in these tests.
QJsonObject chatJson(const QString &id, double updated, qint64 seq = 1, std::optional<double> archived = std::nullopt)
{
    QJsonObject o{{"id", id},
                  {"agent", "claude"},
                  {"cwd", "/w"},
                  {"status", "idle"},
                  {"created_at", iso(0)},
                  {"updated_at", iso(updated)},
                  {"last_seq", seq},
                  {"pending_approvals", 0},
                  {"queued_prompts", 0},
                  {"config", QJsonArray()}};
    if (archived)
        o.insert("archived_at", iso(*archived));
    return o;
}

// Reads the same JSON a reply would carry, so a chat put into a list by a test compares equal to
// one the connection decoded from the daemon.
SessionInfo chat(const QString &id, double updated, qint64 seq = 1, std::optional<double> archived = std::nullopt)
{
    return SessionInfo::fromJson(chatJson(id, updated, seq, archived));
}

// Compact text of an object. QJsonObject keeps its keys sorted, which is also why the expected
// requests below have "after_seq" before "session_id".
QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The shape shared by the replies that return one chat, such as those to create, fork, archive and
// unarchive.
QString reply(const QJsonObject &session)
{
    return text(QJsonObject{{"session", session}});
}

// Keeps the order of the list, so comparing the result checks sorting and duplicates as well as
// membership.
QStringList ids(const QList<SessionInfo> &list)
{
    QStringList out;
    for (const auto &i : list)
        out << i.id;
    return out;
}

QString helloWith(const QString &version, const QString &os = QStringLiteral("linux"))
{
    return ops_test::helloText(version, os, QString(), QStringLiteral(R"(,"home":"/home/ann")"));
}

// Fixture with one saved server, its connection and a fake daemon already set as the daemon
// session. The state is not set to connected: requests work from the start, but whatever asks for
// the connected state needs setState() first.
class ChatModelsTest : public ::testing::Test {
protected:
    // Declared first, so the manual clock is in place before the app and the connection are built
    // and is removed after they are gone.
    ScopedManualClock time;
    ServicesApp app;
    // A copy taken when the server was added. Tests that change the saved server go through
    // app.servers[record.id], since a change here would not reach the app.
    const Server record = app.add(QStringLiteral("box"));
    // Held by pointer so a test can destroy the connection early and look at what went with it.
    std::unique_ptr<ServerConnection> conn = std::make_unique<ServerConnection>(record.id, &app);
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    // Replies by method; "session.attach" answers for the chat it names.
    QHash<QString, QString> replies;
    std::function<QCoro::Task<QString>(QString, QString)> answer = [this](QString method,
                                                                          QString params) -> QCoro::Task<QString> {
        // Looked up first, so a canned reply also overrides the built-in answer to
        // "session.attach". The lookup happens on every request, and a reply inserted midway
        // through a test counts from then on.
        if (replies.contains(method))
            co_return replies.value(method);
        if (method == QLatin1String("session.attach")) {
            const auto id = QJsonDocument::fromJson(params.toUtf8()).object().value("session_id").toString();
            // The attached chat comes back without an archive date and with sequence 0. A test
            // that needs an archived chat to stay archived after attaching has to supply its own
            // reply.
            co_return text(QJsonObject{{"session", chatJson(id, 1000, 0)}, {"replayed_to", 0}});
        }
        co_return FakeDaemon::defaultReply(method);
    };

    void SetUp() override
    {
        // Calls through the member instead of copying it, so a test can replace `answer` at any
        // time without touching the daemon.
        daemon->onCall = [this](QString method, QString params) -> QCoro::Task<QString> {
            co_return co_await answer(method, params);
        };
        conn->setDaemon(daemon);
    }
    // The params of every request of `method`, in order.
    QStringList sent(const QString &method) const
    {
        QStringList out;
        // A recorded call is the method, a space and the params. Matching the space too keeps a
        // method from matching a longer name that starts the same way. For "session.fork" (12
        // characters) the params start at index 13.
        for (const auto &call : daemon->calls)
            if (call.startsWith(method + QLatin1Char(' ')))
                out << call.mid(method.size() + 1);
        return out;
    }
    // Makes one method fail and gives the rest their default replies. It replaces `answer` as a
    // whole, so `replies` is no longer consulted afterwards, and a second call drops the first
    // failure.
    void failWith(const QString &failing)
    {
        // The name is captured by value because the lambda outlives this call, while the argument
        // is a reference.
        answer = [failing](QString method, QString) -> QCoro::Task<QString> {
            if (method == failing)
                throw CoreError::daemonError(-32603, QStringLiteral("no"));
            co_return FakeDaemon::defaultReply(method);
        };
    }
    void setHello(const QString &hello) { conn->setHello(daemonJSONDecoder.decode<DaemonHello>(hello)); }
    // Runs the task to its end and returns its result; an exception from the task comes out here,
    // which the EXPECT_THROW checks rely on.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return testing_support::wait(std::move(task));
    }
};
} // namespace

// ---- Chat models ----

TEST_F(ChatModelsTest, OneModelPerListedOrArchivedChatAttachedOnceAndOwnedByTheConnection)
{
    conn->setSessions({chat("a", 1000)});
    conn->setArchived({chat("b", 900, 3, 950)});
    // Stored under the server id and chat id before the model exists, because the model has to
    // come up with its saved place already set.
    const ChatPlace place{QStringLiteral("row-7"), 12.5, 40, 44};
    ChatPlaces::save(place, record.id, QStringLiteral("a"), Defaults::shared());
    // The daemon answers the attaches only when the test says so.
    QList<Promise<void>> gates;
    // The previous answer is copied before it is replaced. Calling the member from inside the new
    // lambda would call that lambda again without end.
    const auto inner = answer;
    answer = [&gates, inner](QString method, QString params) -> QCoro::Task<QString> {
        if (method == QLatin1String("session.attach")) {
            // The list keeps a copy of the promise this request waits on. Fulfilling the copy
            // later lets the attach go on.
            Promise<void> gate;
            gates << gate;
            co_await std::move(gate);
        }
        co_return co_await inner(method, params);
    };

    SessionModel *a = conn->model(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    // The attach began inside model(), but its gate is still closed, so the chat is known while
    // its history is not. The second call below must return the same model and start no second
    // attach.
    EXPECT_TRUE(a->awaitingHistory());
    EXPECT_EQ(conn->model(QStringLiteral("a")), a);
    EXPECT_EQ(sent("session.attach"), QStringList{R"({"after_seq":0,"session_id":"a"})"}) << "one attach for two calls";
    EXPECT_EQ(a->place, place);
    EXPECT_EQ(a->connection.data(), conn->sessionConnection());
    EXPECT_EQ(a->parent(), conn.get());

    // Only archived: made from the archived entry.
    SessionModel *b = conn->model(QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isArchived());
    // Sequence 3 comes from the archived entry itself, since the daemon has not answered the
    // attach yet.
    EXPECT_EQ(b->info().lastSeq, 3);
    EXPECT_FALSE(b->place);

    for (const auto &gate : gates)
        gate.fulfil();
    testing_support::drainEvents();
    EXPECT_TRUE(a->isAttached() && b->isAttached());
    EXPECT_EQ(sent("session.attach").size(), 2);

    // An id found in neither list gives null and leaves no entry behind, so the table still holds
    // just the two real chats.
    EXPECT_EQ(conn->model(QStringLiteral("zz")), nullptr);
    EXPECT_EQ(conn->existingModel(QStringLiteral("zz")), nullptr);
    EXPECT_EQ(conn->connectionChats().models.size(), 2);

    // The models go with their connection, and their link to it first.
    QPointer<SessionModel> watchA(a);
    // Guarded pointers turn null when their objects are destroyed, so they can be checked after
    // the reset where a plain pointer could not.
    QPointer<SessionConnection> link(conn->sessionConnection());
    conn.reset();
    EXPECT_FALSE(watchA);
    EXPECT_FALSE(link);
}

TEST_F(ChatModelsTest, ExistingModelNeverMakesOne)
{
    conn->setSessions({chat("a", 1000)});
    // The chat is listed, but no model was asked for yet. The lookup must neither create one nor
    // send an attach.
    EXPECT_EQ(conn->existingModel(QStringLiteral("a")), nullptr);
    EXPECT_TRUE(conn->connectionChats().models.isEmpty());
    EXPECT_TRUE(daemon->calls.isEmpty());
}

TEST_F(ChatModelsTest, TheModelTalksThroughTheConnectionAndSeesWhatItHolds)
{
    setHello(helloWith(QStringLiteral("0.6.23"), QStringLiteral("windows")));
    // The third part, which would do the signing, is null. The test looks at the device id and
    // public key and signs nothing.
    conn->deviceRegistration().setApprovalKey(ApprovalKey{QStringLiteral("DEVICE-1"), QStringLiteral("PUB"), nullptr});
    conn->setHome(QStringLiteral("C:\\Users\\ann"));
    conn->setSessions({chat("a", 1000)});
    SessionModel *model = conn->model(QStringLiteral("a"));
    ASSERT_NE(model, nullptr);
    SessionConnection *link = model->connection;
    ASSERT_NE(link, nullptr);

    EXPECT_EQ(link->serverID(), record.id);
    EXPECT_EQ(link->daemonVersion(), QStringLiteral("0.6.23"));
    EXPECT_TRUE(model->daemonAtLeast(QStringLiteral("0.6.1")));
    EXPECT_EQ(link->approvalDeviceID(), QStringLiteral("DEVICE-1"));
    EXPECT_EQ(model->approvalKey(), QStringLiteral("DEVICE-1"));
    EXPECT_EQ(link->approvalSigningKey()->publicKey, QStringLiteral("PUB"));
    EXPECT_EQ(link->home(), QStringLiteral("C:\\Users\\ann"));
    EXPECT_TRUE(link->isWindows());
    EXPECT_EQ(link->serverName(), QStringLiteral("box"));
    EXPECT_EQ(ids(link->sessions()), QStringList{"a"});

    // The requests of this fixture already reach the daemon at this point, so the link must report
    // the connection's state and not the mere presence of a daemon session.
    EXPECT_FALSE(link->isConnected()) << "a daemon session alone is not a connected link";
    conn->setState(ServerConnection::State::connected());
    EXPECT_TRUE(link->isConnected());

    // A request of the model goes through the connection's request path.
    replies.insert(QStringLiteral("session.set_title"), QStringLiteral(R"({"ok":true})"));
    // The reply's bytes are handed back unchanged; the link does not decode them.
    const QByteArray answered = run(
        link->send(QStringLiteral("session.set_title"), QJsonObject{{"session_id", "a"}, {"title", "T"}}));
    EXPECT_EQ(answered, QByteArray(R"({"ok":true})"));
    EXPECT_EQ(sent("session.set_title"), QStringList{R"({"session_id":"a","title":"T"})"});
    // The -32008 rule of the request path holds for the model's requests too.
    answer = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(ServerConnection::aiOffCode, QStringLiteral("AI is off"));
        co_return QString();
    };
    EXPECT_THROW(run(link->send(QStringLiteral("session.prompt"), {})), CoreError);
    // The error still reaches the caller, but on the way the connection marks AI as off in the
    // hello it holds. A model's request that went around the shared path would leave this flag as
    // it was.
    EXPECT_FALSE(conn->hello()->ai->enabled);

    // With the daemon session gone the request must fail at once as not connected. The catch block
    // is used instead of EXPECT_THROW because the kind of the error matters here.
    conn->setDaemon(nullptr);
    try {
        run(link->send(QStringLiteral("session.prompt"), {}));
        ADD_FAILURE() << "sent without a daemon session";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::notConnected);
    }
}

TEST_F(ChatModelsTest, WindowsComesFromTheHelloElseFromTheRecord)
{
    // A reference into the app's servers, so the changes below are seen by the connection. Neither
    // source says windows yet, hence the first answer is false.
    auto &saved = app.servers[record.id];
    EXPECT_FALSE(conn->isWindows());
    saved.system = ServerSystem{};
    saved.system->kind = QStringLiteral("windows");
    EXPECT_TRUE(conn->isWindows());
    setHello(helloWith(QStringLiteral("0.6.0"), QStringLiteral("linux")));
    EXPECT_TRUE(conn->isWindows()) << "the record is read when the hello does not say windows";
    saved.system->kind = QStringLiteral("linux");
    EXPECT_FALSE(conn->isWindows());
    // The record now says linux and the hello says windows. Either one is enough for a yes, so the
    // answer changes back to true.
    setHello(helloWith(QStringLiteral("0.6.0"), QStringLiteral("windows")));
    EXPECT_TRUE(conn->isWindows());
}

TEST_F(ChatModelsTest, ADraftsFirstMessageMakesItAModelOfTheConnection)
{
    setHello(helloWith(QStringLiteral("0.6.23")));
    conn->setHome(QStringLiteral("/home/ann"));
    conn->setState(ServerConnection::State::connected());
    conn->setSessions({chat("old", 500)});
    replies.insert(QStringLiteral("session.create"), reply(chatJson("s-9", 1000, 0)));
    replies.insert(QStringLiteral("session.prompt"), QStringLiteral(R"({"queued":false})"));

    // Created without a parent. Sending the first message is what hands it to the connection, and
    // the guarded pointer lets the end of the test show that the connection deletes it.
    QPointer<SessionModel> draft = new SessionModel(conn->sessionConnection(), std::nullopt);
    EXPECT_TRUE(run(draft->send({Content::text(QStringLiteral("hi"))}, false)));
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->isDraft());
    EXPECT_EQ(conn->existingModel(QStringLiteral("s-9")), draft.data());
    EXPECT_EQ(draft->parent(), conn.get());
    // The chat from the "session.create" reply is put in front of the listed one.
    EXPECT_EQ(ids(conn->sessions()), (QStringList{"s-9", "old"}));
    // Becoming a chat of the connection must attach the model once. A second attach would show
    // that it was treated as new again when it was entered in the table.
    EXPECT_EQ(sent("session.attach").size(), 1);
    EXPECT_EQ(sent("session.prompt").size(), 1);
    conn.reset();
    EXPECT_FALSE(draft) << "the connection owns the adopted model";
}

TEST_F(ChatModelsTest, InsertSessionListsANewChatOnlyOnce)
{
    conn->setSessions({chat("a", 1000)});
    EXPECT_TRUE(conn->insertSession(chat("n", 900)));
    // A new chat goes to the front without sorting: "n" was updated at 900 and still stands before
    // "a" at 1000.
    EXPECT_EQ(ids(conn->sessions()), (QStringList{"n", "a"}));
    EXPECT_FALSE(conn->insertSession(chat("n", 1200, 5)));
    ASSERT_EQ(ids(conn->sessions()), (QStringList{"n", "a"}));
    // The refused insert also leaves the entry's content alone. The sequence stays at 1 although
    // the second record carried 5.
    EXPECT_EQ(conn->sessions().first().lastSeq, 1);
}

// ---- Every write of the chat list ----

TEST_F(ChatModelsTest, EveryWriteOfTheChatListTellsTheChatConnectionsButAnUnchangedListIsNotWritten)
{
    conn->setSessions({chat("a", 1000)});
    QSignalSpy changes(conn.get(), &ServerConnection::sessionsChanged);
    // The first write above was recorded too. Clearing the recorder makes the counts below start
    // from a list that is already in place.
    app.recorder.calls.clear();

    conn->setSessions({chat("a", 1000)});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(app.recorder.with("titles"), QStringList{"titles 1"}) << "a write that changes nothing still tells";

    // This path compares before writing, unlike setSessions() just above. The replacement after it
    // names a chat that is not listed and so has nothing to replace.
    conn->connectionChats().writeSessions({chat("a", 1000)});
    conn->replaceSession(chat("zz", 1000));
    EXPECT_EQ(app.recorder.with("titles").size(), 1) << "nothing written";

    // Same chat, new sequence: now the list differs, so there is one signal and one more notice,
    // the second since the recorder was cleared.
    conn->replaceSession(chat("a", 1000, 7));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(conn->sessions().value(0).lastSeq, 7);
    EXPECT_EQ(app.recorder.with("titles").size(), 2);

    // The refresh writes only a list that differs.
    replies.insert(QStringLiteral("sessions.list"), text(QJsonObject{{"sessions", QJsonArray{chatJson("a", 1000, 7)}}}));
    // The reply describes exactly the chat held, including sequence 7. The refresh finds nothing
    // new and leaves the count at 2.
    run(conn->refresh());
    EXPECT_EQ(app.recorder.with("titles").size(), 2);
}

// ---- Mark unread ----

TEST_F(ChatModelsTest, MarkUnreadHoldsTheOpenModelUnreadAndReplacesOnlyAListedChat)
{
    conn->setSessions({chat("a", 1000, 9), chat("b", 900)});
    SessionModel *a = conn->model(QStringLiteral("a"));
    testing_support::drainEvents();
    // The fixture's attach reply leaves the model at sequence 0. It is raised to 9 by hand so the
    // value held below can be told apart from an unset or zero one.
    a->state.lastSeq = 9;
    a->publish();
    auto unread = chatJson("a", 1000, 9);
    unread.insert("unread", true);
    replies.insert(QStringLiteral("session.mark_read"), reply(unread));

    run(conn->markUnread(QStringLiteral("a")));
    // The hold is placed at the model's current sequence, 9.
    EXPECT_EQ(a->heldUnreadAt(), 9);
    EXPECT_EQ(sent("session.mark_read"), QStringList{R"({"read":false,"session_id":"a"})"});
    EXPECT_EQ(conn->sessions().value(0).unread, true);

    // No model: still sent. A reply for a chat no longer listed changes no list.
    replies.insert(QStringLiteral("session.mark_read"), reply(chatJson("gone", 1000)));
    // A copy to compare with, because the reply names a chat the list does not hold and must not
    // be added to it.
    const auto before = conn->sessions();
    run(conn->markUnread(QStringLiteral("gone")));
    EXPECT_EQ(sent("session.mark_read").size(), 2);
    EXPECT_EQ(conn->sessions(), before);

    // A failure reaches the caller; the hold stays.
    failWith(QStringLiteral("session.mark_read"));
    // The hold from the first call is cleared. Finding 9 again after the failure proves that the
    // hold is set without waiting for the daemon's answer.
    a->setHeldUnreadAt(std::nullopt);
    EXPECT_THROW(run(conn->markUnread(QStringLiteral("a"))), CoreError);
    EXPECT_EQ(a->heldUnreadAt(), 9);
    EXPECT_EQ(conn->sessions(), before);
}

// ---- Unarchive, archive, fork, delete ----

TEST_F(ChatModelsTest, UnarchiveListsTheChatOnceSortedAndKeepsTheModelsHigherSeq)
{
    conn->setSessions({chat("x", 900)});
    conn->setArchived({chat("a", 800, 100, 850), chat("c", 700, 1, 750)});
    // Replaces the fixture's attach answer, which has no archive date and would make the model
    // look unarchived before the test starts.
    replies.insert(QStringLiteral("session.attach"),
                   text(QJsonObject{{"session", chatJson("a", 800, 100, 850)}, {"replayed_to", 100}}));
    SessionModel *a = conn->model(QStringLiteral("a"));
    testing_support::drainEvents();
    ASSERT_TRUE(a->isArchived());
    // Puts the model ahead of the daemon's record, as if it had seen events up to 120. The
    // unarchive reply says 100, and taking that over would move the model backwards.
    a->state.info.lastSeq = 120;
    app.recorder.calls.clear();
    replies.insert(QStringLiteral("session.unarchive"), reply(chatJson("a", 950, 100)));

    run(conn->unarchive(QStringLiteral("a")));
    EXPECT_EQ(sent("session.unarchive"), QStringList{R"({"session_id":"a"})"});
    EXPECT_EQ(ids(conn->archived()), QStringList{"c"});
    // "a" comes first because its new update time, 950, is later than the 900 of "x".
    EXPECT_EQ(ids(conn->sessions()), (QStringList{"a", "x"}));
    EXPECT_EQ(app.recorder.with("titles").size(), 2) << "appended, then sorted: two writes";
    EXPECT_EQ(a->state.info.lastSeq, 120);
    EXPECT_FALSE(a->isArchived()) << "the model published the unarchived record";

    // The event stream put the chat back first: no second entry.
    conn->setArchived({chat("c", 700, 1, 750)});
    replies.insert(QStringLiteral("session.unarchive"), reply(chatJson("c", 960, 2)));
    // The live list holds "c" already while the archive still does too. Unarchiving must then just
    // remove the archived entry.
    conn->setSessions({chat("c", 960, 2), chat("a", 950, 100), chat("x", 900)});
    run(conn->unarchive(QStringLiteral("c")));
    EXPECT_TRUE(conn->archived().isEmpty());
    EXPECT_EQ(ids(conn->sessions()), (QStringList{"c", "a", "x"}));
}

TEST_F(ChatModelsTest, FailedChatRequestsChangeNoList)
{
    conn->setSessions({chat("a", 1000)});
    conn->setArchived({chat("b", 900, 1, 950)});
    const auto sessions = conn->sessions();
    const auto archived = conn->archived();
    // Opened so the failed delete has a model it could wrongly drop; the check after the loop
    // looks for it.
    conn->model(QStringLiteral("b"));
    testing_support::drainEvents();
    for (const QString method : {"session.unarchive", "session.archive", "session.fork", "session.delete"}) {
        failWith(method);
        // A catch block lets the test name the method that failed to throw and check that the
        // daemon's own code, -32603, comes through unchanged.
        try {
            if (method == QLatin1String("session.unarchive"))
                run(conn->unarchive(QStringLiteral("b")));
            else if (method == QLatin1String("session.archive"))
                run(conn->archive(QStringLiteral("a")));
            else if (method == QLatin1String("session.fork"))
                run(conn->forkSession(QStringLiteral("a")));
            else
                run(conn->deleteSession(QStringLiteral("b")));
            ADD_FAILURE() << method.toStdString() << " did not throw";
        } catch (const CoreError &e) {
            EXPECT_EQ(e.code(), -32603);
        }
        // Compares whole lists and not just ids, so an entry altered before the failure would be
        // noticed as well.
        EXPECT_EQ(conn->sessions(), sessions) << method.toStdString();
        EXPECT_EQ(conn->archived(), archived) << method.toStdString();
    }
    EXPECT_NE(conn->existingModel(QStringLiteral("b")), nullptr);
    EXPECT_TRUE(app.recorder.with("forget").isEmpty());
}

TEST_F(ChatModelsTest, ArchiveMovesTheChatToTheFrontOfTheArchiveOnceAndKeepsTheModelsHigherSeq)
{
    conn->setSessions({chat("x", 1000), chat("b", 900, 40)});
    conn->setArchived({chat("y", 700, 1, 800)});
    SessionModel *b = conn->model(QStringLiteral("b"));
    testing_support::drainEvents();
    // The model is at 50 while the archive reply says 40. As with unarchiving, the higher number
    // has to survive the new record.
    b->state.info.lastSeq = 50;
    app.recorder.calls.clear();
    replies.insert(QStringLiteral("session.archive"), reply(chatJson("b", 900, 40, 1500)));

    run(conn->archive(QStringLiteral("b")));
    EXPECT_EQ(ids(conn->sessions()), QStringList{"x"});
    // The chat just archived is placed in front of the older entry and leaves the live list.
    EXPECT_EQ(ids(conn->archived()), (QStringList{"b", "y"}));
    EXPECT_EQ(b->state.info.lastSeq, 50);
    EXPECT_TRUE(b->isArchived());
    EXPECT_EQ(app.recorder.with("titles"), QStringList{"titles 1"});

    // A chat the live list does not hold (archived already, here): one entry, at the front.
    replies.insert(QStringLiteral("session.archive"), reply(chatJson("y", 700, 1, 1600)));
    run(conn->archive(QStringLiteral("y")));
    // "y" was second and is now first, without a copy left at its old position. The entry is the
    // new one from the reply, with archive date 1600 instead of 800.
    ASSERT_EQ(ids(conn->archived()), (QStringList{"y", "b"}));
    EXPECT_EQ(conn->archived().first().archivedAt, Date::fromReference(1600));
    EXPECT_EQ(ids(conn->sessions()), QStringList{"x"});
}

TEST_F(ChatModelsTest, ForkReturnsTheNewChatAndListsItUnlessTheNotificationCameFirst)
{
    conn->setSessions({chat("a", 1000)});
    replies.insert(QStringLiteral("session.fork"), reply(chatJson("f", 1100, 0)));
    EXPECT_EQ(run(conn->forkSession(QStringLiteral("a"))).id, QStringLiteral("f"));
    EXPECT_EQ(sent("session.fork"), QStringList{R"({"session_id":"a"})"});
    EXPECT_EQ(ids(conn->sessions()), (QStringList{"f", "a"}));

    // "sessions.changed" listed the next fork before its reply came.
    replies.insert(QStringLiteral("session.fork"), reply(chatJson("g", 1200, 0)));
    // Lists the chat with sequence 3, while the fork reply still says 0. That difference shows
    // which of the two records is kept.
    conn->connectionChats().applySessionsChanged({chat("g", 1200, 3)});
    QSignalSpy changes(conn.get(), &ServerConnection::sessionsChanged);
    EXPECT_EQ(run(conn->forkSession(QStringLiteral("a"))).id, QStringLiteral("g"));
    // The spy was created after the notification, so zero means that the late reply did not write
    // the list at all.
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(ids(conn->sessions()), (QStringList{"g", "f", "a"}));
    EXPECT_EQ(conn->sessions().first().lastSeq, 3);
}

TEST_F(ChatModelsTest, DeleteDropsTheModelAndTheArchivedEntryButLeavesTheLiveList)
{
    conn->setSessions({chat("a", 1000)});
    conn->setArchived({chat("b", 900, 1, 950)});
    // Guarded, because the model is destroyed later in the test and the pointer has to tell when.
    QPointer<SessionModel> a = conn->model(QStringLiteral("a"));
    testing_support::drainEvents();

    run(conn->deleteSession(QStringLiteral("a")));
    EXPECT_EQ(sent("session.delete"), QStringList{R"({"session_id":"a"})"});
    // The reply to a delete leaves the chat in the live list, although its model is already out of
    // the table.
    EXPECT_EQ(ids(conn->sessions()), QStringList{"a"});
    EXPECT_EQ(conn->existingModel(QStringLiteral("a")), nullptr);
    // The model is deleted through deleteLater(), which waits for the event loop. Sending the
    // deferred deletes by hand makes the deletion happen now, so the check after it has a definite
    // result.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a);
    EXPECT_EQ(app.recorder.with("forget"), QStringList{"forget a"});

    // This chat has no open model, so the delete also has to work with just an archived entry to
    // drop.
    run(conn->deleteSession(QStringLiteral("b")));
    EXPECT_TRUE(conn->archived().isEmpty());
}

TEST_F(ChatModelsTest, RemovedChatsTakeTheirModelsWithThem)
{
    conn->setSessions({chat("a", 1000), chat("b", 900)});
    QPointer<SessionModel> a = conn->model(QStringLiteral("a"));
    conn->model(QStringLiteral("b"));
    testing_support::drainEvents();
    // Sent as the raw notification text, so decoding and dispatch are covered too. The model of
    // "b" must stay, since the notice does not name it.
    conn->handleNotification(QStringLiteral("sessions.removed"), R"({"session_ids":["a"]})");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a);
    EXPECT_EQ(conn->connectionChats().models.keys(), QStringList{"b"});
}

TEST_F(ChatModelsTest, AChatTheDaemonDetachedForFallingBehindAttachesAgainFromWhereItIs)
{
    conn->setSessions({chat("a", 1000), chat("b", 900)});
    SessionModel *a = conn->model(QStringLiteral("a"));
    conn->model(QStringLiteral("b"));
    testing_support::drainEvents();
    ASSERT_EQ(sent("session.attach").size(), 2);

    conn->handleNotification(QStringLiteral("session.detached"), R"({"session_id":"a","last_seq":0,"reason":"behind"})");
    testing_support::drainEvents();
    EXPECT_EQ(sent("session.attach").size(), 3);
    // Attaching again asks for events after the sequence the chat has reached, which is still 0
    // here, and names only the chat that was detached.
    EXPECT_EQ(sent("session.attach").last(), QString(R"({"after_seq":0,"session_id":"a"})"));
    EXPECT_TRUE(a->isAttached());

    // A chat without a model, or a notice that does not read, attaches nothing.
    conn->handleNotification(QStringLiteral("session.detached"), R"({"session_id":"zz","last_seq":4})");
    conn->handleNotification(QStringLiteral("session.detached"), R"({"last_seq":4})");
    testing_support::drainEvents();
    // Still three: the unknown chat made no model, and the notice without a session id was
    // ignored.
    EXPECT_EQ(sent("session.attach").size(), 3);
}

// ---- The archived list ----

TEST_F(ChatModelsTest, ArchivedListNeedsDaemon056AndSortsByArchiveDateElseUpdateDate)
{
    // A, archived at 10:00; B, no archive date, updated 11:00; C, archived 09:00.
    const QJsonArray listed{chatJson("A", 8 * 3600, 1, 10 * 3600), chatJson("C", 8 * 3600, 1, 9 * 3600),
                            chatJson("B", 11 * 3600)};
    replies.insert(QStringLiteral("sessions.list"), text(QJsonObject{{"sessions", listed}}));

    struct Case {
        std::optional<QString> version;
        bool asks;
    };
    // The case without a hello has to come first, because a hello once set stays for the rounds
    // after it. The last case needs the parts compared as numbers, as 10 is above 6 though "1"
    // sorts before "6", and the suffix must not get in the way.
    for (const Case &c : {Case{std::nullopt, false}, Case{QStringLiteral("0.5.5"), false}, Case{QStringLiteral("0.5.6"), true},
                          Case{QStringLiteral("0.5.10-beta"), true}}) {
        const QString label = c.version.value_or(QStringLiteral("no hello"));
        daemon->calls.clear();
        // An old entry and a cleared flag give every round something to change, so an emptied list
        // and a set flag are results of this call and not leftovers.
        conn->setArchived({chat("old", 1, 1, 2)});
        conn->connectionChats().archiveListed = false;
        if (c.version)
            setHello(helloWith(*c.version));
        // True also when nothing was asked. A daemon too old for the request, or one without a
        // hello, counts as having an empty archive, and the list is marked as read.
        EXPECT_TRUE(run(conn->connectionChats().listArchived())) << label.toStdString();
        EXPECT_TRUE(conn->connectionChats().archiveListed);
        if (c.asks) {
            EXPECT_EQ(sent("sessions.list"), QStringList{R"({"archived":true})"});
            // "B" has no archive date, so its update at 11:00 counts. That puts it before "A" at
            // 10:00 and "C" at 9:00, although the daemon listed it last.
            EXPECT_EQ(ids(conn->archived()), (QStringList{"B", "A", "C"})) << label.toStdString();
        } else {
            EXPECT_TRUE(daemon->calls.isEmpty()) << label.toStdString();
            EXPECT_TRUE(conn->archived().isEmpty()) << label.toStdString();
        }
    }
}

TEST_F(ChatModelsTest, ArchivedListLeavesEverythingWhenTheReplyIsNullFailsOrDoesNotRead)
{
    setHello(helloWith(QStringLiteral("0.6.0")));
    const QList<SessionInfo> before{chat("old", 1, 1, 2)};
    for (const QString &answered : {QStringLiteral("null"), QStringLiteral("throw"), QStringLiteral(R"({"sessions":[{"id":1}]})"),
                                    QStringLiteral("not json")}) {
        conn->setArchived(before);
        conn->connectionChats().archiveListed = false;
        if (answered == QLatin1String("throw"))
            failWith(QStringLiteral("sessions.list"));
        else
            replies.insert(QStringLiteral("sessions.list"), answered);
        EXPECT_FALSE(run(conn->connectionChats().listArchived())) << answered.toStdString();
        EXPECT_EQ(conn->archived(), before);
        EXPECT_FALSE(conn->connectionChats().archiveListed);
    }
}

// ---- Usage ----

TEST_F(ChatModelsTest, UsageSummaryReadsRowsWithTheirDefaults)
{
    replies.insert(QStringLiteral("usage.summary"), QStringLiteral(R"({"today":"2025-03-04","rows":[
        {"session_id":"a","title":"T","day":"2025-03-01","agent":"claude","model":"opus","billing":"plan:claude",
         "turns":3,"input_tokens":10,"cache_read_tokens":20,"cache_write_tokens":30,"output_tokens":40,
         "reasoning_tokens":5,"reported_cost":0.25},
        {"session_id":"b","day":"2025-03-02","agent":null}]})"));
    // The middle argument is empty, and the request then leaves its key out instead of sending
    // null.
    const UsageSummary summary = run(conn->usageSummary(QStringLiteral("2025-03-01"), std::nullopt, QStringLiteral("a")));
    EXPECT_EQ(sent("usage.summary"), QStringList{R"({"from":"2025-03-01","session_id":"a"})"});
    EXPECT_EQ(summary.today, QStringLiteral("2025-03-04"));
    ASSERT_EQ(summary.rows.size(), 2);
    const UsageRow &full = summary.rows[0];
    EXPECT_EQ(full.title, QStringLiteral("T"));
    EXPECT_EQ(full.billing, QStringLiteral("plan:claude"));
    EXPECT_EQ(full.cacheWriteTokens, 30);
    EXPECT_EQ(full.reasoningTokens, 5);
    EXPECT_EQ(full.reportedCost, 0.25);
    // A row with just the two given fields and the rest at their defaults. Comparing whole rows
    // covers the missing counts, the missing title and the explicit null for the agent together.
    UsageRow sparse;
    sparse.sessionId = QStringLiteral("b");
    sparse.day = QStringLiteral("2025-03-02");
    EXPECT_EQ(summary.rows[1], sparse);

    // One row without its day fails the whole reply.
    replies.insert(QStringLiteral("usage.summary"), QStringLiteral(R"({"rows":[{"session_id":"a"}]})"));
    EXPECT_THROW(run(conn->usageSummary(std::nullopt, std::nullopt, std::nullopt)), DecodeError);
}

TEST_F(ChatModelsTest, UsageSummaryGivesUpAfterTwentySeconds)
{
    // Not fulfilled until after the time limit, so the request can end by timing out alone.
    Promise<QString> never;
    answer = [never](QString, QString) -> QCoro::Task<QString> { co_return co_await never; };
    bool timedOut = false;
    bool ended = false;
    // The lambda captures by reference and is kept in a named variable. A coroutine's captures
    // live in the lambda object, so calling a temporary one would leave the running task with
    // dangling captures.
    auto watch = [&]() -> QCoro::Task<void> {
        try {
            co_await conn->usageSummary(std::nullopt, std::nullopt, std::nullopt);
        } catch (const CallTimedOut &) {
            timedOut = true;
        }
        ended = true;
    };
    auto running = watch();
    // Just short of the limit: 19.9 seconds must end nothing, and the further 0.1 brings it to 20.
    // The events are drained each time because the waiting coroutine resumes through the event
    // loop.
    time.clock.advanceSeconds(19.9);
    testing_support::drainEvents();
    EXPECT_FALSE(ended);
    time.clock.advanceSeconds(0.1);
    testing_support::drainEvents();
    EXPECT_TRUE(timedOut);
    never.fulfil(QStringLiteral(R"({"rows":[]})")); // a late reply is dropped
    testing_support::drainEvents();
}

// ---- Agents ----

TEST_F(ChatModelsTest, AnAgentErrorIsASignInMatterOnlyWhenTheDaemonSaysSo)
{
    // An installed agent that is not ready and has no provider. The extra fields are inserted last
    // and replace equal keys, which is how the "keyed" agent becomes ready.
    const auto agentJson = [](const QString &id, QJsonObject extra) {
        QJsonObject o{{"id", id}, {"name", id}, {"installed", true}, {"ready", false}, {"keys", QJsonArray{"ANTHROPIC_API_KEY"}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    const QJsonArray agents{agentJson("claude", {}), agentJson("routed", {{"provider", QJsonObject{{"host", "h"}}}}),
                            agentJson("keyed", {{"ready", true}})};
    // No agents are set on the connection beforehand. What the checks know about "claude" or
    // "routed" comes from this reply, read during the call.
    replies.insert(QStringLiteral("agents.available"), text(QJsonObject{{"agents", agents}}));
    const auto daemonError = [](int code) { return std::make_exception_ptr(CoreError::daemonError(code, QStringLiteral("x"))); };

    struct Case {
        std::exception_ptr error;
        QString agent;
        bool signIn;
        // Whether the check reads the lists again, seen below by a "sessions.list" request having
        // been sent.
        bool refreshes;
    };
    // Code -32011 alone means sign-in, whichever agent is named, and needs no reading. Code -32004
    // reads the lists and then says yes just for the listed agent that is neither ready nor routed
    // through a provider. Other errors are no sign-in matter.
    const QList<Case> cases{
        {daemonError(-32011), QStringLiteral("anything"), true, false},
        {daemonError(-32004), QStringLiteral("claude"), true, true},
        {daemonError(-32004), QStringLiteral("routed"), false, true},
        {daemonError(-32004), QStringLiteral("keyed"), false, true},
        {daemonError(-32004), QStringLiteral("unlisted"), false, true},
        {daemonError(-32603), QStringLiteral("claude"), false, false},
        {std::make_exception_ptr(CoreError::notConnected()), QStringLiteral("claude"), false, false},
    };
    for (const auto &c : cases) {
        daemon->calls.clear();
        EXPECT_EQ(run(conn->checkAgentError(c.error, c.agent)), c.signIn) << c.agent.toStdString();
        EXPECT_EQ(!sent("sessions.list").isEmpty(), c.refreshes) << c.agent.toStdString();
    }
}

TEST_F(ChatModelsTest, APlanIsTheKeyChoiceOfNewChatsOnlyWhereTheServerSaysSoOrNothingWasChosen)
{
    AgentInfo agent;
    agent.id = QStringLiteral("claude");
    agent.plan = AgentPlan();
    agent.plan->id = QStringLiteral("claude");
    agent.plan->signedIn = true;
    agent.plan->replaces = QStringList{QStringLiteral("anthropic")};
    auto &saved = app.servers[record.id];
    const StringMap planned{{QStringLiteral("anthropic"), QStringLiteral("plan:claude")}};

    EXPECT_EQ(conn->keys(agent), planned) << "nothing chosen: the claude plan by default";
    saved.storedKeyChoices = StringMap{{QStringLiteral("anthropic"), QStringLiteral("SHA256:k")}};
    // Another key was picked for "anthropic", so the plan gives way even though it is signed in.
    EXPECT_EQ(conn->keys(agent), StringMap());
    saved.storedKeyChoices = planned;
    EXPECT_EQ(conn->keys(agent), planned);
    EXPECT_EQ(conn->sessionConnection()->serverKeysForAgent(QStringLiteral("claude")), StringMap())
        << "an agent the daemon does not list";
    // The link looks the agent up by id in the connection's list, so the same choice gives keys
    // only once the agent is listed.
    conn->setAgents({agent});
    EXPECT_EQ(conn->sessionConnection()->serverKeysForAgent(QStringLiteral("claude")), planned);

    // keys() works on the agent passed in, so changing this local copy is enough. Being signed out
    // beats the stored choice, which still names the plan.
    agent.plan->signedIn = false;
    EXPECT_EQ(conn->keys(agent), StringMap());
    agent.plan->signedIn = true;
    agent.plan->id = QStringLiteral("chatgpt");
    saved.storedKeyChoices.reset();
    EXPECT_EQ(conn->keys(agent), StringMap()) << "only the claude plan is a default";
}

TEST_F(ChatModelsTest, RefreshAgentsOnlyWhileConnectedAndANullReplyLeavesTheList)
{
    replies.insert(QStringLiteral("agents.available"),
                   QStringLiteral(R"({"agents":[{"id":"claude","name":"Claude","installed":true,"ready":true}]})"));
    // The fixture's daemon session is there but the state is not connected, so nothing may be
    // sent.
    run(conn->refreshAgents());
    EXPECT_TRUE(daemon->calls.isEmpty());
    conn->setState(ServerConnection::State::connected());
    run(conn->refreshAgents());
    EXPECT_EQ(sent("agents.available"), QStringList{"{}"});
    ASSERT_EQ(conn->agents().size(), 1);
    replies.insert(QStringLiteral("agents.available"), QStringLiteral("null"));
    run(conn->refreshAgents());
    EXPECT_EQ(conn->agents().size(), 1);
}

// ---- Start-up, link end and rest ----

TEST_F(ChatModelsTest, EveryOpenModelIsAttachedAgainAfterTheListsAndDetachedWhenTheLinkEndsOrRests)
{
    // Takes away the fixture's session so the models are made with nothing to attach through. They
    // must exist unattached and wait for the connection to come up.
    conn->setDaemon(nullptr);
    conn->setSessions({chat("a", 1000), chat("b", 900)});
    SessionModel *a = conn->model(QStringLiteral("a"));
    SessionModel *b = conn->model(QStringLiteral("b"));
    testing_support::drainEvents();
    EXPECT_FALSE(a->isAttached()) << "no daemon session yet";

    QStringList order;
    // Stands in for the login. Each call returns a new session that carries the same fake daemon,
    // so the requests of both connects below land in the same log.
    app.onLogIn = [&](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        auto session = std::make_shared<FakeSsh>();
        session->daemon = daemon;
        app.sessions << session;
        co_return KeyLoginSuccess{session, 0, {}};
    };
    const auto inner = answer;
    answer = [&, inner](QString method, QString params) -> QCoro::Task<QString> {
        const auto id = QJsonDocument::fromJson(params.toUtf8()).object().value("session_id").toString();
        // Logs a request with its chat id when it has one, so the attaches of the two chats can be
        // told apart in the order.
        order << (id.isEmpty() ? method : method + QLatin1Char(' ') + id);
        co_return co_await inner(method, params);
    };
    testing_support::wait(conn->connect(true));
    testing_support::drainEvents();
    ASSERT_EQ(conn->state().kind, Kind::connected);
    // After the lists, before the terminals, one after the other (in the table's order).
    const auto terminals = order.indexOf(QStringLiteral("terminals.list"));
    ASSERT_GE(terminals, 2);
    auto attaches = order.mid(terminals - 2, 2);
    // Sorted because the order of the model table is not fixed. What matters is that the two
    // requests just before "terminals.list" are these two attaches.
    attaches.sort();
    EXPECT_EQ(attaches, (QStringList{"session.attach a", "session.attach b"}));
    // One attach per model during start-up. The attempts made without a daemon session left no
    // extra request behind.
    EXPECT_EQ(order.count(QStringLiteral("session.attach a")), 1);
    EXPECT_EQ(order.at(terminals - 3), QStringLiteral("sessions.list")) << "the archived list";
    EXPECT_TRUE(a->isAttached() && b->isAttached());
    EXPECT_FALSE(a->problem());

    // Resting ends the link on purpose, and the models stay but are marked as not attached, which
    // lets the next connect attach them again.
    conn->rest();
    EXPECT_FALSE(a->isAttached() || b->isAttached());

    testing_support::wait(conn->connect(true));
    testing_support::drainEvents();
    ASSERT_TRUE(a->isAttached());
    // The same result for a link that was lost: whichever way it ends, no model may go on
    // believing it is attached.
    conn->disconnected(QStringLiteral("gone"), false);
    EXPECT_FALSE(a->isAttached() || b->isAttached());
}
