// MessageSender: sending a chat's messages, making a draft's chat on the daemon first.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

enum class Permissions;
struct Content;
struct SessionInfo;
class SessionModel;

// Sends the user's messages: each is listed as pending first, then goes as a prompt or a goal;
// a draft's first message makes the chat on the daemon before it goes. A message that cannot go
// now is held, or waits for the agent's credential; one that did not go comes back.
class MessageSender {
public:
    // The goal a draft's first message starts once the chat is made.
    struct GoalChoice {
        qint64 minutes = 0;
        std::optional<Permissions> permissions;
    };

    explicit MessageSender(SessionModel &model);
    Q_DISABLE_COPY_MOVE(MessageSender)

    // True while the message is on its way (sent, queued, held, waiting for a credential).
    QCoro::Task<bool> send(QList<Content> content, bool now);
    QCoro::Task<bool> sendWithGoal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions);
    QCoro::Task<void> sendText(QString text);
    // Sends the user's last message of the transcript again, in its whole form.
    QCoro::Task<void> sendAgain();
    bool canSendAgain() const;

    // Makes a draft's chat on the daemon, attaches it, gives it the draft's title and sends the
    // message; false for a live chat, while one is being made, or without a connection.
    QCoro::Task<bool> createIfDraft(QList<Content> content, std::optional<GoalChoice> goal, QString clientID);
    // After a "session.create" whose reply could not be read: reads the chat list again and gives
    // the chat the reply still names when the list holds it.
    QCoro::Task<std::optional<SessionInfo>> adoptUnreadCreation(QByteArray reply);
    // The "session.prompt" request for a pending message; `now` asks to go ahead of the queue.
    QCoro::Task<bool> prompt(QList<Content> content, QString clientID, bool now);
    // The "session.goal" request for a pending message.
    QCoro::Task<bool> goal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions, QString clientID);

private:
    SessionModel &m_model;
};
