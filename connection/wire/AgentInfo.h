#pragma once

// The daemon's report of its coding agents and of an agent's sign-in.

#include "connection/wire/DaemonCoders.h"
#include "connection/wire/TerminalInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

// The model provider an agent talks to on a server.
struct AgentProviderInfo {
    QString host;
    std::optional<QString> name;

    static AgentProviderInfo fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentProviderInfo &) const = default;
};

// An agent's sign-in plan. The "claude" plan is always named "Claude plan".
struct AgentPlan {
    QString id;
    QString name;
    bool signedIn = false;
    QStringList replaces;
    std::optional<bool> limits;
    std::optional<QString> signIn; // "terminal", or a web page and a one-time code otherwise

    static AgentPlan fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentPlan &) const = default;
};

struct AgentInfo {
    QString id;
    QString name;
    std::optional<QString> version;
    std::optional<QString> tested;
    std::optional<QString> update;
    bool installed = false;
    bool ready = false;
    std::optional<QString> reason;
    std::optional<QStringList> keys;
    std::optional<bool> canMoveFolder;
    std::optional<AgentPlan> plan;
    std::optional<QString> credential;
    std::optional<AgentProviderInfo> provider;

    static AgentInfo fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentInfo &) const = default;
};

// The reply of "agents.login"; every field optional.
struct AgentLogin {
    std::optional<QString> url;
    std::optional<QString> code;
    std::optional<qint64> expiresIn;
    std::optional<TerminalInfo> terminal;
    std::optional<bool> signedIn;

    static AgentLogin fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentLogin &) const = default;
};

// The reply of "agents.login_wait".
struct AgentLoginResult {
    bool signedIn = false;
    std::optional<QString> message;

    static AgentLoginResult fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentLoginResult &) const = default;
};

// A chat's key choices narrowed to what the agent accepts: only variables the agent reads, and
// a "plan:" choice only for the agent's own plan. Unchanged when the agent does not say.
StringMap keysForAgent(const StringMap &keys, const AgentInfo &agent);

size_t qHash(const AgentProviderInfo &value, size_t seed = 0) noexcept;
size_t qHash(const AgentPlan &value, size_t seed = 0) noexcept;
size_t qHash(const AgentInfo &value, size_t seed = 0) noexcept;
size_t qHash(const AgentLogin &value, size_t seed = 0) noexcept;
size_t qHash(const AgentLoginResult &value, size_t seed = 0) noexcept;
