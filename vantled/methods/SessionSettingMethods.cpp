// A chat's settings: "session.set_cwd", "session.set_agent", "session.configure",
// "session.set_keys", "session.set_config", "session.set_permissions" and "session.set_compact".
// Each answers, then tells every client through the chat's events, and tells the runtime.

#include "vantled/base/HostInfo.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/SessionParams.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"

namespace {

json::Value event(const char *type, const char *key, json::Value value)
{
    json::Value e = json::Value::object();
    e.set("type", type);
    e.set(key, std::move(value));
    return e;
}

// Applies option values to a copy of the chat's config; throws when one does not fit.
json::Value withOptions(const Chat &chat, const json::Value &values)
{
    json::Value config = chat.info.config;
    for (const auto &[id, value] : values.asObject())
        if (!setOption(config, id, value))
            throw RpcFailure(rpc::invalidParams, "That option has no such value.", id);
    return config;
}

// A new agent for the chat: its options are the agent's to report, so the values asked for wait
// for it.
void switchAgent(ChatHub &hub, Chat &chat, const std::string &agent, const json::Value &config, const json::Value &keys)
{
    json::Value e = event("agent", "agent", agent);
    const std::string from = chat.info.agent;
    if (from != agent)
        e.set("from_name", from);
    if (keys.isObject())
        e.set("keys", keys);
    chat.info.wantedConfig = config.isObject() ? config : json::Value::object();
    e.set("config", json::Value::array());
    hub.emit(chat, std::move(e));
    if (keys.isObject())
        hub.emit(chat, event("keys", "keys", keys));
    hub.emit(chat, event("config", "options", json::Value::array()));
}

} // namespace

void registerSessionSettingMethods(MethodTable &table, Services &s)
{
    table.add("session.set_cwd", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string cwd = folder(call, "cwd", s.host.home, std::string());
        if (cwd.empty())
            Call::wrong("cwd");
        s.chats.emit(chat, event("cwd", "cwd", cwd));
        call.reply(sessionReply(chat));
        s.chats.runtime().settingsChanged(chat.id());
    });

    table.add("session.set_agent", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string agent = agentId(call, "agent");
        const json::Value config = textMap(call, "config");
        const json::Value keys = call.value("keys").isNull() ? json::Value() : textMap(call, "keys");
        switchAgent(s.chats, chat, agent, config, keys);
        call.reply(sessionReply(chat));
        s.chats.runtime().settingsChanged(chat.id());
    });

    table.add("session.configure", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const bool hasAgent = !call.value("agent").isNull();
        const std::string agent = hasAgent ? agentId(call, "agent") : chat.info.agent;
        const json::Value config = call.value("config").isNull() ? json::Value() : textMap(call, "config");
        const json::Value keys = call.value("keys").isNull() ? json::Value() : textMap(call, "keys");
        if (hasAgent && agent != chat.info.agent) {
            switchAgent(s.chats, chat, agent, config, keys);
        } else {
            // Checked whole before anything changes.
            const json::Value options = config.isObject() ? withOptions(chat, config) : json::Value();
            if (keys.isObject())
                s.chats.emit(chat, event("keys", "keys", keys));
            if (options.isArray())
                s.chats.emit(chat, event("config", "options", options));
        }
        call.reply(sessionReply(chat));
        s.chats.runtime().settingsChanged(chat.id());
    });

    table.add("session.set_keys", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const json::Value keys = textMap(call, "keys");
        s.chats.emit(chat, event("keys", "keys", keys));
        call.reply(sessionReply(chat));
        s.chats.runtime().settingsChanged(chat.id());
    });

    table.add("session.set_config", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        json::Value values = json::Value::object();
        values.set(call.text("option_id"), call.text("value"));
        json::Value options = withOptions(chat, values);
        s.chats.emit(chat, event("config", "options", std::move(options)));
        call.reply(json::Value::object());
        s.chats.runtime().settingsChanged(chat.id());
    });

    table.add("session.set_permissions", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const std::string mode = call.text("permissions");
        if (!validPermissions(mode))
            throw RpcFailure(rpc::invalidParams, "No such permission mode.", mode);
        s.chats.emit(chat, event("permissions", "permissions", mode));
        call.reply(sessionReply(chat));
        s.chats.runtime().settingsChanged(chat.id());
    });

    table.add("session.set_compact", [&s](const Call &call) {
        Chat &chat = s.chats.require(call.text("session_id"));
        const auto percent = compactPercent(call);
        json::Value e = json::Value::object();
        e.set("type", "compact_at");
        if (percent)
            e.set("compact_at", *percent);
        s.chats.emit(chat, std::move(e));
        call.reply(sessionReply(chat));
        s.chats.runtime().settingsChanged(chat.id());
    });
}
