#pragma once

// What the chat-connection relay keeps for the person: a traffic-log entry, a message held for
// approval, and whether a connection's messages can travel through the relay service.

#include "chat/connections/ChatConnection.h"
#include "core/Date.h"
#include "connection/wire/ChatLink.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One message of a connection's traffic log.
struct RelayTraffic {
    QString messageID;
    Date at;
    QString fromTitle;
    QString toTitle;
    QString preview; // at most 140 characters standing for the message
    QString status;  // "waiting", "delivered", "refused" or "denied"
    std::optional<QUuid> fromServerID;
    std::optional<QString> fromSessionID;

    QString id() const { return messageID; }
    static RelayTraffic fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RelayTraffic &) const = default;

    // The first non-empty line of the text (line feeds only), or "<n> file(s)" for a message of
    // attachments only; cut to 140 characters.
    static QString previewOf(const QString &text, qsizetype attachments);
    // The end of `connection` the entry's message came from: by server and chat when the entry
    // names them, else by the titles; none when that is not clear.
    std::optional<ChatConnection::End> sender(const ChatConnection &connection) const;
};

// A message held for the person's approval.
struct RelayAsk {
    LinkMessage message;
    QUuid serverID; // the sending server
    QString connectionID;
    QString fromTitle;
    QString fromServer;
    QString toTitle;
    QString toServer;

    QString id() const { return message.messageId; }
    bool operator==(const RelayAsk &) const = default;
};

// Whether a connection's messages can travel through the relay service while no device is open.
struct RelayStatus {
    enum class Kind { relayed, off, pending, needsUpdate };
    Kind kind = Kind::pending;
    QStringList servers; // needsUpdate: the servers whose daemon has no relay keys
    bool operator==(const RelayStatus &) const = default;
};
