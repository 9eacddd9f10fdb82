// Goal runs on the daemon's clock (a manual one here) with a runtime the test answers for: a run
// prompts its agent turn after turn until the agent says it is done or blocked, stops at its
// time limit or when stopped, gives the chat its own permission mode back, and ends when the
// daemon restarts under it. The session.goal method itself is driven through the socket.

#include "DaemonRunner.h"

#include "vantled/base/Clock.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/store/ChatStore.h"
#include "common/Database.h"
#include "vantled/store/DeviceStore.h"
#include "vantled/transport/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

namespace {

using namespace vantled_test;

// The verdict comes from the last line that isn't blank, so "**Goal complete.**" still counts with
// an empty-looking line after it. Letter case and the Markdown marks around the words don't
// matter. What follows "GOAL BLOCKED:" becomes the message, which is empty when nothing follows,
// and an empty reply leaves the goal going on.
TEST(GoalVerdict, TheLastLineOfTheReplySaysWhereTheGoalStands)
{
    struct Case {
        const char *reply;
        GoalVerdict::Kind kind;
        const char *message;
    };
    const Case cases[] = {
        {"The tests pass now.\nGOAL COMPLETE", GoalVerdict::complete, ""},
        {"Done.\n\n**Goal complete.**\n  ", GoalVerdict::complete, ""},
        {"I need the database password.\nGOAL BLOCKED: the database password", GoalVerdict::blocked, "the database password"},
        {"`GOAL BLOCKED`", GoalVerdict::blocked, ""},
        // Saying it anywhere but on the last line is not saying it.
        {"GOAL COMPLETE\nbut one more thing to check", GoalVerdict::goingOn, ""},
        {"When it is done I will say GOAL COMPLETE.", GoalVerdict::goingOn, ""},
        {"", GoalVerdict::goingOn, ""},
    };
    for (const Case &c : cases) {
        const GoalVerdict verdict = GoalVerdict::read(c.reply);
        EXPECT_EQ(verdict.kind, c.kind) << c.reply;
        EXPECT_EQ(verdict.message, c.message) << c.reply;
    }
}

// A runtime whose turns the test answers.
struct AnsweringRuntime : ChatRuntime {
    // A plain pointer to a hub this struct doesn't own. open() sets it again each time it builds a
    // hub, and cancelTurn() needs it set.
    ChatHub *hub = nullptr;
    // Not cleared between runs or by open(), so its size counts the prompts of the whole test.
    std::vector<Prompt> prompts;
    int settingsChanges = 0;
    // Only records the prompt: the turn stays open until the test ends it with answer() or
    // endTurn().
    void startTurn(const std::string &chatId, const Prompt &prompt) override { prompts.push_back(prompt); }
    // Ends the turn inside the hub's own call, so a test can check the outcome as soon as stop()
    // or the timer returns.
    void cancelTurn(const std::string &chatId) override { hub->turns().endTurn(chatId, "cancelled"); }
    void settingsChanged(const std::string &chatId) override { ++settingsChanges; }
};

// The members are built in the order they are declared, so the folder exists before `devices`
// reads its path, and the clock before the loop that takes it. The hub, store and database are
// pointers because open() replaces them in the middle of a test.
class GoalRuns : public ::testing::Test {
protected:
    TempFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    MethodTable methods;
    ClientHub clients{loop, methods, [] { return json::Value::object(); }};
    DeviceStore devices{folder.path()};
    std::unique_ptr<Database> db;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<ChatHub> hub;
    AnsweringRuntime runtime;
    // Read through `this` each time the hub asks whether goals are allowed, so flipping it takes
    // effect without setting the check again.
    bool aiOn = true;
    // The id and not a reference, because open() destroys the hub that holds the chat.
    std::string chat;

    void SetUp() override
    {
        open();
        ChatInfo info;
        info.agent = "claude";
        info.cwd = folder.path();
        chat = hub->create(std::move(info)).id();
    }
    // The daemon starts (again) on its store.
    void open()
    {
        // Taken down from the top: the hub was given the store by reference and the store the
        // database, so each goes before what it was built on. On the first call all three are
        // empty and the resets do nothing.
        hub.reset();
        store.reset();
        if (db)
            db->commit();
        db.reset();
        std::string error;
        // The same file each time, which is how a chat made before a restart is found again after
        // it.
        db = Database::open(folder.file("chats.db"), &error);
        ASSERT_TRUE(db) << error;
        store = std::make_unique<ChatStore>(*db);
        hub = std::make_unique<ChatHub>(loop, *store, clients, devices);
        // The runtime outlives each hub, so it has to be pointed at the new one before a turn can
        // be cancelled.
        runtime.hub = hub.get();
        hub->setRuntime(&runtime);
        hub->goals().setAllowed([this] { return aiOn; });
        // Comes last, when the runtime and the check for AI are both in place for the chats it
        // brings back.
        hub->load();
    }
    // Looks the chat up anew on each call, so it follows a restart; a reference kept across open()
    // would dangle. The chat must exist, as the result of find() isn't checked.
    Chat &theChat() { return *hub->find(chat); }
    // Each goal has the same client id, so the tests tell one from another by its text or its
    // goal_id.
    static Prompt goal(const std::string &text, int64_t minutes, std::string permissions = std::string())
    {
        Prompt p;
        p.clientId = "c-goal";
        p.source = "user_goal";
        p.content = json::Value::array();
        json::Value part = json::Value::object();
        part.set("type", "text");
        part.set("text", text);
        p.content.push(std::move(part));
        p.goalMinutes = minutes;
        p.goalPermissions = std::move(permissions);
        return p;
    }
    // The agent says `text` and its turn ends.
    void answer(const std::string &text, const char *stopReason = "end_turn")
    {
        json::Value message = json::Value::object();
        message.set("type", "agent_message");
        message.set("text", text);
        // The message goes out before the turn ends, because the end of the turn is where the run
        // judges what the agent said.
        hub->emit(chat, std::move(message));
        hub->turns().endTurn(chat, stopReason);
    }
    // The chat's events since `after`, as "type" or "type:detail".
    std::vector<std::string> events(int64_t after = 0)
    {
        std::vector<std::string> out;
        // Types not named below, such as agent_message, are left out of the list. A goal event
        // gives its state and turn count, then its message if it has one: "goal:complete:2", for
        // instance.
        store->readEvents(theChat().key, after, INT64_MAX, 10000,
                          [&](int64_t, int64_t, std::string_view body, std::optional<std::string_view>) {
                              const json::Value e = *json::parse(body);
                              const std::string &type = e["type"].asString();
                              if (type == "goal")
                                  out.push_back("goal:" + e["state"].asString() + ":" + std::to_string(e["turns"].asInt())
                                                + (e["message"].isString() ? ":" + e["message"].asString() : ""));
                              else if (type == "user_message")
                                  out.push_back("user:" + e["source"].asString());
                              else if (type == "permissions")
                                  out.push_back("permissions:" + e["permissions"].asString());
                              else if (type == "turn_end")
                                  out.push_back("end:" + e["stop_reason"].asString());
                          });
        return out;
    }
    std::string goalState() { return theChat().info.goal["state"].asString(); }
};

TEST_F(GoalRuns, TheAgentIsPromptedTurnAfterTurnUntilItSaysTheGoalIsComplete)
{
    hub->turns().prompt(theChat(), goal("Make the tests pass.", 30, "auto"), false);
    ASSERT_EQ(runtime.prompts.size(), 1u);
    // The agent gets the person's message and what a goal run asks of it.
    const json::Value &first = runtime.prompts[0].content;
    // The person's text comes first and untouched, the run's instructions second. `first` refers
    // into runtime.prompts, so it is read before answer() makes that vector grow.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.asArray()[0]["text"].asString(), "Make the tests pass.");
    EXPECT_NE(first.asArray()[1]["text"].asString().find("GOAL COMPLETE"), std::string::npos);
    EXPECT_EQ(theChat().info.permissions, "auto");
    EXPECT_EQ(theChat().info.goal["max_minutes"].asInt(), 30);
    EXPECT_EQ(theChat().info.goal["text"].asString(), "Make the tests pass.");

    answer("I fixed two of three.");
    ASSERT_EQ(runtime.prompts.size(), 2u) << "the run goes on by itself";
    EXPECT_EQ(runtime.prompts[1].source, "goal");
    // rfind() from position 0 gives 0 only when the text starts with these words.
    EXPECT_EQ(runtime.prompts[1].content.asArray()[0]["text"].asString().rfind("Your goal: Make the tests pass.", 0), 0u);

    answer("All three pass.\nGOAL COMPLETE");
    EXPECT_EQ(runtime.prompts.size(), 2u) << "a complete goal prompts no more";
    EXPECT_EQ(goalState(), "complete");
    EXPECT_FALSE(theChat().working());
    EXPECT_EQ(theChat().info.permissions, "ask") << "the chat's own mode is back";
    // The count in a goal event is of turns ended: 0 at the start, 1 after the first answer, 2 at
    // completion. The person's prompt is told from the run's own by its source, "user_goal"
    // against "goal", and the old permission mode returns after the goal's last event.
    EXPECT_EQ(events(),
              (std::vector<std::string>{"user:user_goal", "permissions:auto", "goal:running:0", "end:end_turn", "goal:running:1",
                                        "user:goal", "end:end_turn", "goal:complete:2", "permissions:ask"}));
}

TEST_F(GoalRuns, AnAgentThatNeedsThePersonOrFailsBlocksTheRun)
{
    hub->turns().prompt(theChat(), goal("Deploy.", 60), false);
    answer("I need the deploy key.\nGOAL BLOCKED: the deploy key");
    EXPECT_EQ(goalState(), "blocked");
    EXPECT_EQ(theChat().info.goal["message"].asString(), "the deploy key");
    EXPECT_EQ(runtime.prompts.size(), 1u);

    // The blocked run is over, so this goal starts at once on the same chat and makes the second
    // prompt.
    hub->turns().prompt(theChat(), goal("Deploy again.", 60), false);
    json::Value error = json::Value::object();
    error.set("type", "error");
    error.set("message", "The agent stopped (exit status 1).");
    hub->emit(chat, std::move(error));
    // No GOAL BLOCKED line was said here: the stop reason blocks the run, and the error event
    // before it supplies the message.
    hub->turns().endTurn(chat, "error");
    EXPECT_EQ(goalState(), "blocked");
    EXPECT_EQ(theChat().info.goal["message"].asString(), "The agent stopped (exit status 1).");
    EXPECT_EQ(runtime.prompts.size(), 2u);
}

TEST_F(GoalRuns, TheTimeLimitCutsTheRunsTurnShortButWhatThePersonSentStillGoes)
{
    hub->turns().prompt(theChat(), goal("Refactor.", 10), false);
    answer("Step one done.");
    ASSERT_EQ(runtime.prompts.size(), 2u);
    // While the run's second turn works, the person sends a message; it waits.
    Prompt plain;
    plain.clientId = "c-plain";
    // Only the content is borrowed from goal(), without its minutes or source, so this is a plain
    // message and not a second goal.
    plain.content = goal("And update the README.", 0).content;
    // True means the prompt was queued behind the turn at work.
    EXPECT_TRUE(hub->turns().prompt(theChat(), plain, false));

    // One millisecond short of the limit, 599,999 of 600,000 ms. Moving the manual clock fires
    // nothing by itself; runDue() does.
    clock.advance(10 * 60'000 - 1);
    loop.timers().runDue();
    EXPECT_EQ(goalState(), "running");
    clock.advance(1);
    loop.timers().runDue();
    EXPECT_EQ(goalState(), "limit");
    EXPECT_EQ(theChat().info.goal["message"].asString(), "The time limit of 10 minutes ran out.");
    // The run's turn was cancelled and the person's message went next; no goal prompt follows it.
    ASSERT_EQ(runtime.prompts.size(), 3u);
    EXPECT_EQ(runtime.prompts[2].clientId, "c-plain");
    // This reply has no verdict line, so a run still going would have sent a fourth prompt.
    answer("README updated.");
    EXPECT_EQ(runtime.prompts.size(), 3u);
    EXPECT_FALSE(theChat().working());
}

TEST_F(GoalRuns, StopOrAIOffEndsTheRunAndNewGoalsReplaceOldOnes)
{
    hub->turns().prompt(theChat(), goal("First.", 60), false);
    hub->turns().stop(theChat());
    EXPECT_EQ(goalState(), "stopped");
    EXPECT_FALSE(theChat().working());
    EXPECT_EQ(runtime.prompts.size(), 1u);

    hub->turns().prompt(theChat(), goal("Second.", 60), false);
    // The turn at work isn't cut short by the test; the refusal shows when it ends and the run
    // would have sent its next prompt.
    aiOn = false;
    answer("Half way.");
    EXPECT_EQ(goalState(), "stopped");
    EXPECT_EQ(theChat().info.goal["message"].asString(), "AI is turned off on this server.");
    EXPECT_EQ(runtime.prompts.size(), 2u);
    aiOn = true;

    // A goal sent while one runs waits its turn, then takes the old run's place.
    hub->turns().prompt(theChat(), goal("Third.", 60), false);
    // Copied, because the goal's record is replaced when the fourth takes over.
    const std::string third = theChat().info.goal["goal_id"].asString();
    EXPECT_TRUE(hub->turns().prompt(theChat(), goal("Fourth.", 60), false));
    // With no verdict in the reply, the third goal would have gone on; the waiting one goes first.
    // The state is "running" either way, so the text and the id are what prove the change.
    answer("Working on the third.");
    EXPECT_EQ(theChat().info.goal["text"].asString(), "Fourth.");
    EXPECT_NE(theChat().info.goal["goal_id"].asString(), third);
    EXPECT_EQ(goalState(), "running");
}

TEST_F(GoalRuns, ARunTheDaemonsStopLeftGoingEndsAndThePermissionsGoBack)
{
    hub->turns().prompt(theChat(), goal("Long job.", 60, "full"), false);
    EXPECT_EQ(theChat().info.permissions, "full");
    // The turn was never answered, so the store is reopened with a run still marked as going.
    open();
    hub->start();
    EXPECT_EQ(goalState(), "stopped");
    EXPECT_EQ(theChat().info.goal["message"].asString(), "The daemon restarted while the goal ran.");
    EXPECT_EQ(theChat().info.permissions, "ask");
    EXPECT_FALSE(theChat().working());
    // The one prompt is from before the restart, since the runtime and its list outlive the hub.
    EXPECT_EQ(runtime.prompts.size(), 1u) << "nothing is prompted after the restart";
}

TEST_F(GoalRuns, ALongGoalIsCutWhereTheRunRepeatsItButTheAgentGetsItWhole)
{
    // "é" is two bytes: a cut at an odd byte count would split one.
    std::string pasted = "x";
    // Makes 1 + 2 × 20,000 = 40,001 bytes. The leading "x" puts each "é" at an odd offset, so a
    // plain cut at 16,384 bytes would fall between the two bytes at 16,383 and 16,384.
    for (int i = 0; i < 20000; ++i)
        pasted += "é";
    hub->turns().prompt(theChat(), goal(pasted, 30), false);
    EXPECT_EQ(runtime.prompts[0].content.asArray()[0]["text"].asString(), pasted);
    const std::string kept = theChat().info.goal["text"].asString();
    // The 3 bytes over 16 KB are the "…" in UTF-8, which the next two checks set apart from the
    // text kept.
    EXPECT_LE(kept.size(), 16 * 1024 + 3);
    EXPECT_EQ(kept.substr(kept.size() - 3), "…");
    EXPECT_EQ(pasted.compare(0, kept.size() - 3, kept, 0, kept.size() - 3), 0);
    answer("Not yet.");
    // Room for the kept text and the words the run puts around it, but far less than the 40,001
    // bytes pasted.
    EXPECT_LT(runtime.prompts[1].content.asArray()[0]["text"].asString().size(), 17 * 1024u);
}

TEST_F(GoalRuns, ARunStopsAfterItsMostTurnsEvenWithTimeLeft)
{
    hub->turns().prompt(theChat(), goal("Never ends.", 60), false);
    // The count bounds the loop in case the run never stops, and working() leaves it early if it
    // stops too soon. The clock isn't moved, so the 60 minutes can't be what ends the run.
    for (int64_t n = 0; n < ChatGoals::mostTurns && theChat().working(); ++n)
        answer("Still going.");
    EXPECT_EQ(goalState(), "limit");
    // The first prompt is the person's and the last answer brings no new one, so there are as many
    // prompts as turns.
    EXPECT_EQ(runtime.prompts.size(), size_t(ChatGoals::mostTurns));
}

// Through the socket, with the echo runtime of the test hooks.
TEST(GoalMethod, ASessionGoalStartsARunThatTheAgentsRepliesSteer)
{
    // Declared before the daemon and the client, so it is removed after both are gone.
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    const std::string chat = client
                                 .call("session.create",
                                       object({{"agent", "claude"}, {"cwd", folder.path()}}))["result"]["session"]["id"]
                                 .asString();
    json::Value content = json::Value::array();
    content.push(object({{"type", "text"}, {"text", "Tidy the repository."}}));

    // Checked before anything happens.
    EXPECT_EQ(
        client.call("session.goal", object({{"session_id", chat}, {"content", content}, {"max_minutes", 0}}))["error"]["code"]
            .asInt(),
        -32602);
    // A permission mode that doesn't exist is refused with the same code as a time limit of 0, the
    // invalid params error of JSON-RPC.
    EXPECT_EQ(
        client
            .call("session.goal",
                  object(
                      {{"session_id", chat}, {"content", content}, {"max_minutes", 5}, {"permissions", "root"}}))["error"]["code"]
            .asInt(),
        -32602);

    // Keeps the turn open until test.finish_turn, so the agent's message can be put in before the
    // turn ends.
    client.call("test.hold_turns", object({{"on", true}}));
    const json::Value sent = client.call(
        "session.goal",
        object({{"session_id", chat}, {"content", content}, {"max_minutes", 90}, {"permissions", "auto"}, {"client_id", "c-1"}}));
    // The default of true makes a missing "queued" fail the check too.
    EXPECT_FALSE(sent["result"]["queued"].asBool(true));
    client.call(
        "test.event",
        object({{"session_id", chat}, {"event", object({{"type", "agent_message"}, {"text", "Tidied.\nGOAL COMPLETE"}})}}));
    client.call("test.finish_turn", object({{"session_id", chat}}));
    // The chat's record tells where the run stands.
    // The daemon marks the run complete on its own loop: wait for it by the clock, not by a count
    // of requests, which a loaded machine answers faster than the daemon moves on.
    json::Value listed;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // If the time runs out, the loop just ends and the checks below fail on the last record seen.
    while (std::chrono::steady_clock::now() < giveUp) {
        const json::Value sessions = client.call("sessions.list", object({}))["result"]["sessions"];
        for (const json::Value &s : sessions.asArray())
            if (s["id"].asString() == chat)
                listed = s;
        if (listed["goal"]["state"].asString() == "complete")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(listed["goal"]["state"].asString(), "complete");
    EXPECT_EQ(listed["goal"]["turns"].asInt(), 1);
    EXPECT_EQ(listed["goal"]["max_minutes"].asInt(), 90);
    EXPECT_EQ(listed["permissions"].asString(), "ask");

    // With AI off, a request that is otherwise valid is refused with a code of its own, not the
    // one for bad parameters.
    client.call("ai.set", object({{"enabled", false}}));
    EXPECT_EQ(
        client.call("session.goal", object({{"session_id", chat}, {"content", content}, {"max_minutes", 5}}))["error"]["code"]
            .asInt(),
        -32008);
}

} // namespace
