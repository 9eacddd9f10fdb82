#pragma once

#include "connection/wire/DaemonCoders.h"

#include <QString>
#include <QStringList>

#include <optional>

// The daemon's keys for chat messages relayed between servers; opaque texts.
struct RelayKeys {
    QString seal;
    QString sign;

    static RelayKeys fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    QJsonObject toJson() const;
    bool operator==(const RelayKeys &) const = default;
};
size_t qHash(const RelayKeys &value, size_t seed = 0) noexcept;

// The greeting a daemon sends first on every daemon session.
struct DaemonHello {
    struct Daemon {
        QString version;
        static Daemon fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Daemon &) const = default;
    };
    struct AgentSandbox {
        bool enabled = false;
        std::optional<QString> kind;
        std::optional<QString> reason;
        std::optional<bool> off;

        static AgentSandbox fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        // A switch to turn the sandbox on or off can only be offered when this holds.
        bool canSwitch() const { return enabled || off.value_or(false); }
        bool operator==(const AgentSandbox &) const = default;
    };
    struct Host {
        QString hostname;
        QString os;
        QString arch;
        bool desktopSession = false;
        std::optional<QString> home;
        std::optional<AgentSandbox> agentSandbox;
        static Host fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Host &) const = default;
    };
    struct AI {
        bool enabled = false;
        static AI fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const AI &) const = default;
    };
    struct SSH {
        bool hidden = false;
        static SSH fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const SSH &) const = default;
    };

    qint64 protocolVersion = 0;
    Daemon daemon;
    Host host;
    std::optional<AI> ai;
    std::optional<SSH> ssh;
    std::optional<RelayKeys> relay;
    std::optional<QStringList> features;

    static DaemonHello fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const DaemonHello &) const = default;

    // The feature test: with a features list, whether it names the feature exactly; without
    // one, whether the daemon's version is at least `since`.
    bool supports(const QString &feature, const QString &since) const;
};

size_t qHash(const DaemonHello::Daemon &value, size_t seed = 0) noexcept;
size_t qHash(const DaemonHello::AgentSandbox &value, size_t seed = 0) noexcept;
size_t qHash(const DaemonHello::Host &value, size_t seed = 0) noexcept;
size_t qHash(const DaemonHello::AI &value, size_t seed = 0) noexcept;
size_t qHash(const DaemonHello::SSH &value, size_t seed = 0) noexcept;
size_t qHash(const DaemonHello &value, size_t seed = 0) noexcept;

// The feature test of a connection: false while it holds no hello.
bool helloSupports(const std::optional<DaemonHello> &hello, const QString &feature, const QString &since);
