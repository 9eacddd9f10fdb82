// Moving an agent's chats to the plan just signed in: the question and footer for the offer, each
// chat given the plan's keys one after another, and the outcome when some fail.

#include "ActionsFixture.h"

#include "chat/screens/PlanChatsSwitch.h"

#include <QSignalSpy>

using namespace actions_test;

namespace {

// The id and the replaced key names both reach the daemon: each switched chat is sent the key name
// with the value "plan:" followed by the id, here "plan:chatgpt".
AgentPlan chatgpt()
{
    AgentPlan p;
    p.id = QStringLiteral("chatgpt");
    p.name = QStringLiteral("ChatGPT Plus");
    p.signedIn = true;
    p.replaces = {QStringLiteral("OPENAI_API_KEY")};
    return p;
}

// Plays the daemon's side of a key change, so that a test decides through `failing` which chats
// are refused and sees the rest take up their new keys.
class PlanSwitchTest : public ActionsTest {
protected:
    AgentInfo codex = agent(QStringLiteral("codex"), QStringLiteral("Codex"), {QStringLiteral("OPENAI_API_KEY")});
    QStringList failing; // chat ids whose key change the daemon refuses

    void SetUp() override
    {
        ActionsTest::SetUp();
        // The handler captures the fixture and reads `failing` at each call, so a test can change
        // the list after set-up and between cases.
        answers.insert(QStringLiteral("session.set_keys"), [this](const QString &params) {
            const QJsonObject o = QJsonDocument::fromJson(params.toUtf8()).object();
            const QString id = o.value(QStringLiteral("session_id")).toString();
            if (failing.contains(id))
                throw CoreError::daemonError(-32602, QStringLiteral("chat %1 is gone").arg(id));
            QJsonObject chat = chatJson(id, QStringLiteral("codex"));
            // The reply returns the chat with the keys it was sent. The first test relies on this
            // when it looks for the new keys in the connection's list.
            chat.insert(QStringLiteral("keys"), o.value(QStringLiteral("keys")));
            return text(QJsonObject{{"session", chat}});
        });
    }
    // Gives null when there is nothing to offer, so callers assert the result before using it.
    std::unique_ptr<PlanChatsSwitch> offerFor(const QJsonArray &chats)
    {
        ServerConnection &c = live(chats);
        testing_support::wait(c.refresh()); // a connection made by an earlier case reads the new list
        // Reads the sessions after the refresh above; before it, the list could still be the
        // previous case's.
        const auto offer = PlanChatsOffer::make(QStringLiteral("codex"), chatgpt(), c.sessions());
        if (!offer)
            return nullptr;
        return std::make_unique<PlanChatsSwitch>(*app, server.id, codex, chatgpt(), *offer);
    }
};

// A chat in the middle of a turn is left out of the count, the button title and the calls, and
// appears only in the footer: three chats are listed, two are switched.
TEST_F(PlanSwitchTest, TwoIdleChatsAndOneWorkingAreAskedAboutAndSwitched)
{
    auto offer = offerFor(QJsonArray{chatJson(QStringLiteral("a"), QStringLiteral("codex")),
                                     chatJson(QStringLiteral("b"), QStringLiteral("codex"), QStringLiteral("working")),
                                     chatJson(QStringLiteral("c"), QStringLiteral("codex"))});
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->question(),
              QStringLiteral("2 Codex chats here use the server's API key. Switch them to your ChatGPT Plus?"));
    EXPECT_EQ(offer->switchTitle(), QStringLiteral("Switch 2 Chats"));
    EXPECT_EQ(offer->footer(),
              QStringLiteral("Each one's agent restarts between turns, and the conversation carries on. "
                             "One chat is mid-turn and keeps its key."));

    // A spy records only what is emitted after it is made, so it has to exist before the switch
    // starts.
    QSignalSpy done(offer.get(), &PlanChatsSwitch::done);
    testing_support::wait(offer->switchChats());
    // Compares the whole list, which fixes the order of the calls and shows that none was sent for
    // the working chat "b".
    EXPECT_EQ(sent("session.set_keys"),
              (QStringList{R"({"keys":{"OPENAI_API_KEY":"plan:chatgpt"},"session_id":"a"})",
                           R"({"keys":{"OPENAI_API_KEY":"plan:chatgpt"},"session_id":"c"})"}));
    EXPECT_EQ(offer->outcome(), QStringLiteral("Switched 2 chats."));
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(offer->working());
    // The listed chats carry their new keys.
    const auto &listed = app->connection(server.id).sessions();
    const auto a = std::find_if(listed.begin(), listed.end(), [](const SessionInfo &s) { return s.id == QLatin1String("a"); });
    // Stops the test before the iterator is dereferenced, should the chat be missing from the
    // list.
    ASSERT_NE(a, listed.end());
    EXPECT_EQ(a->keys, (StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("plan:chatgpt")}}));
}

// One refusal doesn't end the run: with "b" failing among three, "c" is still switched, which
// makes 2. When both of two fail, both are counted but only the later message, "chat b is gone",
// is quoted. done() is emitted only in the row without failures.
TEST_F(PlanSwitchTest, FailuresAreCountedWithTheLastOnesWordingAndTheSheetStays)
{
    const struct {
        QStringList chats;
        QStringList failing;
        const char *outcome;
        bool done;
    } cases[] = {
        {{"a"}, {}, "Switched one chat.", true},
        {{"a", "b", "c"}, {"b"}, "Switched 2 chats. One didn't: chat b is gone", false},
        {{"a", "b"}, {"a", "b"}, "Switched 0 chats. 2 didn't: chat b is gone", false},
    };
    for (const auto &c : cases) {
        QJsonArray chats;
        for (const auto &id : c.chats)
            chats.append(chatJson(id, QStringLiteral("codex")));
        // Set before the switch runs, and replaced for each case so that refusals don't carry over
        // from the one before.
        failing = c.failing;
        auto offer = offerFor(chats);
        ASSERT_TRUE(offer);
        // A single chat has its own wording in the question and on the button, without a numeral.
        if (c.chats.size() == 1) {
            EXPECT_EQ(offer->question(),
                      QStringLiteral("One Codex chat here uses the server's API key. Switch it to your ChatGPT Plus?"));
            EXPECT_EQ(offer->switchTitle(), QStringLiteral("Switch Chat"));
        }
        QSignalSpy done(offer.get(), &PlanChatsSwitch::done);
        testing_support::wait(offer->switchChats());
        EXPECT_EQ(offer->outcome(), QString::fromUtf8(c.outcome));
        EXPECT_EQ(done.count(), c.done ? 1 : 0) << c.outcome;
    }
}

} // namespace
