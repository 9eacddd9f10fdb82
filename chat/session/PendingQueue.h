// PendingQueue: a chat's messages sent but not yet recorded, and those that could not simply go.
#pragma once

#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

enum class SessionStatus;
struct Content;
struct PendingMessage;
struct UnqueuedMessage;
class SessionModel;

// The chat model's list of pending messages (its observed `pending`) and the steps that change
// it: recording a message as it is sent, settling it when the transcript records it, holding it
// while the link is down and sending it again, the daemon's queue behind a working agent, and
// giving a message that did not go back to the composer. A message whose fate is unknown is never
// dropped.
class PendingQueue {
public:
    explicit PendingQueue(SessionModel &model);
    ~PendingQueue();
    Q_DISABLE_COPY_MOVE(PendingQueue)

    // The wait after a turn ended before queued messages the daemon no longer holds come back.
    std::optional<TaskHandle> strandedCheck;
    Duration strandedGrace = seconds(3);

    // Lists a new message as pending (queued when the agent is at work) and returns it.
    PendingMessage recordPending(const QList<Content> &content, std::optional<qint64> goalMinutes);
    // Removes every pending entry with the client id (one notification); false when none.
    bool removePending(const QString &clientID);
    // A message that did not go: removed for the composer to take back, or kept as not sent
    // when the composer already holds something new.
    void takeBackUnsent(const QString &clientID);
    // Marks the message as queued by the daemon.
    void markQueued(const QString &clientID);
    // Whether the composer holds nothing: no text, images, files or pastes.
    bool composerEmpty() const;

    // ---- What the chat's events do to the list ----
    // A recorded user message settles its pending entry: by client id, else by content.
    void settlePending(const QList<Content> &content, const std::optional<QString> &clientID, qint64 seq);
    // The daemon dropped queued messages: the user's own come back unless they were removed.
    void takeBackUnqueued(const QList<UnqueuedMessage> &messages, const QString &reason);
    // A status outside a turn starts the wait for queued messages that were stranded.
    void noteStatus(SessionStatus status);
    void startStrandedCheck();
    // Gives back the queued messages of an idle chat whose daemon holds no queued prompt.
    void returnStranded();
    // Puts the message in an empty composer with the note, or lists it as not sent.
    void returnToComposer(const PendingMessage &message, const QString &note);
    // Adds the message's text, images and files to the composer; `first` puts its text in front.
    void putInComposer(const PendingMessage &message, bool first);

    // ---- Held, queued and failed messages ----
    // The link is down (or was lost while sending): the message waits to be sent again.
    void hold(const QString &clientID, bool mayHaveGone);
    QCoro::Task<void> sendHeld();
    QCoro::Task<void> unqueue(PendingMessage message);
    QCoro::Task<void> sendNow(PendingMessage message);
    QCoro::Task<void> resend(PendingMessage message);
    // A queued message the daemon would not send now comes back while the chat is idle.
    void returnQueued(const QString &clientID);

private:
    SessionModel &m_model;
};
