#include "vantled/testhooks/TestHookMethods.h"

#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/DeviceStore.h"
#include "vantled/testhooks/EchoRuntime.h"
#include "vantled/transport/EventLoop.h"

#include <algorithm>
#include <memory>

namespace {

json::Value message(const char *type, const std::string &text)
{
    json::Value e = json::Value::object();
    e.set("type", type);
    e.set("text", text);
    return e;
}

// Appends `count` agent messages "part 1", "part 2", ..., `perTurn` in each turn of the loop.
void burst(ChatHub &hub, EventLoop &loop, std::string chatId, int64_t next, int64_t count, int64_t perTurn)
{
    for (int64_t n = 0; n < perTurn && next <= count; ++n, ++next)
        if (!hub.emit(chatId, message("agent_message", "part " + std::to_string(next))))
            return;
    if (next <= count)
        loop.post([&hub, &loop, chatId, next, count, perTurn] { burst(hub, loop, chatId, next, count, perTurn); });
}

} // namespace

void registerTestHookMethods(MethodTable &table, Services &s, EchoRuntime &echo)
{
    table.add("test.echo", [](const Call &call) { call.reply(call.params()); });

    // What this session's hello said of the client.
    table.add("test.client", [](const Call &call) {
        json::Value reply = json::Value::object();
        if (auto client = call.client()) {
            reply.set("client", client->name());
            json::Value features = json::Value::array();
            for (const std::string &feature : client->features())
                features.push(feature);
            reply.set("features", std::move(features));
        }
        call.reply(reply);
    });

    // Ends this client's link without an answer.
    table.add("test.drop", [](const Call &call) {
        if (auto client = call.client())
            client->drop();
    });

    // test.event {session_id, event}: writes one event into the chat as its agent would.
    table.add("test.event", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        json::Value event = call.objectMember("event", false);
        if (!event["type"].isString())
            Call::wrong("event");
        json::Value reply = json::Value::object();
        reply.set("seq", s.chats.emit(chat, std::move(event)));
        call.reply(reply);
    });

    // test.burst {session_id, count, per_turn}: the chat's agent sends `count` messages, a
    // `per_turn` of them in each turn of the loop; answered at once.
    table.add("test.burst", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const int64_t count = call.integer("count");
        const int64_t perTurn = std::max<int64_t>(1, call.optionalInteger("per_turn").value_or(1000));
        call.reply(json::Value::object());
        burst(s.chats, s.loop, chat.id(), 1, count, perTurn);
    });

    // test.seed_history {session_id, count, marks}: stores `count` events without sending them
    // (a chat that grew while no one watched): turn n is a user message "Step n, please look at
    // the build." and the agent's reply "Working on step n."; `marks` maps an event's number
    // (1-based, as text) to words added to its text. Answers {"last_seq"}.
    table.add("test.seed_history", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const int64_t count = call.integer("count");
        const json::Value &marks = call.objectMember("marks", true);
        for (int64_t n = 1; n <= count; ++n) {
            const std::string turn = std::to_string((n + 1) / 2);
            std::string text = n % 2 ? "Step " + turn + ", please look at the build." : "Working on step " + turn + ".";
            if (const std::string &mark = marks[std::to_string(n)].asString(); !mark.empty())
                text += " " + mark;
            json::Value event;
            if (n % 2) {
                event = json::Value::object();
                event.set("type", "user_message");
                event.set("client_id", "seed-" + std::to_string(n));
                json::Value part = json::Value::object();
                part.set("type", "text");
                part.set("text", text);
                json::Value content = json::Value::array();
                content.push(std::move(part));
                event.set("content", std::move(content));
            } else {
                event = message("agent_message", text);
            }
            s.chats.emit(chat, std::move(event), false);
        }
        json::Value reply = json::Value::object();
        reply.set("last_seq", chat.info.lastSeq);
        call.reply(reply);
    });

    // test.live_backlog {bytes}: how far a client may fall behind a chat's live events.
    table.add("test.live_backlog", [&s](const Call &call) {
        s.chats.setLiveBacklog(size_t(std::max<int64_t>(0, call.integer("bytes"))));
        call.reply(json::Value::object());
    });
    // test.client_output_limit {bytes}: how much may wait for one client before it is dropped.
    table.add("test.client_output_limit", [&s](const Call &call) {
        s.clients.setDropAbove(size_t(std::max<int64_t>(1024, call.integer("bytes"))));
        call.reply(json::Value::object());
    });
    table.add("test.hold_turns", [&echo](const Call &call) {
        echo.holdTurns = call.flag("on", false);
        call.reply(json::Value::object());
    });
    table.add("test.piece_delay", [&echo](const Call &call) {
        echo.pieceDelayMs = std::max<int64_t>(0, call.optionalInteger("ms").value_or(5));
        call.reply(json::Value::object());
    });
    table.add("test.finish_turn", [&s, &echo](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        call.reply(json::Value::object());
        echo.finish(chat.id());
    });

    // test.ask_question {session_id, question_id}: the agent asks "Which folder?".
    table.add("test.ask_question", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        json::Value question = json::Value::object();
        question.set("question_id", call.text("question_id"));
        question.set("message", "Which folder?");
        json::Value schema = json::Value::object();
        schema.set("type", "object");
        question.set("schema", std::move(schema));
        s.chats.asks().askQuestion(chat, std::move(question));
        call.reply(json::Value::object());
    });

    // test.request_approval {session_id, approval_id, title, action_hash, signature_required}:
    // the agent asks for an approval with an allow and a reject option.
    table.add("test.request_approval", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        json::Value request = json::Value::object();
        request.set("approval_id", call.text("approval_id"));
        request.set("title", call.optionalText("title").value_or("Run a command"));
        json::Value options = json::Value::array();
        for (const auto &[id, name, kind] :
             {std::tuple{"allow", "Allow", "allow_once"}, std::tuple{"reject", "Reject", "reject_once"}}) {
            json::Value option = json::Value::object();
            option.set("id", id);
            option.set("name", name);
            option.set("kind", kind);
            options.push(std::move(option));
        }
        request.set("options", std::move(options));
        if (const auto hash = call.optionalText("action_hash"))
            request.set("action_hash", *hash);
        if (const auto required = call.optionalFlag("signature_required"))
            request.set("signature_required", *required);
        s.chats.asks().requestApproval(chat, std::move(request));
        json::Value reply = json::Value::object();
        reply.set("seq", chat.info.lastSeq);
        call.reply(reply);
    });

    // test.stall_commit {ms, turns}: the next `turns` turns of the loop (this one first) wait
    // `ms` before they store what they wrote, and again after sending.
    table.add("test.stall_commit", [&s](const Call &call) {
        s.commitStall.ms = std::clamp<int64_t>(call.integer("ms"), 0, 10'000);
        s.commitStall.turns = std::max<int64_t>(0, call.integer("turns"));
        call.reply(json::Value::object());
    });

    // test.flow {session_id}: whether a turn runs, the queue, and the chat's newest sequence number.
    table.add("test.flow", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        json::Value queue = json::Value::array();
        for (const Prompt &p : chat.queue) {
            json::Value entry = json::Value::object();
            entry.set("client_id", p.clientId);
            std::string text;
            for (const json::Value &part : p.content.asArray())
                if (part["type"].asString() == "text")
                    text += (text.empty() ? "" : "\n") + part["text"].asString();
            entry.set("text", text);
            queue.push(std::move(entry));
        }
        json::Value reply = json::Value::object();
        reply.set("working", chat.working());
        reply.set("queue", std::move(queue));
        reply.set("events", chat.info.lastSeq);
        call.reply(reply);
    });

    // test.state: the registered devices, those of them a push reaches, and those with a line
    // open now (which a push skips).
    table.add("test.state", [&s](const Call &call) {
        json::Value reply = json::Value::object();
        reply.set("devices", s.devices.listing());
        json::Value pushed = json::Value::array();
        for (const auto &[id, push] : s.devices.pushTargets())
            pushed.push(id);
        reply.set("push_devices", std::move(pushed));
        json::Value connected = json::Value::array();
        s.clients.forEachGreeted([&connected](Client &client) {
            if (client.isOpen() && !client.deviceId.empty())
                connected.push(client.deviceId);
        });
        reply.set("connected_devices", std::move(connected));
        call.reply(reply);
    });
}
