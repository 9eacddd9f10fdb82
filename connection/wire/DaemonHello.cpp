#include "connection/wire/DaemonHello.h"

#include "connection/wire/Versions.h"

RelayKeys RelayKeys::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return RelayKeys{o.required<QString>("seal"), o.required<QString>("sign")};
}

QJsonObject RelayKeys::toJson() const
{
    return DaemonObjectWriter().put("seal", seal).put("sign", sign).object();
}

size_t qHash(const RelayKeys &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.seal, value.sign);
}

DaemonHello::AgentSandbox DaemonHello::AgentSandbox::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    AgentSandbox out;
    out.enabled = o.required<bool>("enabled");
    out.kind = o.optional<QString>("kind");
    out.reason = o.optional<QString>("reason");
    out.off = o.optional<bool>("off");
    return out;
}

DaemonHello::Daemon DaemonHello::Daemon::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Daemon{o.required<QString>("version")};
}

DaemonHello::Host DaemonHello::Host::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    Host host;
    host.hostname = o.required<QString>("hostname");
    host.os = o.required<QString>("os");
    host.arch = o.required<QString>("arch");
    host.desktopSession = o.required<bool>("desktopSession");
    host.home = o.optional<QString>("home");
    host.agentSandbox = o.optional<AgentSandbox>("agentSandbox");
    return host;
}

DaemonHello::AI DaemonHello::AI::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return AI{o.required<bool>("enabled")};
}

DaemonHello::SSH DaemonHello::SSH::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return SSH{o.required<bool>("hidden")};
}

DaemonHello DaemonHello::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    DaemonHello hello;
    hello.protocolVersion = o.required<qint64>("protocolVersion");
    hello.daemon = o.required<Daemon>("daemon");
    hello.host = o.required<Host>("host");
    hello.ai = o.optional<AI>("ai");
    hello.ssh = o.optional<SSH>("ssh");
    hello.relay = o.optional<RelayKeys>("relay");
    hello.features = o.optional<QStringList>("features");
    return hello;
}

bool DaemonHello::supports(const QString &feature, const QString &since) const
{
    if (features)
        return features->contains(feature);
    return versionAtLeast(daemon.version, since);
}

bool helloSupports(const std::optional<DaemonHello> &hello, const QString &feature, const QString &since)
{
    return hello && hello->supports(feature, since);
}

size_t qHash(const DaemonHello::Daemon &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.version);
}
size_t qHash(const DaemonHello::AgentSandbox &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.enabled, value.kind, value.reason, value.off);
}
size_t qHash(const DaemonHello::Host &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.hostname, value.os, value.arch, value.desktopSession, value.home, value.agentSandbox);
}
size_t qHash(const DaemonHello::AI &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.enabled);
}
size_t qHash(const DaemonHello::SSH &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.hidden);
}
size_t qHash(const DaemonHello &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.protocolVersion, value.daemon, value.host, value.ai, value.ssh, value.relay,
                           value.features);
}
