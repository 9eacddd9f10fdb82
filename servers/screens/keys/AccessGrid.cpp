/*
 * Builds the key-by-server table from the key library and the server store, and carries each click
 * through to a change on the server. A click becomes a Change in m_pending; confirm() hands it to
 * start(), which runs apply() as a task. A removal refused with KeyLockout is parked in m_lockout
 * until removeAnyway() sends it again with force or cancelLockout() drops it. m_working holds the
 * ids of running changes, so a busy cell can't be asked about again. Rows and columns are computed
 * on each read, and the one changed() signal tells the view to read them again.
 */
#include "servers/screens/keys/AccessGrid.h"

#include "account/SyncService.h"
#include "app/sidebar/RelativeTime.h"
#include "core/Clock.h"
#include "core/LocaleText.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "core/ssh/KeyLockout.h"
#include "core/sync/SyncDevice.h"
#include "servers/AuthorizedKeysPlace.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"

#include <QVariantMap>

#include <algorithm>

namespace {
// Used in place of the device list when there is no sync service.
const QList<SyncDevice> noGridDevices;

// No value means the system isn't known yet, which is different from knowing it isn't Windows.
std::optional<bool> runsWindows(const Server &server)
{
    if (!server.system)
        return std::nullopt;
    return server.system->kind == u"windows";
}
} // namespace

QString AccessGrid::Change::id() const
{
    // Server and key together name one cell. `installed` is left out on purpose: installing and
    // removing on the same cell share an id and so block each other.
    return uuidText(server.id) + QLatin1Char('-') + key.fingerprint;
}

AccessGrid::AccessGrid(SshKeyLibrary *library, SyncService *sync, ServerStore *store, KeyActions actions, QObject *parent)
    : QObject(parent), m_library(library), m_sync(sync), m_store(store), m_actions(std::move(actions))
{
    for (const auto signal : {&SshKeyLibrary::keysChanged, &SshKeyLibrary::accessChanged})
        connect(library, signal, this, &AccessGrid::changed);
    // Store and sync service may be null; the grid then simply doesn't follow them.
    if (store)
        connect(store, &ServerStore::serversChanged, this, &AccessGrid::changed);
    if (sync)
        connect(sync, &SyncService::devicesChanged, this, &AccessGrid::changed);
}

QList<ManagedKey> AccessGrid::keys() const
{
    if (!m_library)
        return {};
    QList<ManagedKey> keys = m_library->keys();
    // Stable, so keys that compare equal keep the library's order and columns don't swap between
    // reads.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const ManagedKey &a, const ManagedKey &b) { return m_library->sortsBefore(a, b); });
    return keys;
}

QList<Server> AccessGrid::servers() const
{
    if (!m_store)
        return {};
    QList<Server> servers = m_store->servers();
    std::stable_sort(servers.begin(), servers.end(),
                     [](const Server &a, const Server &b) { return LocaleText::standardCompare(a.name, b.name) < 0; });
    return servers;
}

QVariantList AccessGrid::columns() const
{
    QVariantList out;
    const auto &devices = m_sync ? m_sync->devices() : noGridDevices;
    // With the library gone keys() is empty, so the loop body never uses a null m_library.
    for (const auto &key : keys())
        out.append(QVariantMap{
            {QStringLiteral("fingerprint"), key.fingerprint},
            {QStringLiteral("name"), key.name},
            {QStringLiteral("tooltip"), m_library->holderSummary(key, devices) + QStringLiteral(" \u00B7 ") + key.fingerprint},
        });
    return out;
}

QVariantList AccessGrid::rows() const
{
    QVariantList out;
    if (!m_library)
        return out;
    // The same sorted list that columns() uses, so the cell at index 2 belongs to the column at
    // index 2.
    const QList<ManagedKey> keys = this->keys();
    // Taken once, so the ages in all rows are measured from the same moment.
    const Date now = Clock::current().now();
    for (const auto &server : servers()) {
        // A server without an access record has never been checked; `checked` must be tested
        // before the iterator is dereferenced.
        const auto record = m_library->access().constFind(server.id);
        const bool checked = record != m_library->access().cend();
        QVariantList cells;
        for (const auto &key : keys) {
            const bool installed = checked && record->lists(key.fingerprint);
            const Change change{server, key, installed};
            cells.append(QVariantMap{
                {QStringLiteral("fingerprint"), key.fingerprint},
                {QStringLiteral("symbol"),
                 installed     ? QStringLiteral("installed")
                     : checked ? QStringLiteral("absent")
                               : QStringLiteral("unchecked")},
                {QStringLiteral("working"), m_working.contains(change.id())},
                {QStringLiteral("tooltip"),
                 installed ? key.name + tr(" can log in to ") + server.name + tr(". Click to remove it.")
                           : tr("Click to install ") + key.name + tr(" on ") + server.name + QLatin1Char('.')},
            });
        }
        out.append(QVariantMap{
            {QStringLiteral("id"), uuidText(server.id)},
            {QStringLiteral("name"), server.name},
            {QStringLiteral("checkText"),
             checked ? tr("Checked ") + namedRelativeTime(record->checkedAt, now) : tr("Not checked yet")},
            {QStringLiteral("cells"), cells},
        });
    }
    return out;
}

QString AccessGrid::askTitle() const
{
    if (!m_pending)
        return {};
    return m_pending->installed ? tr("Remove ") + m_pending->key.name + tr(" from ") + m_pending->server.name + QLatin1Char('?')
                                : tr("Install ") + m_pending->key.name + tr(" on ") + m_pending->server.name + QLatin1Char('?');
}

QString AccessGrid::askMessage() const
{
    if (!m_pending)
        return {};
    // `installed` is the state before the change, so true means the line is about to be removed.
    return (m_pending->installed ? tr("Its line comes out of ") : tr("Its line goes into "))
        + authorizedKeysPlace(m_pending->server.user, runsWindows(m_pending->server)) + tr(" on ") + m_pending->server.name
        + tr(". Vantle keeps a backup.");
}

void AccessGrid::ask(const QString &serverID, const QString &fingerprint)
{
    if (!m_library || !m_store)
        return;
    // The ids come from the view and may be out of date; a server or key that no longer exists
    // ends the click silently.
    const auto server = m_store->server(QUuid::fromString(serverID));
    const auto key = m_library->key(fingerprint);
    if (!server || !key)
        return;
    const auto record = m_library->access().constFind(server->id);
    // The direction is fixed at the click. A later check may change the cell, but the dialog and
    // the change it starts stay the same.
    Change change{*server, *key, record != m_library->access().cend() && record->lists(key->fingerprint)};
    if (m_working.contains(change.id()))
        return;
    // A newer click replaces a change still waiting for its answer.
    m_pending = std::move(change);
    Q_EMIT changed();
}

void AccessGrid::cancel()
{
    if (!m_pending)
        return;
    m_pending.reset();
    Q_EMIT changed();
}

void AccessGrid::confirm()
{
    if (!m_pending)
        return;
    Change change = *m_pending;
    // Emptied before starting, so a second confirm() finds nothing to do. The changed() that
    // closes the dialog is emitted by apply().
    m_pending.reset();
    start(std::move(change), false);
}

void AccessGrid::removeAnyway()
{
    if (!m_lockout)
        return;
    Change change = *m_lockout;
    m_lockout.reset();
    // The same change as before, now with force set, so the refusal is overridden.
    start(std::move(change), true);
}

void AccessGrid::cancelLockout()
{
    if (!m_lockout)
        return;
    m_lockout.reset();
    Q_EMIT changed();
}

void AccessGrid::start(Change change, bool force)
{
    // The task may outlive the grid, so it holds a guarded pointer and does nothing if the grid is
    // gone when it starts.
    QPointer<AccessGrid> self(this);
    startTask("changing a key on a server from the access grid",
              [self, change = std::move(change), force](TaskHandle) -> QCoro::Task<void> {
                  if (self)
                      co_await self->apply(change, force);
              });
}

// Marks the cell as working, awaits the change, then files the outcome as a lock-out question, a
// problem line or neither. The cell's symbol isn't set here: it follows the library's access
// records.
QCoro::Task<void> AccessGrid::apply(Change change, bool force)
{
    QPointer<AccessGrid> self(this);
    // Local copies, because the grid and its members may be destroyed while the change is awaited.
    const KeyActions actions = m_actions;
    const QString id = change.id();
    m_working.insert(id);
    // A new change clears the last problem line, even one left by another cell.
    m_problem.clear();
    Q_EMIT changed();
    std::optional<QString> lockout;
    QString problem;
    try {
        if (change.installed)
            co_await actions.removeKey(change.server.id, change.key.publicLine, force);
        else
            co_await actions.addKey(change.server.id, change.key.publicLine);
    } catch (const KeyLockout &refusal) {
        // Only a removal can be forced through the lock-out dialog; the same refusal during an
        // install is shown as an ordinary problem.
        if (change.installed)
            lockout = refusal.message();
        else
            problem = change.server.name + QStringLiteral(": ") + describeConnectionError(refusal, change.server.name);
    } catch (const std::exception &error) {
        problem = change.server.name + QStringLiteral(": ") + describeConnectionError(error, change.server.name);
    }
    // No member may be touched past this point if the grid was destroyed during the wait.
    if (!self)
        co_return;
    m_working.remove(id);
    if (lockout) {
        m_lockoutMessage = *lockout;
        // Kept whole, so removeAnyway() can repeat exactly this removal.
        m_lockout = change;
    } else if (!problem.isEmpty()) {
        m_problem = problem;
    }
    Q_EMIT changed();
}
