// A chat's life: "session.create", "session.attach", "session.history", "session.event",
// "session.rename", "session.mark_read", "session.close", "session.archive",
// "session.unarchive", "session.delete" and "session.fork".

#include "vantled/base/Clock.h"
#include "vantled/base/HostInfo.h"
#include "vantled/base/Time.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/SessionParams.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/ChatStore.h"

namespace {

constexpr int64_t defaultPage = 200;
constexpr int64_t largestPage = 1000;

void storedEvent(std::string &out, int64_t seq, int64_t at, std::string_view body)
{
    out += R"({"seq":)";
    out += std::to_string(seq);
    out += R"(,"at":")";
    out += isoTime(at);
    out += R"(","event":)";
    out += body;
    out += '}';
}

} // namespace

void registerSessionMethods(MethodTable &table, Services &s)
{
    table.add("session.create", [&s](const Call &call) {
        ChatInfo info;
        info.agent = agentId(call, "agent");
        info.cwd = folder(call, "cwd", s.host.home, s.host.home);
        if (const auto mode = call.optionalText("permissions")) {
            if (!validPermissions(*mode))
                throw RpcFailure(rpc::invalidParams, "No such permission mode.", *mode);
            info.permissions = *mode;
        }
        info.wantedConfig = textMap(call, "config");
        if (!call.value("keys").isNull())
            info.keys = textMap(call, "keys");
        info.compactAt = compactPercent(call);
        if (const auto title = call.optionalText("title"); title && !title->empty())
            info.title = *title;
        const Chat &chat = s.chats.create(std::move(info));
        call.reply(sessionReply(chat));
    });

    table.add("session.attach", [&s](const Call &call) {
        const std::string id = call.text("session_id");
        s.chats.require(id);
        const int64_t after = call.optionalInteger("after_seq").value_or(0);
        const auto tail = call.optionalInteger("tail");
        if (after < 0 || (tail && *tail < 0))
            throw RpcFailure(rpc::invalidParams, "Sequence numbers and counts are not negative.");
        auto client = call.client();
        if (!client)
            return;
        if (call.flag("light", false))
            client->light = true;
        s.chats.replays().start(client, id, after, tail, call);
    });

    table.add("session.history", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        int64_t before = call.optionalInteger("before_seq").value_or(0);
        if (before <= 0 || before > chat.info.lastSeq + 1)
            before = chat.info.lastSeq + 1;
        const int64_t limit = std::clamp<int64_t>(call.optionalInteger("limit").value_or(defaultPage), 1, largestPage);
        const bool light = call.flag("light", false);
        const auto rows = s.chats.store().readBefore(chat.key, before, limit);
        std::string reply = R"({"events":[)";
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i)
                reply += ',';
            const auto &row = rows[i];
            storedEvent(reply, row.seq, row.at, light && row.light ? *row.light : row.body);
        }
        reply += R"(],"earlier":)";
        reply += !rows.empty() && s.chats.store().hasBefore(chat.key, rows.front().seq) ? "true" : "false";
        if (!rows.empty())
            reply += R"(,"first_seq":)" + std::to_string(rows.front().seq);
        reply += '}';
        call.replyText(reply);
    });

    table.add("session.event", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const int64_t seq = call.integer("seq");
        const auto row = s.chats.store().readEvent(chat.key, seq);
        if (!row)
            throw RpcFailure(rpc::notFound, "No such event.", seq);
        std::string reply;
        storedEvent(reply, row->seq, row->at, row->body);
        call.replyText(reply);
    });

    table.add("session.rename", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string title = call.text("title");
        if (title.size() > 1000)
            throw RpcFailure(rpc::invalidParams, "The title is too long.");
        json::Value event = json::Value::object();
        event.set("type", "title");
        event.set("title", title);
        s.chats.emit(chat, std::move(event));
        call.reply(sessionReply(chat));
    });

    table.add("session.mark_read", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        if (!call.flag("read", true)) {
            chat.info.unread = true;
        } else {
            chat.info.unread = false;
            chat.info.readSeq = std::clamp<int64_t>(call.optionalInteger("seq").value_or(chat.info.lastSeq), 0,
                                                    chat.info.lastSeq);
        }
        s.chats.keep(chat);
        call.reply(sessionReply(chat));
    });

    table.add("session.close", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        s.chats.turns().stop(chat);
        chat.info.closed = true;
        s.chats.keep(chat);
        s.chats.refreshStatus(chat);
        s.chats.runtime().chatClosed(chat.id());
        call.reply(json::Value::object());
    });

    table.add("session.archive", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        s.chats.turns().stop(chat);
        chat.info.archivedAt = s.chats.clock().wallMillis();
        s.chats.keep(chat);
        s.chats.runtime().chatClosed(chat.id());
        call.reply(sessionReply(chat));
    });

    table.add("session.unarchive", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        chat.info.archivedAt.reset();
        s.chats.keep(chat);
        call.reply(sessionReply(chat));
    });

    table.add("session.delete", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        s.chats.turns().stop(chat);
        s.chats.remove(chat);
        call.reply(json::Value::object());
    });

    table.add("session.fork", [&s](const Call &call) {
        Chat &from = s.chats.require(call.text("session_id"));
        const Chat &forked = s.chats.fork(from);
        call.reply(sessionReply(forked));
    });
}
