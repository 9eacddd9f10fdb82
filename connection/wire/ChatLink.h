#pragma once

// The daemon's records of links between chats, as they cross the daemon protocol: the links of a
// chat, the sender of a message that came over a link, a message this chat sent over one and a
// message waiting in its daemon to be carried.

#include "core/Date.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/DaemonHello.h"

#include <QString>

#include <optional>

struct ChatLink {
    // The chat at the other end of a link.
    struct Peer {
        QString name;
        QString server;
        std::optional<RelayKeys> keys;

        static Peer fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        QJsonObject toJson() const;
        bool operator==(const Peer &) const = default;
    };

    QString linkId;
    Peer peer;
    bool send = false;
    bool receive = false;
    bool images = false;
    bool files = false;
    bool ask = false;
    std::optional<QString> expiresAt; // ISO 8601 text, kept as sent
    std::optional<QString> relay;

    static ChatLink fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    QJsonObject toJson() const;
    bool operator==(const ChatLink &) const = default;
};

// The sender of a message that arrived from a linked chat.
struct PeerFrom {
    struct Attachment {
        QString name;
        QString mime;
        std::optional<qint64> size;
        std::optional<QString> path;

        static Attachment fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Attachment &) const = default;
    };

    QString linkId;
    QString name;
    QString server;
    std::optional<QString> messageId;
    std::optional<QList<Attachment>> attachments;

    static PeerFrom fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const PeerFrom &) const = default;
};

// A message a chat's agent sent over a link, waiting in its daemon to be carried.
struct LinkMessage {
    struct Attachment {
        QString name;
        QString mime;
        std::optional<qint64> size;

        static Attachment fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Attachment &) const = default;
    };

    QString messageId;
    QString sessionId;
    QString linkId;
    ChatLink::Peer to;
    bool ask = false;
    QString text;
    QList<Attachment> attachments;
    std::optional<Date> createdAt;
    std::optional<QString> status;
    // A record of a page leaves the text out and gives its size (UTF-8 bytes); the text then
    // comes whole with "links.message".
    std::optional<qint64> textSize;
    bool textLeftOut = false;

    bool withoutText() const { return textLeftOut; }
    static LinkMessage fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const LinkMessage &) const = default;
};

// A page of the messages waiting in a daemon, oldest first; `next` names where the next page
// begins while more follow (a daemon that doesn't page answers them all, without it).
struct LinkPage {
    QList<LinkMessage> messages;
    std::optional<qint64> next;

    static LinkPage fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
};

// A message this chat's agent sent over a link, as the chat's history records it.
struct PeerMessageOut {
    QString messageId;
    ChatLink::Peer to;
    std::optional<QString> linkId;
    QString text;
    std::optional<QList<LinkMessage::Attachment>> attachments;
    std::optional<QString> status;

    static PeerMessageOut fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const PeerMessageOut &) const = default;
};

// One attachment's content, fetched from the sending daemon and handed unchanged to the
// receiving one; `data` is in the daemons' own text encoding (Base64).
struct LinkFile {
    QString name;
    QString mime;
    QString data;

    static LinkFile fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    QJsonObject toJson() const;
    bool operator==(const LinkFile &) const = default;
};

// Whether a daemon holding `held` already holds the links `wanted`: the same links in any order,
// expiry times compared to the nearest second.
bool sameLinks(const QList<ChatLink> &held, const QList<ChatLink> &wanted);

size_t qHash(const ChatLink::Peer &value, size_t seed = 0) noexcept;
size_t qHash(const ChatLink &value, size_t seed = 0) noexcept;
size_t qHash(const PeerFrom::Attachment &value, size_t seed = 0) noexcept;
size_t qHash(const PeerFrom &value, size_t seed = 0) noexcept;
size_t qHash(const LinkMessage::Attachment &value, size_t seed = 0) noexcept;
size_t qHash(const LinkMessage &value, size_t seed = 0) noexcept;
size_t qHash(const PeerMessageOut &value, size_t seed = 0) noexcept;
