// From a freshly opened daemon session to a ready link: the hello, the device registration, the
// lists, and bringing open chats and terminals back in step.

#include "daemon/ServerConnection.h"

#include "chat/session/SessionModel.h"
#include "core/Deadline.h"
#include "core/Log.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "daemon/ConnectionServices.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/ServerSystem.h"
#include "terminal/TerminalModel.h"
#include "daemon/wire/Versions.h"

#include <algorithm>

namespace {
// The device's approval key; none when it cannot be loaded or made.
std::optional<ApprovalKey> loadApprovalKey(ConnectionApp *app)
{
    try {
        return app->approvalKey();
    } catch (...) {
        return std::nullopt;
    }
}

// Anything but the two names tested counts as Linux, so "freebsd" gives "linux".
QString systemKind(const QString &os)
{
    if (os == QLatin1String("macos"))
        return QStringLiteral("mac");
    if (os == QLatin1String("windows"))
        return QStringLiteral("windows");
    return QStringLiteral("linux");
}
} // namespace

// Takes the link from hello to ready. It returns false if the connection is gone before it is
// marked connected, or if a newer attempt has replaced attempt n by the check after the lists.
// Once connected, it returns true even if the connection disappears during the remaining steps. An
// exception from refresh ends the start and reaches the caller.
QCoro::Task<bool> ServerConnection::helloReceived(std::shared_ptr<EventStream> stream, int n)
{
    QPointer<ServerConnection> self(this);
    if (m_daemon) {
        // An unreadable hello leaves this empty and is still passed to setHello. The steps that
        // need a hello test m_hello and are skipped.
        std::optional<DaemonHello> read;
        try {
            read = daemonJSONDecoder.decode<DaemonHello>(m_daemon->hello());
        } catch (...) {
        }
        setHello(read);
    }
    if (m_hello && m_hello->ai)
        rememberAI(m_hello->ai->enabled);
    if (m_hello && m_hello->host.home && !m_hello->host.home->isEmpty())
        setHome(*m_hello->host.home);
    if (m_hello && app) {
        auto record = server();
        // The system is filled in once. A record that already has one is not overwritten by a
        // later hello.
        if (record && !record->system) {
            ServerSystem system;
            system.kind = systemKind(m_hello->host.os);
            system.arch = m_hello->host.arch;
            record->system = system;
            app->saveServer(*record);
        }
    }
    rememberPushName();
    // Every open chat is attached again below, from the last event it applied; until then its
    // live events are left to that attach's replay.
    for (const auto &model : std::as_const(models))
        if (model)
            model->expectReattach();
    startEvents(stream);

    co_await registerDevice();
    if (!self)
        co_return false;
    co_await refresh();
    if (!self)
        co_return false;
    // False here does not stop the start. It is handed to noteSessions, to tell it that the
    // archived chats could not be read.
    const bool complete = co_await listArchived();
    // While this start was waiting, another attempt may have begun. The older one must stop here,
    // before it marks the link connected.
    if (!self || attempt != n)
        co_return false;
    if (auto *services = app ? app->services() : nullptr)
        services->noteSessions(m_sessions + m_archived, serverID, complete);
    setState(State::connected());
    linkReady();
    // The device's push details may have changed since registerDevice sent them above, as the
    // lists were read in between.
    co_await registerPushIfChanged();
    if (!self)
        co_return true;

    if (app)
        co_await app->syncApiKeys(serverID);
    if (!self)
        co_return true;
    co_await attachModels();
    if (!self)
        co_return true;
    co_await listTerminals();
    if (!self)
        co_return true;
    // refresh has just set watching. A daemon that pushes its list changes needs no polling, so a
    // loop left from an earlier link is cancelled.
    if (watching) {
        if (refreshTask)
            refreshTask->cancel();
    } else {
        startRefreshLoop();
    }
    // The task gets its own guarded app pointer and a copy of the id, so it does not depend on
    // this connection staying alive.
    QPointer<ConnectionApp> model = app;
    const QUuid id = serverID;
    startTask("telling the relay a server is ready", [model, id](TaskHandle) -> QCoro::Task<void> {
        if (auto *services = model ? model->services() : nullptr)
            co_await services->relayServerReady(id);
    });
    co_return true;
}

// Tells the daemon this device's name, public key and push details. A refusal or a lost request is
// not an error for the caller: it shows only in approvalKey being empty afterwards. Without an app
// or a loadable key, nothing is sent and both remembered values stay as they were.
QCoro::Task<void> ServerConnection::registerDevice()
{
    QPointer<ServerConnection> self(this);
    if (!app)
        co_return;
    const std::optional<ApprovalKey> key = loadApprovalKey(app);
    if (!key)
        co_return;
    // Read once, so that registeredPush later holds exactly what was sent, even if the app's push
    // details change during the request.
    const std::optional<DevicePush> push = app->devicePush();
    DaemonMethods::DevicesRegister::Params params{key->deviceID, app->thisDeviceName(), key->publicKey, push};
    bool ok = false;
    try {
        co_await request<NoResult>(QString::fromLatin1(DaemonMethods::DevicesRegister::name), params);
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    // approvalKey is set only when the daemon has accepted the key. On failure registeredPush
    // keeps its earlier value, so registerPushIfChanged still compares with the last accepted
    // registration.
    if (ok) {
        approvalKey = key;
        registeredPush = push;
    } else {
        approvalKey.reset();
    }
}

// Registers this device again without push details, waiting at most five seconds. Failures are
// swallowed and leave registeredPush alone. After success it is empty, so registerPushIfChanged
// sends the details again if the device has any then.
QCoro::Task<void> ServerConnection::reregisterDevice()
{
    QPointer<ServerConnection> self(this);
    if (!m_daemon || !app)
        co_return;
    const std::optional<ApprovalKey> key = loadApprovalKey(app);
    if (!key)
        co_return;
    const DeviceWithoutPush params{key->deviceID, app->thisDeviceName(), key->publicKey};
    try {
        co_await withDeadline(seconds(5),
                              request<NoResult>(QString::fromLatin1(DaemonMethods::DevicesReregister::name), params));
        if (self)
            registeredPush.reset();
    } catch (...) {
    }
}

QCoro::Task<void> ServerConnection::registerPushIfChanged()
{
    if (!m_daemon || !app)
        co_return;
    const auto current = app->devicePush();
    // Both sides are optional: two empty values are equal too, so a device without push that
    // registered without it sends nothing.
    if (current == registeredPush)
        co_return;
    co_await registerDevice();
}

void ServerConnection::rememberPushName()
{
    if (!m_hello || !app)
        return;
    if (const auto record = server())
        app->rememberPushName(m_hello->host.hostname, serverID, record->name);
}

// Asks for the openings only while connected and with the app's services at hand. Otherwise it
// just writes a log line.
void ServerConnection::listOpeningsOnReady()
{
    auto *services = app ? app->services() : nullptr;
    if (m_state.is(State::Kind::connected) && services) {
        services->listOpenings(serverID);
        return;
    }
    const auto record = server();
    qCInfo(lcOpenings, "openings: not listed on %s (no daemon)", qPrintable(record ? record->name : QStringLiteral("The server")));
}

void ServerConnection::rememberAI(bool enabled)
{
    if (!app)
        return;
    auto record = server();
    // Saves only on a real change, as this is called at every hello that carries the setting.
    if (record && record->storedAI != enabled) {
        record->storedAI = enabled;
        app->saveServer(*record);
    }
}

// Whether this request succeeds also decides how createTerminal works: after a failure of any
// kind, new terminals are opened as SSH shells.
QCoro::Task<void> ServerConnection::listTerminals()
{
    QPointer<ServerConnection> self(this);
    std::optional<TerminalList> list;
    try {
        const EmptyParams none;
        list = co_await request<TerminalList>(QStringLiteral("terminals.list"), none);
    } catch (...) {
    }
    if (!self)
        co_return;
    setSupportsTerminals(list.has_value());
    if (!list)
        co_return;
    applyTerminals(list->terminals);
    // A separate list of shared pointers, so the loop survives changes to terminalModels while an
    // attach is waiting.
    const auto models = terminalModels.values();
    for (const auto &model : models) {
        // SSH shells are unknown to the daemon, and a model without screens has nothing to bring
        // up to date.
        if (!model->backend.isDaemon() || !model->hasScreens())
            continue;
        co_await model->attach(false);
        if (!self)
            co_return;
    }
}

// Returns whether the archived list can be taken as complete. Daemons before 0.5.6 are not asked:
// they get an empty list and true. When the request fails, the previous list and archiveListed
// stay untouched.
QCoro::Task<bool> ServerConnection::listArchived()
{
    QPointer<ServerConnection> self(this);
    if (m_hello && versionAtLeast(m_hello->daemon.version, QStringLiteral("0.5.6"))) {
        std::optional<SessionList> list;
        try {
            const DaemonMethods::SessionsListArchived::Params archived;
            list = co_await request<std::optional<SessionList>>(QStringLiteral("sessions.list"), archived);
        } catch (...) {
            // No member is used on this path, so it needs no check of self.
            co_return false;
        }
        if (!self || !list)
            co_return false;
        auto sorted = list->sessions;
        std::stable_sort(sorted.begin(), sorted.end(), [](const SessionInfo &a, const SessionInfo &b) {
            // Newest first by archive date, with updatedAt standing in where there is none. A chat
            // archived on day 5 and updated on day 1 comes before one without an archive date that
            // was updated on day 3.
            return b.archivedAt.value_or(b.updatedAt) < a.archivedAt.value_or(a.updatedAt);
        });
        setArchived(std::move(sorted));
        archiveListed = true;
        co_return true;
    }
    setArchived({});
    archiveListed = true;
    co_return true;
}
