/*
 * Turns the relay's waiting requests into banner rows and lets the user drop one. No copy is kept
 * here: banners() builds the rows anew from the relay's list, and dismiss() writes a shortened
 * list back to the relay.
 */
#include "chat/actions/ConnectionRequests.h"

#include "app/model/AppModel.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Json.h"
#include "daemon/ServerConnection.h"

#include <QJsonObject>

ConnectionRequests::ConnectionRequests(AppModel &app, QObject *parent) : QObject(parent), m_app(&app)
{
    connect(&app.relay(), &ConnectionRelay::requestsChanged, this, &ConnectionRequests::changed);
    // A banner's title can come from a title kept on a connection, so the rows may change while
    // the requests stay the same.
    connect(&app.chatConnections(), &ChatConnectionLibrary::connectionsChanged, this, &ConnectionRequests::changed);
}

QString ConnectionRequests::chatName(const AppModel &app, const QUuid &serverID, const QString &sessionID)
{
    // With no existing connection, or a listed chat without a title, the search goes on to the
    // kept titles.
    if (const ServerConnection *link = app.existingConnection(serverID))
        for (const SessionInfo &listed : link->sessions())
            if (listed.id == sessionID && listed.title && !listed.title->isEmpty())
                return *listed.title;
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
    // Rows keep the relay's order, and dismiss() relies on that when it uses a row's index in the
    // relay's list.
    for (const RelayRequest &request : m_app->relay().requests())
        out << QVariantMap{{QStringLiteral("serverID"), uuidText(request.serverID)},
                           {QStringLiteral("sessionID"), request.sessionID},
                           {QStringLiteral("requestID"), request.requestID},
                           {QStringLiteral("title"), chatName(*m_app, request.serverID, request.sessionID) + QStringLiteral(" asks to connect")},
                           {QStringLiteral("reason"), request.reason}};
    return out;
}

void ConnectionRequests::dismiss(int index)
{
    if (!m_app)
        return;
    QList<RelayRequest> requests = m_app->relay().requests();
    // The index comes from rows built earlier, and the list may have become shorter since then.
    if (index < 0 || index >= requests.size())
        return;
    // A copy, not a reference: removeIf moves entries within the list while its test still reads
    // this one.
    const RelayRequest gone = requests.at(index);
    requests.removeIf([&](const RelayRequest &r) { return r.serverID == gone.serverID && r.requestID == gone.requestID; });
    m_app->relay().setRequests(requests);
}
