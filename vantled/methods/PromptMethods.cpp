// Prompts and the queue: "session.prompt", "session.goal" (a message that starts a goal run),
// "session.unqueue", "session.send_now" and "session.cancel".

#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/Settings.h"

#include "common/Random.h"

#include <algorithm>

namespace {

// Turns requests about a chat's messages into calls on the chats' turns. Each handler finds the
// chat, checks the request, answers, and only then acts, so that the events of the action come
// after the answer. What a reply says is therefore worked out from the chat's state before the
// action. The two handlers that send a message share promptOf and refuseWithoutCredential, which
// both run before the message is handed over.
Prompt promptOf(const Call &call)
{
    Prompt prompt;
    const json::Value &content = call.arrayMember("content", false);
    if (content.asArray().empty())
        Call::wrong("content");
    // Only the shape is checked: each part must be an object with a text "type". Whether the type
    // is a known one is not judged here.
    for (const json::Value &part : content.asArray())
        if (!part.isObject() || !part["type"].isString())
            Call::wrong("content");
    prompt.content = content;
    // This id is what "session.unqueue" and "session.send_now" look for in the queue, so a message
    // sent without one is given a random one.
    prompt.clientId = call.optionalText("client_id").value_or("d-" + randomHex(8));
    return prompt;
}

// A message for an agent listed as lacking its sign-in and key is refused before it is recorded:
// the app keeps it and shows how to connect the agent, then sends it again.
void refuseWithoutCredential(const Services &s, const Chat &chat)
{
    // Held in a local value so that the array stays alive while the loop walks it.
    const json::Value listed = s.chats.runtime().agents();
    for (const json::Value &agent : listed.asArray()) {
        // Only "missing" refuses. An agent that is not listed, or has any other credential state,
        // gets its message.
        if (agent["id"].asString() != chat.info.agent || agent["credential"].asString() != "missing")
            continue;
        const std::string reason = agent["reason"].asString();
        throw RpcFailure(rpc::credentialMissing, reason.empty() ? "The agent needs a sign-in or an API key." : reason,
                         chat.info.agent);
    }
}

bool isQueued(const Chat &chat, const std::string &clientId)
{
    return std::any_of(chat.queue.begin(), chat.queue.end(), [&](const Prompt &p) { return p.clientId == clientId; });
}

} // namespace

void registerPromptMethods(MethodTable &table, Services &s)
{
    table.add("session.prompt", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        if (!s.settings.aiEnabled())
            throw RpcFailure(rpc::aiOff, "AI is turned off on this server.");
        Prompt prompt = promptOf(call);
        refuseWithoutCredential(s, chat);
        const bool now = call.flag("now", false);
        // Answered first: the message's events follow the answer.
        const bool working = chat.working();
        json::Value reply = json::Value::object();
        // With a turn running, a plain message gives true and one with "now" gives false; with no
        // turn running it is false either way. It is worked out before prompt is called, since
        // that can change whether the chat is working.
        reply.set("queued", working && !now);
        call.reply(reply);
        s.chats.turns().prompt(chat, std::move(prompt), now);
    });

    // A goal run waits for the running turn like any message; the reply says whether it waits.
    table.add("session.goal", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        if (!s.settings.aiEnabled())
            throw RpcFailure(rpc::aiOff, "AI is turned off on this server.");
        Prompt prompt = promptOf(call);
        refuseWithoutCredential(s, chat);
        prompt.source = "user_goal";
        const int64_t minutes = call.integer("max_minutes");
        if (minutes < 1)
            Call::wrong("max_minutes");
        // Zero and negative minutes were refused above, while a number beyond the longest run is
        // quietly cut to it.
        prompt.goalMinutes = std::min(minutes, ChatGoals::longestMinutes);
        // Without this member goalPermissions keeps the value a new Prompt has.
        if (const auto mode = call.optionalText("permissions")) {
            if (!validPermissions(*mode))
                throw RpcFailure(rpc::invalidParams, "No such permission mode.", *mode);
            prompt.goalPermissions = *mode;
        }
        json::Value reply = json::Value::object();
        // There is no "now" for a goal, so a running turn alone decides the answer.
        reply.set("queued", chat.working());
        call.reply(reply);
        s.chats.turns().prompt(chat, std::move(prompt), false);
    });

    table.add("session.unqueue", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string clientId = call.text("client_id");
        json::Value reply = json::Value::object();
        // Looked up before the removal, as the reply goes out first. An id that is not waiting
        // gives false, not an error.
        reply.set("removed", isQueued(chat, clientId));
        call.reply(reply);
        s.chats.turns().unqueue(chat, clientId);
    });

    table.add("session.send_now", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string clientId = call.text("client_id");
        json::Value reply = json::Value::object();
        // Says whether the message was waiting when the request came; it must be read before
        // sendNow can take it from the queue.
        reply.set("sent", isQueued(chat, clientId));
        call.reply(reply);
        s.chats.turns().sendNow(chat, clientId);
    });

    table.add("session.cancel", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        // The answer is the same whether or not a turn was running.
        call.reply(json::Value::object());
        s.chats.turns().stop(chat);
    });
}
