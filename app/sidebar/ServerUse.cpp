/*
 * Keeps beginUse() and endUse() in balance: both setters end the old use, store the new value and
 * begin again, and the destructor ends the last use.
 */
#include "app/sidebar/ServerUse.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"

ServerUse::ServerUse(QObject *parent) : QObject(parent) {}

ServerUse::~ServerUse()
{
    end();
}

AppModel *ServerUse::app() const
{
    return m_app;
}

void ServerUse::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    end();
    m_app = app;
    Q_EMIT appChanged();
    begin();
}

QString ServerUse::serverId() const
{
    return m_serverID ? uuidText(*m_serverID) : QString();
}

void ServerUse::setServerId(const QString &id)
{
    setServerID(parseUuid(id));
}

void ServerUse::setServerID(const std::optional<QUuid> &id)
{
    if (m_serverID == id)
        return;
    end();
    m_serverID = id;
    Q_EMIT serverIdChanged();
    begin();
}

void ServerUse::begin()
{
    if (!m_app || !m_serverID)
        return;
    ServerConnection &connection = m_app->connection(*m_serverID);
    connection.beginUse();
    // Kept as a guarded pointer, so end() releases the very connection that was taken, or nothing
    // if it was destroyed.
    m_using = &connection;
}

void ServerUse::end()
{
    if (m_using)
        m_using->endUse();
    m_using = nullptr;
}
