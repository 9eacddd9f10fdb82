#include "chat/screens/ConnectionRequests.h"

#include "app/model/AppModel.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"

#include <QJsonObject>

ConnectionRequests::ConnectionRequests(AppModel &app, QObject *parent) : QObject(parent), m_app(&app)
{
    connect(&app.relay(), &ConnectionRelay::requestsChanged, this, &ConnectionRequests::changed);
    connect(&app.relay(), &ConnectionRelay::asksChanged, this, &ConnectionRequests::changed);
    connect(&app.chatConnections(), &ChatConnectionLibrary::connectionsChanged, this, &ConnectionRequests::changed);
}

QString ConnectionRequests::chatName(const AppModel &app, const QUuid &serverID, const QString &sessionID)
{
    if (const ServerConnection *link = app.existingConnection(serverID))
        for (const QList<SessionInfo> *list : {&link->sessions(), &link->archived()})
            for (const SessionInfo &listed : *list)
                if (listed.id == sessionID)
                    return listed.title && !listed.title->isEmpty() ? *listed.title : chatNameOfEnds(app, serverID, sessionID);
    return chatNameOfEnds(app, serverID, sessionID);
}

QString ConnectionRequests::chatNameOfEnds(const AppModel &app, const QUuid &serverID, const QString &sessionID)
{
    for (const ChatConnection &connection : app.chatConnections().connections())
        for (const ChatConnection::End *end : {&connection.a, &connection.b})
            if (end->is(serverID, sessionID) && !end->title.isEmpty())
                return end->title;
    return QStringLiteral("New chat");
}

QVariantList ConnectionRequests::banners() const
{
    QVariantList out;
    if (!m_app)
        return out;
    for (const RelayRequest &request : m_app->relay().requests())
        out << QVariantMap{
            {QStringLiteral("serverID"), uuidText(request.serverID)},
            {QStringLiteral("sessionID"), request.sessionID},
            {QStringLiteral("requestID"), request.requestID},
            {QStringLiteral("title"), chatName(*m_app, request.serverID, request.sessionID) + QStringLiteral(" asks to connect")},
            {QStringLiteral("reason"), request.reason}};
    return out;
}

QVariantList ConnectionRequests::asks() const
{
    QVariantList out;
    if (!m_app)
        return out;
    for (const RelayAsk &ask : m_app->relay().asks()) {
        QStringList names;
        for (const auto &file : ask.message.attachments)
            names << file.name;
        out << QVariantMap{{QStringLiteral("id"), ask.id()},
                           {QStringLiteral("line"),
                            ask.fromTitle + QStringLiteral(" on ") + ask.fromServer + QStringLiteral(" \u2192 ") + ask.toTitle
                                + QStringLiteral(" on ") + ask.toServer},
                           {QStringLiteral("text"), ask.message.text},
                           {QStringLiteral("files"), names.join(QStringLiteral(", "))}};
    }
    return out;
}

void ConnectionRequests::allow(const QString &id)
{
    if (m_app)
        m_app->relay().allowAsk(id);
}

void ConnectionRequests::deny(const QString &id)
{
    if (m_app)
        m_app->relay().denyAsk(id);
}

void ConnectionRequests::dismiss(int index)
{
    if (!m_app)
        return;
    QList<RelayRequest> requests = m_app->relay().requests();
    if (index < 0 || index >= requests.size())
        return;
    const RelayRequest gone = requests.at(index);
    requests.removeIf([&](const RelayRequest &r) { return r.serverID == gone.serverID && r.requestID == gone.requestID; });
    m_app->relay().setRequests(requests);
}
