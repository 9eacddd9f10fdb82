#include "vantled/testhooks/LinkTestHooks.h"

#include "common/Base64.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/links/LinkBook.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/push/ServiceHttp.h"
#include "vantled/relay/RelayCarrier.h"

void registerLinkTestHooks(MethodTable &table, Services &s)
{
    if (!s.links)
        return;
    LinkBook &book = *s.links;
    table.add("test.link_send", [&s, &book](const Call &call) {
        const std::string chat = call.text("session_id");
        s.chats.require(chat);
        std::vector<LinkBook::File> files;
        for (const json::Value &f : call.arrayMember("files", true).asArray())
            files.push_back({f["name"].asString(), f["mime"].asString(), base64Decode(f["data"].asString()).value_or("")});
        std::string refused;
        const auto message = book.send(chat, call.text("link_id"), call.text("text"), files, &refused);
        json::Value reply = json::Value::object();
        if (message)
            reply.set("message", *message);
        else
            reply.set("sent", false);
        if (!refused.empty())
            reply.set("refused", refused);
        call.reply(reply);
    });
    // test.relay_collect: collects what waits at the relays now, as the timer would.
    table.add("test.relay_collect", [&s](const Call &call) {
        if (s.relay)
            s.relay->collect();
        call.reply(json::Value::object());
    });
    // test.service_deadline {ms}: every exchange with the service from now on ends within ms.
    table.add("test.service_deadline", [](const Call &call) {
        setServiceDeadline(int(call.integer("ms")));
        call.reply(json::Value::object());
    });
    table.add("test.link_request", [&s, &book](const Call &call) {
        const std::string chat = call.text("session_id");
        s.chats.require(chat);
        json::Value reply = json::Value::object();
        reply.set("request_id", book.requestLink(chat, call.optionalText("reason").value_or("")));
        call.reply(reply);
    });
}
