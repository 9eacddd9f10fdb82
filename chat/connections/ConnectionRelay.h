#pragma once

// The carrier of messages between connected chats, as far as it stands: it keeps the agents'
// connection requests that wait for the person, and takes the messages the daemons hand it. With
// no saved connection able to carry a message yet, a message is dropped with a log line and stays
// waiting on its daemon for a later fetch.

#include "chat/connections/ChatConnectionLibrary.h"
#include "daemon/ConnectionServices.h"
#include "core/Date.h"
#include "daemon/wire/ChatLink.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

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

    // Whether a saved chat connection that is neither paused nor expired at `at` has an end on
    // the server. No saved connection carries messages yet.
    virtual bool hasConnection(const QUuid &serverID, const Date &at) const;
    // Asks the server's daemon for the messages waiting on links.
    virtual QCoro::Task<void> fetchPending(QUuid serverID);
    // The network changed or the machine woke: the chats' links are stale until the account synced.
    virtual void markStale();
    const std::optional<Date> &staleSince() const { return m_staleSince; }

Q_SIGNALS:
    void requestsChanged();

private:
    QList<RelayRequest> m_requests;
    std::optional<Date> m_staleSince;
};
