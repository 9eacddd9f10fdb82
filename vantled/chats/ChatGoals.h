#pragma once

// Goal runs: a message sent as a goal keeps the chat's agent working on its own, turn after turn,
// until the agent says the goal is done or that it needs the person, the run's time limit runs
// out, or someone stops it. The run's state goes to the clients as "goal" events (the chat's
// `goal` in the list); each further prompt of the run is recorded as a message of source "goal"
// that begins "Your goal:". The agent says where it stands on the last line of its reply
// ("GOAL COMPLETE", or "GOAL BLOCKED: what it needs"), as the run's prompts ask it to.

#include "common/Json.h"
#include "vantled/chats/Prompt.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class ChatHub;
struct Chat;

// What the last line of an agent's reply says about its goal.
struct GoalVerdict {
    enum Kind { goingOn, complete, blocked } kind = goingOn;
    std::string message; // what a blocked agent needs
    static GoalVerdict read(const std::string &reply);
};

class ChatGoals {
public:
    // A run stops after this many turns even with time left: an agent that answers at once and
    // never finishes would otherwise prompt itself without end.
    static constexpr int64_t mostTurns = 200;
    static constexpr int64_t longestMinutes = 7 * 24 * 60;

    explicit ChatGoals(ChatHub &hub) : m_hub(hub) {}
    ~ChatGoals();

    // Whether new prompts may go to agents (AI may be turned off on the server); a run that may
    // not go on stops.
    void setAllowed(std::function<bool()> allowed) { m_allowed = std::move(allowed); }

    // The goal's message was just recorded: the run starts (a run still going is stopped), the
    // chat switches to the run's permission mode, and the agent gets the message with what a
    // goal run asks of it.
    Prompt begin(Chat &chat, const Prompt &message);
    // Every event the chat records; a running goal reads its agent's replies.
    void observe(const Chat &chat, const json::Value &event);
    // A turn of the chat ended: the run goes on, is complete, blocked or out of time.
    void turnEnded(Chat &chat, const std::string &stopReason);
    // The next prompt of a running goal, for a chat with nothing else to do.
    std::optional<Prompt> continuation(Chat &chat);
    // Stop from a client: a running goal ends as stopped.
    void stop(Chat &chat);
    // A run the daemon's stop left going ends: it cannot go on without its turn.
    void recover(Chat &chat);
    void forget(const std::string &chatId);
    bool running(const std::string &chatId) const { return m_runs.count(chatId) > 0; }

private:
    struct Run {
        std::string goalId;
        std::string text;
        int64_t startedAt = 0; // wall ms
        int64_t deadline = 0;  // monotonic ms
        int64_t maxMinutes = 0;
        int64_t turns = 0;
        std::string reply; // the end of what the agent said in this turn
        std::string lastError;
        bool ownTurn = false; // the running turn is one of the run's
        uint64_t limitTimer = 0;
    };

    void report(Chat &chat, const Run &run, const char *state, const std::optional<std::string> &message);
    // Ends the chat's run with its last state, and gives the chat its own permission mode back.
    void finish(Chat &chat, const char *state, const std::optional<std::string> &message);
    void restorePermissions(Chat &chat);
    void timeUp(const std::string &chatId);

    ChatHub &m_hub;
    std::function<bool()> m_allowed;
    std::map<std::string, Run> m_runs;
};
