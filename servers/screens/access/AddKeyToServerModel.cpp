/*
 * Offers the library's keys that are missing from a server's authorized keys and installs the one
 * picked. offeredKeys() works the list out anew on each call from the library and the fingerprints
 * given at construction. The install() that takes a fingerprint looks the key up in that list and
 * starts a task around the coroutine, which sends the public line through ServerKeyAccess. The
 * optional m_working holds the fingerprint under way and also keeps a second installation from
 * starting.
 */
#include "servers/screens/access/AddKeyToServerModel.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/access/ServerKeyAccess.h"

#include <QVariantMap>

#include <algorithm>

AddKeyToServerModel::AddKeyToServerModel(AppModel &app, QUuid serverID, QSet<QString> installed, QObject *parent)
    : QObject(parent), m_app(&app), m_serverID(serverID), m_installed(std::move(installed))
{
    // Name and user are copied once, which fits the CONSTANT texts built from them; for a server
    // the store doesn't have, both stay empty.
    if (const auto record = app.store().server(serverID)) {
        m_name = record->name;
        m_user = record->user;
    }
    connect(&app.sshKeys(), &SshKeyLibrary::keysChanged, this, &AddKeyToServerModel::keysChanged);
}

QString AddKeyToServerModel::title() const
{
    return tr("Add a Key to ") + m_name;
}

QString AddKeyToServerModel::emptyText() const
{
    return tr("All your keys are already on ") + m_name + QLatin1Char('.');
}

QString AddKeyToServerModel::footer() const
{
    return tr("The key's line goes into ") + m_user + tr("'s ~/.ssh/authorized_keys. Vantle keeps a backup.");
}

QList<ManagedKey> AddKeyToServerModel::offeredKeys() const
{
    if (!m_app)
        return {};
    const SshKeyLibrary &library = m_app->sshKeys();
    QList<ManagedKey> keys = library.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const ManagedKey &a, const ManagedKey &b) { return library.sortsBefore(a, b); });
    // m_installed is a snapshot from construction, so a key installed through this sheet stays in
    // the list until a new sheet is made.
    keys.removeIf([&](const ManagedKey &k) { return m_installed.contains(k.fingerprint); });
    return keys;
}

QVariantList AddKeyToServerModel::keyValues() const
{
    QVariantList out;
    // Without an app offeredKeys() is empty, so the body can use m_app unchecked.
    for (const auto &key : offeredKeys())
        out << QVariantMap{
            {QStringLiteral("fingerprint"), key.fingerprint},
            {QStringLiteral("name"), key.name},
            {QStringLiteral("type"), m_app->sshKeys().holderSummary(key, m_app->sync().devices())},
        };
    return out;
}

void AddKeyToServerModel::setWorking(std::optional<QString> value)
{
    if (value == m_working)
        return;
    m_working = std::move(value);
    Q_EMIT workingChanged();
}

void AddKeyToServerModel::setProblem(std::optional<QString> value)
{
    if (value == m_problem)
        return;
    m_problem = std::move(value);
    Q_EMIT problemChanged();
}

QCoro::Task<void> AddKeyToServerModel::install(ManagedKey key)
{
    // The sheet may be deleted while the coroutine waits for the server, so self is tested after
    // the wait before any member is touched.
    QPointer<AddKeyToServerModel> self(this);
    if (!m_app || m_working)
        co_return;
    // Set before the first wait, so that another install() call finds m_working filled and
    // returns.
    setWorking(key.fingerprint);
    ServerKeyAccess access(*m_app, m_serverID);
    try {
        co_await access.addKeyToServer(key.publicLine);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        setProblem(describeConnectionError(error, m_name));
        setWorking(std::nullopt);
        co_return;
    }
    if (!self)
        co_return;
    // done goes out before dismissed, so the section begins its new read before the sheet closes.
    Q_EMIT done();
    Q_EMIT dismissed();
    setWorking(std::nullopt);
}

void AddKeyToServerModel::install(const QString &fingerprint)
{
    // Searching the present offer means that a fingerprint whose key has left the library in the
    // meantime is ignored.
    const QList<ManagedKey> keys = offeredKeys();
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const ManagedKey &k) { return k.fingerprint == fingerprint; });
    if (key == keys.end())
        return;
    QPointer<AddKeyToServerModel> self(this);
    // The list ends with this call while the task may go on, so the task gets its own copy of the
    // key.
    const ManagedKey chosen = *key;
    startTask("installing a key on a server", [self, chosen](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->install(chosen);
    });
}

void AddKeyToServerModel::cancel()
{
    Q_EMIT dismissed();
}
