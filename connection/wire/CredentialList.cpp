/*
 * Decodes the credential replies through DaemonObject, whose path lets an error name the exact
 * member that was wrong.
 */
#include "connection/wire/CredentialList.h"

CredentialList::ServerKey CredentialList::ServerKey::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return ServerKey{o.required<QString>("name"), o.required<QString>("fingerprint"), o.required<bool>("default")};
}

CredentialList CredentialList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return CredentialList{o.required<QStringList>("names"), o.optional<QList<ServerKey>>("keys", {})};
}

// Covers the same three fields that == compares, so equal keys get equal hashes for one seed.
size_t qHash(const CredentialList::ServerKey &value, size_t seed) noexcept
{
    return qHashMulti(seed, value.name, value.fingerprint, value.isDefault);
}
