#pragma once

#include "daemon/AgentInfo.h"
#include "daemon/SessionInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

// What a chat model needs of the server connection that owns it. The server connection
// implements it; a chat model holds it weakly (QPointer), so a model never keeps its connection
// alive, and a model whose connection is gone sends nothing.
class SessionConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionConnection() override = default;

    virtual QUuid serverID() const = 0;
    // Whether the connection is up and holds a daemon session.
    virtual bool isConnected() const = 0;
    // The daemon's version from its hello; none until the hello was read.
    virtual std::optional<QString> daemonVersion() const = 0;
    // This device's id in the approval key registered with the daemon; none without one.
    virtual std::optional<QString> approvalDeviceID() const = 0;
    // The server's home folder from the hello.
    virtual std::optional<QString> home() const = 0;
    virtual QList<AgentInfo> agents() const = 0;
    // The listed chats, newest first.
    virtual QList<SessionInfo> sessions() const = 0;

    // Puts the summary in place of the listed chat with the same id; never inserts.
    virtual void replaceSession(const SessionInfo &info) = 0;
    // Re-reads the daemon's agent list; a failure leaves the list as it was.
    virtual QCoro::Task<void> refreshAgents() = 0;
    // Sends one request and returns the reply text. Throws the connection-closed CoreError when
    // the connection holds no daemon session, and the daemon's error replies as CoreError.
    virtual QCoro::Task<QByteArray> send(QString method, QJsonObject params) = 0;
};
