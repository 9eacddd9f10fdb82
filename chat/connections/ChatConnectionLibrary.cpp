#include "chat/connections/ChatConnectionLibrary.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"

#include <algorithm>

ChatConnection ChatConnection::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "chat connection");
    return ChatConnection{json::required<QUuid>(o, "id"), o};
}

ChatConnectionLibrary::ChatConnectionLibrary(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        m_connections = json::readList<ChatConnection>(json::parse(*data), "chat connections");
    } catch (const DecodeError &) {
        // All or nothing; the file is kept aside before it is replaced.
        m_file.markUnreadable();
    }
}

QString ChatConnectionLibrary::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/connections.json");
}

void ChatConnectionLibrary::setConnections(QList<ChatConnection> connections)
{
    if (connections == m_connections)
        return;
    m_connections = std::move(connections);
    Q_EMIT connectionsChanged();
}

void ChatConnectionLibrary::write()
{
    QJsonArray array;
    for (const auto &connection : m_connections)
        array.append(connection.toJson());
    try {
        m_file.write(json::compact(array));
    } catch (const std::exception &error) {
        qCCritical(lcChat, "couldn't save the chat connections: %s", qUtf8Printable(errorText(error)));
    }
}

std::optional<ChatConnection> ChatConnectionLibrary::connection(const QUuid &id) const
{
    for (const auto &c : m_connections)
        if (c.id == id)
            return c;
    return std::nullopt;
}

void ChatConnectionLibrary::apply(const ChatConnection &connection)
{
    auto connections = m_connections;
    const auto at = std::find_if(connections.begin(), connections.end(), [&](const ChatConnection &c) { return c.id == connection.id; });
    if (at != connections.end())
        *at = connection;
    else
        connections.append(connection);
    setConnections(std::move(connections));
    write();
}

void ChatConnectionLibrary::removeSynced(const QUuid &id)
{
    auto removed = connection(id);
    if (!removed)
        return;
    auto connections = m_connections;
    connections.removeIf([&](const ChatConnection &c) { return c.id == id; });
    setConnections(std::move(connections));
    write();
    removed->fields.insert(QStringLiteral("paused"), true);
    if (onUpdate)
        onUpdate(removed);
}
