#pragma once

// The agents' browser service as far as it stands: it knows which chats of which server it has
// heard of, forgets or moves them with their server, and answers the daemons' browser tool calls.
// Until the browser itself is built, every tool call is answered at once with a refusal, so an
// agent learns it cannot browse instead of waiting for the daemon's time limit.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class BrowserAgent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The refusal every tool call gets: {kind, message}.
    struct Refusal {
        QString kind;
        QString message;
    };
    Refusal answer(const QString &chatID, const QString &op) const;

    // The chats of a server that the daemon listed.
    void noteSessions(const QList<QString> &chatIDs, const QUuid &serverID, bool complete);
    void forgetChat(const QString &chatID);
    void forgetServer(const QUuid &serverID);
    void moveServer(const QUuid &from, const QUuid &to);
    // A chat was opened from a notification.
    void openFromNotification(const QString &chatID);
    void moved(const QString &chatID, const std::optional<QString> &requestID);
    void cancel(const QString &requestID);

    // Chat id -> server id of the chats heard of.
    const QHash<QString, QUuid> &knownChats() const { return m_chats; }

private:
    QHash<QString, QUuid> m_chats;
};
