// "usage.summary": what the chats' agents used, by chat, day, agent, model and payer.

#include "vantled/base/Clock.h"
#include "vantled/base/Time.h"
#include "vantled/chats/Chat.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/store/UsageStore.h"
#include "vantled/transport/EventLoop.h"

void registerUsageMethods(MethodTable &table, Services &s)
{
    table.add("usage.summary", [&s](const Call &call) {
        // A row keeps the title its chat had at its last turn; a chat still here is named as it is
        // now (named or renamed since, or its name taken away).
        const json::Value stored = s.usage.rows(call.optionalText("from"), call.optionalText("to"),
                                                call.optionalText("session_id"));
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
