// "usage.summary": what the chats' agents used, by chat, day, agent, model and payer.

#include "base/Clock.h"
#include "base/Time.h"
#include "methods/Services.h"
#include "protocol/Call.h"
#include "protocol/MethodTable.h"
#include "store/UsageStore.h"
#include "transport/EventLoop.h"

void registerUsageMethods(MethodTable &table, Services &s)
{
    table.add("usage.summary", [&s](const Call &call) {
        json::Value reply = json::Value::object();
        reply.set("rows", s.usage.rows(call.optionalText("from"), call.optionalText("to"), call.optionalText("session_id")));
        reply.set("today", utcDay(s.loop.clock().wallMillis()));
        call.reply(reply);
    });
}
