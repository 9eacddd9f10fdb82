/*
 * Renames, deletes, forgets and merges saved servers through the stores AppModel holds. Dropping a
 * server starts with removeRecord, which takes the record out or throws, and only then does
 * tearDown end the link and clear the selections and views. Callers differ in what follows:
 * deleteServer also queues the removal for the account, forgetAllServers goes on to the next
 * server after a failure, and replaceServer moves the old id's state to the new id before tearing
 * down. Records from the account come in through applySyncedServer, which also starts the
 * connection.
 */
#include "app/model/ServerRemoval.h"

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/NoticeDismissals.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/push/PushServerNames.h"
#include "connection/DeviceRegistration.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"

#include <QPointer>

ServerRemoval::ServerRemoval(AppModel &app) : m_app(app) {}

// Tells applySyncedServer whether a live link still fits the record. A new name or colour alone
// gives false and the link stays; a key pinned where there was none gives true.
bool ServerRemoval::reachDiffers(const Server &a, const Server &b)
{
    return a.address() != b.address() || a.viaID != b.viaID || a.hostKey != b.hostKey;
}

// An unknown id, a blank name or an unchanged one ends without a save: "  web " for a server named
// "web" trims to the same name. A failed save is not caught here and reaches the caller.
void ServerRemoval::renameServer(const QUuid &serverID, const QString &name)
{
    auto record = m_app.store().server(serverID);
    if (!record)
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == record->name)
        return;
    record->name = trimmed;
    m_app.saveServer(*record, false);
}

void ServerRemoval::removeRecord(const QUuid &serverID)
{
    // Copied before the removal, so the list can be put back if the store throws.
    const QList<Server> before = m_app.store().servers();
    try {
        m_app.store().remove(serverID);
    } catch (...) {
        // servers.json still holds the record: so does the list, and nothing else goes.
        m_app.store().setServers(before);
        // Rethrows the same exception, which keeps dropServerState from reaching tearDown and lets
        // forgetAllServers log the reason.
        throw;
    }
}

void ServerRemoval::tearDown(const QUuid &serverID)
{
    m_app.dropConnection(serverID);
    // Each selection is cleared only if it names this server, so work open on another server stays
    // as it is.
    if (m_app.selection() && m_app.selection()->serverID == serverID)
        m_app.setSelection(std::nullopt);
    if (m_app.terminalSelection() && m_app.terminalSelection()->serverID == serverID)
        m_app.setTerminalSelection(std::nullopt);
    if (m_app.filesSelection() && m_app.filesSelection()->serverID == serverID)
        m_app.setFilesSelection(std::nullopt);
    if (m_app.forwardSelection() && m_app.forwardSelection()->serverID == serverID)
        m_app.setForwardSelection(std::nullopt);
    if (m_app.browserSelection() && m_app.browserSelection()->serverID == serverID)
        m_app.setBrowserSelection(std::nullopt);
    m_app.fileItems().removeServer(serverID);
    m_app.browserItems().removeServer(serverID);
    m_app.chatOpenings().dropServer(serverID);
    QPointer<ForwardRunner> runner(&m_app.forwardRunner());
    // Stopping is asynchronous, so each task takes a copy of the forward's id and a guarded
    // pointer to the runner. It needs no saved forward, which lets deleteServer remove those
    // records right after.
    for (const auto &forward : m_app.forwards().forwards(serverID))
        startTask("stopping a forward", [runner, id = forward.id](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->stop(id);
        });
    PushServerNames::forget(serverID);
}

void ServerRemoval::dropServerState(const QUuid &serverID)
{
    removeRecord(serverID);
    tearDown(serverID);
}

void ServerRemoval::deleteServer(const QUuid &serverID)
{
    dropServerState(serverID);
    m_app.browserAgent().forgetServer(serverID);
    // Reached only once the record is gone from the store. If removeRecord throws, no removal is
    // queued and the account keeps the server too.
    m_app.sync().queue(SyncKind::server, uuidText(serverID), SyncChange::remove());
    m_app.sync().queue(SyncKind::serverAccess, uuidText(serverID), SyncChange::remove());
    m_app.passwords().forget(serverID);
    m_app.sshKeys().forgetServer(serverID);
    // The server's forwards go with it, here and in the account.
    for (const auto &forward : m_app.forwards().forwards(serverID))
        m_app.forwards().remove(forward.id);
}

// Works from copies of the server and key lists, because the loops remove entries from the stores
// they came from. One failure doesn't end the run. Unlike deleteServer, nothing is queued here to
// remove the servers from the account.
void ServerRemoval::forgetAllServers()
{
    const QList<Server> servers = m_app.store().servers();
    for (const auto &server : servers) {
        try {
            dropServerState(server.id);
        } catch (const std::exception &error) {
            // The server stays, with its settings; the others are forgotten.
            qCWarning(lcServers, "a server couldn't be forgotten: %s", qUtf8Printable(errorText(error)));
            // Skips the steps below, so a server whose record stayed also keeps its password and
            // keys.
            continue;
        }
        m_app.browserAgent().forgetServer(server.id);
        m_app.passwords().removeStored(server.id);
        m_app.sshKeys().forgetServer(server.id);
    }
    const QList<ApiKey> keys = m_app.keys().keys();
    for (const auto &key : keys) {
        try {
            m_app.keys().remove(key);
        } catch (const std::exception &error) {
            // The key stays on this device.
            qCWarning(lcVault, "an API key couldn't be removed: %s", qUtf8Printable(errorText(error)));
        }
    }
}

void ServerRemoval::forgetAccountData()
{
    forgetAllServers();
    const QList<ManagedKey> keys = m_app.sshKeys().keys();
    // Keys of the device kind belong to this device rather than the account, so they are kept.
    for (const auto &key : keys)
        if (key.kind != ManagedKey::Kind::device)
            m_app.sshKeys().remove(key);
    // Cleared again for a server that could not be forgotten: its tearDown never ran, so it may
    // still be selected.
    m_app.setSelection(std::nullopt);
    m_app.setSelectedServerID(std::nullopt);
}

void ServerRemoval::applySyncedServer(const Server &server)
{
    // Read before the merge, which may overwrite the record that reachDiffers needs for
    // comparison.
    const auto old = m_app.store().server(server.id);
    if (!m_app.store().merge(server))
        return;
    ServerConnection &connection = m_app.connection(server.id);
    connection.deviceRegistration().rememberPushName();
    // A link made with the old address, relay or pinned key is reset before the new connect. A
    // server new to this device has no old record and skips this.
    if (old && reachDiffers(*old, server))
        connection.reset();
    QPointer<ServerConnection> link(&connection);
    startTask("connecting a synced server", [link](TaskHandle) -> QCoro::Task<void> {
        if (link)
            co_await link->connect(false);
    });
}

void ServerRemoval::replaceServer(const Server &old, const Server &replacement)
{
    // Remembered now because tearDown clears the selection. The other selections of the old id are
    // not carried over.
    std::optional<QString> chat;
    if (m_app.selection() && m_app.selection()->serverID == old.id)
        chat = m_app.selection()->sessionID;
    removeRecord(old.id);
    // Everything kept about the server moves to the account's id, before the old id's state goes.
    m_app.fileItems().moveServer(old.id, replacement.id);
    m_app.browserItems().moveServer(old.id, replacement.id);
    m_app.chatOpenings().moveServer(old.id, replacement.id);
    m_app.forwards().moveServer(old.id, replacement.id);
    m_app.sshKeys().moveServer(old.id, replacement.id);
    m_app.chatLooks().moveServer(old.id, replacement.id);
    m_app.notices().moveServer(old.id, replacement.id);
    tearDown(old.id);
    std::optional<SavedPassword> password;
    try {
        password = m_app.passwords().read(old.id);
    } catch (const std::exception &error) {
        qCWarning(lcVault, "a saved password couldn't be read to move it: %s", qUtf8Printable(errorText(error)));
    }
    // When the read failed or found nothing, the old id's stored password is left alone.
    if (password) {
        // A password already saved under the new id wins over the one from the old id.
        if (!m_app.passwords().saved().contains(replacement.id)) {
            try {
                m_app.passwords().store(*password, replacement.id);
            } catch (const std::exception &error) {
                qCWarning(lcVault, "a saved password couldn't be moved: %s", qUtf8Printable(errorText(error)));
            }
        }
        m_app.passwords().removeStored(old.id);
    }
    m_app.browserAgent().moveServer(old.id, replacement.id);
    // Comes after the keys and password have been handled, since it starts a connection under the
    // new id.
    applySyncedServer(replacement);
    if (chat)
        m_app.setSelection(SessionSelection{replacement.id, *chat});
}
