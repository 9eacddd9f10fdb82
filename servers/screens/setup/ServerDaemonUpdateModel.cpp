/*
 * Shows and changes how a server's daemon updates itself, with the state kept on the connection
 * and not here. load() asks the connection to read it, once on binding and again after each state
 * change, and the getters read it from there. The two actions send a request and store its reply
 * on the same connection. Meanwhile m_pending holds the asked switch value and m_updating blocks a
 * second "Update Now".
 */
#include "servers/screens/setup/ServerDaemonUpdateModel.h"

#include "core/Deadline.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"

ServerDaemonUpdateModel::ServerDaemonUpdateModel(QObject *parent) : ServerSettingsSection(parent) {}

// Stops a read still in flight when the section goes away.
ServerDaemonUpdateModel::~ServerDaemonUpdateModel()
{
    m_load.cancel();
}

// The order of the cases decides which line wins. With automatic on, version 1.5 available and a
// last attempt that failed for "no_service", the failure's message is shown, not "Version 1.5 is
// ready". With another failure reason the ready line wins, and the last message appears only when
// no automatic update is waiting.
std::optional<QString> ServerDaemonUpdateModel::daemonUpdateNote(const DaemonUpdate &update, bool windows)
{
    if (windows)
        return tr("Automatic updates aren't available on Windows yet.");
    // A message of nothing but spaces counts as none, so no blank line is shown.
    const auto trimmedMessage = [](const std::optional<QString> &message) -> std::optional<QString> {
        const QString text = message.value_or(QString()).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };
    if (update.last && !update.last->ok && update.last->reason == QLatin1String("no_service"))
        return trimmedMessage(update.last->message);
    if (update.automatic && update.available)
        return tr("Version ") + *update.available
            + tr(" is ready. It installs once no chat is working or waiting on you, and no terminal is open on this server.");
    if (update.last)
        return trimmedMessage(update.last->message);
    return std::nullopt;
}

void ServerDaemonUpdateModel::bound()
{
    // The signal reports later changes only, so the state at binding needs the direct load()
    // below.
    connect(connection(), &ServerConnection::stateChanged, this, &ServerDaemonUpdateModel::load);
    load();
}

void ServerDaemonUpdateModel::load()
{
    // Cancelled before the check on shown(), so that losing the connection also ends a read begun
    // while connected.
    m_load.cancel();
    if (!shown())
        return;
    // The task holds a guarded pointer to the connection and not the section, since the connection
    // may be gone by the time the task runs.
    QPointer<ServerConnection> link(connection());
    m_load = startTask("reading a daemon's update state", [link](TaskHandle handle) -> QCoro::Task<void> {
        if (link)
            co_await link->loadDaemonUpdate(handle);
    });
}

bool ServerDaemonUpdateModel::shown() const
{
    const ServerConnection *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::connected);
}

bool ServerDaemonUpdateModel::unsupported() const
{
    const ServerConnection *link = connection();
    return link && link->daemonUpdateUnsupported();
}

// Loading means that no state has been stored yet; a daemon without support for it would never
// supply one, so it is excluded.
bool ServerDaemonUpdateModel::loading() const
{
    const ServerConnection *link = connection();
    return link && !unsupported() && !link->daemonUpdate();
}

bool ServerDaemonUpdateModel::switchOn() const
{
    const ServerConnection *link = connection();
    if (!link || unsupported() || link->isWindows())
        return false;
    // The asked value wins while its request runs, so the switch doesn't jump back to the daemon's
    // old value.
    if (m_pending)
        return *m_pending;
    return link->daemonUpdate() && link->daemonUpdate()->automatic;
}

bool ServerDaemonUpdateModel::switchEnabled() const
{
    const ServerConnection *link = connection();
    // Needs a known state to switch from, and stays disabled while a change is pending, which
    // keeps setAuto() to one request at a time.
    return link && !unsupported() && link->daemonUpdate() && !link->isWindows() && !m_pending;
}

QString ServerDaemonUpdateModel::note() const
{
    const ServerConnection *link = connection();
    if (!link)
        return {};
    if (unsupported())
        return tr("Update the Vantle Daemon on this server to turn this on.");
    if (!link->daemonUpdate())
        return {};
    return daemonUpdateNote(*link->daemonUpdate(), link->isWindows()).value_or(QString());
}

bool ServerDaemonUpdateModel::updateNowShown() const
{
    const ServerConnection *link = connection();
    if (!link || unsupported() || link->isWindows() || !link->daemonUpdate())
        return false;
    // Offered only with automatic updates off; with them on, note() announces the waiting version
    // instead.
    return !link->daemonUpdate()->automatic && link->daemonUpdate()->available.has_value();
}

void ServerDaemonUpdateModel::setAuto(bool value)
{
    if (!switchEnabled())
        return;
    // Set before the request goes out: the switch moves at once and switchEnabled() turns false.
    m_pending = value;
    Q_EMIT changed();
    run("switching a daemon's updates", [value](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *section = qobject_cast<ServerDaemonUpdateModel *>(self.data()))
            co_await section->runSetAuto(value);
    });
}

QCoro::Task<void> ServerDaemonUpdateModel::runSetAuto(bool value)
{
    QPointer<ServerDaemonUpdateModel> self(this);
    // Guarded apart from the section, because either of them can be destroyed while the reply is
    // awaited.
    QPointer<ServerConnection> link(connection());
    std::exception_ptr failure;
    std::optional<DaemonUpdate> reply;
    try {
        if (!link)
            throw CoreError::notConnected();
        reply = co_await link->request<DaemonMethods::UpdateSet::Reply>(QString::fromLatin1(DaemonMethods::UpdateSet::name),
                                                                        DaemonMethods::UpdateSet::Params{value});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The reply is stored before m_pending is reset, so switchOn() passes from the asked value
    // straight to the daemon's. After a failure nothing is stored, and the switch returns to the
    // last known state.
    if (!failure && link)
        link->setDaemonUpdate(reply);
    m_problem = failure ? std::optional(describe(failure)) : std::nullopt;
    m_pending.reset();
    Q_EMIT changed();
}

void ServerDaemonUpdateModel::updateNow()
{
    if (m_updating)
        return;
    // Raised here and not in the coroutine, so a second click is refused even before the task has
    // begun.
    m_updating = true;
    Q_EMIT changed();
    run("updating a daemon now", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *section = qobject_cast<ServerDaemonUpdateModel *>(self.data()))
            co_await section->runUpdateNow();
    });
}

QCoro::Task<void> ServerDaemonUpdateModel::runUpdateNow()
{
    QPointer<ServerDaemonUpdateModel> self(this);
    QPointer<ServerConnection> link(connection());
    std::exception_ptr failure;
    std::optional<DaemonUpdate> reply;
    try {
        if (!link)
            throw CoreError::notConnected();
        auto call = link->request<DaemonMethods::UpdateNow::Reply>(QString::fromLatin1(DaemonMethods::UpdateNow::name),
                                                                   EmptyParams{});
        // Bounds the wait by updateNowLimit, 300 seconds unless changed. Whatever is thrown here
        // ends up as the problem text.
        reply = co_await withDeadline(updateNowLimit, std::move(call));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure && link)
        link->setDaemonUpdate(reply);
    // Runs after success and failure alike, so the button is released in both cases and an old
    // problem is cleared by a success.
    m_problem = failure ? std::optional(describe(failure)) : std::nullopt;
    m_updating = false;
    Q_EMIT changed();
}
