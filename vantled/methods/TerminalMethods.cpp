// The terminals: "terminals.list", "terminal.create", "terminal.attach", "terminal.input",
// "terminal.resize", "terminal.rename", "terminal.detach", "terminal.close" and
// "terminal.move_to_server".

#include "common/Base64.h"
#include "vantled/base/Clock.h"
#include "vantled/base/HostInfo.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/SessionParams.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/terminals/TerminalBook.h"

namespace {

// A grid dimension: a whole number from 1 to 1000.
int terminalSize(const Call &call, const char *key)
{
    const auto value = call.optionalInteger(key);
    if (!value || *value < 1 || *value > 1000)
        Call::wrong(key);
    return int(*value);
}

json::Value terminalReply(const Terminal &terminal)
{
    json::Value reply = json::Value::object();
    reply.set("terminal", terminal.toJson());
    return reply;
}

} // namespace

void registerTerminalMethods(MethodTable &table, Services &s)
{
    TerminalBook &book = *s.terminals;

    table.add("terminals.list", [&book](const Call &call) {
        json::Value reply = json::Value::object();
        reply.set("terminals", book.list());
        call.reply(reply);
    });

    // The shell starts in the folder asked for, else in the chat's folder, else at home.
    table.add("terminal.create", [&s, &book](const Call &call) {
        const int cols = terminalSize(call, "cols");
        const int rows = terminalSize(call, "rows");
        auto fromChat = call.optionalText("from_chat");
        const Chat *chat = fromChat ? s.chats.find(*fromChat) : nullptr;
        if (fromChat && !chat)
            throw RpcFailure(rpc::notFound, "No such chat.", *fromChat);
        const std::string fallback = chat && !chat->info.cwd.empty() ? chat->info.cwd : s.host.home;
        const std::string where = folder(call, "cwd", s.host.home, fallback);
        Terminal &terminal = book.create(cols, rows, where, std::move(fromChat));
        // The list change goes out before the answer.
        book.changed();
        call.reply(terminalReply(terminal));
    });

    table.add("terminal.attach", [&book](const Call &call) {
        Terminal &terminal = book.require(call.text("terminal_id"));
        const auto after = call.optionalInteger("after");
        if (after && *after < 0)
            Call::wrong("after");
        const auto client = call.client();
        if (!client)
            return;
        call.reply(book.attach(client, terminal, after));
    });

    table.add("terminal.detach", [&book](const Call &call) {
        Terminal &terminal = book.require(call.text("terminal_id"));
        if (const auto client = call.client())
            book.detach(client->number(), terminal);
        call.reply(json::Value::object());
    });

    table.add("terminal.input", [&book](const Call &call) {
        Terminal &terminal = book.require(call.text("terminal_id"));
        const auto bytes = base64Decode(call.text("data"));
        if (!bytes)
            Call::wrong("data");
        terminal.input(*bytes);
        call.reply(json::Value::object());
    });

    table.add("terminal.resize", [&book](const Call &call) {
        Terminal &terminal = book.require(call.text("terminal_id"));
        terminal.resize(terminalSize(call, "cols"), terminalSize(call, "rows"));
        call.reply(json::Value::object());
    });

    table.add("terminal.rename", [&s, &book](const Call &call) {
        Terminal &terminal = book.require(call.text("terminal_id"));
        const std::string title = call.text("title");
        if (title.size() > 1000)
            Call::wrong("title");
        terminal.info().title = title;
        terminal.info().updatedAt = s.loop.clock().wallMillis();
        call.reply(terminalReply(terminal));
        book.changed();
    });

    table.add("terminal.close", [&book](const Call &call) {
        book.close(book.require(call.text("terminal_id")));
        call.reply(json::Value::object());
        book.changed();
    });

    // The terminal leaves its chat for the server's own view.
    table.add("terminal.move_to_server", [&s, &book](const Call &call) {
        Terminal &terminal = book.require(call.text("terminal_id"));
        terminal.info().fromChat.reset();
        terminal.info().updatedAt = s.loop.clock().wallMillis();
        call.reply(terminalReply(terminal));
        book.changed();
    });
}
