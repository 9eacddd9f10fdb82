/*
 * Decodes the provider replies, with ProviderAnswer as the outer object and CustomProvider as the
 * record that may sit inside it.
 */
#include "connection/wire/CustomProvider.h"

CustomProvider CustomProvider::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    CustomProvider provider;
    provider.baseUrl = o.required<QString>("baseUrl");
    provider.host = o.required<QString>("host");
    provider.name = o.optional<QString>("name");
    provider.keyHint = o.required<QString>("keyHint");
    provider.agents = o.required<QStringList>("agents");
    return provider;
}

ProviderAnswer ProviderAnswer::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // A reply without a provider still decodes, to an answer whose provider is empty.
    return ProviderAnswer{o.optional<CustomProvider>("provider")};
}
