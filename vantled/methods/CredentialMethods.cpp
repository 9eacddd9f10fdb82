// The API keys the daemon holds for agents: "credentials.list", "credentials.set" and
// "credentials.delete". Values come in and never go back out; they are never logged. A change of
// the keys may change how each agent is credentialed, so the agent list's watchers hear of it.

#include "vantled/agents/AcpRuntime.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/CredentialStore.h"

namespace {

constexpr size_t longestValue = 64 * 1024;

std::optional<std::vector<std::string>> texts(const Call &call, const char *key)
{
    const json::Value &list = call.arrayMember(key, true);
    if (list.isNull())
        return std::nullopt;
    std::vector<std::string> out;
    for (const json::Value &item : list.asArray()) {
        if (!item.isString())
            Call::wrong(key);
        out.push_back(item.asString());
    }
    return out;
}

// What the agents said of their sign-ins was said with the old keys in their environment.
void keysChangedForAgents(Services &s)
{
    if (!s.agents)
        return;
    s.agents->plans().forgetAcp();
    json::Value params = json::Value::object();
    params.set("agents", s.chats.runtime().agents());
    s.clients.notifyWatchers("agents", "agents.changed", params);
}

} // namespace

void registerCredentialMethods(MethodTable &table, Services &s)
{
    table.add("credentials.list", [&s](const Call &call) { call.reply(s.credentials.listing()); });

    table.add("credentials.set", [&s](const Call &call) {
        const json::Value &values = call.objectMember("values", false);
        std::vector<std::pair<std::string, std::string>> keys;
        for (const auto &[name, value] : values.asObject()) {
            if (!CredentialStore::validName(name))
                throw RpcFailure(rpc::invalidParams, "A key's name is a variable name (letters, digits and _).", name);
            if (!value.isString() || value.asString().empty() || value.asString().size() > longestValue
                || value.asString().find('\0') != std::string::npos)
                throw RpcFailure(rpc::invalidParams, "The key for " + name + " is not a usable value.", name);
            keys.emplace_back(name, value.asString());
        }
        if (std::string error; !s.credentials.set(keys, call.flag("default", false), &error))
            throw notSaved("The keys", error);
        call.reply(s.credentials.listing());
        keysChangedForAgents(s);
    });

    table.add("credentials.delete", [&s](const Call &call) {
        const auto names = texts(call, "names");
        const auto fingerprints = texts(call, "fingerprints");
        if (!names && !fingerprints)
            throw RpcFailure(rpc::invalidParams, "Name the keys to delete by \"names\" or \"fingerprints\".");
        if (std::string error; !s.credentials.remove(names, fingerprints, &error))
            throw notSaved("The keys", error);
        call.reply(s.credentials.listing());
        keysChangedForAgents(s);
    });
}
