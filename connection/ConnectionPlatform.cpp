/*
 * Reads what is known about a connection's server from the daemon's hello, the saved record or
 * both, and sends the requests that change its settings. A setting request waits for the daemon's
 * reply, puts that reply into a copy of the connection's current hello and hands the copy back
 * through setHello. What must outlast the hello goes into the saved record through the app, or
 * into defaults flags keyed by server id. This object belongs to the connection, so coroutines
 * test a QPointer after a wait before they touch members again.
 */
#include "connection/ConnectionPlatform.h"

#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ConnectionApp.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Versions.h"
#include "servers/BundledDaemon.h"
#include "servers/ServerSystem.h"

#include <QPointer>

namespace {
const QLatin1String windowsKind("windows");

// A missing record, or one without a system, counts as not Windows.
bool recordSaysWindows(const std::optional<Server> &record)
{
    return record && record->system && record->system->kind == windowsKind;
}

// Turns the hello's os into the kind kept in the record: "macos" becomes "mac", and whatever is
// neither "macos" nor "windows", an empty string included, becomes "linux".
QString systemKind(const QString &os)
{
    if (os == QLatin1String("macos"))
        return QStringLiteral("mac");
    if (os == windowsKind)
        return QStringLiteral("windows");
    return QStringLiteral("linux");
}
} // namespace

ConnectionPlatform::ConnectionPlatform(ServerConnection &connection) : m_connection(connection) {}

bool ConnectionPlatform::isWindowsWithoutAgents() const
{
    // A hello can only come from a running daemon, so the record is not asked once there is one.
    if (m_connection.hello())
        return false;
    return recordSaysWindows(m_connection.server()) && !BundledDaemon::hasWindows();
}

bool ConnectionPlatform::aiOff() const
{
    if (isWindowsWithoutAgents())
        return true;
    const auto &hello = m_connection.hello();
    // The hello's AI setting counts only while connected. In other states, or when the hello has
    // no AI part, the record answers, which is how an offline turn-off shows at once.
    if (m_connection.state().is(ServerConnection::State::Kind::connected) && hello && hello->ai)
        return !hello->ai->enabled;
    const auto record = m_connection.server();
    return record && record->storedAI == false;
}

bool ConnectionPlatform::isWindows() const
{
    const auto &hello = m_connection.hello();
    // Either source is enough: before the first hello, a record that says Windows already gives
    // true.
    if (hello && hello->host.os == windowsKind)
        return true;
    return recordSaysWindows(m_connection.server());
}

bool ConnectionPlatform::canSandbox() const
{
    const auto &hello = m_connection.hello();
    // The version is tested first, so a daemon older than 0.5.17 gives false whatever its host
    // part reports.
    if (!hello || !versionAtLeast(hello->daemon.version, QStringLiteral("0.5.17")))
        return false;
    if (hello->host.os == QLatin1String("macos") || !hello->host.agentSandbox)
        return false;
    return hello->host.agentSandbox->canSwitch();
}

bool ConnectionPlatform::sshHidden() const
{
    const auto &hello = m_connection.hello();
    return hello && hello->ssh && hello->ssh->hidden;
}

bool ConnectionPlatform::supports(const QString &feature, const QString &since) const
{
    return helloSupports(m_connection.hello(), feature, since);
}

bool ConnectionPlatform::lingerApplies() const
{
    // Until a hello names the system, the setting is taken to apply.
    const auto &hello = m_connection.hello();
    if (!hello)
        return true;
    return hello->host.os != QLatin1String("macos") && hello->host.os != windowsKind;
}

QCoro::Task<void> ConnectionPlatform::setSandbox(bool enabled)
{
    QPointer<ServerConnection> self(&m_connection);
    const DaemonMethods::EnabledParams params{enabled};
    const auto reply = co_await m_connection.request<DaemonMethods::SandboxSet::Reply>(
        QString::fromLatin1(DaemonMethods::SandboxSet::name), params);
    // The hello is read again after the wait, since it may have been replaced or dropped
    // meanwhile; a copy taken before the request would bring back old values. A reply without a
    // status changes nothing.
    if (!self || !reply.status || !m_connection.hello())
        co_return;
    DaemonHello changed = *m_connection.hello();
    changed.host.agentSandbox = reply.status;
    m_connection.setHello(changed);
}

QString ConnectionPlatform::lingerOffKey(const QUuid &serverID)
{
    // Stored flags are found by this text, so changing its form would orphan the ones already
    // saved.
    return QStringLiteral("setup.lingerOff.") + serverID.toString(QUuid::WithoutBraces).toUpper();
}

bool ConnectionPlatform::lingerOff() const
{
    return Defaults::shared().boolValue(lingerOffKey(m_connection.serverID)).value_or(false);
}

void ConnectionPlatform::setLingerOff(bool value)
{
    // Read before the write, so that the signal goes out only on a real change: false on a missing
    // key emits nothing.
    const bool before = lingerOff();
    Defaults &defaults = Defaults::shared();
    const QString key = lingerOffKey(m_connection.serverID);
    if (value)
        defaults.setBool(key, true);
    else
        defaults.remove(key); // false and missing are the same state
    if (before != value)
        Q_EMIT m_connection.lingerOffChanged();
}

void ConnectionPlatform::rememberAI(bool enabled)
{
    ConnectionApp *app = m_connection.app;
    if (!app)
        return;
    auto record = m_connection.server();
    // Saves only on a difference, so the same answer arriving again does not rewrite the record.
    if (record && record->storedAI != enabled) {
        record->storedAI = enabled;
        app->saveServer(*record);
    }
}

QCoro::Task<bool> ConnectionPlatform::setAIEnabled(bool enabled)
{
    QPointer<ServerConnection> self(&m_connection);
    const auto reply = co_await m_connection.request<DaemonMethods::AISet::Reply>(QString::fromLatin1(DaemonMethods::AISet::name),
                                                                                  DaemonMethods::EnabledParams{enabled});
    // With the connection gone the caller still gets the daemon's answer, but nothing is stored.
    if (!self)
        co_return reply.enabled;
    if (auto hello = m_connection.hello()) {
        hello->ai = DaemonHello::AI{reply.enabled};
        m_connection.setHello(hello);
    }
    rememberAI(reply.enabled);
    // Reached only when the request succeeded. If it throws, the hello, the record and a waiting
    // turn-off all stay as they were.
    setAIOffPending(false);
    co_return reply.enabled;
}

QCoro::Task<void> ConnectionPlatform::turnOffAI()
{
    // While connected, a failed request reaches the caller and neither the record nor the flag
    // changes; the flag is set only on the offline path below.
    if (m_connection.state().is(ServerConnection::State::Kind::connected)) {
        co_await setAIEnabled(false);
        co_return;
    }
    rememberAI(false);
    setAIOffPending(true);
}

QString ConnectionPlatform::aiOffPendingKey(const QUuid &serverID)
{
    return QStringLiteral("setup.aiOffPending.") + serverID.toString(QUuid::WithoutBraces).toUpper();
}

bool ConnectionPlatform::aiOffPending() const
{
    return Defaults::shared().boolValue(aiOffPendingKey(m_connection.serverID)).value_or(false);
}

void ConnectionPlatform::setAIOffPending(bool value)
{
    Defaults &defaults = Defaults::shared();
    const QString key = aiOffPendingKey(m_connection.serverID);
    // Every successful setAIEnabled passes false here, so the key is removed only when it exists.
    if (value)
        defaults.setBool(key, true);
    else if (defaults.boolValue(key))
        defaults.remove(key);
}

QCoro::Task<void> ConnectionPlatform::applyPendingAIOff()
{
    QPointer<ServerConnection> self(&m_connection);
    std::exception_ptr failure;
    try {
        co_await setAIEnabled(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    qCWarning(lcDaemon, "telling the daemon that AI was turned off failed; it is asked again next time: %s",
              qUtf8Printable(errorText(failure)));
    // While connected, aiOff reads the hello before the record, so the hello must say off too. The
    // flag needs no step here: setAIEnabled threw before clearing it.
    if (auto hello = m_connection.hello()) {
        hello->ai = DaemonHello::AI{false};
        m_connection.setHello(hello);
    }
}

QCoro::Task<void> ConnectionPlatform::setSSHHidden(bool hidden)
{
    QPointer<ServerConnection> self(&m_connection);
    const auto reply = co_await m_connection.request<DaemonMethods::SSHSet::Reply>(
        QString::fromLatin1(DaemonMethods::SSHSet::name), DaemonMethods::SSHSet::Params{hidden});
    if (!self || !m_connection.hello())
        co_return;
    // The daemon's answer is stored, not the requested value, so the hello shows what is really in
    // force.
    DaemonHello changed = *m_connection.hello();
    changed.ssh = DaemonHello::SSH{reply.hidden};
    m_connection.setHello(changed);
}

void ConnectionPlatform::rememberSystem(const DaemonHello &hello)
{
    ConnectionApp *app = m_connection.app;
    if (!app)
        return;
    auto record = m_connection.server();
    // A system already in the record stays, even when the hello reports another one.
    if (record && !record->system) {
        ServerSystem system;
        system.kind = systemKind(hello.host.os);
        system.arch = hello.host.arch;
        record->system = system;
        app->saveServer(*record);
    }
}

void ConnectionPlatform::setDaemonUpdate(std::optional<DaemonUpdate> value)
{
    if (m_daemonUpdate == value)
        return;
    m_daemonUpdate = std::move(value);
    Q_EMIT m_connection.daemonUpdateChanged();
}

void ConnectionPlatform::setDaemonUpdateUnsupported(bool value)
{
    if (m_daemonUpdateUnsupported == value)
        return;
    m_daemonUpdateUnsupported = value;
    Q_EMIT m_connection.daemonUpdateUnsupportedChanged();
}

QCoro::Task<void> ConnectionPlatform::loadDaemonUpdate(TaskHandle handle)
{
    if (!m_connection.state().is(ServerConnection::State::Kind::connected))
        co_return;
    QPointer<ServerConnection> connection(&m_connection);
    std::exception_ptr failure;
    try {
        auto reply = co_await m_connection.request<DaemonMethods::UpdateGet::Reply>(
            QString::fromLatin1(DaemonMethods::UpdateGet::name), EmptyParams{});
        // The connection is tested before the handle, here and after a failure, so a late answer
        // cannot overwrite state set since the cancellation.
        if (!connection || handle.isCancelled())
            co_return;
        setDaemonUpdate(std::move(reply));
        setDaemonUpdateUnsupported(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!connection || handle.isCancelled())
        co_return;
    // The old update state is cleared along with setting the mark, so views never keep an update
    // from a daemon that does not know the method. Other failures leave both values alone.
    if (daemonErrorCode(failure) == ServerConnection::methodNotFoundCode) {
        setDaemonUpdate(std::nullopt);
        setDaemonUpdateUnsupported(true);
        co_return;
    }
    qCDebug(lcDaemon, "reading the daemon's update state failed: %s", qUtf8Printable(errorText(failure)));
}
