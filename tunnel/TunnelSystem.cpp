/*
 * Converts the kept VPN configuration to and from JSON. Both directions use the same six key
 * names, so what toJson() writes reads back as an equal value; a new field has to be added to
 * both.
 */
#include "tunnel/TunnelSystem.h"

#include "core/Json.h"

TunnelConfiguration TunnelConfiguration::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "VPN configuration");
    TunnelConfiguration c;
    // This is the one key read as required. The others fall back to the struct's own defaults: an
    // object with just this key gives empty texts, an empty work, and true for both flags.
    c.providerBundleIdentifier = json::required<QString>(o, "providerBundleIdentifier");
    c.serverAddress = json::optional<QString>(o, "serverAddress").value_or(QString());
    c.providerConfiguration = json::optional<QJsonObject>(o, "providerConfiguration").value_or(QJsonObject());
    c.excludeLocalNetworks = json::optional<bool>(o, "excludeLocalNetworks").value_or(true);
    c.localizedDescription = json::optional<QString>(o, "localizedDescription").value_or(QString());
    c.enabled = json::optional<bool>(o, "enabled").value_or(true);
    return c;
}

QJsonObject TunnelConfiguration::toJson() const
{
    return QJsonObject{{QStringLiteral("providerBundleIdentifier"), providerBundleIdentifier},
                       {QStringLiteral("serverAddress"), serverAddress},
                       {QStringLiteral("providerConfiguration"), providerConfiguration},
                       {QStringLiteral("excludeLocalNetworks"), excludeLocalNetworks},
                       {QStringLiteral("localizedDescription"), localizedDescription},
                       {QStringLiteral("enabled"), enabled}};
}
