/*
 * Turns a prompt into JSON and back, leaving out the optional members that are unset and giving
 * absent ones their defaults again when read.
 */
#include "vantled/chats/Prompt.h"

json::Value Prompt::toJson() const
{
    json::Value o = json::Value::object();
    o.set("client_id", clientId);
    o.set("content", content);
    o.set("source", source);
    if (!from.isNull())
        o.set("from", from);
    if (goalMinutes > 0)
        o.set("goal_minutes", goalMinutes);
    if (!goalPermissions.empty())
        o.set("goal_permissions", goalPermissions);
    return o;
}

Prompt Prompt::fromJson(const json::Value &value)
{
    Prompt p;
    p.clientId = value["client_id"].asString();
    // A member that is missing or of another type leaves the default in place: no content becomes
    // an empty array, no source becomes "user".
    if (value["content"].isArray())
        p.content = value["content"];
    if (value["source"].isString())
        p.source = value["source"].asString();
    if (value["from"].isObject())
        p.from = value["from"];
    if (value["goal_minutes"].isInteger())
        p.goalMinutes = value["goal_minutes"].asInt();
    if (value["goal_permissions"].isString())
        p.goalPermissions = value["goal_permissions"].asString();
    return p;
}
