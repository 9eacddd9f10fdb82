// "usage.summary": what the chats' agents used, by chat, day, agent, model and payer.

#include "base/Clock.h"
#include "base/Time.h"
#include "chats/Chat.h"
#include "chats/ChatHub.h"
#include "methods/Services.h"
#include "protocol/Call.h"
#include "protocol/MethodTable.h"
#include "store/UsageStore.h"
#include "transport/EventLoop.h"

void registerUsageMethods(MethodTable &table, Services &s)
{
    table.add("usage.summary", [&s](const Call &call) {
        // A row keeps the title its chat had at its last turn; a chat still here is named as it is
        // now (named or renamed since, or its name taken away).
        const json::Value stored = s.usage.rows(call.optionalText("from"), call.optionalText("to"), call.optionalText("session_id"));
        json::Value rows = json::Value::array();
        for (json::Value row : stored.asArray()) {
            if (const Chat *chat = s.chats.find(row["session_id"].asString())) {
                if (chat->info.title && !chat->info.title->empty())
                    row.set("title", *chat->info.title);
                else
                    row.erase("title");
            }
            rows.push(std::move(row));
        }
        json::Value reply = json::Value::object();
        reply.set("rows", std::move(rows));
        reply.set("today", utcDay(s.loop.clock().wallMillis()));
        call.reply(reply);
    });
}
