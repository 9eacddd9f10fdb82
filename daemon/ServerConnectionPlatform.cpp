// What the server is and how it is set: Windows, AI, the agent sandbox, SSH-key hiding and the
// user's linger choice. Answers trust the daemon's hello first, then the saved record.

#include "daemon/ServerConnection.h"

#include "core/Defaults.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/BundledDaemon.h"
#include "daemon/wire/Versions.h"

namespace {
// Answers what the server is and can do. The Windows and AI questions can fall back on the saved
// record, while the sandbox and key-hiding answers need a hello and are false without one.
// setSandbox writes the daemon's reply into the stored hello, where canSandbox reads it. The
// linger choice is independent of both and lives in Defaults, under a key for each server.
const QLatin1String windowsKind("windows");

bool recordSaysWindows(const std::optional<Server> &record)
{
    return record && record->system && record->system->kind == windowsKind;
}
} // namespace

bool ServerConnection::isWindowsWithoutAgents() const
{
    // A hello comes from a running daemon, so the server evidently has one.
    if (m_hello)
        return false;
    return recordSaysWindows(server()) && !BundledDaemon::hasWindows();
}

bool ServerConnection::aiOff() const
{
    if (isWindowsWithoutAgents())
        return true;
    // The hello's answer counts only while connected; otherwise the saved record decides, and
    // without a record AI isn't off.
    if (m_state.is(State::Kind::connected) && m_hello && m_hello->ai)
        return !m_hello->ai->enabled;
    const auto record = server();
    return record && record->storedAI == false;
}

bool ServerConnection::isWindows() const
{
    if (m_hello && m_hello->host.os == windowsKind)
        return true;
    return recordSaysWindows(server());
}

bool ServerConnection::canSandbox() const
{
    if (!m_hello || !versionAtLeast(m_hello->daemon.version, QStringLiteral("0.5.17")))
        return false;
    if (m_hello->host.os == QLatin1String("macos") || !m_hello->host.agentSandbox)
        return false;
    return m_hello->host.agentSandbox->canSwitch();
}

bool ServerConnection::sshHidden() const
{
    return m_hello && m_hello->ssh && m_hello->ssh->hidden;
}

QCoro::Task<void> ServerConnection::setSandbox(bool enabled)
{
    QPointer<ServerConnection> self(this);
    const DaemonMethods::EnabledParams params{enabled};
    const auto reply =
        co_await request<DaemonMethods::SandboxSet::Reply>(QString::fromLatin1(DaemonMethods::SandboxSet::name), params);
    // The connection or its hello may be gone after the wait, and a reply without a status leaves
    // the hello unchanged.
    if (!self || !reply.status || !m_hello)
        co_return;
    DaemonHello changed = *m_hello;
    changed.host.agentSandbox = reply.status;
    setHello(changed);
}

QString ServerConnection::lingerOffKey(const QUuid &serverID)
{
    // The exact spelling matters: another letter case or added braces would miss the choices
    // already saved.
    return QStringLiteral("setup.lingerOff.") + serverID.toString(QUuid::WithoutBraces).toUpper();
}

bool ServerConnection::lingerOff() const
{
    return Defaults::shared().boolValue(lingerOffKey(serverID)).value_or(false);
}

void ServerConnection::setLingerOff(bool value)
{
    // Read before the write, so that setting the same value again sends no signal.
    const bool before = lingerOff();
    Defaults &defaults = Defaults::shared();
    const QString key = lingerOffKey(serverID);
    if (value)
        defaults.setBool(key, true);
    else
        defaults.remove(key); // false and missing are the same state
    if (before != value)
        Q_EMIT lingerOffChanged();
}
