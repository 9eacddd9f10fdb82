#pragma once

// A connection the user made between two chats (usually on two servers), its two ends, how long
// a new one lasts, and the change the connection store reports to account sync.

#include "core/Date.h"
#include "connection/wire/DaemonHello.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

struct ChatConnection {
    // One end: a chat on a server.
    struct End {
        QUuid serverID;
        QString sessionID;
        QString title;                      // the chat's title as last seen
        std::optional<RelayKeys> relayKeys; // the end daemon's keys for relayed messages

        static End fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
        bool operator==(const End &) const = default;
        // Whether this end is the given chat.
        bool is(const QUuid &server, const QString &session) const { return serverID == server && sessionID == session; }
    };

    // How long a new connection lasts.
    enum class Duration { untilRemoved, hour, day };
    static QString durationText(Duration duration);
    static std::optional<Duration> durationFromText(const QString &text);
    // The expiry a connection saved at `now` gets for `duration`.
    static std::optional<Date> expiry(Duration duration, const Date &now);

    QString id;
    End a;
    End b;
    bool aSends = false;
    bool bSends = false;
    bool images = false;
    bool files = false;
    bool ask = false;
    std::optional<Date> expiresAt;
    bool paused = false;
    std::optional<bool> relayOff;
    Date createdAt;
    Date updatedAt;

    static ChatConnection fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ChatConnection &) const = default;

    // The id a connection's links carry on the daemons: a UUID as upper-case text (the form the
    // account's items name it by, so that every device publishes the same), any other id as it
    // is. Each device may keep the id in another form.
    static QString linkIdOf(const QString &id);
    // Whether `id` names this connection, in any form of it.
    bool hasId(const QString &id) const { return this->id == id || linkIdOf(this->id) == linkIdOf(id); }

    // (this end, other end) when the chat is one of the ends; end a is tried first.
    std::optional<std::pair<End, End>> ends(const QUuid &serverID, const QString &sessionID) const;
    // The other end as seen from a chat: the one end that is not that chat. None when both ends
    // or neither are it; a chat without a server or id is neither end.
    std::optional<End> farEnd(const std::optional<QUuid> &serverID, const std::optional<QString> &sessionID) const;
    // Not paused and not past its expiry at `at` (an expiry equal to `at` has passed).
    bool isLive(const Date &at) const { return !paused && (!expiresAt || *expiresAt > at); }
    // Whether the agent of `end` may send (aSends when it is end a, else bSends).
    bool sends(const End &end) const { return end == a ? aSends : bSends; }
    bool hasEndOn(const QUuid &serverID) const { return a.serverID == serverID || b.serverID == serverID; }
};

struct ChatConnectionChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    ChatConnection connection; // saved
    QString id;                // removed
    bool operator==(const ChatConnectionChange &) const = default;
};
