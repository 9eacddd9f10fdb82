#pragma once

// The carrier of messages between connected chats, as far as it stands: it keeps the agents'
// connection requests that wait for the person, and takes the messages the daemons hand it. With
// no saved connection able to carry a message yet, a message is dropped with a log line and stays
// waiting on its daemon for a later fetch.

#include "chat/connections/ChatConnectionLibrary.h"
#include "daemon/ConnectionServices.h"
#include "daemon/wire/ChatLink.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <QCoro/QCoroTask>

class ConnectionRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Connection requests from agents, oldest first (requests, requestsChanged).
    const QList<RelayRequest> &requests() const { return m_requests; }
    void setRequests(QList<RelayRequest> requests);

    // A message an agent sent on a link.
    QCoro::Task<void> handle(LinkMessage message, QUuid serverID);
    // A server's link became ready.
    QCoro::Task<void> serverReady(QUuid serverID);
    // The titles of a server's chats, for the connections that end there.
    void refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions);
    // Publishes a connection's links to the daemons of its two ends.
    QCoro::Task<void> publishLinks(ChatConnection connection);
    // Forgets the requests and what the relay kept.
    void forgetAll();

Q_SIGNALS:
    void requestsChanged();

private:
    QList<RelayRequest> m_requests;
};
