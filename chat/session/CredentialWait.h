// CredentialWait: a chat waiting for its agent's sign-in or API key, and connecting a key for it.
#pragma once

#include "chat/session/ChatRecords.h"

#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct ApiKey;
class SessionEvent;
class SessionModel;

// When the agent of a chat cannot run for want of a credential, the chat shows the wait (its
// observed `awaitingCredential`) and keeps what it could not send: the pending messages marked
// as waiting, and the message recorded last when the agent stopped before starting on it. Once
// the agent has its credential (a key set here, or a changed agent list), they go.
class CredentialWait {
public:
    explicit CredentialWait(SessionModel &model);
    Q_DISABLE_COPY_MOVE(CredentialWait)

    // The pending message the transcript recorded last, until the agent is seen at work.
    std::optional<PendingMessage> lastRecorded;
    // The recorded message the agent never started on for want of a credential.
    std::optional<PendingMessage> unstarted;
    // While a key is being set for the agent: a changed agent list does not resume the chat.
    bool connectingKey = false;
    // Runs once when the chat resumes after the credential.
    std::function<void()> afterConnecting;

    // The transcript recorded one of the pending messages.
    void noteRecorded(const PendingMessage &message);
    // The wait as an applied event shows it: the agent at work ends it, a credential error
    // starts it.
    void checkCredentialWait(const SessionEvent &event);
    void noteNeedsCredential(const QString &agent);
    // Reads the agent list again and ends the wait when the agent can run now.
    QCoro::Task<void> recheckCredential(QString agent);
    // A request for the message was refused for want of the agent's credential: it waits.
    void awaitCredential(const QString &agent, const QString &clientID, std::optional<Permissions> goalPermissions);
    // Sends the messages that waited, then the one the agent never started on.
    QCoro::Task<void> sendAfterCredential();
    // Ends the wait and sends what waited.
    void resumeAfterCredential();
    // The connection's agent list changed: resumes when the awaited agent can run now.
    void agentsChanged();
    // Connects the chat's agent with an API key on the server: the value from this device's vault
    // becomes the server's default for its variable. Throws the vault's error, ApiKeyMissing, or
    // the request or refresh error; resumes a chat that waited for the credential.
    QCoro::Task<void> setCredential(ApiKey key);

private:
    SessionModel &m_model;
};
