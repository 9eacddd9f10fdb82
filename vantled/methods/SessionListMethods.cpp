// The chat list: "sessions.list", live or archived, and watching it for "sessions.changed".

#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"

void registerSessionListMethods(MethodTable &table, Services &s)
{
    table.add("sessions.list", [&s](const Call &call) {
        const bool archived = call.flag("archived", false);
        json::Value sessions = json::Value::array();
        for (const Chat *chat : s.chats.registry().listed(archived))
            sessions.push(chat->info.toJson());
        json::Value reply = json::Value::object();
        reply.set("sessions", std::move(sessions));
        if (const auto watch = call.optionalFlag("watch"); watch && !archived) {
            if (auto client = call.client())
                client->setWatching("sessions", *watch);
            reply.set("watching", *watch);
        }
        call.reply(reply);
    });
}
