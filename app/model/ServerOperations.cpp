/*
 * Applies changes to servers across the store, the account's sync queue and the live connections.
 * An edit goes to the store first and is then queued and connected from there; saveServer() and
 * addServer() leave connecting to a task, so they return without waiting for the network.
 * connect() serves callers that need a relay's SSH session, and either returns one or throws an
 * error fit to show the user.
 */
#include "app/model/ServerOperations.h"

#include "account/SyncService.h"
#include "app/model/RelayNeedsAttention.h"
#include "app/model/ServerRemoval.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "connection/DeviceRegistration.h"
#include "connection/ConnectionPlatform.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonHello.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QPointer>

ServerOperations::ServerOperations(AppModel &app) : m_app(app) {}

QJsonObject ServerOperations::syncedServer(const Server &server)
{
    // The leading `::` picks the free function; without it the name would find this member
    // function instead.
    return ::syncedServer(server).toBody();
}

void ServerOperations::saveServer(const Server &server, bool deferred)
{
    // The old record is taken before the store is changed, as the reach comparison below needs
    // both. An id the store does not know ends the call, so a late edit does not bring back a
    // removed server.
    const auto saved = m_app.store().server(server.id);
    if (!saved)
        return;
    if (deferred)
        m_app.store().update(server);
    else
        m_app.store().replace(server);
    // Queued for deferred saves as well; `deferred` affects just the way the store is updated.
    m_app.sync().queue(SyncKind::server, uuidText(server.id), SyncChange::put(syncedServer(server)));
    ServerConnection &connection = m_app.connection(server.id);
    connection.deviceRegistration().rememberPushName();
    // An edit that leaves the way to the server as it was keeps the present connection. Otherwise
    // it is reset before the task connects anew.
    if (ServerRemoval::reachDiffers(*saved, server)) {
        connection.reset();
        QPointer<ServerConnection> link(&connection);
        startTask("reconnecting a changed server", [link](TaskHandle) -> QCoro::Task<void> {
            if (link)
                co_await link->connect(false);
        });
    }
}

void ServerOperations::addServer(const Server &server)
{
    // Asked before add(), after which the id would be found in any case. A server that was already
    // known is connected but not queued for the account again.
    const bool known = m_app.store().server(server.id).has_value();
    m_app.store().add(server);
    QPointer<ServerConnection> link(&m_app.connection(server.id));
    startTask("connecting a new server", [link](TaskHandle) -> QCoro::Task<void> {
        if (link)
            co_await link->connect(false);
    });
    if (!known)
        m_app.sync().queue(SyncKind::server, uuidText(server.id), SyncChange::put(syncedServer(server)));
}

QCoro::Task<void> ServerOperations::trustHostKey(QString hostKey, QString fingerprint, QUuid serverID)
{
    auto record = m_app.store().server(serverID);
    if (!record)
        co_return;
    // `record` is a copy, so the new key takes effect through the save below, which has to come
    // before the reconnect.
    record->hostKey = hostKey;
    record->hostKeyFingerprint = fingerprint;
    m_app.saveServer(*record, false);
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    // Reset and connected here so that awaiting this call covers the connection attempt made after
    // the key was saved.
    connection->reset();
    co_await connection->connect(false);
}

QCoro::Task<std::shared_ptr<SshSession>> ServerOperations::connect(QUuid serverID)
{
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    const auto record = m_app.store().server(serverID);
    // Taken before the wait, so the errors below can name the relay even if its record changes
    // meanwhile.
    const QString name = record ? record->name : QCoreApplication::translate("AppModel", "the relay");
    // A relay that needs a login is reported at once, without a connection attempt.
    if (connection->needsLogin())
        throw RelayNeedsAttention(name);
    co_await connection->connect(false);
    if (!connection)
        throw CoreError::notConnected();
    // Three outcomes remain after the attempt: a session is handed back, a relay that is still
    // reconnecting gives a connection failure, and anything else asks the user to look at the
    // relay first.
    if (auto session = connection->ssh())
        co_return session;
    if (connection->reconnecting())
        throw CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure,
                                          QCoreApplication::translate("AppModel", "Couldn't reach the relay ") + name
                                              + QLatin1Char('.'));
    throw RelayNeedsAttention(name);
}

QCoro::Task<void> ServerOperations::setAI(Server server)
{
    QPointer<ServerConnection> connection(&m_app.connection(server.id));
    // Remembered before the connection state is tested, so the choice also holds for a server that
    // is offline now.
    connection->connectionPlatform().rememberAI(true);
    // A turn-off that waited for the daemon is overtaken by this.
    connection->connectionPlatform().setAIOffPending(false);
    if (!connection->state().is(ServerConnection::State::Kind::connected)) {
        // The stored record is preferred to the one passed in, which may be older; the latter
        // serves when the server is not saved.
        m_app.setSetUpRequest(m_app.store().server(server.id).value_or(server));
        co_return;
    }
    co_await connection->connectionPlatform().setAIEnabled(true);
}
