#include "vantled/methods/SessionParams.h"

#include "vantled/chats/Chat.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/RpcError.h"

#include <algorithm>

#include <sys/stat.h>

std::string agentId(const Call &call, const char *key)
{
    const std::string id = call.text(key);
    const bool ok = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
    if (!ok)
        throw RpcFailure(rpc::invalidParams, "No such agent.", id);
    return id;
}

std::string folder(const Call &call, const char *key, const std::string &home, const std::string &fallback)
{
    auto path = call.optionalText(key);
    if (!path || path->empty())
        return fallback;
    // Clients that do not know the server's home folder name it "~".
    if (!home.empty() && (*path == "~" || path->starts_with("~/")))
        path = home + path->substr(1);
    struct stat info {};
    if ((*path)[0] != '/' || ::stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw RpcFailure(rpc::invalidParams, "There is no folder " + *path + " on this server.", *path);
    return *path;
}

json::Value textMap(const Call &call, const char *key)
{
    const json::Value &map = call.objectMember(key, true);
    if (map.isNull())
        return json::Value::object();
    for (const auto &[name, value] : map.asObject())
        if (!value.isString())
            Call::wrong(key);
    return map;
}

std::optional<int64_t> compactPercent(const Call &call)
{
    const auto percent = call.optionalInteger("compact_at");
    if (percent && (*percent < 1 || *percent > 100))
        throw RpcFailure(rpc::invalidParams, "Compaction is set as a percent from 1 to 100.");
    return percent;
}

bool setOption(json::Value &config, const std::string &id, const json::Value &value)
{
    for (json::Value &option : config.elements()) {
        if (option["id"].asString() != id)
            continue;
        const json::Value &choices = option["options"];
        if (choices.isArray()) {
            const bool listed = std::any_of(choices.asArray().begin(), choices.asArray().end(),
                                            [&](const json::Value &c) { return c["value"] == value; });
            if (!listed)
                return false;
        }
        option.set("current_value", value);
        return true;
    }
    return false;
}

json::Value sessionReply(const Chat &chat)
{
    json::Value reply = json::Value::object();
    reply.set("session", chat.info.toJson());
    return reply;
}
