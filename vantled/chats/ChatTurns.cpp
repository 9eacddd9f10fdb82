/*
 * Runs a chat's turns one at a time: begin starts a turn, endTurn closes it, and startWaiting
 * picks what follows, first `next`, then the queue, then a running goal. Cancelling is only a
 * request, and the chat counts as working until endTurn is called. Whoever changes `next` or the
 * queue has to call saveQueue, which stores both and keeps the listed count right.
 */
#include "vantled/chats/ChatTurns.h"

#include "vantled/chats/ChatHub.h"
#include "vantled/store/ChatStore.h"

#include <algorithm>

namespace {
json::Value eventOf(const char *type)
{
    json::Value event = json::Value::object();
    event.set("type", type);
    return event;
}
} // namespace

// True only if the prompt was put at the end of the queue; false if it started at once or was sent
// with `now`.
bool ChatTurns::prompt(Chat &chat, Prompt prompt, bool now)
{
    if (!chat.working()) {
        begin(chat, std::move(prompt));
        return false;
    }
    if (now) {
        // Goes next: a prompt sent "now" before it keeps its place ahead of this one.
        if (chat.next)
            chat.queue.push_front(std::move(*chat.next));
        chat.next = std::move(prompt);
        saveQueue(chat);
        // The running turn is asked to stop only once, however many prompts arrive meanwhile;
        // endTurn clears the flag.
        if (!chat.cancelling) {
            chat.cancelling = true;
            m_hub.runtime().cancelTurn(chat.id());
        }
        return false;
    }
    chat.queue.push_back(std::move(prompt));
    saveQueue(chat);
    return true;
}

// Looks only in the queue, so a prompt already moved to `next` is not found, and unqueue and
// sendNow return false for it.
std::optional<Prompt> ChatTurns::take(Chat &chat, const std::string &clientId)
{
    const auto found = std::find_if(chat.queue.begin(), chat.queue.end(),
                                    [&](const Prompt &p) { return p.clientId == clientId; });
    if (found == chat.queue.end())
        return std::nullopt;
    Prompt taken = std::move(*found);
    chat.queue.erase(found);
    saveQueue(chat);
    return taken;
}

bool ChatTurns::unqueue(Chat &chat, const std::string &clientId)
{
    auto taken = take(chat, clientId);
    // Other clients drop it from their waiting messages; the asking client puts it back in its box.
    if (taken)
        giveBack(chat, {std::move(*taken)}, "removed");
    return taken.has_value();
}

bool ChatTurns::sendNow(Chat &chat, const std::string &clientId)
{
    auto taken = take(chat, clientId);
    if (taken)
        prompt(chat, std::move(*taken), true);
    return taken.has_value();
}

void ChatTurns::stop(Chat &chat)
{
    std::vector<Prompt> dropped;
    if (chat.next)
        dropped.push_back(std::move(*chat.next));
    // Moving the prompt out leaves the optional set, so without the reset an emptied prompt would
    // still count as waiting.
    chat.next.reset();
    for (Prompt &p : chat.queue)
        dropped.push_back(std::move(p));
    chat.queue.clear();
    saveQueue(chat);
    giveBack(chat, std::move(dropped), "stopped");
    // The queue is already empty and the goal is stopped before the turn is cancelled; otherwise
    // the endTurn that follows could start a waiting prompt or the goal's next one.
    m_hub.goals().stop(chat);
    if (chat.working() && !chat.cancelling) {
        chat.cancelling = true;
        m_hub.runtime().cancelTurn(chat.id());
    }
}

void ChatTurns::giveBack(Chat &chat, std::vector<Prompt> prompts, const char *reason)
{
    if (prompts.empty())
        return;
    json::Value messages = json::Value::array();
    for (Prompt &p : prompts) {
        json::Value m = json::Value::object();
        m.set("client_id", p.clientId);
        m.set("content", std::move(p.content));
        m.set("source", p.source);
        messages.push(std::move(m));
    }
    json::Value event = eventOf("unqueued");
    event.set("messages", std::move(messages));
    event.set("reason", reason);
    m_hub.emit(chat, std::move(event));
}

void ChatTurns::endTurn(const std::string &chatId, const std::string &stopReason)
{
    Chat *chat = m_hub.find(chatId);
    // A late or repeated report finds no running turn and is ignored, so a turn ends only once.
    if (!chat || !chat->working())
        return;
    json::Value end = eventOf("turn_end");
    end.set("stop_reason", stopReason);
    m_hub.emit(*chat, std::move(end));
    m_hub.asks().closeTurn(*chat, chat->turn, "The turn ended.");
    // Cleared before startWaiting below, which does nothing while the chat is working.
    chat->info.working = false;
    chat->cancelling = false;
    m_hub.goals().turnEnded(*chat, stopReason);
    // What the agent did is unread until a client marks it read.
    if (chat->info.readSeq.value_or(0) < chat->info.lastSeq)
        chat->info.unread = true;
    m_hub.keep(*chat);
    startWaiting(*chat);
    // Comes after startWaiting, so a chat that goes straight on to another prompt is not reported
    // as idle in between.
    m_hub.refreshStatus(*chat);
}

void ChatTurns::startWaiting(Chat &chat)
{
    if (chat.working())
        return;
    if (chat.next) {
        Prompt next = std::move(*chat.next);
        chat.next.reset();
        saveQueue(chat);
        begin(chat, std::move(next));
    } else if (!chat.queue.empty()) {
        Prompt next = std::move(chat.queue.front());
        chat.queue.pop_front();
        saveQueue(chat);
        begin(chat, std::move(next));
    } else if (auto goal = m_hub.goals().continuation(chat)) {
        begin(chat, std::move(*goal));
    }
}

void ChatTurns::begin(Chat &chat, Prompt prompt)
{
    chat.info.working = true;
    chat.info.closed = false;
    ++chat.turn;
    // Stores the working flag before the turn does anything, so that if the daemon stops midway,
    // recover finds it at the next start.
    m_hub.keep(chat);
    json::Value message = eventOf("user_message");
    message.set("content", prompt.content);
    if (!prompt.clientId.empty())
        message.set("client_id", prompt.clientId);
    message.set("source", prompt.source);
    if (!prompt.from.isNull())
        message.set("from", prompt.from);
    m_hub.emit(chat, std::move(message));
    // The message that starts a goal run goes to the agent with what the run asks of it.
    const Prompt forAgent = prompt.goalMinutes > 0 ? m_hub.goals().begin(chat, prompt) : prompt;
    m_hub.refreshStatus(chat);
    // Comes last because a runtime may end the turn within this call; the message and the working
    // status are out by then, and nothing here touches the chat afterwards.
    m_hub.runtime().startTurn(chat.id(), forAgent);
}

// Does not go through endTurn, which would start waiting prompts at once; ChatHub::start does that
// after recovering the chats.
void ChatTurns::recover(Chat &chat)
{
    if (!chat.working())
        return;
    json::Value error = eventOf("error");
    error.set("message", "The daemon stopped while the agent was working, so that turn ended.");
    m_hub.emit(chat, std::move(error));
    json::Value end = eventOf("turn_end");
    end.set("stop_reason", "error");
    m_hub.emit(chat, std::move(end));
    chat.info.working = false;
    m_hub.asks().closeTurn(chat, 0, "The daemon restarted.");
    m_hub.keep(chat);
    m_hub.refreshStatus(chat);
}

void ChatTurns::saveQueue(Chat &chat)
{
    std::vector<ChatStore::QueuedRow> rows;
    if (chat.next)
        rows.push_back({chat.next->clientId, json::write(chat.next->toJson())});
    for (const Prompt &p : chat.queue)
        rows.push_back({p.clientId, json::write(p.toJson())});
    m_hub.store().saveQueue(chat.key, rows);
    // `next` is stored but not counted: with it set and two prompts queued, three rows are saved
    // and the list shows 2. The list is told only when the number changes.
    const int64_t queued = int64_t(chat.queue.size());
    if (chat.info.queuedPrompts != queued) {
        chat.info.queuedPrompts = queued;
        m_hub.listChanged(chat);
    }
}
