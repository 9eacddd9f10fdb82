#pragma once

// The agents' browser service as far as it stands: it knows which chats of which server it has
// heard of, forgets or moves them with their server, and answers the daemons' browser tool calls.
// Until the browser itself is built, every tool call is answered at once with a refusal, so an
// agent learns it cannot browse instead of waiting for the daemon's time limit.
//
// It also keeps the asks that wait for the person, one of each kind per tab at most: an agent's
// ask for access to a tab's site, and its ask to perform one act in a tab. The waiting tray lists
// them and answers them through their reply.

#include "core/Date.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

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

    // How far a chat's agent may go on a site.
    enum class Access { off, look, drive, driveAnywhere };
    enum class AccessAnswer { allowed, denied, stopped };
    // The agent asks for access to a tab's site; `words` is the line that says so.
    struct AccessAsk {
        QUuid id;
        QUuid itemID;
        QString why;
        QString site;
        Date asked;
        Access access = Access::look;
        QString words;
        std::function<void(AccessAnswer)> reply;
    };
    // The agent asks to perform one act (`op`, described by `words`) in a tab.
    struct Approval {
        QUuid id;
        QUuid itemID;
        std::optional<QString> why;
        std::optional<QString> site;
        Date asked;
        QString op;
        QString words;
        bool money = false;
        std::function<void(bool allow)> reply;
    };
    using Ask = std::variant<AccessAsk, Approval>;

    // Observed (asksChanged): the waiting asks by the tab's browser item id.
    const QHash<QUuid, AccessAsk> &accessAsks() const { return m_accessAsks; }
    const QHash<QUuid, Approval> &approvals() const { return m_approvals; }
    // An ask waits for the person in the tab.
    bool isAsking(const QUuid &itemID) const;
    // The tab's approval when it has one, else its access ask.
    std::optional<Ask> waitingAsk(const QUuid &itemID) const;
    // An ask starts waiting (replacing the tab's earlier one of its kind), or ends.
    void putAsk(const Ask &ask);
    void endAsk(const QUuid &askID);

Q_SIGNALS:
    void asksChanged();

private:
    QHash<QString, QUuid> m_chats;
    QHash<QUuid, AccessAsk> m_accessAsks;
    QHash<QUuid, Approval> m_approvals;
};
