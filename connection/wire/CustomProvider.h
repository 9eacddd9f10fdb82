#pragma once

// A server's custom model-provider endpoint as its daemon reports it, and what a connection knows
// of it: on (with the endpoint), not read yet, not offered by the daemon, or off.

#include "connection/wire/DaemonCoders.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CustomProvider {
    QString baseUrl;
    QString host;
    std::optional<QString> name;
    QString keyHint;
    QStringList agents;

    static CustomProvider fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const CustomProvider &) const = default;
};

struct CustomProviderState {
    enum class Kind { on, unknown, unsupported, off };
    Kind kind = Kind::unknown;
    std::optional<CustomProvider> provider; // on only

    static CustomProviderState on(CustomProvider provider) { return {Kind::on, std::move(provider)}; }
    static CustomProviderState unknown() { return {Kind::unknown, std::nullopt}; }
    static CustomProviderState unsupported() { return {Kind::unsupported, std::nullopt}; }
    static CustomProviderState off() { return {Kind::off, std::nullopt}; }
    bool operator==(const CustomProviderState &) const = default;
};

// The reply of "provider.get", "provider.set" and "provider.clear".
struct ProviderAnswer {
    std::optional<CustomProvider> provider;

    static ProviderAnswer fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ProviderAnswer &) const = default;
};
