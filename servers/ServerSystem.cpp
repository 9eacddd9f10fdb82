#include "servers/ServerSystem.h"

#include "core/Json.h"
#include "servers/CanonicalText.h"

ServerSystem ServerSystem::fromIdentity(const ServerIdentity &identity)
{
    ServerSystem s;
    s.kind = serverIdentityKindName(identity.kind);
    s.distro = identity.distro;
    if (!identity.distroLike.isEmpty())
        s.distroLike = identity.distroLike;
    s.name = identity.name;
    s.shortName = identity.shortName;
    s.model = identity.model;
    s.arch = identity.arch;
    s.cloud = identity.cloud;
    return s;
}

ServerSystem ServerSystem::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value, "system");
    ServerSystem s;
    s.kind = json::required<QString>(o, "kind");
    s.distro = json::optional<QString>(o, "distro");
    s.distroLike = json::optional<QStringList>(o, "distroLike");
    s.name = json::optional<QString>(o, "name");
    s.shortName = json::optional<QString>(o, "shortName");
    s.model = json::optional<QString>(o, "model");
    s.arch = json::optional<QString>(o, "arch");
    s.cloud = json::optional<QString>(o, "cloud");
    return s;
}

QJsonObject ServerSystem::toJson() const
{
    QJsonObject o;
    json::put(o, "kind", kind);
    json::put(o, "distro", distro);
    json::put(o, "distroLike", distroLike);
    json::put(o, "name", name);
    json::put(o, "shortName", shortName);
    json::put(o, "model", model);
    json::put(o, "arch", arch);
    json::put(o, "cloud", cloud);
    return o;
}

bool ServerSystem::operator==(const ServerSystem &o) const
{
    return canonical::equal(kind, o.kind) && canonical::equal(distro, o.distro) && canonical::equal(distroLike, o.distroLike)
        && canonical::equal(name, o.name) && canonical::equal(shortName, o.shortName) && canonical::equal(model, o.model)
        && canonical::equal(arch, o.arch) && canonical::equal(cloud, o.cloud);
}

size_t qHash(const ServerSystem &s, size_t seed)
{
    seed = canonical::hash(s.kind, seed);
    seed = canonical::hash(s.distro, seed);
    seed = canonical::hash(s.distroLike, seed);
    seed = canonical::hash(s.name, seed);
    seed = canonical::hash(s.shortName, seed);
    seed = canonical::hash(s.model, seed);
    seed = canonical::hash(s.arch, seed);
    seed = canonical::hash(s.cloud, seed);
    return seed;
}
