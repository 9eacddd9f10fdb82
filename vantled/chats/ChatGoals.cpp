/*
 * Runs a chat toward a goal over several turns, until the agent says it is done or blocked, a
 * limit is reached or someone stops it. begin opens the run and its timer, observe collects the
 * reply, turnEnded judges it, and continuation supplies the next prompt while the run is still
 * there. Endings of a live run go through finish, which drops the run, reports the final state and
 * puts back the permissions the goal replaced. Runs live in memory by chat id, while the goal
 * record and the earlier permissions sit in the chat's info, which is what recover works from
 * after a restart.
 */
#include "vantled/chats/ChatGoals.h"

#include "vantled/base/Clock.h"
#include "common/Random.h"
#include "vantled/base/Time.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/transport/EventLoop.h"

#include <algorithm>
#include <cctype>

namespace {

// What every prompt of a goal run asks of the agent; the run reads the answer off the last line
// of its reply.
constexpr const char *goalRules = "You are working toward this goal on your own, turn after turn, while the person may not be "
                                  "watching. Keep going until it is done. When it is fully done, end your reply with a line that "
                                  "says only GOAL COMPLETE. If you cannot go on without the person, end your reply with a line "
                                  "that says GOAL BLOCKED: followed by what you need from them.";

// Bytes of reply kept when a long one is cut. The verdict is on the last line, so the tail is
// enough.
constexpr size_t keptReply = 4096;
// The goal as each of the run's events and prompts repeats it: a long paste is cut (the agent has
// the whole message from the run's first turn).
constexpr size_t longestGoalText = 16 * 1024;

// Joins the text parts with nothing between them and skips the other kinds. If a three-byte
// character starts at byte 16383, the cut moves back from 16384 to 16383 and drops it whole. The
// ellipsis comes on top of the limit.
std::string goalTextOf(const json::Value &content)
{
    std::string text;
    for (const json::Value &part : content.asArray())
        if (part["type"].asString() == "text" && part["text"].isString())
            text += part["text"].asString();
    if (text.size() > longestGoalText) {
        size_t cut = longestGoalText;
        // Never inside a character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
        text += "…";
    }
    return text;
}

json::Value goalTextPart(std::string text)
{
    json::Value part = json::Value::object();
    part.set("type", "text");
    part.set("text", std::move(text));
    return part;
}

std::string goalUpper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string goalTrimmed(const std::string &text, const char *strip)
{
    const size_t start = text.find_first_not_of(strip);
    if (start == std::string::npos)
        return std::string();
    // The second search cannot fail, since the first found a character that is not stripped.
    return text.substr(start, text.find_last_not_of(strip) + 1 - start);
}

std::string minutesText(int64_t minutes)
{
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

} // namespace

// Only the last non-blank line counts, so a mention of the phrases earlier in the reply does
// nothing. "**Goal complete.**" loses its stars, is uppercased, then loses the full stop and
// matches. Completion needs the whole line to match, while a block needs only its beginning.
GoalVerdict GoalVerdict::read(const std::string &reply)
{
    const std::string body = goalTrimmed(reply, " \t\r\n");
    const size_t lineStart = body.rfind('\n');
    // Markdown an agent may put around it: bold, code, a heading.
    std::string line = goalTrimmed(body.substr(lineStart == std::string::npos ? 0 : lineStart + 1), " \t*_`#>");
    const std::string upper = goalUpper(line);
    GoalVerdict verdict;
    if (goalTrimmed(upper, " .!") == "GOAL COMPLETE") {
        verdict.kind = complete;
    } else if (upper.rfind("GOAL BLOCKED", 0) == 0) {
        verdict.kind = blocked;
        // 12 is the length of "GOAL BLOCKED". The uppercasing goes byte by byte, so the offset
        // also fits the original line, and the message keeps its own letter case.
        verdict.message = goalTrimmed(line.substr(12), " \t:-*_`");
    }
    return verdict;
}

// The timer callbacks hold a pointer to this object, so none may outlive it.
ChatGoals::~ChatGoals()
{
    for (auto &[id, run] : m_runs)
        m_hub.loop().timers().cancel(run.limitTimer);
}

Prompt ChatGoals::begin(Chat &chat, const Prompt &message)
{
    // The old run ends before the new one is set up. That cancels its timer and clears its saved
    // permissions, which would otherwise be mixed up with those saved below.
    if (running(chat.id()))
        finish(chat, "stopped", "A new goal took its place.");
    const Clock &clock = m_hub.clock();
    Run run;
    run.goalId = "g-" + randomHex(8);
    run.text = goalTextOf(message.content);
    run.startedAt = clock.wallMillis();
    // A request for 0 minutes gets 1, a deadline 60,000 ms away. The deadline uses the monotonic
    // clock, so a change of the system time does not move it; the wall time is only for display.
    run.maxMinutes = std::clamp<int64_t>(message.goalMinutes, 1, longestMinutes);
    run.deadline = clock.monotonicMillis() + run.maxMinutes * 60'000;
    const std::string chatId = chat.id();
    // The callback takes the chat's id and looks the chat up when it fires, because the chat may
    // be gone by then.
    run.limitTimer = m_hub.loop().timers().at(run.deadline, [this, chatId] { timeUp(chatId); });

    const std::string &mode = message.goalPermissions;
    if (validPermissions(mode) && mode != chat.info.permissions) {
        // Saved before the change is emitted, while info still holds the person's own mode. An
        // invalid or unchanged mode saves nothing, so there is nothing to put back later.
        chat.info.permissionsBeforeGoal = chat.info.permissions;
        json::Value change = json::Value::object();
        change.set("type", "permissions");
        change.set("permissions", mode);
        m_hub.emit(chat, std::move(change));
        m_hub.runtime().settingsChanged(chatId);
    }
    run.ownTurn = true;
    Run &started = m_runs[chatId] = std::move(run);
    report(chat, started, "running", std::nullopt);

    // The rules go into the copy for the agent only; the caller's message and the goal text in the
    // events stay without them.
    Prompt forAgent = message;
    forAgent.content.push(goalTextPart(goalRules));
    return forAgent;
}

void ChatGoals::observe(const Chat &chat, const json::Value &event)
{
    const auto found = m_runs.find(chat.id());
    if (found == m_runs.end())
        return;
    Run &run = found->second;
    const std::string &type = event["type"].asString();
    if (type == "agent_message") {
        run.reply += event["text"].asString();
        // Cutting only at twice the kept size avoids moving the text on every small piece: at
        // 8,200 bytes the first 4,104 go, and the next cut is some 4,096 bytes away.
        if (run.reply.size() > 2 * keptReply)
            run.reply.erase(0, run.reply.size() - keptReply);
    } else if (type == "error") {
        run.lastError = event["message"].asString();
    }
}

// Counts each turn that ends during the run, including one the person started. The agent's own
// verdict comes before the stop reason and the limits, so a reply ending in GOAL COMPLETE
// completes the goal even on the last allowed turn.
void ChatGoals::turnEnded(Chat &chat, const std::string &stopReason)
{
    const auto found = m_runs.find(chat.id());
    if (found == m_runs.end())
        return;
    Run &run = found->second;
    ++run.turns;
    run.ownTurn = false;
    const GoalVerdict verdict = GoalVerdict::read(run.reply);
    // Copied and cleared before the verdict is acted on, so the next turn starts with an empty
    // reply, and an old error cannot explain a later failure. finish erases the run, so run must
    // not be used after it.
    const std::string error = run.lastError;
    run.reply.clear();
    run.lastError.clear();
    if (verdict.kind == GoalVerdict::complete)
        finish(chat, "complete", std::nullopt);
    else if (verdict.kind == GoalVerdict::blocked)
        finish(chat, "blocked", verdict.message.empty() ? "The agent needs you." : verdict.message);
    else if (stopReason == "error")
        finish(chat, "blocked", error.empty() ? "The agent's turn ended with an error." : error);
    else if (stopReason == "refusal")
        finish(chat, "blocked", "The agent would not go on.");
    else if (m_hub.clock().monotonicMillis() >= run.deadline)
        finish(chat, "limit", "The time limit of " + minutesText(run.maxMinutes) + " ran out.");
    else if (run.turns >= mostTurns)
        finish(chat, "limit", "Stopped after " + std::to_string(mostTurns) + " turns.");
    else
        report(chat, run, "running", std::nullopt);
}

// Gives no prompt while a turn is running. The check of m_allowed is made anew before each turn,
// so switching AI off ends a run at its next step; with no check set, the run goes on.
std::optional<Prompt> ChatGoals::continuation(Chat &chat)
{
    const auto found = m_runs.find(chat.id());
    if (found == m_runs.end() || chat.working())
        return std::nullopt;
    if (m_allowed && !m_allowed()) {
        finish(chat, "stopped", "AI is turned off on this server.");
        return std::nullopt;
    }
    Run &run = found->second;
    run.ownTurn = true;
    Prompt prompt;
    // The turns already ended plus one, so the first continuation after one finished turn ends in
    // "-2".
    prompt.clientId = run.goalId + "-" + std::to_string(run.turns + 1);
    prompt.source = "goal";
    prompt.content.push(goalTextPart("Your goal: " + run.text + "\n\n" + goalRules));
    return prompt;
}

void ChatGoals::stop(Chat &chat)
{
    if (running(chat.id()))
        finish(chat, "stopped", "Stopped.");
}

void ChatGoals::recover(Chat &chat)
{
    // Only the kept record knows of a run from before the restart.
    if (chat.info.goal["state"].asString() == "running") {
        // finish would do nothing here, as m_runs has no entry after a restart, so the closing
        // event is made from the kept record with its state and message replaced.
        json::Value ended = chat.info.goal;
        ended.set("type", "goal");
        ended.set("state", "stopped");
        ended.set("message", "The daemon restarted while the goal ran.");
        m_hub.emit(chat, std::move(ended));
    }
    // Runs whatever the state was, so a saved mode is still put back if the goal had ended but its
    // permissions had not been restored.
    restorePermissions(chat);
}

// Drops the run without an event and without touching the permissions; finish adds both.
void ChatGoals::forget(const std::string &chatId)
{
    const auto found = m_runs.find(chatId);
    if (found == m_runs.end())
        return;
    m_hub.loop().timers().cancel(found->second.limitTimer);
    m_runs.erase(found);
}

void ChatGoals::report(Chat &chat, const Run &run, const char *state, const std::optional<std::string> &message)
{
    json::Value event = json::Value::object();
    event.set("type", "goal");
    event.set("goal_id", run.goalId);
    event.set("text", run.text);
    event.set("state", state);
    event.set("turns", run.turns);
    event.set("started_at", isoTime(run.startedAt));
    if (message)
        event.set("message", *message);
    event.set("max_minutes", run.maxMinutes);
    m_hub.emit(chat, std::move(event));
}

void ChatGoals::finish(Chat &chat, const char *state, const std::optional<std::string> &message)
{
    const auto found = m_runs.find(chat.id());
    if (found == m_runs.end())
        return;
    // Taken out of the map before anything is emitted, so the chat no longer counts as running a
    // goal when the final event goes out. The report needs the run's values after the entry is
    // gone.
    const Run run = std::move(found->second);
    forget(chat.id());
    report(chat, run, state, message);
    restorePermissions(chat);
}

void ChatGoals::restorePermissions(Chat &chat)
{
    if (!chat.info.permissionsBeforeGoal)
        return;
    const std::string before = *chat.info.permissionsBeforeGoal;
    // The saved mode is cleared and kept first, so it is used once. If the chat is already in that
    // mode, no event is sent and the runtime is not bothered.
    chat.info.permissionsBeforeGoal.reset();
    m_hub.keep(chat);
    if (before == chat.info.permissions)
        return;
    json::Value change = json::Value::object();
    change.set("type", "permissions");
    change.set("permissions", before);
    m_hub.emit(chat, std::move(change));
    m_hub.runtime().settingsChanged(chat.id());
}

void ChatGoals::timeUp(const std::string &chatId)
{
    Chat *chat = m_hub.find(chatId);
    const auto found = m_runs.find(chatId);
    if (!chat || found == m_runs.end())
        return;
    // This timer has just fired, so its id is cleared before finish reaches the cancel in forget.
    // The values needed afterwards are copied out, because finish erases the run.
    found->second.limitTimer = 0;
    const int64_t minutes = found->second.maxMinutes;
    const bool ownTurn = found->second.ownTurn;
    finish(*chat, "limit", "The time limit of " + minutesText(minutes) + " ran out.");
    // The run's turn the limit cut short ends as cancelled; what the person sent still goes.
    if (ownTurn && chat->working() && !chat->cancelling) {
        // Set before the runtime is asked, and tested above, so a turn that is already being
        // cancelled is not cancelled twice.
        chat->cancelling = true;
        m_hub.runtime().cancelTurn(chatId);
    }
}
