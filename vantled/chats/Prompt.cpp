#include "chats/Prompt.h"

json::Value Prompt::toJson() const
{
    json::Value o = json::Value::object();
    o.set("client_id", clientId);
    o.set("content", content);
    o.set("source", source);
    if (!from.isNull())
        o.set("from", from);
    return o;
}

Prompt Prompt::fromJson(const json::Value &value)
{
    Prompt p;
    p.clientId = value["client_id"].asString();
    if (value["content"].isArray())
        p.content = value["content"];
    if (value["source"].isString())
        p.source = value["source"].asString();
    if (value["from"].isObject())
        p.from = value["from"];
    return p;
}
