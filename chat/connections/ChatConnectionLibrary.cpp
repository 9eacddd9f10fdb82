#include "chat/connections/ChatConnectionLibrary.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"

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
