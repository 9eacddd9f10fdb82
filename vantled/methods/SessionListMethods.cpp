// The chat list: "sessions.list", live or archived, and watching it for "sessions.changed".

#include "chats/ChatHub.h"
#include "methods/Services.h"
#include "protocol/Call.h"
#include "protocol/Client.h"
#include "protocol/MethodTable.h"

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
