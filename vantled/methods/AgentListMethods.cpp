// "agents.available": the agents the chats' runtime can run (none until the agent layer plugs
// in), and watching them for "agents.changed". Clients read the list when they connect, so it is
// answered even while the list is empty.

#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"

void registerAgentListMethods(MethodTable &table, Services &s)
{
    table.add("agents.available", [&s](const Call &call) {
        json::Value reply = json::Value::object();
        reply.set("agents", s.chats.runtime().agents());
        if (const auto watch = call.optionalFlag("watch")) {
            if (auto client = call.client())
                client->setWatching("agents", *watch);
            reply.set("watching", *watch);
        }
        call.reply(reply);
    });
}
