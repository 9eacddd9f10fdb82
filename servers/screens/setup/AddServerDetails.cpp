#include "servers/screens/setup/AddServerDetails.h"

#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "servers/ServerStore.h"
#include "servers/screens/setup/AddServerRules.h"

AddServerDetails::AddServerDetails(QObject *parent) : QObject(parent) {}

void AddServerDetails::setApp(AppModel *app)
{
    if (m_app)
        disconnect(&m_app->store(), nullptr, this, nullptr);
    m_app = app;
    if (app)
        connect(&app->store(), &ServerStore::serversChanged, this, &AddServerDetails::relaysChanged);
    Q_EMIT relaysChanged();
}

void AddServerDetails::setText(QString &member, const QString &value)
{
    if (value == member)
        return;
    member = value;
    Q_EMIT changed();
}

void AddServerDetails::setName(const QString &value)
{
    setText(m_name, value);
}

void AddServerDetails::setHost(const QString &value)
{
    setText(m_host, value);
}

void AddServerDetails::setPort(const QString &value)
{
    setText(m_port, value);
}

void AddServerDetails::setUser(const QString &value)
{
    setText(m_user, value);
}

void AddServerDetails::setGroup(const QString &value)
{
    setText(m_group, value);
}

void AddServerDetails::setViaID(const std::optional<QUuid> &value)
{
    if (value == m_viaID)
        return;
    m_viaID = value;
    Q_EMIT changed();
}

QStringList AddServerDetails::relayNames() const
{
    QStringList out{tr("Directly")};
    if (m_app)
        for (const auto &server : m_app->store().servers())
            out << server.name;
    return out;
}

int AddServerDetails::relayIndex() const
{
    if (!m_viaID || !m_app)
        return 0;
    const auto &servers = m_app->store().servers();
    for (qsizetype i = 0; i < servers.size(); ++i)
        if (servers[i].id == *m_viaID)
            return int(i) + 1;
    return 0;
}

void AddServerDetails::setRelayIndex(int index)
{
    if (!m_app)
        return;
    const auto &servers = m_app->store().servers();
    setViaID(index >= 1 && index <= servers.size() ? std::optional(servers[index - 1].id) : std::nullopt);
}

bool AddServerDetails::canContinue() const
{
    return AddServerRules::canContinue(m_host, m_port, m_user);
}

QString AddServerDetails::serverName() const
{
    return AddServerRules::serverName(m_name, m_host);
}

QString AddServerDetails::trimmedHost() const
{
    return AddServerRules::trimSpaces(m_host);
}

quint16 AddServerDetails::portNumber() const
{
    return AddServerRules::portForConnecting(m_port);
}

Server AddServerDetails::makeServer(const HostIdentity &identity) const
{
    Server server;
    server.id = QUuid::createUuid();
    server.name = serverName();
    server.host = trimmedHost();
    server.port = portNumber();
    server.user = m_user;
    server.group = AddServerRules::trimSpaces(m_group);
    server.viaID = m_viaID;
    server.hostKey = identity.hostKey;
    server.hostKeyFingerprint = identity.fingerprint;
    server.addedAt = Clock::current().now();
    server.storedAI = false;
    return server;
}
