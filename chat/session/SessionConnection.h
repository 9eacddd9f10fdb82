#pragma once

#include "agents/AgentUpdate.h"
#include "agents/ApiKey.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/CredentialList.h"
#include "connection/wire/SessionInfo.h"
#include "core/keys/HardwareSigner.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class SessionModel;

// The params of "credentials.set" that put one key on a daemon: the key's value, read from this
// device's vault, under its variable name. Throws the vault's error, or ApiKeyMissing when the
// vault holds no value. The params carry a secret: they are sent, never logged or kept.
QJsonObject credentialParams(const ApiKey &key, bool makeDefault);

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
    // ---- Sending, settings, approvals. The defaults suit a connection that lacks the feature. ----
    // The saved server's name, for wording a draft's creation failure; none when the record is gone.
    virtual std::optional<QString> serverName() const { return std::nullopt; }
    // Whether the server runs Windows, where a new chat needs a folder of its own.
    virtual bool isWindows() const { return false; }
    // This device's approval key, once the daemon accepted its registration.
    virtual std::optional<ApprovalKey> approvalSigningKey() const { return std::nullopt; }
    // Whether `error` of a request for `agent` comes from the agent lacking a sign-in or API key.
    virtual QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString agent)
    {
        Q_UNUSED(error);
        Q_UNUSED(agent);
        co_return false;
    }
    // Tells the daemon whether the chat's browser is in use before a prompt; never fails.
    virtual QCoro::Task<void> announceBrowser(QString sessionID)
    {
        Q_UNUSED(sessionID);
        co_return;
    }
    // Lists a chat the daemon just made at the front, unless it is listed; true when inserted.
    virtual bool insertSession(const SessionInfo &info)
    {
        Q_UNUSED(info);
        return false;
    }
    // A draft became a live chat: the connection keeps the model under its new id and the app
    // selects it.
    virtual void adoptDraft(SessionModel *model) { Q_UNUSED(model); }
    // Moves the chat to the front of the app's recent chats.
    virtual void recordRecent(const QString &chatID) { Q_UNUSED(chatID); }
    // The key choice this server's chats use for an agent.
    virtual QMap<QString, QString> serverKeysForAgent(const QString &agent) const
    {
        Q_UNUSED(agent);
        return {};
    }
    // Reads the server's chat, agent and schedule lists again; throws on failure.
    virtual QCoro::Task<void> refresh() { co_return; }

    // ---- Draft chats, chat keys and credentials. The defaults go through send(). ----
    // Starts a connection attempt unless the connection is up or held back, and returns once
    // that attempt ended; afterwards agents() and home() hold what the daemon reported.
    virtual QCoro::Task<void> connect(bool force)
    {
        Q_UNUSED(force);
        co_return;
    }
    // The agent's options ("agents.options").
    virtual QCoro::Task<QList<ConfigOption>> agentOptions(QString agent);
    // The API keys the daemon holds ("credentials.list").
    virtual QCoro::Task<CredentialList> listCredentials();
    // Makes sure the daemon holds the key: when its list lacks the key's fingerprint, the value is
    // read from this device's vault and sent (not as the default), and the lists are read again.
    // Throws ApiKeyMissing when the vault holds no value; the value never reaches a log.
    virtual QCoro::Task<void> ensureApiKeys(ApiKey key);
    // Hands the key from this device's vault to the daemon ("credentials.set", as the default of
    // its variable), then reads the daemon's lists again. Throws the vault's error, ApiKeyMissing,
    // or the request's or the refresh's failure.
    QCoro::Task<void> sendApiKey(ApiKey key);
    // The state of an update of the agent program started from here; none when none was tried.
    virtual std::optional<AgentUpdate> agentUpdate(const QString &agent) const
    {
        Q_UNUSED(agent);
        return std::nullopt;
    }
    // Updates the agent program ("agents.update"); never throws: the outcome is its agentUpdate.
    virtual QCoro::Task<void> updateAgent(QString agent, std::optional<QString> to)
    {
        Q_UNUSED(agent);
        Q_UNUSED(to);
        co_return;
    }

Q_SIGNALS:
    // The agent list or an agent's update state changed.
    void agentsUpdated();
};
