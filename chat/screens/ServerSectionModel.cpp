/*
 * Rebinds a section whenever its app or server id changes, and gives subclasses the matching
 * connection.
 */
#include "chat/screens/ServerSectionModel.h"

#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

void ServerSectionModel::bind(AppModel *app, QUuid serverID)
{
    if (app == m_app && serverID == m_serverID)
        return;
    // existingConnection avoids making a connection just to disconnect from it.
    if (m_app)
        if (auto *old = m_app->existingConnection(m_serverID))
            disconnect(old, nullptr, this, nullptr);
    m_app = app;
    m_serverID = serverID;
    // QML sets app and id separately, so the first of the two usually brings a null connection
    // here. Subclasses follow the new connection before boundChanged goes out.
    bound(connection());
    Q_EMIT boundChanged();
}

void ServerSectionModel::setAppObject(QObject *app)
{
    bind(qobject_cast<AppModel *>(app), m_serverID);
}

QString ServerSectionModel::serverIdText() const
{
    return m_serverID.isNull() ? QString() : m_serverID.toString(QUuid::WithoutBraces);
}

void ServerSectionModel::setServerIdText(const QString &id)
{
    bind(m_app, QUuid::fromString(id));
}

ServerConnection *ServerSectionModel::connection() const
{
    return m_app && !m_serverID.isNull() ? &m_app->connection(m_serverID) : nullptr;
}

std::optional<QString> ServerSectionModel::serverName() const
{
    if (!m_app)
        return std::nullopt;
    const auto server = m_app->store().server(m_serverID);
    return server ? std::optional<QString>(server->name) : std::nullopt;
}
