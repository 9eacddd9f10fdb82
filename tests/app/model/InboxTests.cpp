// The chats that wait for the user, the order of the sidebar's groups, new chats' looks, and
// whether a saved look still belongs to a chat.

#include "AppModelFixture.h"

#include "app/model/InboxBookkeeping.h"
#include "connection/ConnectionChats.h"

namespace app_model_test {
namespace {

// Puts hand-made servers and chats into a started app and checks what the model derives from them:
// the inbox, the sidebar's groups, whether a look key is stale, and the look of a new chat. Chats
// reach a connection as two lists, current and archived, and the questions treat these
// differently: the inbox leaves archived chats out, while the look questions count both. SetUp
// runs the base fixture's preparation first and then start(), so each test begins with a running
// app model.
class InboxTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
    }
};

// Each case is checked twice, by needsYou() alone and through the inbox. The expected ids are
// gathered in list order, so the inbox must also keep the order of the session list: five of the
// nine cases, from approval-while-working to blocked-goal.
TEST_F(InboxTest, ChatsThatWaitForTheUser)
{
    const auto goal = [](GoalPhase phase) {
        GoalState g;
        g.state = phase;
        return g;
    };
    struct Case {
        const char *id;
        // Changes a fresh chat, so a case states only what sets it apart from the quiet one.
        std::function<void(SessionInfo &)> set;
        bool needs;
    };
    const Case cases[] = {
        {"quiet", [](SessionInfo &) {}, false},
        {"approval-while-working",
         [](SessionInfo &c) {
             // A working chat would not wait for anyone by its status; the pending approval alone
             // makes it count.
             c.status = SessionStatus::working;
             c.pendingApprovals = 1;
         },
         true},
        {"status-needs-approval", [](SessionInfo &c) { c.status = SessionStatus::needsApproval; }, true},
        {"error", [](SessionInfo &c) { c.status = SessionStatus::error; }, true},
        {"question", [](SessionInfo &c) { c.pendingQuestions = 2; }, true},
        {"no-questions", [](SessionInfo &c) { c.pendingQuestions = 0; }, false},
        {"blocked-goal", [&](SessionInfo &c) { c.goal = goal(GoalPhase::blocked); }, true},
        {"goal-at-limit", [&](SessionInfo &c) { c.goal = goal(GoalPhase::limit); }, false},
        {"goal-stopped", [&](SessionInfo &c) { c.goal = goal(GoalPhase::stopped); }, false},
    };
    const Server s = add(QStringLiteral("Alpha"));
    QList<SessionInfo> chats;
    QStringList expected;
    for (const auto &c : cases) {
        SessionInfo info = chat(QString::fromLatin1(c.id));
        c.set(info);
        chats << info;
        EXPECT_EQ(needsYou(info), c.needs) << c.id;
        if (c.needs)
            expected << QString::fromLatin1(c.id);
    }
    app->connection(s.id).setSessions(chats);
    // Its three pending approvals would bring it into the inbox if archived chats were looked at.
    // It is not added to the expected ids.
    SessionInfo archived = chat(QStringLiteral("archived"));
    archived.pendingApprovals = 3;
    app->connection(s.id).setArchived({archived});

    // A server without a connection object yet contributes nothing, and asking makes none.
    const Server other = add(QStringLiteral("Beta"));
    QStringList ids;
    for (const auto &entry : app->inbox()) {
        ids << entry.session.id;
        EXPECT_EQ(entry.id(), uuidText(s.id) + QLatin1Char('/') + entry.session.id);
    }
    EXPECT_EQ(ids, expected);
    // Asked after inbox() has run, because that call is the one that must not create a connection
    // for Beta.
    EXPECT_EQ(app->existingConnection(other.id), nullptr);
}

// Upper case sorts before lower case by character code, W being 87 and l 108, so Work precedes
// lab; an order that ignored case would put lab first. Servers one and four share a group although
// others were added between them.
TEST_F(InboxTest, NamedGroupsInPlainCharacterOrderThenTheServersWithoutOne)
{
    add(QStringLiteral("one"), QStringLiteral("lab"));
    add(QStringLiteral("two"));
    add(QStringLiteral("three"), QStringLiteral("Work"));
    add(QStringLiteral("four"), QStringLiteral("lab"));
    QStringList order;
    for (const auto &group : app->serverGroups())
        order << group.name + QLatin1Char(':') + QString::number(group.servers.size());
    EXPECT_EQ(order, (QStringList{"Work:1", "lab:2", ":1"}));
}

// The answer has three values: true for stale, false for in use, and none when it cannot be told
// yet or the key is malformed.
TEST_F(InboxTest, StaleLookKeys)
{
    const Server s = add(QStringLiteral("Alpha"));
    ServerConnection &c = app->connection(s.id);
    c.setSessions({chat(QStringLiteral("live"))});
    c.setArchived({chat(QStringLiteral("old"))});
    const auto key = [&](const QString &chatID) { return ChatLookStore::key(s.id, chatID); };
    EXPECT_EQ(app->isStaleLookKey(QStringLiteral("no-colon")), std::nullopt);
    // The server exists, but with nothing after the colon the key names no chat.
    EXPECT_EQ(app->isStaleLookKey(uuidText(s.id) + QStringLiteral(":")), std::nullopt);
    // An unknown server settles it at once, without any chat list having come from a daemon.
    EXPECT_EQ(app->isStaleLookKey(ChatLookStore::key(QUuid::createUuid(), QStringLiteral("x"))), true);
    // Being found in either list is enough for false, even before the server is connected.
    EXPECT_EQ(app->isStaleLookKey(key(QStringLiteral("live"))), false);
    EXPECT_EQ(app->isStaleLookKey(key(QStringLiteral("old"))), false);
    // A missing chat is stale only once both lists came from a running daemon.
    EXPECT_EQ(app->isStaleLookKey(key(QStringLiteral("missing"))), std::nullopt);
    c.setState(ServerConnection::State::connected());
    // With only the current chats listed, the missing one might still turn up in the archive, so
    // the answer stays open until the archive is listed too.
    c.connectionChats().chatsListed = true;
    EXPECT_EQ(app->isStaleLookKey(key(QStringLiteral("missing"))), std::nullopt);
    c.connectionChats().archiveListed = true;
    EXPECT_EQ(app->isStaleLookKey(key(QStringLiteral("missing"))), true);
}

TEST_F(InboxTest, ANewChatGetsALookTheServersOtherChatsDoNotWear)
{
    const Server s = add(QStringLiteral("Alpha"));
    // Each kind has two pieces or none, which gives three digits per kind. Seed 2 is 2 + 3 × 0,
    // the crown without a scarf; the look of "b" would be 1 + 3 × 2 = 7.
    app->chatLooks().catalogue = {{QStringLiteral("hat"), {QStringLiteral("cap"), QStringLiteral("crown")}},
                                  {QStringLiteral("scarf"), {QStringLiteral("red"), QStringLiteral("blue")}}};
    ServerConnection &c = app->connection(s.id);
    c.setSessions({chat(QStringLiteral("a")), chat(QStringLiteral("new"))});
    c.setArchived({chat(QStringLiteral("b"))});
    app->chatLooks().setLook(ChatLook{{"hat", "cap"}, {"scarf", "red"}}, s.id, QStringLiteral("a"));
    app->chatLooks().setLook(ChatLook{{"hat", "cap"}, {"scarf", "blue"}}, s.id, QStringLiteral("b"));
    // Emptied after the two looks above are set, so the entry checked at the end can only come
    // from assignLook().
    sync->queued.clear();
    // The first draw is the look of "a" (cap, red: seed 1 + 3 × 1), the second a free one.
    QList<quint64> draws{4, 2};
    app->chatLooks().draw = [&draws](quint64) { return draws.takeFirst(); };
    app->assignLook(s.id, QStringLiteral("new"));
    const ChatLook given = app->chatLooks().looks().value(ChatLookStore::key(s.id, QStringLiteral("new")));
    EXPECT_EQ(given, (ChatLook{{"hat", "crown"}}));
    EXPECT_EQ(sync->queued, QStringList{"chat_look " + ChatLookStore::key(s.id, QStringLiteral("new")) + " put"});
}

} // namespace
} // namespace app_model_test
