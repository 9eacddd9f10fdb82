/*
 * Ties a section of settings to one app model and one server, and turns the signals of that
 * server's connection and of the store into a single changed(). Both property setters end in
 * bind(), which drops the old wiring before it makes the new, so app and server id may arrive in
 * either order and nothing is wired until both are there. The getters look the record or
 * connection up again at each call.
 */
#include "servers/screens/setup/ServerSettingsSection.h"

#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"

ServerSettingsSection::ServerSettingsSection(QObject *parent) : QObject(parent) {}

ServerSettingsSection::~ServerSettingsSection() = default;

QObject *ServerSettingsSection::appObject() const
{
    return m_app;
}

void ServerSettingsSection::setAppObject(QObject *app)
{
    // An object that isn't an AppModel casts to null, which unbinds the section and keeps the
    // server id.
    bind(qobject_cast<AppModel *>(app), m_serverID);
}

QString ServerSettingsSection::serverIdText() const
{
    return m_serverID.isNull() ? QString() : m_serverID.toString(QUuid::WithoutBraces);
}

void ServerSettingsSection::setServerIdText(const QString &id)
{
    bind(m_app, QUuid::fromString(id));
}

void ServerSettingsSection::bind(AppModel *app, QUuid serverID)
{
    // Setting the same pair again ends here, so no signal is connected twice.
    if (app == m_app && serverID == m_serverID)
        return;
    if (m_wired)
        disconnect(m_wired, nullptr, this, nullptr);
    if (m_app)
        disconnect(&m_app->store(), nullptr, this, nullptr);
    m_app = app;
    m_serverID = serverID;
    m_wired = nullptr;
    if (app && !serverID.isNull()) {
        ServerConnection &link = app->connection(serverID);
        m_wired = &link;
        for (auto signal : {&ServerConnection::stateChanged, &ServerConnection::helloChanged,
                            &ServerConnection::daemonUpdateChanged, &ServerConnection::daemonUpdateUnsupportedChanged})
            connect(&link, signal, this, &ServerSettingsSection::changed);
        connect(&app->store(), &ServerStore::serversChanged, this, &ServerSettingsSection::changed);
        // The hook runs before changed(), so what a subclass prepares in it is in place when
        // listeners read the properties again.
        bound();
    }
    Q_EMIT changed();
}

ServerConnection *ServerSettingsSection::connection() const
{
    if (!m_app || m_serverID.isNull())
        return nullptr;
    return &m_app->connection(m_serverID);
}

std::optional<Server> ServerSettingsSection::server() const
{
    return m_app ? m_app->store().server(m_serverID) : std::nullopt;
}

QString ServerSettingsSection::serverName() const
{
    const auto record = server();
    return record ? record->name : tr("this server");
}

QString ServerSettingsSection::describe(const std::exception_ptr &error) const
{
    const auto record = server();
    return describeConnectionError(error, record ? std::optional(record->name) : std::nullopt);
}

void ServerSettingsSection::run(const char *what, std::function<QCoro::Task<void>(QPointer<ServerSettingsSection>)> work)
{
    QPointer<ServerSettingsSection> self(this);
    startTask(what, [self, work](TaskHandle) -> QCoro::Task<void> { co_await work(self); });
}

AppModel *ServerSettingsSection::app() const
{
    return m_app;
}
