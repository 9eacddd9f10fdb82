#pragma once

// How a chat's new agent would get its credential: the ways open to it (the user's provider plan,
// an API key on the server, or nothing needed) and the choice among them.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/DaemonCoders.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

struct ApiKey;

namespace AgentSwitchKeys {

// One way to credential the agent: the keys to send, what the dialog says will be used, the
// button that picks it, and whether it is the plan.
struct Way {
    StringMap keys;
    QString phrase;
    QString button;
    bool isPlan = false;
    bool operator==(const Way &) const = default;
};

// One way, a plan way and a key way, or none usable.
struct Choice {
    enum class Kind { one, both, neither };
    Kind kind = Kind::neither;
    Way first;  // one: its way; both: the plan way
    Way second; // both: the key way
    static Choice one(Way w) { return {Kind::one, std::move(w), {}}; }
    static Choice both(Way plan, Way key) { return {Kind::both, std::move(plan), std::move(key)}; }
    static Choice neither() { return {}; }
    bool operator==(const Choice &) const = default;
};

// "ChatGPT" for the plan id chatgpt, "Claude" for claude, else the plan's name.
QString planLabel(const AgentPlan &plan);
// The provider of the agent's first variable, or `fallback` when it lists none.
QString agentProvider(const AgentInfo &agent, const QString &fallback);
// "an" before a provider starting with A, E, I, O or U; "a" otherwise.
QString article(const QString &provider);
// "<agent> needs a <plan> plan or <article> <provider> key", or without a plan
// "<agent> needs <article> <provider> key" (provider "API" when the agent lists no variables).
QString needsPlanOrKeyText(const AgentInfo &agent);

// Whether a key reference stays usable: a plan, the server's own key, or a fingerprint the server
// holds (every one while that is not known yet).
bool keeps(const QString &reference, const std::optional<QSet<QString>> &keysOnServer);
// The way that uses `keys`, named for the first reference in them; `provider` names the key of
// an empty map and of a fingerprint this device's library does not hold.
Way way(const StringMap &keys, const QString &provider, const std::function<std::optional<ApiKey>(const QString &)> &userKey);

// The choice for switching a chat to `agent`: `chatKeys` the chat's current keys, `serverChoices`
// the server record's key choices, `keysOnServer` the fingerprints the daemon holds (none: not
// read yet), `userKey` this device's key by fingerprint.
Choice choice(const AgentInfo &agent, const std::optional<StringMap> &chatKeys, const StringMap &serverChoices,
              const std::optional<QSet<QString>> &keysOnServer,
              const std::function<std::optional<ApiKey>(const QString &)> &userKey);

} // namespace AgentSwitchKeys
